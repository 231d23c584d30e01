// SPDX-License-Identifier: MIT
#pragma once

#include "cricsheetmatch.h"
#include "matchbook.h"

#include <string>
#include <vector>

// The scorer's book of one real innings, kept delivery by delivery the way
// a scorer keeps it: every run to the total, the bowler charged with runs off
// the bat, wides and no balls only, an over that was called counted whole
// even when the umpires miscounted it.
class InningsScorer {
public:
    InningsScorer(std::string team, int ballsPerOver, int penaltyBefore);

    // A batter walks in; goes to the crease after whoever is there.
    void BringIn(const std::string& name);
    // A batter leaves the crease (out, retired, or the innings over).
    void Leave(const std::string& name);
    void SetBowler(const std::string& name);
    // Who faces the next ball.
    void SetStriker(const std::string& name) { striker_ = name; }

    // One delivery of over `over` (its number in the file): `lastOfOver`
    // when the file has no more balls in that over, `miscounted` when the
    // umpires' over was not ballsPerOver legal balls long. Whoever is out or
    // retires leaves the crease.
    void Bowl(const CricsheetBall& ball, int over, bool lastOfOver, bool miscounted);
    void AddPenalty(int runs) { runs_ += runs; }

    const std::string& Team() const { return team_; }
    int Runs() const { return runs_; }
    int Wickets() const { return wickets_; }
    // Balls as the overs figure counts them: whole overs plus the balls of the
    // over under way.
    int CountedBalls() const;
    std::string Overs() const;
    std::string BowlerOvers(const BowlerBook& bowler) const;
    int BallsPerOver() const { return ballsPerOver_; }

    const std::vector<std::string>& Crease() const { return crease_; }
    bool AtCrease(const std::string& name) const;
    // The batter's place in Crease(), from 0; Crease().size() when not there.
    int Slot(const std::string& name) const;
    const BatterBook& Batter(const std::string& name) const;
    const BowlerBook* Bowler() const;
    const std::string& Striker() const { return striker_; }
    // Batters who retired not out and have not come back.
    int RetiredNotOut() const;

    static bool IsWicket(const std::string& kind);
    static bool BowlersWicket(const std::string& kind);

private:
    BatterBook& BatterBookOf(const std::string& name);
    BowlerBook& BowlerBookOf(const std::string& name);

    std::string team_;
    int ballsPerOver_;
    int runs_ = 0;
    int wickets_ = 0;
    int wholeOvers_ = 0;
    int overUnderWay_ = -1; // the over's number in the file
    int legalThisOver_ = 0;
    bool overCounted_ = false;
    bool overClean_ = true; // one bowler, nothing charged to him: a maiden if whole
    std::string overBowler_;

    std::vector<BatterBook> batters_;
    std::vector<BowlerBook> bowlers_;
    std::vector<std::string> crease_; // in order of arrival
    std::string striker_;
    int bowler_ = -1;
};
