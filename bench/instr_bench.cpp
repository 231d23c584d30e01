// SPDX-License-Identifier: MIT
// Instruction counts from callgrind, which do not depend on the machine's
// load, for the program and the minimal dialog (bench/minimal_dialog, with
// and without libcurl) in one run:
//   - exec to the first paint: the interface thread, the monitor thread
//     (which runs beside it) and the process as a whole, from the very first
//     instruction (the dynamic linker included);
//   - one poll whose card changed and one whose card is the one shown, every
//     thread, from poll_bench's timed polls.
// valgrind must be installed (scripts/bootstrap installs it).
//
//   instr_bench [timed polls]    (default 100)
#include "benchutil.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

const char* const kValgrind = "/usr/bin/valgrind";

// Interface thread to the first paint, against the minimal dialog's.
constexpr double kFirstPaintTarget = 1.2;
// Per poll, every thread: a card that changed (the board repaints what
// changed) and the card already shown.
constexpr double kChangedPollTarget = 800000;
constexpr double kSamePollTarget = 400000;

const char* Verdict(bool pass)
{
    return pass ? "pass" : "MISS";
}

// The "totals:" or "summary:" figure of one callgrind output file.
long long Total(const std::string& file)
{
    const std::string text = bench::ReadFile(file);
    for (const char* key : {"\ntotals: ", "\nsummary: "}) {
        const auto at = text.find(key);
        if (at != std::string::npos)
            return std::atoll(text.c_str() + at + std::strlen(key));
    }
    return -1;
}

struct ThreadCounts {
    long long interface = -1; // the main thread
    long long others = 0;     // every other thread, the monitor's included
    long long process() const { return interface + others; }
};

// Runs `exe` to its first paint under callgrind, one output file per thread.
ThreadCounts StartUp(const std::string& dir, const std::string& name, const char* exe,
                     const std::vector<std::string>& env)
{
    const std::string out = dir + "/" + name;
    bench::Child child({kValgrind, "--tool=callgrind", "--separate-threads=yes",
                        "--callgrind-out-file=" + out, exe},
                       env, true);
    child.ReadLine();
    child.Wait();
    ThreadCounts counts;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string file = entry.path().string();
        if (file.rfind(out + "-", 0) != 0)
            continue;
        const long long total = Total(file);
        if (file.size() >= 3 && file.compare(file.size() - 3, 3, "-01") == 0)
            counts.interface = total;
        else
            counts.others += total;
    }
    return counts;
}

// Instructions per timed poll of poll_bench under callgrind.
double PerPoll(const std::string& dir, const std::string& name, int polls, bool same)
{
    const std::string out = dir + "/" + name;
    std::vector<std::string> args = {kValgrind, "--tool=callgrind", "--callgrind-out-file=" + out,
                                     STUMPWATCH_POLL_BENCH_EXE, std::to_string(polls)};
    if (same)
        args.push_back("same");
    bench::Child child(args, {}, true);
    while (!child.ReadLine().empty()) {
    }
    child.Wait();
    // The dump taken at the end of the timed polls.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string file = entry.path().string();
        if (file.rfind(out + ".", 0) == 0 &&
            bench::ReadFile(file).find("Client Request: timed polls") != std::string::npos)
            return double(Total(file)) / polls;
    }
    return -1;
}

std::string Millions(long long n)
{
    char text[32];
    std::snprintf(text, sizeof text, "%7.1f M", double(n) / 1e6);
    return text;
}

} // namespace

int main(int argc, char* argv[])
{
    const int polls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    if (access(kValgrind, X_OK) != 0) {
        std::fprintf(stderr, "instr_bench: %s is not installed\n", kValgrind);
        return 2;
    }
    const bench::ProbeStart start(bench::ReadFile(STUMPWATCH_BENCH_CARDS "/card-2k.xml"));
    const std::vector<std::string>& env = start.Env();
    char dirName[] = "/tmp/stumpwatch-callgrind-XXXXXX";
    if (!mkdtemp(dirName))
        return 2;
    const std::string dir = dirName;

    const ThreadCounts program = StartUp(dir, "program", STUMPWATCH_PROBE_EXE, env);
    const ThreadCounts minimal = StartUp(dir, "minimal", STUMPWATCH_MINIMAL_EXE, env);
    const ThreadCounts minimalCurl = StartUp(dir, "curl", STUMPWATCH_MINIMAL_CURL_EXE, env);
    const double changed = PerPoll(dir, "changed", polls, false);
    const double same = PerPoll(dir, "same", polls, true);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);

    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("Instructions (callgrind), exec to first paint, platform %s\n",
                platform ? platform : "(default)");
    std::printf("  %-36s %12s %12s %12s\n", "", "interface", "other", "process");
    const auto row = [](const char* what, const ThreadCounts& c) {
        std::printf("  %-36s %12s %12s %12s\n", what, Millions(c.interface).c_str(),
                    Millions(c.others).c_str(), Millions(c.process()).c_str());
    };
    row("StumpWatch scoreboard", program);
    row("minimal dialog", minimal);
    row("minimal dialog linked with libcurl", minimalCurl);
    const double ratio = double(program.interface) / double(minimal.interface);
    const bool startFits = ratio <= kFirstPaintTarget;
    std::printf("  interface thread / minimal dialog     %6.3f   (%s against %s; target: at most "
                "%.1f) %s\n",
                ratio, Millions(program.interface).c_str(), Millions(minimal.interface).c_str(),
                kFirstPaintTarget, Verdict(startFits));
    std::printf("    against the dialog with libcurl     %6.3f\n",
                double(program.interface) / double(minimalCurl.interface));
    std::printf("  process / minimal dialog              %6.3f   (with libcurl %.3f)\n",
                double(program.process()) / double(minimal.process()),
                double(program.process()) / double(minimalCurl.process()));
    std::printf("Instructions per poll (callgrind, every thread, %d timed polls each)\n", polls);
    const bool changedFits = changed <= kChangedPollTarget;
    const bool sameFits = same <= kSamePollTarget;
    std::printf("  card changed, board repainted       %10.0f   (target: at most %.0f) %s\n",
                changed, kChangedPollTarget, Verdict(changedFits));
    std::printf("  card unchanged                      %10.0f   (target: at most %.0f) %s\n", same,
                kSamePollTarget, Verdict(sameFits));
    const bool measured = program.interface > 0 && minimal.interface > 0 && changed > 0 && same > 0;
    return !measured ? 2 : startFits && changedFits && sameFits ? 0 : 1;
}
