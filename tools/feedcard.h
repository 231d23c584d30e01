// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

// Everything one feed document says, in the words of the feed: the writer
// (feedxml.h) turns it into elements and attributes one to one.
struct FeedBatsman {
    std::string name;
    int runs = 0;
    int balls = 0;
    int four = 0;
    int six = 0;
    std::string outstatus = "not out";
    bool onStrike = false; // "cb"
};

struct FeedBowler {
    std::string name;
    std::string overs = "0.0";
    int maidens = 0;
    int runs = 0;
    int wickets = 0;
    int wides = 0;
    int noballs = 0;
};

struct FeedTeam {
    std::string name;
    int runs = 0;
    int wickets = 0;
    std::string overs = "0.0";
};

struct FeedCard {
    std::string currentInnings; // "1st", "2nd"; empty before play

    // resulttype
    std::string winningTeam;
    std::string wonByWickets;
    std::string message;

    // otherdetail
    std::string tossWonBy;
    std::string matchStatus;
    std::string venue;
    std::string dated;

    FeedTeam teamA; // always the batting side
    FeedTeam teamB; // the other side; during the chase it holds the first innings' total
    std::vector<FeedBatsman> batsmen; // at the crease, in order of arrival (0 to 2)
    std::optional<FeedBowler> bowler;
};
