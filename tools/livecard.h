// SPDX-License-Identifier: MIT
#pragma once

#include "cricketdata.h"
#include "feedcard.h"

#include <map>
#include <optional>
#include <string>

// What the card maker keeps from one answer to the next: the provider gives
// no current bowler and no history, and its status text moves with every
// run of a chase.
struct LiveMemory {
    size_t innings = 0;                       // the scorecard element of `overs`
    std::map<std::string, std::string> overs; // bowler (name, case evened) -> most overs seen
    std::string bowler;                       // the current bowler's name
    std::string newsKey;                      // NewsKey of the status behind `message`
    std::string message;                      // the card's message
    // How far the innings has gone: its bowlers' overs added up, each as
    // whole * 10 + balls. An answer with less comes from behind.
    long bowled = 0;
    // The last card made: a later answer that lags behind it (fewer innings,
    // smaller figures, a match no longer over) must not take it back.
    std::optional<FeedCard> card;
    int behind = 0; // answers in a row held back from `card`
};

// How many answers in a row may lag behind the last card before what they
// say is taken as the provider's correction: a lag passes within an answer
// or two, a scorer's correction stays.
inline constexpr int kMaxAnswersBehind = 3;

// The card for one answer of match_scorecard, in the conventions of the
// Cricsheet replay: teamA the side batting in the last innings, teamB the
// other with the runs to beat during a chase; the two batters marked
// "batting" in the current innings; the current bowler (part-way through an
// over, else the one whose overs grew last); "Live", "Innings break" or
// "Match over" (and "Toss" before the first ball); the winner and the
// provider's result text at the end. The message changes only when the
// status says something new (NewsKey). An answer behind the last card gives
// the last card again, for up to kMaxAnswersBehind answers in a row.
FeedCard MakeLiveCard(const CdMatch& match, LiveMemory& memory);

// The status text with what only counts (numbers, the words that go with
// them) taken out and case and blanks evened, so that "Hillcrest need 39
// runs in 40 balls" and "Hillcrest need 38 runs in 39 balls" are the same
// news.
std::string NewsKey(const std::string& status);
