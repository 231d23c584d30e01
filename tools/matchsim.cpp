// SPDX-License-Identifier: MIT
#include "matchsim.h"

#include "squads.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSide = 11;
constexpr int kFirstBowler = 6; // batting-order place of the first of five bowlers
constexpr int kKeeper = 5;

} // namespace

std::string OversText(int legalBalls)
{
    return std::to_string(legalBalls / 6) + "." + std::to_string(legalBalls % 6);
}

MatchSim::MatchSim(MatchConfig config) : config_(std::move(config)), rng_(config_.seed)
{
    config_.overs = std::clamp(config_.overs, 1, 50);
    config_.breakSteps = std::max(config_.breakSteps, 1);

    const auto squads = Squads();
    const int n = int(squads.size());
    const int home = Below(n);
    int away = Below(n - 1);
    if (away >= home)
        ++away;
    for (int side = 0; side < 2; ++side) {
        const Squad& squad = squads[side == 0 ? home : away];
        sideNames_[side] = std::string(squad.name);
        for (std::string_view p : squad.players)
            players_[side].emplace_back(p);
    }
    venue_ = std::string(squads[home].ground);

    tossWinner_ = Below(2);
    const bool bat = Uniform() < 0.5;
    battingFirst_ = bat ? tossWinner_ : 1 - tossWinner_;
    matchStatus_ = "Toss";

    MatchEvent toss = Event(MatchEvent::Kind::Toss);
    toss.team = sideNames_[tossWinner_];
    toss.text = bat ? "bat" : "field";
    events_.push_back(toss);
    SetMessage(toss.team + " won the toss and chose to " + toss.text);
    BuildCard();
}

bool MatchSim::Advance()
{
    if (phase_ == Phase::Over)
        return false;
    ++step_;
    switch (phase_) {
    case Phase::Toss:
        StartInnings();
        break;
    case Phase::BreakDue:
        StartBreak();
        break;
    case Phase::Break:
        if (breakLeft_ > 0)
            --breakLeft_;
        else
            StartInnings();
        break;
    case Phase::Play:
        if (needBatsman_)
            BringInBatsman();
        else if (needBowler_)
            ChangeBowler();
        else
            Bowl();
        break;
    case Phase::Over:
        break;
    }
    BuildCard();
    return true;
}

void MatchSim::StartInnings()
{
    InningsBook book;
    book.battingSide = books_.empty() ? battingFirst_ : 1 - battingFirst_;
    for (const std::string& p : players_[book.battingSide]) {
        book.batters.emplace_back();
        book.batters.back().name = p;
    }
    const auto& fielders = players_[1 - book.battingSide];
    for (int i = kFirstBowler; i < kSide; ++i) {
        book.bowlers.emplace_back();
        book.bowlers.back().name = fielders[i];
    }
    book.batters[0].batted = book.batters[1].batted = true;
    form_.clear();
    for (int i = 0; i < kSide; ++i)
        form_.push_back(0.75 + 0.5 * Uniform());
    books_.push_back(std::move(book));

    crease_ = {0, 1};
    striker_ = 0;
    bowler_ = -1;
    phase_ = Phase::Play;
    matchStatus_ = "Live";

    MatchEvent start = Event(MatchEvent::Kind::InningsStart);
    start.team = sideNames_[books_.back().battingSide];
    start.batsman = books_.back().batters[0].name;
    start.other = books_.back().batters[1].name;
    events_.push_back(start);

    ChangeBowler();
    if (books_.size() == 2) {
        SetMessage(start.team + " need " + CountText(books_[0].runs + 1, "run", "runs") + " in " +
                   CountText(config_.overs, "over", "overs"));
    }
}

