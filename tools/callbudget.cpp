// SPDX-License-Identifier: MIT
#include "callbudget.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

using namespace std::chrono;

namespace {

// A wall time `secs` after `from`, rounded up to whole milliseconds.
WallTime After(WallTime from, double secs)
{
    return from + duration_cast<system_clock::duration>(
                      milliseconds(static_cast<long long>(std::ceil(secs * 1000.0))));
}

double Secs(system_clock::duration span)
{
    return duration<double>(span).count();
}

} // namespace

seconds PlayingDay(const std::string& matchType)
{
    std::string type;
    for (const char c : matchType)
        type += char(std::tolower(static_cast<unsigned char>(c)));
    if (type == "t20" || type == "t20i")
        return hours(4);
    if (type == "test")
        return hours(7);
    return hours(8); // "odi", and what is not known
}

WallTime DayOfPlayEnds(const std::string& matchType, WallTime start, WallTime now)
{
    const seconds day = PlayingDay(matchType);
    std::string type;
    for (const char c : matchType)
        type += char(std::tolower(static_cast<unsigned char>(c)));
    if (type != "test" || now <= start)
        return start + day;
    const auto daysIn = floor<days>(now - start);
    return start + daysIn + day;
}

WallTime NextRenewal(WallTime now)
{
    return floor<days>(now) + days(1);
}

std::optional<WallTime> ParseGmt(const std::string& text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &s,
                    &used) != 7 ||
        (sep != 'T' && sep != ' '))
        return std::nullopt;
    // What may follow: fractions of a second, then "Z" or nothing.
    size_t at = size_t(used);
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
    }
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z'))
        ++at;
    if (at != text.size())
        return std::nullopt;
    const year_month_day date{year(y), month(unsigned(mo)), day(unsigned(d))};
    if (!date.ok() || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    return sys_days(date) + hours(h) + minutes(mi) + seconds(s);
}

BudgetPlan PlanNextCall(const BudgetInput& input)
{
    BudgetPlan plan;
    if (input.ended)
        return plan;
    const double minSecs = std::max(input.minSecs, 0.0);
    if (input.hitsToday < 0 || input.hitsLimit <= 0) {
        plan.kind = BudgetPlan::Kind::Unknown;
        plan.intervalSecs = kUnknownBudgetFactor * minSecs;
        plan.next = After(input.now, plan.intervalSecs);
        return plan;
    }

    const WallTime renewal = NextRenewal(input.now);
    plan.left = std::max(input.hitsLimit - input.hitsToday, 0);
    const int usable = plan.left - kReserveCalls;
    if (usable <= 0) {
        plan.kind = BudgetPlan::Kind::UsedUp;
        plan.next = renewal;
        plan.intervalSecs = std::max(Secs(renewal - input.now), minSecs);
        return plan;
    }

    // The calls left are spread over what is left of the day's play. A day
    // that runs on past its hours (rain, a long chase) is given another hour
    // at a time, so the calls thin out rather than stop.
    const WallTime start = input.start.value_or(input.now);
    WallTime until =
        std::max(DayOfPlayEnds(input.matchType, start, input.now), input.now + hours(1));
    until = std::min(until, renewal);
    plan.kind = BudgetPlan::Kind::Spaced;
    plan.intervalSecs = std::max(Secs(until - input.now) / usable, minSecs);
    plan.next = After(input.now, plan.intervalSecs);
    return plan;
}
