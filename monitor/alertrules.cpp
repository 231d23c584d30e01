// SPDX-License-Identifier: MIT
#include "alertrules.h"

#include "feedtext.h"

#include <cstdlib>

namespace {

using Alerts = std::vector<Alert>;

void CountAlert(const ScoreRecord& prev, const ScoreRecord& cur, int32_t ScoreRecord::*count,
                const QString& literal, AlertFamily family, Alerts& out)
{
    // Only the player who still holds the slot: a new name there is someone else.
    if (SameName(prev.name, cur.name) && prev.*count != cur.*count)
        out.push_back({family, FeedText(cur.name) + literal});
}

void RunsAlert(const ScoreRecord& prev, const ScoreRecord& cur, const QString& literal,
               AlertFamily family, Alerts& out)
{
    if (!SameName(prev.name, cur.name) || prev.runs == cur.runs)
        return;
    // 64 bits: the difference of two extreme feed values does not fit in 32.
    const int64_t d = std::llabs(int64_t(cur.runs) - int64_t(prev.runs));
    out.push_back(
        {family, FeedText(prev.name) + QStringLiteral(" - ") + QString::number(d) + literal});
}

void CenturyAlert(const ScoreRecord& prev, const ScoreRecord& cur, AlertFamily family, Alerts& out)
{
    if (!SameName(prev.name, cur.name) || prev.runs == cur.runs)
        return;
    const int32_t p = prev.runs / 100;
    const int32_t c = cur.runs / 100;
    if (p == c)
        return;
    // Both texts are kept word for word, the first with its closing blank: the tests pin them.
    if (c == 1)
        out.push_back({family, FeedText(cur.name) + QStringLiteral(" hits century ")});
    else if (c > 1)
        out.push_back({family, FeedText(cur.name) + QStringLiteral(" hits ") + QString::number(c) +
                                   QStringLiteral(" century")});
}

} // namespace

bool SameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

std::vector<Alert> ResultOrStatusAlerts(const MatchScore& previous, const MatchScore& current,
                                        bool& resultAnnounced)
{
    Alerts out;
    const ScoreRecord& result = current.result;
    if (!result.team.isEmpty() && !resultAnnounced) {
        // Kept word for word, double blank included: the tests pin it.
        out.push_back({AlertFamily::Result,
                       WinnerText(result) + QStringLiteral("  ") + FeedText(result.status)});
        resultAnnounced = true;
        return out;
    }
    if (!SameName(result.status, previous.result.status) && !result.status.isEmpty())
        out.push_back({AlertFamily::Match, FeedText(result.status)});
    return out;
}

std::vector<Alert> ChangeAlerts(const MatchScore& previous, const MatchScore& current,
                                const std::function<int32_t()>& alertMask)
{
    Alerts out;
    const MatchScore& prev = previous;
    const MatchScore& cur = current;

    if (!SameName(prev.currentInnings, cur.currentInnings) && !cur.currentInnings.isEmpty()) {
        // Kept word for word, uneven blanks and "Toss won by :" included: the tests pin it.
        QString text = FeedText(cur.currentInnings) + QStringLiteral(" Innings ");
        if (!cur.details.team.isEmpty())
            text += QStringLiteral(" , Toss won by : ") + FeedText(cur.details.team);
        if (!cur.teamA.team.isEmpty())
            text += QStringLiteral(" , Batting : ") + FeedText(cur.teamA.team);
        out.push_back({AlertFamily::Match, text});
    }

    // Each kind's alerts are raised on the family its row of kAlertKinds names.
    if (alertMask() & NOTIFY_BOWLER) {
        constexpr AlertFamily family = FamilyOf(NOTIFY_BOWLER);
        // "current bowler " is kept word for word, lower case included: the tests pin it.
        if (!SameName(prev.bowler.name, cur.bowler.name))
            out.push_back({family, QStringLiteral("current bowler ") + FeedText(cur.bowler.name)});
    }

    if (alertMask() & NOTIFY_BATSMAN) {
        constexpr AlertFamily family = FamilyOf(NOTIFY_BATSMAN);
        const auto atCrease = [&cur](const QString& name) {
            return SameName(name, cur.batsman1.name) || SameName(name, cur.batsman2.name);
        };
        // Kept word for word: " Out " for the first slot, " Out" for the second, and the
        // three blanks of "Current Players   "; the tests pin them.
        if (!prev.batsman1.name.isEmpty() && !atCrease(prev.batsman1.name))
            out.push_back({family, FeedText(prev.batsman1.name) + QStringLiteral(" Out ")});
        if (!prev.batsman2.name.isEmpty() && !atCrease(prev.batsman2.name))
            out.push_back({family, FeedText(prev.batsman2.name) + QStringLiteral(" Out")});
        if (prev.batsman2.name.isEmpty() && !cur.batsman2.name.isEmpty())
            out.push_back({family, QStringLiteral("Current Players   ") +
                                       FeedText(cur.batsman1.name) + QStringLiteral(" , ") +
                                       FeedText(cur.batsman2.name)});
    }

    // Kept word for word: the first slot's " ' SIXER' " lacks the second's blank; tests pin both.
    if (alertMask() & NOTIFY_SIX) {
        constexpr AlertFamily family = FamilyOf(NOTIFY_SIX);
        CountAlert(prev.batsman1, cur.batsman1, &ScoreRecord::six, QStringLiteral(" ' SIXER' "),
                   family, out);
        CountAlert(prev.batsman2, cur.batsman2, &ScoreRecord::six, QStringLiteral(" ' SIXER ' "),
                   family, out);
    }

    // Kept word for word, quotes and blanks included: the tests pin it.
    if (alertMask() & NOTIFY_FOUR) {
        constexpr AlertFamily family = FamilyOf(NOTIFY_FOUR);
        CountAlert(prev.batsman1, cur.batsman1, &ScoreRecord::four, QStringLiteral(" ' FOUR ' "),
                   family, out);
        CountAlert(prev.batsman2, cur.batsman2, &ScoreRecord::four, QStringLiteral(" ' FOUR ' "),
                   family, out);
    }

    // The bowler's texts are kept word for word: the tests pin them.
    if (alertMask() & NOTIFY_NOBALL)
        CountAlert(prev.bowler, cur.bowler, &ScoreRecord::noballs, QStringLiteral(" gives no ball"),
                   FamilyOf(NOTIFY_NOBALL), out);

    if (alertMask() & NOTIFY_WIDE)
        CountAlert(prev.bowler, cur.bowler, &ScoreRecord::wides, QStringLiteral(" gives wide"),
                   FamilyOf(NOTIFY_WIDE), out);

    // Kept word for word: two closing blanks for the first slot, one for the second (tests pin it).
    if (alertMask() & NOTIFY_RUNS) {
        constexpr AlertFamily family = FamilyOf(NOTIFY_RUNS);
        RunsAlert(prev.batsman1, cur.batsman1, QStringLiteral(" runs  "), family, out);
        RunsAlert(prev.batsman2, cur.batsman2, QStringLiteral(" runs "), family, out);
    }

    if (alertMask() & NOTIFY_CENTURY) {
        constexpr AlertFamily family = FamilyOf(NOTIFY_CENTURY);
        CenturyAlert(prev.batsman1, cur.batsman1, family, out);
        CenturyAlert(prev.batsman2, cur.batsman2, family, out);
    }
    return out;
}

std::vector<Alert> ChangeAlerts(const MatchScore& previous, const MatchScore& current,
                                int32_t alertMask)
{
    return ChangeAlerts(previous, current, [alertMask] { return alertMask; });
}