void MatchSim::ChangeBowler()
{
    InningsBook& book = books_.back();
    const int quota = (config_.overs + 4) / 5;
    const int last = book.overBowler.empty() ? -1 : book.overBowler.back();
    const int bowlers = int(book.bowlers.size());

    // The bowler with the most overs left, so that no one is left to bowl two
    // overs running at the end; a draw among equals keeps matches different.
    std::vector<int> best;
    int most = 0;
    for (int i = 0; i < bowlers; ++i) {
        const int left = quota - book.bowlers[i].legalBalls / 6;
        if (i == last || left <= 0)
            continue;
        if (left > most) {
            most = left;
            best.clear();
        }
        if (left == most)
            best.push_back(i);
    }
    if (best.empty()) { // cannot happen with five bowlers; never stall the match
        for (int i = 0; i < bowlers; ++i) {
            if (i != last)
                best.push_back(i);
        }
    }
    bowler_ = best[Below(int(best.size()))];
    book.overBowler.push_back(bowler_);
    overRuns_ = 0;
    needBowler_ = false;

    MatchEvent on = Event(MatchEvent::Kind::BowlerOn);
    on.bowler = book.bowlers[bowler_].name;
    on.over = OversText(book.legalBalls);
    events_.push_back(on);

    const int started = int(book.overBowler.size()) - 1; // overs finished
    const int oversLeft = config_.overs - started;
    if (books_.size() == 2 && started > 0 && oversLeft <= 3) {
        const int need = books_[0].runs + 1 - book.runs;
        const int balls = config_.overs * 6 - book.legalBalls;
        SetMessage(sideNames_[book.battingSide] + " need " + CountText(need, "run", "runs") +
                   " from " + CountText(balls, "ball", "balls"));
    } else if (started == 1) {
        SetMessage({}); // the toss or target news has been read by now
    }
}

void MatchSim::BringInBatsman()
{
    InningsBook& book = books_.back();
    int next = 0;
    while (book.batters[next].batted)
        ++next;
    book.batters[next].batted = true;
    const std::string partner = crease_.empty() ? std::string() : book.batters[crease_[0]].name;
    crease_.push_back(next);
    if (striker_ < 0)
        striker_ = next;
    needBatsman_ = false;

    MatchEvent in = Event(MatchEvent::Kind::NewBatsman);
    in.batsman = book.batters[next].name;
    in.other = partner;
    in.slot = int(crease_.size()) - 1;
    events_.push_back(in);
}

