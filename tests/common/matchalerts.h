// SPDX-License-Identifier: MIT
#pragma once

#include "matchsim.h"

#include <QString>
#include <QStringList>
#include <set>
#include <string>
#include <vector>

// The alerts that a reader of every document of a simulated match should
// raise at each document (by document number, each list sorted), worked out
// from the simulator's own account of the match rather than from the rules.
inline std::vector<QStringList> ExpectedAlerts(const MatchSim& sim)
{
    using Kind = MatchEvent::Kind;
    const auto Q = [](const std::string& s) { return QString::fromStdString(s); };
    std::vector<QStringList> steps(size_t(sim.Step() + 1));
    std::string toss;
    std::set<int> resultSteps;
    for (const MatchEvent& e : sim.Events()) {
        if (e.kind == Kind::Result && !e.team.empty())
            resultSteps.insert(e.step);
    }
    for (const MatchEvent& e : sim.Events()) {
        QStringList& out = steps[size_t(e.step)];
        const QString name = Q(e.batsman);
        const bool first = e.slot == 0;
        switch (e.kind) {
        case Kind::Toss:
            toss = e.team;
            break;
        case Kind::Status:
            // The result speaks for the status of its own poll.
            if (!resultSteps.count(e.step))
                out << Q(e.text);
            break;
        case Kind::Result:
            if (!e.team.empty())
                out << Q(e.team + (e.detail.empty() ? " won" : " won by " + e.detail + " wickets") +
                         "  " + e.text);
            break;
        case Kind::InningsStart:
            out << Q((e.innings == 1 ? "1st" : "2nd") + std::string(" Innings ") +
                     " , Toss won by : " + toss + " , Batting : " + e.team);
            out << Q("Current Players   " + e.batsman + " , " + e.other);
            break;
        case Kind::BowlerOn:
            out << Q("current bowler " + e.bowler);
            break;
        case Kind::NewBatsman:
            out << Q("Current Players   " + e.other + " , " + e.batsman);
            break;
        case Kind::Out:
        case Kind::LeavesField:
            out << name + (first ? " Out " : " Out");
            break;
        case Kind::Century:
            out << (e.hundreds == 1 ? name + " hits century "
                                    : QString("%1 hits %2 century").arg(name).arg(e.hundreds));
            break;
        case Kind::Ball:
            if (e.batRuns == 6)
                out << name + (first ? " ' SIXER' " : " ' SIXER ' ");
            if (e.batRuns == 4)
                out << name + " ' FOUR ' ";
            if (e.noBalls)
                out << Q(e.bowler) + " gives no ball";
            if (e.wides)
                out << Q(e.bowler) + " gives wide";
            if (e.batRuns > 0)
                out << QString(first ? "%1 - %2 runs  " : "%1 - %2 runs ").arg(name).arg(e.batRuns);
            break;
        }
    }
    for (QStringList& list : steps)
        list.sort();
    return steps;
}
