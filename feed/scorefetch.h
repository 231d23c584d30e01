#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

class FetchStop;

// The feed address: the environment variable STUMPWATCH_FEED_URL when set
// and non-empty, otherwise the address chosen at build time.
QByteArray ScoreFeedUrl();

struct FetchOptions {
    QByteArray url;                                  // empty: ScoreFeedUrl()
    std::chrono::milliseconds connectTimeout{60000}; // give up connecting
    std::chrono::milliseconds idleTimeout{60000};    // give up on a silent response
    FetchStop* stop = nullptr;                       // lets another thread end the call
};

// One HTTP GET of the feed. Appends the response body to `page`; on failure
// sets `error` to a one-line description and returns false.
bool FetchScorePage(QByteArray& page, QString& error, const FetchOptions& options = {});

// What a successful fetch does to the body: removes "<br>", then "<BR>",
// then every '&'.
void CleanScorePage(QByteArray& page);