void MatchSim::Bowl()
{
    InningsBook& book = books_.back();
    BowlerBook& bowler = book.bowlers[bowler_];
    const int strikerSlot =
        int(std::find(crease_.begin(), crease_.end(), striker_) - crease_.begin());
    BatterBook& batter = book.batters[striker_];
    const int place = striker_; // batting order: openers are 0 and 1
    const int before = batter.runs;

    // Faster scoring and more risk in short matches and at the death; the
    // top order bats longer and hits more boundaries than the tail.
    const int totalBalls = config_.overs * 6;
    double tempo = std::clamp(std::sqrt(20.0 / config_.overs), 0.6, 1.15);
    if (book.legalBalls >= totalBalls * 4 / 5)
        tempo *= 1.25;
    // A batsman in form hits more and gets out less: the odd big innings.
    const double form = form_[place];
    const double hitting = (place < 6 ? 1.0 : place == 6 ? 0.85 : 0.5) * form;
    const double risk = (place < 6 ? 0.75 : place == 6 ? 1.0 : 1.8) / form;

    MatchEvent e = Event(MatchEvent::Kind::Ball);
    e.over = std::to_string(book.legalBalls / 6) + "." + std::to_string(book.legalBalls % 6 + 1);
    e.bowler = bowler.name;
    e.batsman = batter.name;
    e.slot = strikerSlot;

    auto swapStrike = [this] {
        int other = -1;
        for (int c : crease_) {
            if (c != striker_)
                other = c;
        }
        striker_ = other;
    };
    auto hit = [&](int runs) {
        batter.runs += runs;
        batter.fours += runs == 4;
        batter.sixes += runs == 6;
        bowler.runs += runs;
        book.runs += runs;
        overRuns_ += runs;
        e.batRuns = runs;
    };

    const double u = Uniform();
    const double pWide = 0.03, pNoBall = 0.01;
    bool legal = true;
    int dismissedSlot = -1;
    std::string howOut;
    if (u < pWide) {
        legal = false;
        e.wides = 1;
        book.runs += 1;
        book.wides += 1;
        bowler.runs += 1;
        bowler.wides += 1;
        overRuns_ += 1;
    } else if (u < pWide + pNoBall) {
        legal = false;
        e.noBalls = 1;
        book.runs += 1;
        book.noBalls += 1;
        bowler.runs += 1;
        bowler.noBalls += 1;
        overRuns_ += 1;
        batter.balls += 1;
        const double v = Uniform();
        const int runs = v < 0.55 ? 0 : v < 0.8 ? 1 : v < 0.85 ? 2 : v < 0.95 ? 4 : 6;
        hit(runs);
        if (runs % 2)
            swapStrike();
    } else {
        book.legalBalls += 1;
        bowler.legalBalls += 1;
        batter.balls += 1;

        // About 7 wickets in a 50-over innings and 6 in 20 overs.
        const double pWicket = (0.026 + 0.065 * (tempo - 0.632)) / 0.85 * risk;
        const double pExtra = 0.02;
        const double p6 = 0.035 * tempo * hitting;
        const double p4 = 0.1 * tempo * hitting;
        const double p3 = 0.008, p2 = 0.07, p1 = 0.36;
        const double v = Uniform();
        double edge = pWicket;
        if (v < edge) {
            e.wicket = true;
            const auto& fielders = players_[1 - book.battingSide];
            const std::string& fielder = fielders[Below(kSide)];
            const double how = Uniform();
            int out = strikerSlot;
            if (how < 0.2) {
                howOut = "b " + bowler.name;
            } else if (how < 0.75) {
                howOut = fielder == bowler.name ? "c and b " + bowler.name
                                                : "c " + fielder + " b " + bowler.name;
            } else if (how < 0.9) {
                howOut = "lbw b " + bowler.name;
            } else if (how < 0.94) {
                howOut = "st " + fielders[kKeeper] + " b " + bowler.name;
            } else {
                howOut = "run out (" + fielder + ")";
                if (crease_.size() == 2 && Uniform() < 0.5)
                    out = 1 - strikerSlot;
            }
            if (howOut.rfind("run out", 0) != 0)
                bowler.wickets += 1;
            dismissedSlot = out;
        } else if (v < (edge += pExtra)) {
            const int n = Uniform() < 0.85 ? 1 : 4;
            const bool bye = Uniform() < 0.4;
            (bye ? book.byes : book.legByes) += n;
            (bye ? e.byes : e.legByes) = n;
            book.runs += n;
            if (n % 2)
                swapStrike();
        } else if (v < (edge += p6)) {
            hit(6);
        } else if (v < (edge += p4)) {
            hit(4);
        } else if (v < (edge += p3)) {
            hit(3);
            swapStrike();
        } else if (v < (edge += p2)) {
            hit(2);
        } else if (v < (edge += p1)) {
            hit(1);
            swapStrike();
        } else {
            hit(0);
        }
    }

    events_.push_back(e);
    if (dismissedSlot >= 0)
        Dismiss(dismissedSlot, howOut, e.over);
    CountCentury(book.batters[place], before, strikerSlot);

    if (legal && book.legalBalls % 6 == 0) {
        if (overRuns_ == 0)
            bowler.maidens += 1;
        swapStrike();
        needBowler_ = true;
    }
    if (InningsOver()) {
        needBowler_ = needBatsman_ = false;
        if (books_.size() == 1)
            phase_ = Phase::BreakDue;
        else
            EndMatch();
    } else if (dismissedSlot >= 0) {
        needBatsman_ = true;
    }
}

void MatchSim::Dismiss(int slot, const std::string& howOut, const std::string& over)
{
    InningsBook& book = books_.back();
    const int batter = crease_[slot];
    book.batters[batter].out = true;
    book.batters[batter].howOut = howOut;
    book.wickets += 1;
    if (striker_ == batter)
        striker_ = -1; // the next man in takes strike
    crease_.erase(crease_.begin() + slot);

    MatchEvent out = Event(MatchEvent::Kind::Out);
    out.batsman = book.batters[batter].name;
    out.slot = slot;
    out.text = howOut;
    out.over = over;
    events_.push_back(out);
}

