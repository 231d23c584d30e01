// SPDX-License-Identifier: MIT
#pragma once

#include "livestate.h"
#include "matchscore.h"
#include "notifyitem.h"

#include <QString>
#include <optional>
#include <vector>

// What one poll (or a fresh start) hands to the interface thread, in one
// piece: everything the window shows is worked out from it there.
struct PollOutcome {
    // A fresh start, before any poll: the caption says "Connecting...". With
    // an empty `card` too, the board forgets the last match's card.
    bool connecting = false;
    // The card the poll read. None, after a poll: it failed, and `failure`
    // says why (the caption's text).
    std::optional<MatchScore> card;
    QString failure;
    // The alerts the poll raised, in order, each a copy of its family's
    // template with the alert's text.
    std::vector<NotifyItem> alerts;
    // The live feed's state, when it changed.
    std::optional<LiveState> live;

    bool failed() const { return !connecting && !card; }
};
