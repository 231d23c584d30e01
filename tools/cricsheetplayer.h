// SPDX-License-Identifier: MIT
#pragma once

#include "cricsheetmatch.h"
#include "feedcard.h"
#include "inningsscorer.h"
#include "matchevent.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Plays a real match into the cards a live provider would have sent: the
// toss, then for every innings a card as it starts, one for each delivery in
// play order, one whenever a batter walks in or a bowler comes on (so a four
// off a new batter's first ball is still his batsman slot's four), and the
// news between balls: innings break, declaration, follow-on, revised target,
// play stopped, and at last the result.
class CricsheetPlayer {
public:
    // Where each card and event goes as soon as it is made, instead of into
    // Cards() and Events(): a long match's cards, kept whole, would take many
    // times the memory of its file.
    struct Sink {
        std::function<void(const FeedCard&)> card;
        std::function<void(const MatchEvent&)> event;
    };

    explicit CricsheetPlayer(CricsheetMatch match);
    CricsheetPlayer(CricsheetMatch match, Sink sink);

    // Empty for what went to a sink.
    const std::vector<FeedCard>& Cards() const { return cards_; }
    // What happened, each with the number of the first card that shows it.
    const std::vector<MatchEvent>& Events() const { return events_; }
    size_t CardCount() const { return count_; }
    const CricsheetMatch& Match() const { return match_; }

    // The currentinnings text of innings `index` (from 0): "1st" ... "4th",
    // and "Super Over 1", "Super Over 2" ... for the super overs' innings in
    // the order they were batted.
    static std::string InningsName(const CricsheetMatch& match, size_t index);

private:
    struct Total {
        std::string team;
        int runs = 0;
        int wickets = 0;
        std::string overs;
    };

    void PlayInnings(size_t index);
    void StartInnings(size_t index);
    void EndInnings(size_t index);
    void BringIn(const std::string& name, const CricsheetBall& ball);
    std::optional<std::string> OverNews(size_t overIndex) const;
    std::string ChaseNews() const;

    bool IsChase(size_t index) const;
    int TargetOf(size_t index) const;
    int RunsToBeat(size_t index) const; // by the other side's totals alone
    std::optional<int> ScheduledBalls(size_t index) const;
    bool AllOut() const;
    bool CutShort(size_t index) const;
    int SuperOversBefore(size_t index) const;

    void SetMessage(const std::string& text);
    MatchEvent Event(MatchEvent::Kind kind) const;
    void Emit();
    void Keep(FeedCard card);
    void Tell(MatchEvent event);

    CricsheetMatch match_;
    Sink sink_;
    size_t count_ = 0; // cards made
    std::optional<FeedBowler> lastBowler_;
    std::string dated_;
    std::string firstBatting_;

    std::optional<InningsScorer> scorer_;
    size_t innings_ = 0;
    std::string inningsName_;
    bool chase_ = false;
    int target_ = 0;
    std::optional<int> scheduled_;
    FeedTeam teamB_;
    std::vector<Total> totals_;

    StatusMessage message_;
    std::string matchStatus_;
    std::string winner_;
    std::string margin_;

    std::vector<FeedCard> cards_;
    std::vector<MatchEvent> events_;
};
