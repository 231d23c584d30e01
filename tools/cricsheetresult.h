// SPDX-License-Identifier: MIT
#pragma once

#include "cricsheetmatch.h"

#include <optional>
#include <string>

// The result of a real match as the feed's resulttype carries it: the winner,
// the margin in wickets when it was won by wickets (empty otherwise, as the
// feed has no field for runs) and the news line.
struct CricsheetResult {
    std::string winner;
    std::string wonByWickets;
    std::string message;

    // `ballsToSpare`: balls left of the last innings' overs, when the side
    // batting last won a limited-overs match by wickets.
    static CricsheetResult Of(const CricsheetMatch& match, std::optional<int> ballsToSpare);
};
