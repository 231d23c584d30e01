// SPDX-License-Identifier: MIT
// Start-up: time from exec to the end of the scoreboard's first paint in the
// real program (bench/stumpwatch_probe), against the first paint of the
// label in a minimal Qt dialog (bench/minimal_dialog), with the CPU time each
// process has used by then. Both run many times, alternately, each after one
// run that is not counted. The program's settings are stored, so it starts
// without asking, and its feed is a loopback server in this process. The
// same dialog linked with libcurl (bench/minimal_dialog_curl) runs beside
// them, to show what that library alone costs.
//
//   startup_bench [runs]    (default 21)
#include "benchutil.h"

#include <cstdio>

namespace {

struct Runs {
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
};

bool RunOnce(const char* exe, const std::vector<std::string>& env, Runs* runs)
{
    // It ends by itself at its first paint: no setpriv, whose start would count.
    bench::Child child({exe}, env, /*quiet=*/false, /*dieWithParent=*/false);
    long long paint = 0, cpu = 0;
    const std::string line = child.ReadLine();
    if (std::sscanf(line.c_str(), "paint %lld %lld", &paint, &cpu) != 2) {
        std::fprintf(stderr, "%s: no paint reported\n", exe);
        return false;
    }
    child.Wait();
    if (runs) {
        runs->wallMs.push_back(double(paint - child.startNs) / 1e6);
        runs->cpuMs.push_back(double(cpu) / 1e6);
    }
    return true;
}

void Print(const char* name, const Runs& runs)
{
    std::printf("  %-34s median %7.1f ms  min %7.1f ms   CPU by then: median %7.1f ms\n", name,
                bench::Median(runs.wallMs),
                *std::min_element(runs.wallMs.begin(), runs.wallMs.end()),
                bench::Median(runs.cpuMs));
}

} // namespace

int main(int argc, char* argv[])
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const bench::ProbeStart start(bench::ReadFile(STUMPWATCH_BENCH_CARDS "/card-2k.xml"));
    const std::vector<std::string>& env = start.Env();
    const char* platform = std::getenv("QT_QPA_PLATFORM");

    Runs program, minimal, minimalCurl;
    if (!RunOnce(STUMPWATCH_PROBE_EXE, env, nullptr) ||
        !RunOnce(STUMPWATCH_MINIMAL_EXE, env, nullptr) ||
        !RunOnce(STUMPWATCH_MINIMAL_CURL_EXE, env, nullptr))
        return 2;
    const std::string loadBefore = bench::LoadAverage();
    for (int i = 0; i < count; ++i) {
        if (!RunOnce(STUMPWATCH_PROBE_EXE, env, &program) ||
            !RunOnce(STUMPWATCH_MINIMAL_EXE, env, &minimal) ||
            !RunOnce(STUMPWATCH_MINIMAL_CURL_EXE, env, &minimalCurl))
            return 2;
    }
    std::printf("Start-up, exec to first paint (%d runs each, platform %s, load %s -> %s)\n", count,
                platform ? platform : "(default)", loadBefore.c_str(),
                bench::LoadAverage().c_str());
    Print("StumpWatch scoreboard", program);
    Print("minimal dialog label", minimal);
    Print("  the same, linked with libcurl", minimalCurl);
    const double ratio = bench::Median(program.wallMs) / bench::Median(minimal.wallMs);
    std::printf("  ratio of medians  %.3f  (target: at most 1.3)   CPU ratio %.3f\n", ratio,
                bench::Median(program.cpuMs) / bench::Median(minimal.cpuMs));
    std::printf("  against the dialog linked with libcurl: %.3f, CPU %.3f\n",
                bench::Median(program.wallMs) / bench::Median(minimalCurl.wallMs),
                bench::Median(program.cpuMs) / bench::Median(minimalCurl.cpuMs));
    return ratio <= 1.3 ? 0 : 1;
}
