// SPDX-License-Identifier: MIT
#include "matchevent.h"

MatchEvent MakeEvent(MatchEvent::Kind kind, int step, int innings)
{
    MatchEvent e;
    e.kind = kind;
    e.step = step;
    e.innings = innings;
    return e;
}

std::optional<MatchEvent> StatusMessage::Set(const std::string& text, MatchEvent now)
{
    if (text == text_)
        return std::nullopt;
    text_ = text;
    if (text.empty())
        return std::nullopt;
    MatchEvent status = MakeEvent(MatchEvent::Kind::Status, now.step, now.innings);
    status.text = text;
    return status;
}

std::string CountText(int n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string DescribeEvent(const MatchEvent& e)
{
    using K = MatchEvent::Kind;
    switch (e.kind) {
    case K::Toss:
        return e.team + " won the toss and chose to " + e.text;
    case K::InningsStart:
        return "innings " + std::to_string(e.innings) + ": " + e.team + " bat, " + e.batsman +
               " and " + e.other + " open";
    case K::BowlerOn:
        return e.bowler + " to bowl";
    case K::Ball: {
        std::string what;
        if (e.wides)
            what = "wide";
        else if (e.noBalls)
            what = "no ball";
        if (e.byes || e.legByes) {
            const int n = e.byes + e.legByes;
            what = std::to_string(n) + (e.byes ? " bye" : " leg bye") + (n > 1 ? "s" : "");
        }
        if (e.batRuns == 4 || e.batRuns == 6)
            what += std::string(what.empty() ? "" : ", ") + (e.batRuns == 4 ? "FOUR" : "SIX");
        else if (e.batRuns > 0)
            what += (what.empty() ? "" : ", ") + std::to_string(e.batRuns) +
                    (e.batRuns > 1 ? " runs" : " run");
        if (e.wicket)
            what = "OUT";
        if (what.empty())
            what = "no run";
        return e.over + " " + e.bowler + " to " + e.batsman + ", " + what;
    }
    case K::Out:
        return e.batsman + " " + e.text;
    case K::NewBatsman:
        return e.batsman + " comes in";
    case K::Century:
        return e.batsman + " reaches " + std::to_string(e.hundreds * 100);
    case K::LeavesField:
        return e.batsman + " walks off not out";
    case K::Status:
        return "status: " + e.text;
    case K::Result:
        return "result: " + (e.team.empty() ? e.text : e.team + " won, " + e.text);
    }
    return {};
}
