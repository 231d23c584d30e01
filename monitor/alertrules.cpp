// SPDX-License-Identifier: MIT
#include "alertrules.h"

#include "cardtext.h"
#include "feedtext.h"
#include "fixedtexts.h"

#include <cstdlib>

namespace {

using Alerts = std::vector<Alert>;

// `text`: the player's name goes in.
void CountAlert(const ScoreRecord& prev, const ScoreRecord& cur, int32_t ScoreRecord::*count,
                QLatin1String text, AlertFamily family, Alerts& out)
{
    // Only the player who still holds the slot: a new name there is someone else.
    if (SameName(prev.name, cur.name) && prev.*count != cur.*count)
        out.push_back({family, text.arg(FeedText(cur.name))});
}

// `text`: the player's name and the runs go in.
void RunsAlert(const ScoreRecord& prev, const ScoreRecord& cur, QLatin1String text,
               AlertFamily family, Alerts& out)
{
    // The runs are compared slot by slot, so batsmen who trade slots between two cycles raise
    // nothing here; going from 40 to 44 under one name gives "4".
    if (!SameName(prev.name, cur.name) || prev.runs == cur.runs)
        return;
    // 64 bits: the difference of two extreme feed values does not fit in 32.
    const int64_t d = std::llabs(int64_t(cur.runs) - int64_t(prev.runs));
    out.push_back({family, text.arg(FeedText(prev.name), QString::number(d))});
}

// Counts full hundreds before and after, and speaks only when that number differs. From 98 to 104
// it goes from 0 to 1 and takes the single-century text; from 198 to 203 it reaches 2, which goes
// into the text as the number. From 104 to 120 both are 1 and nothing is raised.
void CenturyAlert(const ScoreRecord& prev, const ScoreRecord& cur, AlertFamily family, Alerts& out)
{
    if (!SameName(prev.name, cur.name) || prev.runs == cur.runs)
        return;
    const int32_t p = prev.runs / 100;
    const int32_t c = cur.runs / 100;
    if (p == c)
        return;
    // When the count falls back to 0, as from 104 to 98, neither branch applies and no alert is
    // raised.
    if (c == 1)
        out.push_back({family, FixedText::kCentury.arg(FeedText(cur.name))});
    else if (c > 1)
        out.push_back({family, FixedText::kCenturies.arg(FeedText(cur.name), QString::number(c))});
}

} // namespace

// A null QString and an empty one compare equal here, so a field that was never set matches one
// that came empty.
bool SameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

std::vector<Alert> ResultOrStatusAlerts(const MatchScore& previous, const MatchScore& current,
                                        bool& resultAnnounced)
{
    Alerts out;
    const ScoreRecord& result = current.result;
    // The flag belongs to the caller and has to outlive the cycle: it is what keeps a result that
    // stays on the card from being announced at every poll.
    if (!result.team.isEmpty() && !resultAnnounced) {
        out.push_back({AlertFamily::Result,
                       FixedText::kResult.arg(WinnerText(result), FeedText(result.status))});
        resultAnnounced = true;
        return out;
    }
    // Also reached once the result has been announced, so a later change of status is still told.
    // A status that merely disappears raises nothing.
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

    // This check asks no mask bit, so an innings change is told whatever alerts are switched on.
    if (!SameName(prev.currentInnings, cur.currentInnings) && !cur.currentInnings.isEmpty()) {
        QString text = InningsText(cur);
        // The toss and the batting side are added only when the card names them, so the line has
        // no clause with a blank name.
        if (!cur.details.team.isEmpty())
            text += FixedText::kTossWonBy.arg(FeedText(cur.details.team));
        if (!cur.teamA.team.isEmpty())
            text += FixedText::kBattingSide.arg(FeedText(cur.teamA.team));
        out.push_back({AlertFamily::Match, text});
    }

    // Each kind's alerts are raised on the family its row of kAlertKinds names.
    if (alertMask() & NOTIFY_BOWLER) {
        constexpr AlertFamily family = FamilyOf(NOTIFY_BOWLER);
        if (!SameName(prev.bowler.name, cur.bowler.name))
            out.push_back({family, FixedText::kCurrentBowler.arg(FeedText(cur.bowler.name))});
    }

    if (alertMask() & NOTIFY_BATSMAN) {
        constexpr AlertFamily family = FamilyOf(NOTIFY_BATSMAN);
        // Looks in both slots, because batsmen may trade places on the card: from A, B to B, A
        // nobody is out, while from A, B to C, B only A is.
        const auto atCrease = [&cur](const QString& name) {
            return SameName(name, cur.batsman1.name) || SameName(name, cur.batsman2.name);
        };
        if (!prev.batsman1.name.isEmpty() && !atCrease(prev.batsman1.name))
            out.push_back({family, FixedText::kOutFirst.arg(FeedText(prev.batsman1.name))});
        if (!prev.batsman2.name.isEmpty() && !atCrease(prev.batsman2.name))
            out.push_back({family, FixedText::kOutSecond.arg(FeedText(prev.batsman2.name))});
        // Only the filling of an empty second slot announces the pair; a batsman who replaces
        // another there does not.
        if (prev.batsman2.name.isEmpty() && !cur.batsman2.name.isEmpty())
            out.push_back({family, FixedText::kCurrentPlayers.arg(FeedText(cur.batsman1.name),
                                                                  FeedText(cur.batsman2.name))});
    }

    if (alertMask() & NOTIFY_SIX) {
        constexpr AlertFamily family = FamilyOf(NOTIFY_SIX);
        CountAlert(prev.batsman1, cur.batsman1, &ScoreRecord::six, FixedText::kSixFirst, family,
                   out);
        CountAlert(prev.batsman2, cur.batsman2, &ScoreRecord::six, FixedText::kSixSecond, family,
                   out);
    }

    if (alertMask() & NOTIFY_FOUR) {
        constexpr AlertFamily family = FamilyOf(NOTIFY_FOUR);
        CountAlert(prev.batsman1, cur.batsman1, &ScoreRecord::four, FixedText::kFour, family, out);
        CountAlert(prev.batsman2, cur.batsman2, &ScoreRecord::four, FixedText::kFour, family, out);
    }

    // The extras are compared under one bowler's name, so a new bowler arriving with other totals
    // does not look like a no-ball or a wide.
    if (alertMask() & NOTIFY_NOBALL)
        CountAlert(prev.bowler, cur.bowler, &ScoreRecord::noballs, FixedText::kNoBall,
                   FamilyOf(NOTIFY_NOBALL), out);

    if (alertMask() & NOTIFY_WIDE)
        CountAlert(prev.bowler, cur.bowler, &ScoreRecord::wides, FixedText::kWide,
                   FamilyOf(NOTIFY_WIDE), out);

    // Independent of the groups above: a four that takes a batsman from 96 to 100 can raise the
    // four, then the runs, then the century, each if its bit is set.
    if (alertMask() & NOTIFY_RUNS) {
        constexpr AlertFamily family = FamilyOf(NOTIFY_RUNS);
        RunsAlert(prev.batsman1, cur.batsman1, FixedText::kRunsFirst, family, out);
        RunsAlert(prev.batsman2, cur.batsman2, FixedText::kRunsSecond, family, out);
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
    // The mask is captured by value, so every group sees the same one.
    return ChangeAlerts(previous, current, [alertMask] { return alertMask; });
}
