// SPDX-License-Identifier: MIT
#include "livesource.h"

#include "feedxml.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <ostream>

using namespace std::chrono;

namespace {

constexpr size_t kMaxStatusBytes = 300;

// A refusal that no quick retry mends is tried again after this at the
// soonest: the key or the match id will not change by themselves.
constexpr double kRefusedRetrySecs = 600;

// "14:05:30", or "14:05 on 2024-06-10" for a time on another day, in local
// time: when the next call is.
std::string When(WallTime when, WallTime now)
{
    const std::time_t t = system_clock::to_time_t(when + milliseconds(999));
    const std::time_t n = system_clock::to_time_t(now);
    std::tm at{};
    std::tm today{};
    localtime_r(&t, &at);
    localtime_r(&n, &today);
    char text[64];
    if (at.tm_yday == today.tm_yday && at.tm_year == today.tm_year)
        std::strftime(text, sizeof text, "%H:%M:%S", &at);
    else
        std::strftime(text, sizeof text, "%H:%M on %Y-%m-%d", &at);
    return text;
}

std::string Counted(int today, int limit)
{
    if (today < 0)
        return {};
    return limit > 0 ? " (" + std::to_string(today) + " of " + std::to_string(limit) + ")"
                     : " (" + std::to_string(today) + ")";
}

} // namespace

std::string StatusLine(const std::string& text)
{
    // Invalid bytes become U+FFFD; control characters blanks.
    QString line = QString::fromUtf8(text.data(), qsizetype(text.size()));
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    }
    line = line.simplified();
    std::string out = line.toStdString();
    if (out.size() > kMaxStatusBytes) {
        size_t cut = kMaxStatusBytes - 3;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xc0) == 0x80)
            --cut;
        out = out.substr(0, cut) + "...";
    }
    return out;
}

LiveSource::LiveSource(LiveOptions options)
    : options_(std::move(options)), client_(options_.base, options_.key)
{
    client_.SetTimeouts(options_.connectTimeout, options_.deadline);
    intervalSecs_ = std::max(options_.minSecs, 0.0);
    status_ = std::string("Waiting for the first answer of ") + kCricketDataName;
}

LiveSource::~LiveSource()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    client_.Stop();
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void LiveSource::Start()
{
    thread_ = std::thread([this] { Run(); });
}

std::string LiveSource::Document() const
{
    std::lock_guard lock(mutex_);
    return documents_.empty() ? std::string() : documents_.front();
}

bool LiveSource::Advance()
{
    std::lock_guard lock(mutex_);
    if (documents_.size() > 1)
        documents_.pop_front();
    return true;
}

std::string LiveSource::Status() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

FeedState LiveSource::State() const
{
    std::lock_guard lock(mutex_);
    FeedState state;
    state.ready = lastGood_.has_value();
    state.text = status_;
    state.headers.emplace_back("X-Feed-Status", status_);
    if (lastGood_) {
        const auto age = duration_cast<seconds>(steady_clock::now() - *lastGood_);
        state.headers.emplace_back("X-Feed-Age", std::to_string(age.count()));
    }
    const long long interval = std::max(1LL, static_cast<long long>(std::ceil(intervalSecs_)));
    state.headers.emplace_back("X-Feed-Interval", std::to_string(interval));
    state.headers.emplace_back("X-Feed-Source", kCricketDataName);
    return state;
}

void LiveSource::SetStatus(const std::string& what, const std::string& when)
{
    // The provider's reason may echo the key it refused.
    const std::string line = StatusLine(client_.Scrubbed(when.empty() ? what : what + "; " + when));
    std::lock_guard lock(mutex_);
    status_ = line;
    // A failure that comes back call after call is told once, not at each
    // new time of the next call.
    if (what != said_ && options_.log) {
        if (!line.empty())
            *options_.log << "stumpwatch-feed: " << line << std::endl;
        else if (!said_.empty())
            *options_.log << "stumpwatch-feed: " << kCricketDataName << " answers again"
                          << std::endl;
    }
    said_ = what;
}

BudgetInput LiveSource::Budget(WallTime now) const
{
    BudgetInput input;
    input.now = now;
    input.hitsToday = hitsToday_;
    input.hitsLimit = hitsLimit_;
    input.matchType = matchType_;
    input.start = start_;
    input.minSecs = options_.minSecs;
    return input;
}