void MatchSim::CountCentury(const BatterBook& batter, int before, int slot)
{
    if (batter.runs / 100 <= before / 100)
        return;
    MatchEvent hundred = Event(MatchEvent::Kind::Century);
    hundred.batsman = batter.name;
    hundred.slot = slot;
    hundred.hundreds = batter.runs / 100;
    events_.push_back(hundred);
}

bool MatchSim::InningsOver() const
{
    const InningsBook& book = books_.back();
    return book.wickets >= kSide - 1 || book.legalBalls >= config_.overs * 6 ||
           (books_.size() == 2 && book.runs > books_[0].runs);
}

void MatchSim::StartBreak()
{
    const InningsBook& book = books_.back();
    for (int slot = 0; slot < int(crease_.size()); ++slot) {
        MatchEvent off = Event(MatchEvent::Kind::LeavesField);
        off.batsman = book.batters[crease_[slot]].name;
        off.slot = slot;
        events_.push_back(off);
    }
    crease_.clear();
    striker_ = -1;
    matchStatus_ = "Innings break";
    SetMessage("Innings break");
    breakLeft_ = config_.breakSteps - 1;
    phase_ = Phase::Break;
}

void MatchSim::EndMatch()
{
    const InningsBook& first = books_[0];
    const InningsBook& second = books_[1];
    std::string text;
    if (second.runs > first.runs) {
        winner_ = sideNames_[second.battingSide];
        margin_ = std::to_string(kSide - 1 - second.wickets);
        const int spare = config_.overs * 6 - second.legalBalls;
        text = spare > 0 ? "Won with " + CountText(spare, "ball", "balls") + " to spare"
                         : "Won off the last ball";
    } else if (first.runs > second.runs) {
        // The feed's margin is in wickets only; a win by runs leaves it
        // empty and says the runs in the message.
        winner_ = sideNames_[first.battingSide];
        margin_.clear();
        text = "Won by " + CountText(first.runs - second.runs, "run", "runs");
    } else {
        winner_.clear();
        margin_.clear();
        text = "Match tied";
    }
    matchStatus_ = "Match over";
    phase_ = Phase::Over;

    MatchEvent result = Event(MatchEvent::Kind::Result);
    result.team = winner_;
    result.detail = margin_;
    result.text = text;
    events_.push_back(result);
    SetMessage(text);
}

void MatchSim::SetMessage(const std::string& text)
{
    if (auto status = message_.Set(text, Event(MatchEvent::Kind::Status)))
        events_.push_back(std::move(*status));
}

MatchEvent MatchSim::Event(MatchEvent::Kind kind) const
{
    return MakeEvent(kind, step_, int(books_.size()));
}

void MatchSim::BuildCard()
{
    FeedCard c;
    c.currentInnings = books_.empty() ? "" : books_.size() == 1 ? "1st" : "2nd";
    c.winningTeam = winner_;
    c.wonByWickets = margin_;
    c.message = message_.Text();
    c.tossWonBy = sideNames_[tossWinner_];
    c.matchStatus = matchStatus_;
    c.venue = venue_;
    c.dated = config_.dated;

    const int batting = books_.empty() ? battingFirst_ : books_.back().battingSide;
    c.teamA.name = sideNames_[batting];
    c.teamB.name = sideNames_[1 - batting];
    if (!books_.empty()) {
        const InningsBook& book = books_.back();
        c.teamA.runs = book.runs;
        c.teamA.wickets = book.wickets;
        c.teamA.overs = OversText(book.legalBalls);
        if (books_.size() == 2) {
            c.teamB.runs = books_[0].runs;
            c.teamB.wickets = books_[0].wickets;
            c.teamB.overs = OversText(books_[0].legalBalls);
        }
        for (int b : crease_)
            c.batsmen.push_back(BatsmanOnCard(book.batters[b], b == striker_));
        if (bowler_ >= 0) {
            const BowlerBook& bw = book.bowlers[bowler_];
            c.bowler = BowlerOnCard(bw, OversText(bw.legalBalls));
        }
    }
    card_ = std::move(c);
}

double MatchSim::Uniform()
{
    // 53 random bits: the same numbers from every standard library.
    return double(rng_() >> 11) * 0x1.0p-53;
}

int MatchSim::Below(int n)
{
    return int(rng_() % uint64_t(n));
}
