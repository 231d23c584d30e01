// SPDX-License-Identifier: MIT
#include "scoremonitor.h"

#include "memorypolicy.h"
#include "scorecycle.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

struct ScoreMonitor::Impl {
    Impl(MonitorHost& h, PageSource s, NotifyTemplates t)
        : host(h), source(std::move(s)), templates(std::move(t))
    {
    }

    void ScoreMonitorProc();

    bool StopRequested()
    {
        std::lock_guard lock(mutex);
        return stopRequested;
    }

    // Only reads newMatch; the loop clears it after the wait, so a dropped poll goes on to the
    // restart without sleeping.
    bool PollDropped()
    {
        std::lock_guard lock(mutex);
        return stopRequested || newMatch;
    }

    MonitorHost& host;
    PageSource source;
    const NotifyTemplates templates; // each cycle takes a copy
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;
    bool newMatch = false;
    std::thread thread;
};

// With a minimum of 1000 ms, an interval of 0 gives 1000 ms and 30 gives 30000 ms.
std::chrono::milliseconds PollDelay(int32_t intervalSecs, std::chrono::milliseconds minimum)
{
    return std::max<std::chrono::milliseconds>(std::chrono::seconds(intervalSecs), minimum);
}

// The monitor thread: start-up, then poll and sleep until asked to stop.
void ScoreMonitor::Impl::ScoreMonitorProc()
{
    if (StopRequested())
        return;
    qsizetype pageBytes = 0;
    const PageFetch fetch = [this, &pageBytes] {
        FetchResult result = source.fetch();
        const QByteArray& body = result.received();
        pageBytes = std::max(body.size(), body.capacity());
        return result;
    };
    std::optional<ScoreCycle> cycle(std::in_place, host, fetch, templates);
    const auto dropped = [this] { return PollDropped(); };
    for (;;) {
        if (!cycle->Run(dropped)) {
            if (StopRequested())
                return;
        }
        // The page and everything its parse built are gone by now.
        if (std::max(std::exchange(pageBytes, 0), cycle->lastParseBytes()) >= kLargePoll)
            GiveBackFreeMemory();
        // The interval is read afresh at every sleep: the Options dialog may
        // have changed it.
        const auto delay = PollDelay(host.IntervalSecs(), source.minimumDelay);
        std::unique_lock lock(mutex);
        if (wake.wait_for(lock, delay, [this] { return stopRequested || newMatch; }) &&
            stopRequested)
            return;
        if (std::exchange(newMatch, false)) {
            lock.unlock();
            cycle.emplace(host, fetch, templates, true);
        }
    }
}

ScoreMonitor::ScoreMonitor(MonitorHost& host, PageSource source, NotifyTemplates templates)
    : d(std::make_unique<Impl>(host, std::move(source), std::move(templates)))
{
}

ScoreMonitor::~ScoreMonitor()
{
    Stop();
}

void ScoreMonitor::Start()
{
    std::lock_guard lock(d->mutex);
    // A second Start() does nothing, and neither does one after Stop(), since stopRequested is
    // never reset.
    if (d->thread.joinable() || d->stopRequested)
        return;
    d->thread = std::thread(&Impl::ScoreMonitorProc, d.get());
}

void ScoreMonitor::NewMatch()
{
    {
        // Under the lock, so that the download cancelled is one whose cycle
        // will see the new match, never the new match's first.
        std::lock_guard lock(d->mutex);
        d->newMatch = true;
        if (d->source.cancel)
            d->source.cancel();
    }
    d->wake.notify_all();
}

void ScoreMonitor::Stop()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopRequested = true;
    }
    d->wake.notify_all();
    // Comes after the flag is set, so the poll whose download is aborted ends quietly instead of
    // reporting a failure.
    if (d->source.abort)
        d->source.abort();
    if (d->thread.joinable())
        d->thread.join();
}