std::optional<WallTime> LiveSource::CallOnce()
{
    const std::string name = kCricketDataName;
    ProviderReply reply = client_.MatchScorecard(options_.matchId);
    if (reply.outcome == ProviderReply::Outcome::Stopped)
        return std::nullopt;
    const WallTime now = system_clock::now();

    // Failures are said in one line, with the time of the next call. A
    // failed call is spaced as a good one: the provider may have counted it.
    std::string what;
    double atLeast = 0; // seconds to the next call at the soonest
    bool usedUp = false;
    CdAnswer answer;
    if (reply.outcome != ProviderReply::Outcome::Answer) {
        using Outcome = ProviderReply::Outcome;
        switch (reply.outcome) {
        case Outcome::Unreachable:
            what = name + " cannot be reached: " + reply.error;
            break;
        case Outcome::Slow:
            what = name + " is too slow: " + reply.error;
            break;
        case Outcome::HttpStatus:
            what = name + " failed: " + reply.error;
            break;
        case Outcome::TooLarge:
            what = name + " sent too much: " + reply.error;
            break;
        default:
            what = "The call of " + name + " failed: " + reply.error;
            break;
        }
    } else {
        std::string error;
        const bool read = ReadCricketDataAnswer(reply.body, CdCall::MatchScorecard, answer, error);
        if (read && answer.info.hitsToday >= 0) {
            hitsToday_ = answer.info.hitsToday;
            hitsLimit_ = answer.info.hitsLimit;
        }
        if (!read) {
            what = name + " sent an answer that is not a score card: " + error + " (" +
                   client_.ShownUrl("match_scorecard", "offset=0&id=" + options_.matchId) + ")";
        } else if (!answer.success) {
            const std::string reason = answer.reason.empty() ? "no reason given" : answer.reason;
            CdInfo counted = answer.info;
            counted.hitsToday = hitsToday_;
            counted.hitsLimit = hitsLimit_;
            switch (ClassifyRefusal(reason, counted)) {
            case CdRefusal::UsedUp:
                usedUp = true;
                what = name + ": today's calls are used up" + Counted(hitsToday_, hitsLimit_) +
                       " (" + reason + ")";
                break;
            case CdRefusal::Key:
                what = name + " refused the key: " + reason;
                atLeast = kRefusedRetrySecs;
                break;
            case CdRefusal::Match:
                what = name + " does not know match " + options_.matchId + ": " + reason;
                atLeast = kRefusedRetrySecs;
                break;
            case CdRefusal::Other:
                what = name + " refused the call: " + reason;
                break;
            }
        }
    }

    if (what.empty()) {
        const CdMatch& match = *answer.match;
        std::vector<std::string> cards;
        for (const FeedCard& card : steps_.Next(MakeLiveCard(match, memory_)))
            cards.push_back(WriteFeedXml(card));
        if (!start_) {
            start_ = ParseGmt(match.dateTimeGmt);
            if (!start_)
                start_ = now;
        }
        matchType_ = match.matchType;
        {
            std::lock_guard lock(mutex_);
            // A step nobody asked for is passed over: only the latest
            // answer's steps wait.
            documents_.assign(cards.begin(), cards.end());
            lastGood_ = steady_clock::now();
        }
        if (match.matchEnded) {
            SetStatus("The match is over; no more calls", {});
            return std::nullopt;
        }
    }

    BudgetPlan plan = PlanNextCall(Budget(now));
    if (usedUp && plan.kind != BudgetPlan::Kind::UsedUp) {
        plan.kind = BudgetPlan::Kind::UsedUp;
        plan.next = NextRenewal(now);
        plan.intervalSecs = duration<double>(*plan.next - now).count();
    }
    if (!plan.next)
        return std::nullopt;
    if (plan.intervalSecs < atLeast) {
        plan.intervalSecs = atLeast;
        plan.next = now + duration_cast<system_clock::duration>(duration<double>(atLeast));
    }
    {
        std::lock_guard lock(mutex_);
        intervalSecs_ = plan.intervalSecs;
    }
    const std::string at = When(*plan.next, now);
    if (plan.kind == BudgetPlan::Kind::UsedUp) {
        if (what.empty()) {
            what = name + ": " + std::to_string(plan.left) + " of today's " +
                   std::to_string(hitsLimit_) + " calls left, kept back; no more calls today";
        }
        SetStatus(what, "next call when the allowance renews, at " + at + " (00:00 GMT)");
    } else if (!what.empty()) {
        SetStatus(what, "trying again at " + at);
    } else {
        SetStatus({}, {});
    }
    return plan.next;
}

void LiveSource::Run()
{
    for (;;) {
        const std::optional<WallTime> next = CallOnce();
        if (!next)
            return;
        // Waits on the steady clock a minute at a time at most, so that a
        // wall clock set anew (or a machine woken from sleep) is seen.
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stopping_)
                return;
            const auto left = *next - system_clock::now();
            if (left <= system_clock::duration::zero())
                break;
            const auto chunk = std::min<steady_clock::duration>(
                duration_cast<steady_clock::duration>(left), minutes(1));
            wake_.wait_for(lock, chunk);
        }
    }
}
