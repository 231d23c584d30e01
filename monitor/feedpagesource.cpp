// SPDX-License-Identifier: MIT
// The monitor's link to the HTTP fetcher, kept apart from the cycle so that
// code driving the monitor with another page source does not pull in libcurl.
#include "feedaddress.h"
#include "feedurl.h"
#include "fetchstop.h"
#include "pagesource.h"
#include "scoremonitor.h"

#include <memory>
#include <mutex>
#include <optional>

namespace {

// The stop of the download in flight, each download with a stop of its own:
// a cancelled download ends alone, an abort ends it and every later one.
struct Stops {
    std::mutex mutex;
    bool aborted = false;
    std::shared_ptr<FetchStop> current;

    std::shared_ptr<FetchStop> Begin()
    {
        auto stop = std::make_shared<FetchStop>();
        std::lock_guard lock(mutex);
        if (aborted)
            stop->RequestStop();
        current = stop;
        return stop;
    }
    void End(const std::shared_ptr<FetchStop>& stop)
    {
        std::lock_guard lock(mutex);
        if (current == stop)
            current.reset();
    }
    void Cancel(bool forGood)
    {
        std::lock_guard lock(mutex);
        aborted = aborted || forGood;
        if (current)
            current->RequestStop();
    }
};

} // namespace

PageSource FeedPageSource(FetchOptions options, std::shared_ptr<const FeedAddress> address)
{
    auto stops = std::make_shared<Stops>();
    PageSource source;
    // The address checked last and its verdict, so that a stored address is
    // checked once, not at every poll. Only the monitor thread calls the fetch.
    struct Checked {
        QByteArray url;
        bool ok = false;
        QString why;
    };
    source.fetch = [options, stops, address, checked = std::optional<Checked>()]() mutable {
        FetchOptions now = options;
        if (address) {
            FeedAddress::Target target = address->Get();
            if (!target.failure.isEmpty()) {
                if (target.feedStopped)
                    address->FeedWanted();
                return FetchResult::Failed(target.failure);
            }
            if (target.checkFirst) {
                if (!checked || checked->url != target.url) {
                    QString why;
                    const bool ok = CheckFollowAddress(target.url, why);
                    checked = Checked{target.url, ok, why};
                }
                if (!checked->ok)
                    return FetchResult::Failed(checked->why);
            }
            now.url = target.url;
        }
        const std::shared_ptr<FetchStop> stop = stops->Begin();
        now.stop = stop.get();
        FetchResult result = FetchScorePage(now);
        stops->End(stop);
        return result;
    };
    source.abort = [stops] { stops->Cancel(true); };
    source.cancel = [stops] { stops->Cancel(false); };
    return source;
}

ScoreMonitor::ScoreMonitor(MonitorHost& host, FetchOptions fetchOptions, NotifyTemplates templates)
    : ScoreMonitor(host, FeedPageSource(std::move(fetchOptions)), std::move(templates))
{
}
