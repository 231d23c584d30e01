// SPDX-License-Identifier: MIT
#include "livesteps.h"

#include <algorithm>

namespace {

bool Same(const FeedBowler& a, const FeedBowler& b)
{
    return a.name == b.name && a.overs == b.overs && a.maidens == b.maidens && a.runs == b.runs &&
           a.wickets == b.wickets && a.wides == b.wides && a.noballs == b.noballs;
}

bool HasBatter(const FeedCard& card, const std::string& name)
{
    return std::any_of(card.batsmen.begin(), card.batsmen.end(),
                       [&name](const FeedBatsman& b) { return b.name == name; });
}

} // namespace

std::vector<FeedCard> LiveSteps::Next(const FeedCard& card)
{
    std::vector<FeedCard> steps;
    // Only within one innings: a new innings is news of its own, and its
    // players are all new.
    if (last_ && last_->currentInnings == card.currentInnings && !card.currentInnings.empty()) {
        FeedCard between = *last_;
        bool needed = false;
        if (card.bowler && (!last_->bowler || last_->bowler->name != card.bowler->name)) {
            const auto known = bowlers_.find(card.bowler->name);
            FeedBowler before = known != bowlers_.end() ? known->second : FeedBowler{};
            before.name = card.bowler->name;
            needed = !Same(before, *card.bowler);
            between.bowler = before;
        }
        bool newBatter = false;
        for (const FeedBatsman& b : card.batsmen) {
            if (!HasBatter(*last_, b.name) && (b.runs || b.balls || b.four || b.six))
                newBatter = true;
        }
        if (newBatter) {
            // The pair of the answer, the newcomer still on nought.
            between.batsmen = card.batsmen;
            for (FeedBatsman& b : between.batsmen) {
                if (!HasBatter(*last_, b.name)) {
                    b.runs = b.balls = b.four = b.six = 0;
                    b.onStrike = false;
                }
            }
            needed = true;
        }
        if (needed)
            steps.push_back(std::move(between));
    } else {
        bowlers_.clear();
    }
    steps.push_back(card);
    if (card.bowler)
        bowlers_[card.bowler->name] = *card.bowler;
    last_ = card;
    return steps;
}
