// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <optional>
#include <string>

// When to make the next call of the provider, so that the day's allowance of
// calls lasts through the rest of the match's day (or until it renews, when
// that comes sooner). Pure functions of the clock time they are given.

using WallTime = std::chrono::system_clock::time_point;

// The last call of a day is kept back, for the user's own list of matches or
// a restart of the feed.
inline constexpr int kReserveCalls = 1;
// How much slower than --provider-secs to call while the answers say nothing
// of the allowance (before the first answer, say): once a minute at the
// default of 15 s.
inline constexpr double kUnknownBudgetFactor = 4;

struct BudgetInput {
    WallTime now;
    int hitsToday = -1;            // -1: not known
    int hitsLimit = -1;            // -1 (or 0): not known
    std::string matchType;         // "t20", "odi", "test", ...
    std::optional<WallTime> start; // the toss, or as near to it as is known
    double minSecs = 15;           // never call more often than this
    bool ended = false;            // the match is over
};

struct BudgetPlan {
    enum class Kind {
        Spaced,  // the next call at `next`
        UsedUp,  // no call until the allowance renews at `next`
        Unknown, // the counters are not known: a cautious `next`
        Ended,   // no more calls
    };
    Kind kind = Kind::Ended;
    std::optional<WallTime> next; // empty: never again
    double intervalSecs = 0;      // from now to `next`; 0 when Ended
    int left = -1;                // calls left today, -1 when not known
};

BudgetPlan PlanNextCall(const BudgetInput& input);

// How long a day of play lasts from its toss: 4 hours for a T20, 8 for an
// ODI, 7 for a day of a Test; 8 for a kind not known, which spreads the calls
// thinner.
std::chrono::seconds PlayingDay(const std::string& matchType);

// The end of the day's play that `now` is in, for a match that started at
// `start`: a Test plays its day at the same time each day.
WallTime DayOfPlayEnds(const std::string& matchType, WallTime start, WallTime now);

// When the allowance renews next: 00:00 GMT.
WallTime NextRenewal(WallTime now);

// "2024-06-09T14:30:00" (the provider's dateTimeGMT; a trailing "Z", a blank
// for the "T" and fractions of seconds allowed). Empty when it is none.
std::optional<WallTime> ParseGmt(const std::string& text);
