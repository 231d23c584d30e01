// SPDX-License-Identifier: MIT
// The monitor's link to the HTTP fetcher, kept apart from the cycle so that
// code driving the monitor with another page source does not pull in libcurl.
#include "feedaddress.h"
#include "feedurl.h"
#include "fetchstop.h"
#include "pagesource.h"
#include "scoremonitor.h"

#include <memory>

PageSource FeedPageSource(FetchOptions options, std::shared_ptr<const FeedAddress> address)
{
    auto stop = std::make_shared<FetchStop>();
    options.stop = stop.get();
    PageSource source;
    source.fetch = [options, stop, address] {
        if (!address)
            return FetchScorePage(options);
        FeedAddress::Target target = address->Get();
        if (!target.failure.isEmpty())
            return FetchResult::Failed(target.failure);
        if (target.checkFirst) {
            QString why;
            if (!CheckFollowAddress(target.url, why))
                return FetchResult::Failed(why);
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
