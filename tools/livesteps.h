// SPDX-License-Identifier: MIT
#pragma once

#include "feedcard.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// A provider's answer may bring on a new bowler or batter together with what
// he did first: the new over's first ball a no ball, the new batter's first
// ball a four. Read from one card, the change of player hides that first
// ball, since StumpWatch counts a player's fours, wides and no balls only
// while he keeps his place. So the cards go out in steps, as the replay's do:
// first the last card with whoever is new brought on at his figures before
// this answer, then the answer's own card.
class LiveSteps {
public:
    // The cards to serve, in order, for the next answer's card: one, or two
    // when a new player's figures have moved already.
    std::vector<FeedCard> Next(const FeedCard& card);

private:
    std::optional<FeedCard> last_;
    // The bowlers' figures as last served, this innings: one who comes back
    // comes back at them.
    std::map<std::string, FeedBowler> bowlers_;
};
