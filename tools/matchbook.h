// SPDX-License-Identifier: MIT
#pragma once

#include "feedcard.h"

#include <string>
#include <utility>
#include <vector>

// The scorer's books of one innings, kept by the simulator and open to
// checks.
struct BatterBook {
    std::string name;
    int runs = 0;
    int balls = 0; // faced: legal balls and no balls, not wides
    int fours = 0;
    int sixes = 0;
    bool batted = false;
    bool out = false;
    std::string howOut;
};

struct BowlerBook {
    std::string name;
    int legalBalls = 0;
    int maidens = 0;
    int runs = 0;    // conceded: runs off the bat, wides and no balls
    int wickets = 0; // run outs are not the bowler's
    int wides = 0;   // deliveries
    int noBalls = 0; // deliveries
};

struct InningsBook {
    int battingSide = 0; // 0 or 1
    int runs = 0;
    int wickets = 0;
    int legalBalls = 0;
    int wides = 0; // runs from wides
    int noBalls = 0;
    int byes = 0;
    int legByes = 0;
    std::vector<BatterBook> batters; // batting order
    std::vector<BowlerBook> bowlers;
    std::vector<int> overBowler; // index into bowlers for each over begun

    int Extras() const { return wides + noBalls + byes + legByes; }
};

// "12.3": overs and balls as scorers write them.
std::string OversText(int legalBalls);

// A batter at the crease as the card shows him.
inline FeedBatsman BatsmanOnCard(const BatterBook& b, bool onStrike)
{
    return FeedBatsman{.name = b.name,
                       .runs = b.runs,
                       .balls = b.balls,
                       .four = b.fours,
                       .six = b.sixes,
                       .outstatus = "not out",
                       .onStrike = onStrike};
}

// The bowler as the card shows him, with his overs as the match counts them.
inline FeedBowler BowlerOnCard(const BowlerBook& b, std::string overs)
{
    return FeedBowler{.name = b.name,
                      .overs = std::move(overs),
                      .maidens = b.maidens,
                      .runs = b.runs,
                      .wickets = b.wickets,
                      .wides = b.wides,
                      .noballs = b.noBalls};
}
