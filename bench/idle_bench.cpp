// SPDX-License-Identifier: MIT
// Idle: CPU ticks (utime + stime from /proc, 1/100 s each) and wake-ups
// (context switches) of the real program, build/stumpwatch, over a window
// between two polls with no pop-up on screen: Secs=60, the window opens
// `settle` seconds after the first poll (the first poll's status pop-up
// stays 7 s) and lasts `window` seconds. A minimal Qt dialog idles beside it
// for comparison. The feed is a loopback server in this process, which
// counts the polls.
//
//   idle_bench [window secs] [settle secs]    (default 10 and 9)
#include "benchutil.h"

#include <chrono>
#include <cstdio>
#include <map>

namespace {

using Samples = std::vector<bench::TaskSample>;

// Prints the threads that used CPU or woke up in the window; returns the
// process's total ticks.
long long Report(const char* name, const Samples& before, const Samples& after)
{
    long long ticks = 0, switches = 0;
    std::map<std::string, const bench::TaskSample*> earlier;
    for (const auto& t : before)
        earlier[t.tid] = &t;
    std::string detail;
    for (const auto& t : after) {
        const auto it = earlier.find(t.tid);
        const long long dt = t.ticks - (it != earlier.end() ? it->second->ticks : 0);
        const long long ds = t.switches - (it != earlier.end() ? it->second->switches : 0);
        ticks += dt;
        switches += ds;
        if (dt != 0 || ds != 0)
            detail += "      thread " + t.tid + " (" + t.name + "): " + std::to_string(dt) +
                      " ticks, " + std::to_string(ds) + " wake-ups\n";
    }
    std::printf("  %-22s %3lld ticks  %5lld wake-ups   (%zu threads)\n%s", name, ticks, switches,
                after.size(), detail.c_str());
    return ticks;
}

} // namespace

int main(int argc, char* argv[])
{
    const int window = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int settle = argc > 2 ? std::max(0, std::atoi(argv[2])) : 9;
    bench::PrivateHome home;
    home.StoreSettings("stumpwatch", 3, 60);
    bench::CardServer server(bench::ReadFile(STUMPWATCH_BENCH_CARDS "/card-2k.xml"));
    std::vector<std::string> env = home.Env();
    env.push_back("STUMPWATCH_FEED_URL=" + server.Url());

    bench::Child program({STUMPWATCH_APP_EXE}, env);
    bench::Child minimal({STUMPWATCH_MINIMAL_EXE}, home.Env());
    const int64_t deadline = bench::NowNs() + int64_t(10) * 1000000000;
    while (server.Requests() < 1 && bench::NowNs() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (server.Requests() < 1) {
        std::fprintf(stderr, "the program never polled\n");
        return 2;
    }
    std::this_thread::sleep_for(std::chrono::seconds(settle));

    const int pollsBefore = server.Requests();
    const Samples programBefore = bench::Tasks(program.Pid());
    const Samples minimalBefore = bench::Tasks(minimal.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(window));
    const Samples programAfter = bench::Tasks(program.Pid());
    const Samples minimalAfter = bench::Tasks(minimal.Pid());
    const int polls = server.Requests() - pollsBefore;

    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("Idle, %d s between two polls, from %d s after the first (platform %s, load %s; "
                "polls in the window: %d)\n",
                window, settle, platform ? platform : "(default)", bench::LoadAverage().c_str(),
                polls);
    const long long ticks = Report("StumpWatch", programBefore, programAfter);
    Report("minimal dialog", minimalBefore, minimalAfter);
    std::printf("  target: 0 ticks\n");
    program.Signal(SIGTERM);
    minimal.Signal(SIGTERM);
    return ticks == 0 && polls == 0 ? 0 : 1;
}
