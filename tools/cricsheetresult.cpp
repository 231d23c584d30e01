// SPDX-License-Identifier: MIT
#include "cricsheetresult.h"

#include "matchevent.h"

namespace {

std::string Method(const CricsheetOutcome& o)
{
    return o.method.empty() ? std::string() : " (" + o.method + ")";
}

// "3-0": hits of the bowl-out's winner against the other side's, told by
// whose players bowled them.
std::string BowlOutScore(const CricsheetMatch& match, const std::string& winner)
{
    const auto side = match.players.find(winner);
    if (side == match.players.end() || match.bowlOut.empty())
        return {};
    int ours = 0, theirs = 0;
    for (const CricsheetBowlOutBall& b : match.bowlOut) {
        bool mine = false;
        for (const std::string& p : side->second)
            mine = mine || p == b.bowler;
        (mine ? ours : theirs) += b.hit;
    }
    return " " + std::to_string(ours) + "-" + std::to_string(theirs);
}

} // namespace

CricsheetResult CricsheetResult::Of(const CricsheetMatch& match, std::optional<int> ballsToSpare)
{
    const CricsheetOutcome& o = match.outcome;
    CricsheetResult r;
    if (o.result == "tie") {
        if (!o.eliminator.empty()) {
            r.winner = o.eliminator;
            r.message = "Won the Super Over after a tie" + Method(o);
        } else if (!o.bowlOut.empty()) {
            r.winner = o.bowlOut;
            r.message =
                "Won the bowl-out" + BowlOutScore(match, o.bowlOut) + " after a tie" + Method(o);
        } else {
            // A tie on a revised target says how the target was set, as a win does.
            r.message = "Match tied" + Method(o);
        }
        return r;
    }
    if (o.result == "draw") {
        r.message = "Match drawn";
        return r;
    }
    if (o.result == "no result") {
        r.message = "No result";
        return r;
    }
    if (o.winner.empty()) {
        r.message = o.result.empty() ? "Match over" : o.result;
        return r;
    }
    r.winner = o.winner;
    if (o.method == "Awarded") {
        r.message = "Match awarded";
    } else if (o.byInnings && o.byRuns) {
        r.message = "Won by an innings and " + CountText(*o.byRuns, "run", "runs") + Method(o);
    } else if (o.byRuns) {
        r.message = "Won by " + CountText(*o.byRuns, "run", "runs") + Method(o);
    } else if (o.byWickets) {
        r.wonByWickets = std::to_string(*o.byWickets);
        if (!ballsToSpare)
            r.message = "Won by " + CountText(*o.byWickets, "wicket", "wickets") + Method(o);
        else if (*ballsToSpare > 0)
            r.message =
                "Won with " + CountText(*ballsToSpare, "ball", "balls") + " to spare" + Method(o);
        else
            r.message = "Won off the last ball" + Method(o);
    } else {
        r.message = "Won" + Method(o);
    }
    return r;
}
