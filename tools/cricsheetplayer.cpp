// SPDX-License-Identifier: MIT
#include "cricsheetplayer.h"

#include "cricsheetresult.h"

#include <algorithm>

namespace {

// Chase news starts this many overs from the end of a limited-overs chase.
constexpr int kNewsOvers = 5;

std::string Ordinal(size_t n)
{
    const char* suffix = "th";
    if (n % 100 < 11 || n % 100 > 13) {
        if (n % 10 == 1)
            suffix = "st";
        else if (n % 10 == 2)
            suffix = "nd";
        else if (n % 10 == 3)
            suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

// "2023-02-24" as the feed writes dates, "24/02/2023".
std::string FeedDate(const std::string& iso)
{
    if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-')
        return iso;
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

// The dismissal as a scorecard writes it: "c Fielder b Bowler".
std::string HowOut(const CricsheetWicket& w, const std::string& bowler)
{
    const std::string fielder = w.fielders.empty() ? std::string() : w.fielders.front();
    if (w.kind == "bowled")
        return "b " + bowler;
    if (w.kind == "caught")
        return "c " + fielder + " b " + bowler;
    if (w.kind == "caught and bowled")
        return "c and b " + bowler;
    if (w.kind == "lbw")
        return "lbw b " + bowler;
    if (w.kind == "stumped")
        return "st " + fielder + " b " + bowler;
    if (w.kind == "hit wicket")
        return "hit wicket b " + bowler;
    if (w.kind == "run out" && !fielder.empty())
        return "run out (" + fielder + ")";
    return w.kind;
}

} // namespace

std::string CricsheetPlayer::InningsName(const CricsheetMatch& match, size_t index)
{
    size_t regular = 0, superOvers = 0;
    for (size_t i = 0; i <= index && i < match.innings.size(); ++i)
        (match.innings[i].superOver ? superOvers : regular) += 1;
    if (index < match.innings.size() && match.innings[index].superOver)
        return "Super Over " + std::to_string(superOvers);
    return Ordinal(regular);
}

CricsheetPlayer::CricsheetPlayer(CricsheetMatch match) : CricsheetPlayer(std::move(match), {}) {}

CricsheetPlayer::CricsheetPlayer(CricsheetMatch match, Sink sink)
    : match_(std::move(match)), sink_(std::move(sink))
{
    dated_ = FeedDate(match_.date);
    const CricsheetMatch& m = match_;
    if (!m.innings.empty())
        firstBatting_ = m.innings[0].team;
    else if (!m.tossWinner.empty())
        firstBatting_ =
            (m.tossDecision == "bat") == (m.tossWinner == m.teams[0]) ? m.teams[0] : m.teams[1];
    else
        firstBatting_ = m.teams[0];

    matchStatus_ = "Toss";
    if (!m.tossWinner.empty()) {
        MatchEvent toss = Event(MatchEvent::Kind::Toss);
        toss.team = m.tossWinner;
        toss.text = m.tossDecision;
        Tell(toss);
        SetMessage(m.tossWinner + " won the toss" +
                   (m.tossDecision.empty() ? "" : " and chose to " + m.tossDecision));
    }
    Emit();

    for (size_t i = 0; i < m.innings.size(); ++i)
        PlayInnings(i);
    if (m.innings.empty())
        EndInnings(0);
}

void CricsheetPlayer::PlayInnings(size_t index)
{
    const CricsheetInnings& inn = match_.innings[index];
    StartInnings(index);
    InningsScorer& book = *scorer_;
    for (size_t o = 0; o < inn.overs.size(); ++o) {
        const CricsheetOver& over = inn.overs[o];
        int legalBefore = 0;
        for (size_t b = 0; b < over.balls.size(); ++b) {
            const CricsheetBall& ball = over.balls[b];
            book.SetStriker(ball.batter);
            BringIn(ball.batter, ball);
            BringIn(ball.nonStriker, ball);

            const std::optional<std::string> news = b == 0 ? OverNews(o) : std::nullopt;
            const bool newBowler = !book.Bowler() || book.Bowler()->name != ball.bowler;
            if (newBowler || (news && *news != message_.Text())) {
                if (newBowler) {
                    book.SetBowler(ball.bowler);
                    MatchEvent on = Event(MatchEvent::Kind::BowlerOn);
                    on.bowler = ball.bowler;
                    on.over = book.Overs();
                    Tell(on);
                }
                if (news)
                    SetMessage(*news);
                Emit();
            }

            MatchEvent e = Event(MatchEvent::Kind::Ball);
            e.over = std::to_string(over.number) + "." + std::to_string(legalBefore + 1);
            e.bowler = ball.bowler;
            e.batsman = ball.batter;
            e.batRuns = ball.batRuns;
            e.wides = ball.wides;
            e.noBalls = ball.noBalls;
            e.byes = ball.byes;
            e.legByes = ball.legByes;
            e.wicket = !ball.wickets.empty();
            e.slot = book.Slot(ball.batter);
            Tell(e);
            for (const CricsheetWicket& w : ball.wickets) {
                MatchEvent out = Event(MatchEvent::Kind::Out);
                out.batsman = w.playerOut;
                out.slot = book.Slot(w.playerOut);
                out.text = HowOut(w, ball.bowler);
                out.over = e.over;
                Tell(out);
            }

            const int before = book.Batter(ball.batter).runs;
            book.Bowl(ball, over.number, b + 1 == over.balls.size(),
                      inn.miscountedOvers.count(over.number) > 0);
            legalBefore += ball.Legal();
            const int after = book.Batter(ball.batter).runs;
            if (after / 100 > before / 100) {
                MatchEvent hundred = Event(MatchEvent::Kind::Century);
                hundred.batsman = ball.batter;
                hundred.slot = e.slot;
                hundred.hundreds = after / 100;
                Tell(hundred);
            }
            Emit();
        }
    }
    EndInnings(index);
}

void CricsheetPlayer::StartInnings(size_t index)
{
    const CricsheetInnings& inn = match_.innings[index];
    innings_ = index;
    inningsName_ = InningsName(match_, index);
    scorer_.emplace(inn.team, match_.ballsPerOver, inn.penaltyBefore);
    chase_ = IsChase(index);
    target_ = chase_ ? TargetOf(index) : 0;
    scheduled_ = ScheduledBalls(index);

    const std::string& other = inn.team == match_.teams[0] ? match_.teams[1] : match_.teams[0];
    // Outside a chase the other side shows no runs: the board reads any runs
    // there as a target.
    teamB_ = FeedTeam{.name = other, .runs = 0, .wickets = 0, .overs = "0.0"};
    if (chase_) {
        teamB_.runs = target_ - 1;
        for (const Total& t : totals_) {
            if (t.team == other) {
                teamB_.wickets = t.wickets;
                teamB_.overs = t.overs;
            }
        }
    }
    matchStatus_ = "Live";

    MatchEvent start = Event(MatchEvent::Kind::InningsStart);
    start.team = inn.team;
    if (!inn.overs.empty()) {
        const CricsheetBall& first = inn.overs.front().balls.front();
        scorer_->BringIn(first.batter);
        scorer_->BringIn(first.nonStriker);
        scorer_->SetBowler(first.bowler);
        scorer_->SetStriker(first.batter);
        start.batsman = first.batter;
        start.other = first.nonStriker;
    }
    Tell(start);
    if (const BowlerBook* bowler = scorer_->Bowler()) {
        MatchEvent on = Event(MatchEvent::Kind::BowlerOn);
        on.bowler = bowler->name;
        on.over = "0.0";
        Tell(on);
    }
    if (inn.forfeited && inn.overs.empty())
        SetMessage(inn.team + " forfeited the innings");
    else
        SetMessage(chase_ ? ChaseNews() : std::string());
    Emit();
}

void CricsheetPlayer::EndInnings(size_t index)
{
    const bool played = index < match_.innings.size();
    if (played) {
        const CricsheetInnings& inn = match_.innings[index];
        scorer_->AddPenalty(inn.penaltyAfter);
        totals_.push_back({inn.team, scorer_->Runs(), scorer_->Wickets(), scorer_->Overs()});
    }
    const bool stopped = played && CutShort(index);

    if (played && index + 1 < match_.innings.size()) {
        const CricsheetInnings& inn = match_.innings[index];
        const CricsheetInnings& next = match_.innings[index + 1];
        // The batters walk off, the bowler's figures stay on the card.
        const std::vector<std::string> crease = scorer_->Crease();
        for (size_t slot = 0; slot < crease.size(); ++slot) {
            MatchEvent off = Event(MatchEvent::Kind::LeavesField);
            off.batsman = crease[slot];
            off.slot = int(slot);
            Tell(off);
        }
        for (const std::string& name : crease)
            scorer_->Leave(name);
        if (stopped) {
            matchStatus_ = "Play stopped";
            SetMessage("Play stopped");
            Emit();
        }
        matchStatus_ = "Innings break";
        const bool level = totals_.size() >= 2 &&
                           totals_[totals_.size() - 1].runs == totals_[totals_.size() - 2].runs;
        const bool pairDone = inn.superOver ? SuperOversBefore(index) % 2 == 1 : true;
        if (inn.declared)
            SetMessage(inn.team + " declared");
        else if (next.superOver && level && pairDone)
            SetMessage(inn.superOver ? "Super Over tied, another Super Over to follow"
                                     : "Match tied, Super Over to follow");
        else
            SetMessage("Innings break");
        Emit();
        if (index == 1 && match_.MultiDay() && next.team == inn.team) {
            SetMessage("Follow-on enforced");
            Emit();
        }
        if (IsChase(index + 1) && next.targetRuns) {
            // A target that is not the runs to beat over the full overs was
            // set again after time was lost.
            const bool revised = RunsToBeat(index + 1) + 1 != *next.targetRuns ||
                                 (next.targetBalls && match_.overs &&
                                  *next.targetBalls != *match_.overs * match_.ballsPerOver);
            if (revised) {
                const std::string method =
                    match_.outcome.method.empty() ? "" : " (" + match_.outcome.method + ")";
                SetMessage("Target revised" + method);
                Emit();
            }
        }
        return;
    }

    if (stopped && !match_.MultiDay()) {
        matchStatus_ = "Play stopped";
        SetMessage("Play stopped");
        Emit();
    }
    // A declaration that ends the match (a draw, the other side never batting
    // again) is news all the same.
    if (played && match_.innings[index].declared) {
        SetMessage(match_.innings[index].team + " declared");
        Emit();
    }
    std::optional<int> spare;
    if (played && scheduled_ && !match_.MultiDay())
        spare = std::max(*scheduled_ - scorer_->CountedBalls(), 0);
    const CricsheetResult result = CricsheetResult::Of(match_, spare);
    winner_ = result.winner;
    margin_ = result.wonByWickets;
    matchStatus_ = "Match over";
    MatchEvent end = Event(MatchEvent::Kind::Result);
    end.team = result.winner;
    end.detail = result.wonByWickets;
    end.text = result.message;
    Tell(end);
    SetMessage(result.message);
    Emit();
}

void CricsheetPlayer::BringIn(const std::string& name, const CricsheetBall& ball)
{
    InningsScorer& book = *scorer_;
    if (book.AtCrease(name))
        return;
    // Someone the file no longer names left without a dismissal on record.
    for (const std::string& gone : std::vector<std::string>(book.Crease())) {
        if (book.Crease().size() < 2)
            break;
        if (gone != ball.batter && gone != ball.nonStriker) {
            MatchEvent off = Event(MatchEvent::Kind::LeavesField);
            off.batsman = gone;
            off.slot = book.Slot(gone);
            Tell(off);
            book.Leave(gone);
        }
    }
    MatchEvent in = Event(MatchEvent::Kind::NewBatsman);
    in.batsman = name;
    in.other = book.Crease().empty() ? std::string() : book.Crease().front();
    book.BringIn(name);
    in.slot = int(book.Crease().size()) - 1;
    Tell(in);
    Emit();
}

std::optional<std::string> CricsheetPlayer::OverNews(size_t overIndex) const
{
    if (overIndex == 0)
        return std::nullopt;
    const CricsheetInnings& inn = match_.innings[innings_];
    if (chase_ && scheduled_ && !inn.superOver) {
        const int need = target_ - scorer_->Runs();
        const int left = *scheduled_ - scorer_->CountedBalls();
        if (need > 0 && left > 0 && left <= kNewsOvers * match_.ballsPerOver)
            return inn.team + " need " + CountText(need, "run", "runs") + " from " +
                   CountText(left, "ball", "balls");
    }
    // The news of the innings' start has been read by the end of its first over.
    if (overIndex == 1)
        return std::string();
    return std::nullopt;
}

std::string CricsheetPlayer::ChaseNews() const
{
    const std::string& team = match_.innings[innings_].team;
    const int need = target_ - scorer_->Runs();
    const std::string runs = " need " + CountText(need, "run", "runs");
    if (!scheduled_)
        return team + runs + " to win";
    if (*scheduled_ % match_.ballsPerOver != 0 || *scheduled_ <= match_.ballsPerOver)
        return team + runs + " from " + CountText(*scheduled_, "ball", "balls");
    return team + runs + " in " + CountText(*scheduled_ / match_.ballsPerOver, "over", "overs");
}

bool CricsheetPlayer::IsChase(size_t index) const
{
    const CricsheetInnings& inn = match_.innings[index];
    if (inn.targetRuns)
        return true;
    if (inn.superOver)
        return SuperOversBefore(index) % 2 == 1;
    size_t regular = 0;
    for (size_t i = 0; i < index; ++i)
        regular += !match_.innings[i].superOver;
    return regular == (match_.MultiDay() ? 3u : 1u);
}

int CricsheetPlayer::TargetOf(size_t index) const
{
    const CricsheetInnings& inn = match_.innings[index];
    return inn.targetRuns ? *inn.targetRuns : RunsToBeat(index) + 1;
}

int CricsheetPlayer::RunsToBeat(size_t index) const
{
    const CricsheetInnings& inn = match_.innings[index];
    // The runs to beat: what the other side made in all its innings so far
    // (the super over's own innings alone), less this side's earlier innings.
    int runs = 0;
    if (inn.superOver) {
        runs = totals_.empty() ? 0 : totals_.back().runs;
    } else {
        for (size_t i = 0; i < totals_.size() && i < index; ++i) {
            if (match_.innings[i].superOver)
                continue;
            runs += totals_[i].team == inn.team ? -totals_[i].runs : totals_[i].runs;
        }
    }
    return runs;
}

std::optional<int> CricsheetPlayer::ScheduledBalls(size_t index) const
{
    const CricsheetInnings& inn = match_.innings[index];
    if (inn.targetBalls)
        return inn.targetBalls;
    if (inn.superOver)
        return match_.ballsPerOver;
    if (match_.overs && !match_.MultiDay())
        return *match_.overs * match_.ballsPerOver;
    return std::nullopt;
}

bool CricsheetPlayer::AllOut() const
{
    const CricsheetInnings& inn = match_.innings[innings_];
    if (inn.superOver)
        return scorer_->Wickets() >= 2;
    int side = 11;
    const auto players = match_.players.find(inn.team);
    if (players != match_.players.end() && players->second.size() >= 2)
        side = std::min(side, int(players->second.size()));
    // A batter who retired hurt and did not come back leaves the side one
    // short, and so does one absent hurt who never came in.
    int absent = 0;
    for (const std::string& name : inn.absentHurt)
        absent += !scorer_->Batter(name).batted;
    return scorer_->Wickets() + scorer_->RetiredNotOut() + absent >= side - 1;
}

bool CricsheetPlayer::CutShort(size_t index) const
{
    const CricsheetInnings& inn = match_.innings[index];
    if (inn.declared || inn.forfeited || !scheduled_ || AllOut())
        return false;
    if (chase_ && scorer_->Runs() >= target_)
        return false;
    // A side that batted as many overs as the chase was set had the whole of
    // a match shortened before it began.
    const auto& innings = match_.innings;
    if (index + 1 < innings.size() && innings[index + 1].targetBalls &&
        scorer_->CountedBalls() == *innings[index + 1].targetBalls)
        return false;
    return scorer_->CountedBalls() < *scheduled_;
}

int CricsheetPlayer::SuperOversBefore(size_t index) const
{
    int n = 0;
    for (size_t i = 0; i < index; ++i)
        n += match_.innings[i].superOver;
    return n;
}

void CricsheetPlayer::SetMessage(const std::string& text)
{
    if (auto status = message_.Set(text, Event(MatchEvent::Kind::Status)))
        Tell(std::move(*status));
}

MatchEvent CricsheetPlayer::Event(MatchEvent::Kind kind) const
{
    return MakeEvent(kind, int(count_), scorer_ ? int(innings_) + 1 : 0);
}

void CricsheetPlayer::Emit()
{
    FeedCard c;
    c.currentInnings = scorer_ ? inningsName_ : std::string();
    c.winningTeam = winner_;
    c.wonByWickets = margin_;
    c.message = message_.Text();
    c.tossWonBy = match_.tossWinner;
    c.matchStatus = matchStatus_;
    c.venue = match_.venue.empty() ? match_.city : match_.venue;
    c.dated = dated_;
    if (!scorer_) {
        c.teamA.name = firstBatting_;
        c.teamB.name = firstBatting_ == match_.teams[0] ? match_.teams[1] : match_.teams[0];
        Keep(std::move(c));
        return;
    }
    const InningsScorer& book = *scorer_;
    c.teamA = FeedTeam{
        .name = book.Team(), .runs = book.Runs(), .wickets = book.Wickets(), .overs = book.Overs()};
    c.teamB = teamB_;
    for (const std::string& name : book.Crease())
        c.batsmen.push_back(BatsmanOnCard(book.Batter(name), name == book.Striker()));
    if (const BowlerBook* bw = book.Bowler()) {
        c.bowler = BowlerOnCard(*bw, book.BowlerOvers(*bw));
    } else if (count_ > 0) {
        // An innings forfeited without a ball keeps the last bowler's figures:
        // a card without a bowler would be read as a change of bowler.
        c.bowler = lastBowler_;
    }
    Keep(std::move(c));
}

void CricsheetPlayer::Keep(FeedCard card)
{
    ++count_;
    lastBowler_ = card.bowler;
    if (sink_.card)
        sink_.card(card);
    else
        cards_.push_back(std::move(card));
}

void CricsheetPlayer::Tell(MatchEvent event)
{
    if (sink_.event)
        sink_.event(event);
    else
        events_.push_back(std::move(event));
}
