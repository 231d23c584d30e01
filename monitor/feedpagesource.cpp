// SPDX-License-Identifier: MIT
// The monitor's link to the HTTP fetcher, kept apart from the cycle so that
// code driving the monitor with another page source does not pull in libcurl.
#include "feedaddress.h"
#include "feedurl.h"
#include "fetchstop.h"
#include "pagesource.h"
#include "scoremonitor.h"

#include <memory>
#include <optional>

PageSource FeedPageSource(FetchOptions options, std::shared_ptr<const FeedAddress> address)
{
    auto stop = std::make_shared<FetchStop>();
    options.stop = stop.get();
    PageSource source;
    // The address checked last and its verdict, so that a stored address is
    // checked once, not at every poll. Only the monitor thread calls the fetch.
    struct Checked {
        QByteArray url;
        bool ok = false;
        QString why;
    };
    source.fetch = [options, stop, address, checked = std::optional<Checked>()]() mutable {
        if (!address)
            return FetchScorePage(options);
        FeedAddress::Target target = address->Get();
        if (!target.failure.isEmpty())
            return FetchResult::Failed(target.failure);
        if (target.checkFirst) {
            if (!checked || checked->url != target.url) {
                QString why;
                const bool ok = CheckFollowAddress(target.url, why);
                checked = Checked{target.url, ok, why};
            }
            if (!checked->ok)
                return FetchResult::Failed(checked->why);
        }
        FetchOptions now = options;
        now.url = target.url;
        return FetchScorePage(now);
    };
    source.abort = [stop] { stop->RequestStop(); };
    return source;
}

ScoreMonitor::ScoreMonitor(MonitorHost& host, FetchOptions fetchOptions)
    : ScoreMonitor(host, FeedPageSource(std::move(fetchOptions)))
{
}
