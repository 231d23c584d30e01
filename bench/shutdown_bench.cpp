// SPDX-License-Identifier: MIT
// Shutdown: from Escape to the end of the process while the feed stalls in
// the middle of its response. The real program (bench/stumpwatch_probe)
// polls a loopback server in this process that sends the headers and half
// the card and then says nothing more. Once the request is in and the
// scoreboard has painted, the probe is told to send Escape to its main
// window; it reports the moment, and the time runs until waitpid() returns.
//
//   shutdown_bench [runs]    (default 20)
#include "benchutil.h"
#include "stallserver.h"

#include <chrono>
#include <cstdio>

int main(int argc, char* argv[])
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    bench::PrivateHome home;
    home.StoreSettings("stumpwatch_probe", 3, 60);
    const std::string card = bench::ReadFile(STUMPWATCH_BENCH_CARDS "/card-2k.xml");
    const std::string firstPart = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                  std::to_string(card.size()) + "\r\n\r\n" +
                                  card.substr(0, card.size() / 2);

    std::vector<double> ms;
    const std::string loadBefore = bench::LoadAverage();
    for (int i = 0; i < count; ++i) {
        StallServer server(QByteArray::fromStdString(firstPart));
        std::vector<std::string> env = home.Env();
        env.push_back("STUMPWATCH_FEED_URL=" + server.Url().toStdString());
        env.push_back("STUMPWATCH_PROBE=shutdown");
        bench::Child probe({STUMPWATCH_PROBE_EXE}, env);
        if (probe.ReadLine() != "ready" || !server.AcceptRequest()) {
            std::fprintf(stderr, "the probe did not start its poll\n");
            return 2;
        }
        // Let the fetcher settle into waiting for the rest.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        long long escape = 0;
        if (!probe.WriteByte('x') ||
            std::sscanf(probe.ReadLine().c_str(), "escape %lld", &escape) != 1) {
            std::fprintf(stderr, "the probe did not take the key\n");
            return 2;
        }
        const int status = probe.Wait();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "the program ended badly (status %d)\n", status);
            return 2;
        }
        ms.push_back(double(probe.endNs - escape) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("Shutdown, Escape to process exit while the feed stalls mid-response "
                "(%d runs, platform %s, load %s -> %s)\n",
                count, platform ? platform : "(default)", loadBefore.c_str(),
                bench::LoadAverage().c_str());
    std::printf("  median %7.1f ms  min %7.1f ms  max %7.1f ms   (target: under 300 ms)\n",
                bench::Median(ms), ms.front(), ms.back());
    return bench::Median(ms) < 300 ? 0 : 1;
}
