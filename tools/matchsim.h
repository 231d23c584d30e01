// SPDX-License-Identifier: MIT
#pragma once

#include "feedcard.h"
#include "matchbook.h"
#include "matchevent.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct MatchConfig {
    int overs = 20; // per side, 1 to 50
    uint64_t seed = 1;
    int breakSteps = 3; // documents that show the innings break (at least 1)
    std::string dated;  // the match date as the feed shows it, "dd/mm/yyyy"
};

// A limited-overs match played one step at a time. Every step is one feed
// document: the toss, a side walking out, a bowler starting an over, one
// delivery, a new batsman, the innings break, and at last the result. The
// same seed always plays the same match.
class MatchSim {
public:
    explicit MatchSim(MatchConfig config);

    // Plays the next step. Returns false once the match is over.
    bool Advance();
    bool Finished() const { return phase_ == Phase::Over; }

    int Step() const { return step_; }
    const FeedCard& Card() const { return card_; }
    const std::vector<MatchEvent>& Events() const { return events_; }

    const MatchConfig& Config() const { return config_; }
    const std::vector<InningsBook>& Books() const { return books_; }
    const std::string& SideName(int side) const { return sideNames_[side]; }

private:
    enum class Phase { Toss, Play, BreakDue, Break, Over };
    enum class Outcome { Dot, Runs, Bye, LegBye, Wicket, Wide, NoBall };

    void StartInnings();
    void ChangeBowler();
    void BringInBatsman();
    void Bowl();
    void StartBreak();
    void EndMatch();
    bool InningsOver() const;
    void CountCentury(const BatterBook& batter, int before, int slot);
    void Dismiss(int crease, const std::string& howOut, const std::string& over);
    void SetMessage(const std::string& text);
    MatchEvent Event(MatchEvent::Kind kind) const;
    void BuildCard();

    double Uniform();
    int Below(int n);

    MatchConfig config_;
    std::mt19937_64 rng_;
    Phase phase_ = Phase::Toss;
    int step_ = 0;
    int breakLeft_ = 0;

    std::array<std::string, 2> sideNames_;
    std::array<std::vector<std::string>, 2> players_;
    std::string venue_;
    int tossWinner_ = 0;
    int battingFirst_ = 0;

    std::vector<InningsBook> books_;
    std::vector<double> form_; // of each batsman of the innings, about 1
    std::vector<int> crease_;  // batter indexes at the crease, in order of arrival
    int striker_ = 0;          // index into crease_
    int bowler_ = -1;          // index into the current book's bowlers
    int overRuns_ = 0;         // charged to the bowler in the over under way
    bool needBatsman_ = false;
    bool needBowler_ = false;

    StatusMessage message_;
    std::string winner_;
    std::string margin_;
    std::string matchStatus_;

    FeedCard card_;
    std::vector<MatchEvent> events_;
};
