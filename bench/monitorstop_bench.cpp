// SPDX-License-Identifier: MIT
// How long ScoreMonitor::Stop() takes while the thread sleeps a long interval
// and while a download hangs on a server that never answers. Target: under
// 100 ms in both cases. Prints min / median / max over the runs; exits 1 when
// a median misses the target.
#include "fakehost.h"
#include "scoremonitor.h"
#include "stallserver.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kRuns = 20;

double StopMillis(ScoreMonitor& monitor)
{
    QElapsedTimer timer;
    timer.start();
    monitor.Stop();
    return timer.nsecsElapsed() / 1e6;
}

bool Report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("%-28s min %7.3f ms  median %7.3f ms  max %7.3f ms  (%zu runs)\n", what, ms.front(),
                median, ms.back(), ms.size());
    return median < 100.0;
}

template <typename Ready> bool WaitFor(Ready ready)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv); // the templates need fonts

    std::vector<double> sleeping;
    for (int i = 0; i < kRuns; ++i) {
        FakeHost host;
        host.interval = 3600;
        PageSource source{
            []() -> FetchResult {
                return FetchedPage{"<scorecard><currentinnings/></scorecard>", {}, {}};
            },
            {}};
        ScoreMonitor monitor(host, source, TestTemplates());
        monitor.Start();
        if (!WaitFor([&host] { return host.targets().size() == 1; }))
            return 2;
        sleeping.push_back(StopMillis(monitor));
    }

    std::vector<double> stalled;
    for (int i = 0; i < kRuns; ++i) {
        StallServer server;
        FakeHost host;
        FetchOptions options;
        options.url = "http://127.0.0.1:" + QByteArray::number(server.port) + "/";
        ScoreMonitor monitor(host, options, TestTemplates());
        monitor.Start();
        if (!server.AcceptRequest())
            return 2;
        stalled.push_back(StopMillis(monitor));
    }

    // Both figures are printed, whatever the first one says.
    const bool sleepOk = Report("stop while sleeping", sleeping);
    const bool stallOk = Report("stop while the feed stalls", stalled);
    return sleepOk && stallOk ? 0 : 1;
}
