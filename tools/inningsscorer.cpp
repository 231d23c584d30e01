// SPDX-License-Identifier: MIT
#include "inningsscorer.h"

#include <algorithm>

InningsScorer::InningsScorer(std::string team, int ballsPerOver, int penaltyBefore)
    : team_(std::move(team)), ballsPerOver_(std::max(ballsPerOver, 1)), runs_(penaltyBefore)
{
}

bool InningsScorer::IsWicket(const std::string& kind)
{
    // A batter who retires hurt or retires not out may bat again; one who
    // retires out may not, and that is a wicket.
    return kind != "retired hurt" && kind != "retired not out";
}

bool InningsScorer::BowlersWicket(const std::string& kind)
{
    return kind == "bowled" || kind == "caught" || kind == "caught and bowled" || kind == "lbw" ||
           kind == "stumped" || kind == "hit wicket";
}

void InningsScorer::BringIn(const std::string& name)
{
    if (AtCrease(name))
        return;
    BatterBookOf(name).batted = true;
    crease_.push_back(name);
}

void InningsScorer::Leave(const std::string& name)
{
    crease_.erase(std::remove(crease_.begin(), crease_.end(), name), crease_.end());
    if (striker_ == name)
        striker_.clear();
}

void InningsScorer::SetBowler(const std::string& name)
{
    bowler_ = int(&BowlerBookOf(name) - bowlers_.data());
}

void InningsScorer::Bowl(const CricsheetBall& ball, int over, bool lastOfOver, bool miscounted)
{
    if (over != overUnderWay_) {
        // An over the file ends early without saying it was miscounted was
        // still called over by the umpire.
        if (overUnderWay_ >= 0 && !overCounted_)
            ++wholeOvers_;
        overUnderWay_ = over;
        legalThisOver_ = 0;
        overCounted_ = false;
        overClean_ = true;
        overBowler_ = ball.bowler;
    }
    SetBowler(ball.bowler);
    BowlerBook& bowler = bowlers_[size_t(bowler_)];
    BatterBook& batter = BatterBookOf(ball.batter);
    striker_ = ball.batter;

    runs_ += ball.totalRuns;
    batter.runs += ball.batRuns;
    if (ball.wides == 0)
        batter.balls += 1;
    if (!ball.nonBoundary) {
        batter.fours += ball.batRuns == 4;
        batter.sixes += ball.batRuns == 6;
    }

    const int charged = ball.batRuns + ball.wides + ball.noBalls;
    bowler.runs += charged;
    bowler.wides += ball.wides > 0;
    bowler.noBalls += ball.noBalls > 0;
    if (charged > 0 || ball.bowler != overBowler_)
        overClean_ = false;
    if (ball.Legal() && ++legalThisOver_ <= ballsPerOver_)
        bowler.legalBalls += 1;

    for (const CricsheetWicket& w : ball.wickets) {
        BatterBook& out = BatterBookOf(w.playerOut);
        out.out = IsWicket(w.kind);
        out.howOut = w.kind;
        wickets_ += out.out;
        if (BowlersWicket(w.kind))
            bowler.wickets += 1;
        Leave(w.playerOut);
    }

    if (lastOfOver && !overCounted_ && (legalThisOver_ >= ballsPerOver_ || miscounted)) {
        if (legalThisOver_ < ballsPerOver_)
            bowler.legalBalls += ballsPerOver_ - legalThisOver_;
        ++wholeOvers_;
        overCounted_ = true;
        if (overClean_)
            bowler.maidens += 1;
    }
}

int InningsScorer::CountedBalls() const
{
    return wholeOvers_ * ballsPerOver_ +
           (overCounted_ || overUnderWay_ < 0 ? 0 : std::min(legalThisOver_, ballsPerOver_));
}

namespace {

std::string OversOf(int balls, int perOver)
{
    return std::to_string(balls / perOver) + "." + std::to_string(balls % perOver);
}

} // namespace

std::string InningsScorer::Overs() const
{
    return OversOf(CountedBalls(), ballsPerOver_);
}

std::string InningsScorer::BowlerOvers(const BowlerBook& bowler) const
{
    return OversOf(bowler.legalBalls, ballsPerOver_);
}

bool InningsScorer::AtCrease(const std::string& name) const
{
    return Slot(name) < int(crease_.size());
}

int InningsScorer::Slot(const std::string& name) const
{
    return int(std::find(crease_.begin(), crease_.end(), name) - crease_.begin());
}

const BatterBook& InningsScorer::Batter(const std::string& name) const
{
    static const BatterBook kNobody;
    for (const BatterBook& b : batters_) {
        if (b.name == name)
            return b;
    }
    return kNobody;
}

const BowlerBook* InningsScorer::Bowler() const
{
    return bowler_ < 0 ? nullptr : &bowlers_[size_t(bowler_)];
}

int InningsScorer::RetiredNotOut() const
{
    int n = 0;
    for (const BatterBook& b : batters_)
        n += b.batted && !b.out && !b.howOut.empty() && !AtCrease(b.name);
    return n;
}

BatterBook& InningsScorer::BatterBookOf(const std::string& name)
{
    for (BatterBook& b : batters_) {
        if (b.name == name)
            return b;
    }
    batters_.emplace_back();
    batters_.back().name = name;
    return batters_.back();
}

BowlerBook& InningsScorer::BowlerBookOf(const std::string& name)
{
    for (BowlerBook& b : bowlers_) {
        if (b.name == name)
            return b;
    }
    bowlers_.emplace_back();
    bowlers_.back().name = name;
    return bowlers_.back();
}
