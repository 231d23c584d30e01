#pragma once

#include <string>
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
