// SPDX-License-Identifier: MIT
#pragma once

#include "fetchedpage.h"

#include <QByteArray>
#include <QString>
#include <chrono>

class FetchStop;

struct FetchOptions {
    QByteArray url;                                  // empty: ScoreFeedUrl()
    std::chrono::milliseconds connectTimeout{60000}; // give up connecting
    std::chrono::milliseconds idleTimeout{60000};    // give up on a silent response
    FetchStop* stop = nullptr;                       // lets another thread end the call
    // Give up on a response, headers and body together, that has not ended
    // this long after the request went out, however steadily it trickles (for
    // a redirected request, the first one). 0: twice the idle time-out.
    std::chrono::milliseconds deadline{0};
};

// One HTTP GET of the feed: the body as it came, with the response's
// Content-Type and the charset it names, or a one-line description of the
// failure. Only a final status of 200 to 299 gives a page: redirections with
// status 301, 302, 303, 307 and 308 are followed, every other status from
// 300 up is the failure's code. A response that outlasts the deadline fails
// with ERROR_INTERNET_TIMEOUT, as a silent one does. A read that fails
// part-way keeps what had arrived (FetchResult::received).
FetchResult FetchScorePage(const FetchOptions& options = {});
