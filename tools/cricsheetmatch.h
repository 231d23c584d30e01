// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// One real match as Cricsheet's ball-by-ball JSON tells it: only what the feed
// needs, already checked for type (cricsheetreader.h fills it).
struct CricsheetWicket {
    std::string playerOut;
    std::string kind; // "caught", "run out", "retired hurt", ...
    std::vector<std::string> fielders;
};

struct CricsheetBall {
    std::string batter;
    std::string nonStriker;
    std::string bowler;
    int batRuns = 0;
    int totalRuns = 0;        // batter's runs, extras and penalty runs
    bool nonBoundary = false; // a four or six that was run, not hit to the rope
    int wides = 0;            // runs
    int noBalls = 0;          // runs
    int byes = 0;
    int legByes = 0;
    int penalty = 0;
    std::vector<CricsheetWicket> wickets;

    bool Legal() const { return wides == 0 && noBalls == 0; }
};

struct CricsheetOver {
    int number = 0; // from 0
    std::vector<CricsheetBall> balls;
};

struct CricsheetInnings {
    std::string team;
    bool declared = false;
    bool forfeited = false;
    bool superOver = false;
    int penaltyBefore = 0; // awarded before the first ball
    int penaltyAfter = 0;  // awarded after the last
    std::optional<int> targetRuns;
    std::optional<int> targetBalls;
    std::set<int> miscountedOvers;    // scored as whole overs, whatever their length
    std::set<std::string> absentHurt; // players who could not bat
    std::vector<CricsheetOver> overs;
};

struct CricsheetOutcome {
    std::string winner;
    std::string result;     // "tie", "draw", "no result"
    std::string method;     // "D/L", "Awarded", ...
    std::string eliminator; // won the super over
    std::string bowlOut;    // won the bowl-out
    std::optional<int> byRuns;
    std::optional<int> byWickets;
    std::optional<int> byInnings;
};

struct CricsheetBowlOutBall {
    std::string bowler;
    bool hit = false;
};

struct CricsheetMatch {
    std::vector<std::string> teams; // two
    std::string matchType;          // "Test", "ODI", "T20", ...
    std::optional<int> overs;       // per side, limited-overs matches only
    int ballsPerOver = 6;
    std::string venue;
    std::string city;
    std::string date; // the first day, yyyy-mm-dd
    std::string tossWinner;
    std::string tossDecision; // "bat" or "field"
    CricsheetOutcome outcome;
    std::vector<CricsheetBowlOutBall> bowlOut;
    std::map<std::string, std::vector<std::string>> players; // by team
    std::vector<CricsheetInnings> innings;

    // Two innings a side, no overs limit: a Test or another first-class match.
    bool MultiDay() const
    {
        return matchType == "Test" || matchType == "MDM" || (!overs && matchType.empty());
    }
};
