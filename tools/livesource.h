// SPDX-License-Identifier: MIT
#pragma once

#include "callbudget.h"
#include "cricketdata.h"
#include "feedsource.h"
#include "livecard.h"
#include "livesteps.h"
#include "providerclient.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

inline constexpr const char* kCricketDataName = "CricketData.org";

struct LiveOptions {
    std::string base; // as CheckProviderBase returned it
    std::string key;  // as CheckProviderKey left it
    std::string matchId;
    double minSecs = 15; // --provider-secs
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds deadline{20000}; // of a whole call
    std::ostream* log = nullptr;               // each new status line, once
};

// A match followed live on CricketData.org: a thread of its own calls
// match_scorecard when the call budget says, and makes each good answer the
// card to serve. A failed call leaves the last good card in place and says
// what went wrong, and when the next call will be, in the status line.
class LiveSource : public FeedSource {
public:
    explicit LiveSource(LiveOptions options);
    ~LiveSource() override; // ends a call under way at once
    LiveSource(const LiveSource&) = delete;
    LiveSource& operator=(const LiveSource&) = delete;

    void Start();

    // The card to serve; when an answer came in steps (livesteps.h), each
    // request moves on one step, up to that answer's own card.
    std::string Document() const override;
    bool Advance() override;
    // X-Feed-Status, X-Feed-Age, X-Feed-Interval, X-Feed-Source; not ready
    // before the first good card.
    FeedState State() const override;

    // The status line now: empty when all is well.
    std::string Status() const;

private:
    // One call and what follows from it; the time of the next call, or none.
    std::optional<WallTime> CallOnce();
    void Run();
    // `what` is the status without the time of the next call.
    void SetStatus(const std::string& what, const std::string& when);
    BudgetInput Budget(WallTime now) const;

    LiveOptions options_;
    ProviderClient client_;
    LiveMemory memory_;
    LiveSteps steps_;
    std::thread thread_;

    // What the call thread alone keeps.
    int hitsToday_ = -1;
    int hitsLimit_ = -1;
    std::string matchType_;
    std::optional<WallTime> start_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::deque<std::string> documents_; // the first is served; never empty once ready
    std::optional<std::chrono::steady_clock::time_point> lastGood_;
    std::string status_;
    std::string said_; // the last status written to the log, without its time
    double intervalSecs_ = 15;
};

// Cleans a status line for a header and a log: no control characters, valid
// UTF-8, at most about 300 bytes.
std::string StatusLine(const std::string& text);
