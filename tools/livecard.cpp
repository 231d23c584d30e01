// SPDX-License-Identifier: MIT
#include "livecard.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>

// Where each field of the card comes from, one source each, because
// `score` can lag the scorecard's rows by a ball or two and a field that
// took its value from either by turns could go back:
// - the innings under way, the batters, the bowler: the scorecard's rows,
//   the freshest part of the answer (`score` only when there is no
//   scorecard at all);
// - every team total (teamA, and the innings teamB and the target are
//   made of): `score`, the one place the provider gives totals; adding up
//   the rows would need the extras and penalties the rows do not give
//   reliably;
// - the news and the result's wording: `status`.
// Whatever still lags (an answer from a server further behind) is held at
// the last card, or at its figures for the same player or side within an
// innings, until kMaxAnswersBehind answers in a row say the same: that is a
// correction, not a lag.

namespace {

const std::string kLive = "Live";
const std::string kBreak = "Innings break";
const std::string kOver = "Match over";
const std::string kToss = "Toss";

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Case and blanks evened: how names, dismissals and innings are compared.
std::string Key(const std::string& text)
{
    return Q(text).simplified().toCaseFolded().toStdString();
}

std::string Ordinal(size_t n)
{
    static const char* const kNames[] = {"1st", "2nd", "3rd", "4th"};
    return kNames[std::clamp<size_t>(n, 1, 4) - 1];
}

// "2026-12-16" as the feed writes dates, "16/12/2026".
std::string FeedDate(const std::string& iso)
{
    if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-')
        return iso;
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

// Overs as whole overs and balls, in the order they are bowled.
struct Overs {
    long whole = 0;
    int balls = 0;

    auto operator<=>(const Overs&) const = default;

    static Overs Of(const std::string& text)
    {
        Overs o;
        const QString s = Q(text);
        const qsizetype dot = s.indexOf(QLatin1Char('.'));
        o.whole = std::max(0L, (dot < 0 ? s : s.left(dot)).toLong());
        if (dot >= 0)
            o.balls = std::clamp(s.mid(dot + 1).toInt(), 0, 9);
        return o;
    }
    std::string Text() const { return std::to_string(whole) + "." + std::to_string(balls); }
};

// The side an innings' name ("Riverside Inning 1") belongs to: the longest
// team name it starts with, else what comes before "Inning".
std::string TeamOf(const std::string& inning, const std::vector<std::string>& teams)
{
    const std::string key = Key(inning);
    const std::string* best = nullptr;
    size_t bestSize = 0;
    for (const std::string& team : teams) {
        const std::string t = Key(team);
        if (!t.empty() && t.size() > bestSize && key.starts_with(t) &&
            (key.size() == t.size() || key[t.size()] == ' ')) {
            best = &team;
            bestSize = t.size();
        }
    }
    if (best)
        return *best;
    const QString s = Q(inning).simplified();
    const qsizetype at = s.lastIndexOf(QLatin1String(" inning"), -1, Qt::CaseInsensitive);
    return (at > 0 ? s.left(at) : s).toStdString();
}

struct InningsView {
    std::string team;
    std::string teamKey;
    const CdInnings* rows = nullptr; // none when read from `score` alone
    const CdTotal* total = nullptr;
};

// An innings has begun once the provider lists anyone in it: the batters
// walk in before the first ball, and the card shows them then, as the
// replay's does (with the last bowler until the first ball names this one).
bool Begun(const InningsView& v)
{
    if (v.rows && (!v.rows->batting.empty() || !v.rows->bowling.empty()))
        return true;
    return v.total && (v.total->runs > 0 || Overs::Of(v.total->overs) > Overs{});
}

// How far an innings has gone, as its rows say (its total's overs without
// rows): the overs of all its bowlers, whole * 10 + balls, so that it grows
// with every legal ball whatever the balls of an over. One name listed twice
// counts once.
long Progress(const InningsView& v)
{
    if (!v.rows)
        return v.total ? Overs::Of(v.total->overs).whole * 10 + Overs::Of(v.total->overs).balls : 0;
    std::map<std::string, Overs> most;
    for (const CdBowler& b : v.rows->bowling) {
        Overs& o = most[Key(b.name)];
        o = std::max(o, Overs::Of(b.overs));
    }
    long sum = 0;
    for (const auto& [name, o] : most)
        sum += o.whole * 10 + o.balls;
    return sum;
}

// The innings in the order batted, each with its side and its total. The
// k-th innings of a side in the scorecard is the k-th of that side in
// `score`: the two may name innings differently, and `score` may not have
// the newest one yet.
std::vector<InningsView> InningsOf(const CdMatch& m)
{
    std::vector<InningsView> totals;
    for (const CdTotal& t : m.score) {
        InningsView v;
        v.team = TeamOf(t.inning, m.teams);
        v.teamKey = Key(v.team);
        v.total = &t;
        totals.push_back(v);
    }
    if (m.scorecard.empty())
        return totals;

    std::vector<InningsView> out;
    for (size_t i = 0; i < m.scorecard.size(); ++i) {
        InningsView v;
        v.rows = &m.scorecard[i];
        v.team = TeamOf(v.rows->inning, m.teams);
        if (v.team.empty() && i < totals.size())
            v.team = totals[i].team;
        v.teamKey = Key(v.team);
        const auto count = [&v](const std::vector<InningsView>& list, size_t end) {
            return std::count_if(list.begin(), list.begin() + ptrdiff_t(end),
                                 [&v](const InningsView& o) { return o.teamKey == v.teamKey; });
        };
        const auto before = count(out, out.size());
        for (size_t j = 0; j < totals.size(); ++j) {
            if (totals[j].teamKey == v.teamKey && count(totals, j) == before) {
                v.total = totals[j].total;
                break;
            }
        }
        out.push_back(v);
    }
    // An innings the provider has opened but not begun is not the current one.
    while (!out.empty() && !Begun(out.back()))
        out.pop_back();
    return out;
}

std::string OtherTeam(const CdMatch& m, const std::string& team,
                      const std::vector<InningsView>& innings)
{
    const std::string key = Key(team);
    for (const std::string& t : m.teams) {
        if (Key(t) != key)
            return t;
    }
    for (const InningsView& v : innings) {
        if (v.teamKey != key)
            return v.team;
    }
    return {};
}

// The side batting first when no ball has been bowled: from the toss.
std::string FirstBatting(const CdMatch& m)
{
    if (m.teams.empty())
        return {};
    const std::string winner = Key(m.tossWinner);
    if (winner.empty() || m.teams.size() < 2)
        return m.teams[0];
    const bool winnerFirst = Key(m.teams[0]) == winner;
    const bool bats = Key(m.tossChoice).starts_with("bat");
    return bats == winnerFirst ? m.teams[0] : m.teams[1];
}

bool SaysInningsBreak(const std::string& status)
{
    return Key(status).find("innings break") != std::string::npos;
}

// "Hillcrest won by 5 wkts": the margin in wickets, else empty.
std::string WicketsMargin(const std::string& status)
{
    static const QRegularExpression kMargin(
        QStringLiteral("\\bby\\s+(\\d{1,2})\\s+(?:wkts?|wickets?)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch found = kMargin.match(Q(status));
    if (!found.hasMatch())
        return {};
    const int n = found.captured(1).toInt();
    return n >= 1 && n <= 10 ? std::to_string(n) : std::string();
}

// The winner named by the status when matchWinner is not given yet.
std::string WinnerOf(const CdMatch& m)
{
    if (!m.matchWinner.empty())
        return m.matchWinner;
    const std::string status = Key(m.status);
    for (const std::string& t : m.teams) {
        const std::string k = Key(t);
        if (!k.empty() && status.starts_with(k + " won"))
            return t;
    }
    return {};
}

FeedBatsman BatsmanOf(const CdBatter& b)
{
    return FeedBatsman{.name = b.name,
                       .runs = b.runs,
                       .balls = b.balls,
                       .four = b.fours,
                       .six = b.sixes,
                       .outstatus = "not out",
                       // The provider does not say who is on strike; no alert
                       // reads the flag, and a guess could only be wrong.
                       .onStrike = false};
}

// The current bowler's row: among those part-way through an over (else
// all), the one whose overs grew since the last answer, one other than the
// last bowler first (he came on after); else the last bowler; else the last
// to come on. `effective` is each row's overs, never below what the memory
// holds, so that a lagging row does not look part-way through again.
const CdBowler* CurrentBowler(const std::vector<const CdBowler*>& rows,
                              const std::vector<Overs>& effective, const std::vector<bool>& grew,
                              const std::string& lastKey)
{
    std::vector<size_t> pool;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (effective[i].balls > 0)
            pool.push_back(i);
    }
    if (pool.empty()) {
        for (size_t i = 0; i < rows.size(); ++i)
            pool.push_back(i);
    }
    if (pool.empty())
        return nullptr;
    const CdBowler* grown = nullptr;
    const CdBowler* grownLast = nullptr;
    const CdBowler* last = nullptr;
    for (const size_t i : pool) {
        const bool isLast = Key(rows[i]->name) == lastKey;
        if (isLast)
            last = rows[i];
        if (grew[i])
            (isLast ? grownLast : grown) = rows[i];
    }
    if (grown)
        return grown;
    if (grownLast)
        return grownLast;
    if (last)
        return last;
    return rows[pool.back()];
}

// A lagging answer never takes a figure back: within one innings the same
// player's or side's counts are held at the last card's. True when one was.
bool HoldAgainst(const FeedCard& last, FeedCard& card)
{
    const auto hold = [](auto& now, const auto& before) {
        if (now >= before)
            return false;
        now = before;
        return true;
    };
    const auto holdOvers = [](std::string& now, const std::string& before) {
        if (Overs::Of(now) >= Overs::Of(before))
            return false;
        now = Overs::Of(before).Text();
        return true;
    };
    bool held = false;
    if (Key(last.teamA.name) == Key(card.teamA.name)) {
        held |= hold(card.teamA.runs, last.teamA.runs);
        held |= hold(card.teamA.wickets, last.teamA.wickets);
        held |= holdOvers(card.teamA.overs, last.teamA.overs);
    }
    for (FeedBatsman& b : card.batsmen) {
        for (const FeedBatsman& p : last.batsmen) {
            if (Key(p.name) != Key(b.name))
                continue;
            held |= hold(b.runs, p.runs);
            held |= hold(b.balls, p.balls);
            held |= hold(b.four, p.four);
            held |= hold(b.six, p.six);
            break;
        }
    }
    if (card.bowler && last.bowler && Key(card.bowler->name) == Key(last.bowler->name)) {
        FeedBowler& b = *card.bowler;
        const FeedBowler& p = *last.bowler;
        held |= holdOvers(b.overs, p.overs);
        held |= hold(b.maidens, p.maidens);
        held |= hold(b.runs, p.runs);
        held |= hold(b.wickets, p.wickets);
        held |= hold(b.wides, p.wides);
        held |= hold(b.noballs, p.noballs);
    }
    return held;
}

// One player spelt another way ("cole  vale") is still the one on the card,
// under the name the card gave him: a change there would read as a new
// player to whatever compares names letter for letter.
void KeepSpelling(const FeedCard& last, FeedCard& card)
{
    for (FeedBatsman& b : card.batsmen) {
        for (const FeedBatsman& p : last.batsmen) {
            if (Key(p.name) == Key(b.name))
                b.name = p.name;
        }
    }
    if (card.bowler && last.bowler && Key(card.bowler->name) == Key(last.bowler->name))
        card.bowler->name = last.bowler->name;
}

} // namespace

std::string NewsKey(const std::string& status)
{
    static const QStringList kCountWords = {
        QStringLiteral("run"),     QStringLiteral("runs"),   QStringLiteral("ball"),
        QStringLiteral("balls"),   QStringLiteral("over"),   QStringLiteral("overs"),
        QStringLiteral("ov"),      QStringLiteral("ovs"),    QStringLiteral("wicket"),
        QStringLiteral("wickets"), QStringLiteral("wkt"),    QStringLiteral("wkts"),
        QStringLiteral("wk"),      QStringLiteral("wks"),    QStringLiteral("min"),
        QStringLiteral("mins"),    QStringLiteral("minute"), QStringLiteral("minutes")};
    QStringList kept;
    bool afterNumber = false;
    for (const QString& word : Q(status).toCaseFolded().simplified().split(QLatin1Char(' '))) {
        const bool number =
            std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
        if (number) {
            afterNumber = true;
            continue;
        }
        QString bare = word;
        while (!bare.isEmpty() && !bare.front().isLetter())
            bare.remove(0, 1);
        while (!bare.isEmpty() && !bare.back().isLetter())
            bare.chop(1);
        const bool counts = afterNumber && kCountWords.contains(bare);
        afterNumber = false;
        if (!counts && !word.isEmpty())
            kept.push_back(word);
    }
    return kept.join(QLatin1Char(' ')).toStdString();
}

FeedCard MakeLiveCard(const CdMatch& match, LiveMemory& memory)
{
    const std::vector<InningsView> innings = InningsOf(match);
    const bool over = match.matchEnded || !match.matchWinner.empty();
    const size_t current = innings.empty() ? 0 : innings.size() - 1;
    bool sameInnings = !innings.empty() && memory.card && !memory.card->currentInnings.empty() &&
                       memory.innings == current;
    const long bowled = innings.empty() ? 0 : Progress(innings.back());

    if (memory.card) {
        // An answer from behind the last card (fewer innings, fewer balls in
        // the same innings, the match live again) changes nothing, unless
        // the provider keeps saying so: then it is a correction, and the
        // innings is looked at afresh.
        const FeedCard& last = *memory.card;
        const size_t shown = last.currentInnings.empty() ? 0 : memory.innings + 1;
        if (innings.size() < shown || (last.matchStatus == kOver && !over) ||
            (sameInnings && bowled < memory.bowled)) {
            if (memory.behind < kMaxAnswersBehind) {
                ++memory.behind;
                return last;
            }
            sameInnings = false;
        }
    }

    FeedCard card;
    card.tossWonBy = match.tossWinner;
    card.venue = match.venue;
    card.dated = FeedDate(match.date);

    const std::string key = NewsKey(match.status);
    if (!key.empty() && key != memory.newsKey) {
        memory.newsKey = key;
        memory.message = match.status;
    }
    card.message = memory.message;

    if (over) {
        card.matchStatus = kOver;
        card.winningTeam = WinnerOf(match);
        if (!card.winningTeam.empty())
            card.wonByWickets = WicketsMargin(match.status);
    }

    if (innings.empty()) {
        if (!over)
            card.matchStatus = match.tossWinner.empty() ? std::string() : kToss;
        card.teamA.name = FirstBatting(match);
        card.teamB.name = OtherTeam(match, card.teamA.name, innings);
        memory.innings = 0;
        memory.bowled = 0;
        memory.overs.clear();
        memory.bowler.clear();
        if (memory.card)
            card.bowler = memory.card->bowler;
        memory.card = card;
        return card;
    }

    const InningsView& now = innings[current];
    const bool noBallSince = sameInnings && bowled == memory.bowled;
    if (!sameInnings) {
        memory.overs.clear();
        // A correction of this innings keeps its bowler if he is still on.
        if (memory.innings != current || !memory.card || memory.card->currentInnings.empty())
            memory.bowler.clear();
    }
    memory.innings = current;
    memory.bowled = bowled;
    card.currentInnings = Ordinal(innings.size());

    card.teamA.name = now.team;
    if (now.total) {
        card.teamA.runs = now.total->runs;
        card.teamA.wickets = now.total->wickets;
        card.teamA.overs = Overs::Of(now.total->overs).Text();
    }

    const std::string other = OtherTeam(match, now.team, innings);
    card.teamB.name = other;
    const bool multiDay = match.matchType == "test";
    if (current == (multiDay ? 3u : 1u)) {
        // The chase: the runs to beat, with the other side's last innings.
        int runsToBeat = 0;
        for (size_t i = 0; i < current; ++i) {
            const InningsView& v = innings[i];
            if (!v.total)
                continue;
            runsToBeat += v.teamKey == now.teamKey ? -v.total->runs : v.total->runs;
            if (v.teamKey != now.teamKey) {
                card.teamB.wickets = v.total->wickets;
                card.teamB.overs = Overs::Of(v.total->overs).Text();
            }
        }
        card.teamB.runs = std::max(runsToBeat, 0);
    }

    std::vector<const CdBatter*> batting, notOut;
    int dismissed = 0;
    if (now.rows) {
        for (const CdBatter& b : now.rows->batting) {
            const std::string how = Key(b.dismissalText);
            if (how == "batting")
                batting.push_back(&b);
            else if (how == "not out")
                notOut.push_back(&b);
            else if (!how.empty() && !how.starts_with("retired hurt") &&
                     !how.starts_with("retired not out"))
                ++dismissed;
        }
    }
    const bool complete = batting.empty() && (!notOut.empty() || dismissed >= 10 ||
                                              (now.total && now.total->wickets >= 10) ||
                                              SaysInningsBreak(match.status));
    const bool moreToCome = current < (multiDay ? 3u : 1u);
    bool inBreak = !over && complete && moreToCome;
    // Once the break is on the card, a lagging answer that still has the
    // batters in does not bring them back; a ball bowled since would.
    if (!over && noBallSince && memory.card->matchStatus == kBreak)
        inBreak = true;
    if (!over)
        card.matchStatus = inBreak ? kBreak : kLive;

    if (!inBreak) {
        // The batters walk off at a break and stay on the card at the end,
        // as in the replay; "not out" is how the rows say so after play.
        // A row without a name cannot be told from another, and one name
        // listed twice (its id changed form) is one batter.
        const std::vector<const CdBatter*>& crease = batting.empty() ? notOut : batting;
        for (const CdBatter* b : crease) {
            const std::string name = Key(b->name);
            if (card.batsmen.size() == 2 || name.empty() ||
                (!card.batsmen.empty() && Key(card.batsmen[0].name) == name))
                continue;
            card.batsmen.push_back(BatsmanOf(*b));
        }
    }

    std::vector<const CdBowler*> rows;
    std::vector<Overs> effective;
    std::vector<bool> grew;
    if (now.rows) {
        for (const CdBowler& b : now.rows->bowling) {
            const std::string name = Key(b.name);
            if (name.empty())
                continue;
            const Overs overs = Overs::Of(b.overs);
            // One name twice (its id changed form): the row with more overs.
            const auto seen = std::find_if(rows.begin(), rows.end(), [&name](const CdBowler* r) {
                return Key(r->name) == name;
            });
            if (seen != rows.end()) {
                const size_t i = size_t(seen - rows.begin());
                if (overs > Overs::Of((*seen)->overs)) {
                    rows[i] = &b;
                    effective[i] = std::max(effective[i], overs);
                }
                continue;
            }
            const auto before = memory.overs.find(name);
            const Overs held = before == memory.overs.end() ? Overs{} : Overs::Of(before->second);
            rows.push_back(&b);
            effective.push_back(std::max(overs, held));
            // A name new to an innings already seen has just come on.
            grew.push_back(sameInnings && (before == memory.overs.end() || overs > held));
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        // The memory stays bounded by the rows of one innings.
        if (memory.overs.size() < kMaxProviderRows || memory.overs.count(Key(rows[i]->name)))
            memory.overs[Key(rows[i]->name)] = effective[i].Text();
    }
    if (const CdBowler* b = CurrentBowler(rows, effective, grew, Key(memory.bowler))) {
        const size_t i = size_t(std::find(rows.begin(), rows.end(), b) - rows.begin());
        memory.bowler = b->name;
        card.bowler = FeedBowler{.name = b->name,
                                 .overs = effective[i].Text(),
                                 .maidens = b->maidens,
                                 .runs = b->runs,
                                 .wickets = b->wickets,
                                 .wides = b->wides,
                                 .noballs = b->noballs};
    } else if (memory.card) {
        // No bowling yet in a new innings: the last bowler stays, as a card
        // without one would read as a change of bowler.
        card.bowler = memory.card->bowler;
    }

    if (sameInnings)
        KeepSpelling(*memory.card, card);
    bool heldBack = false;
    if (sameInnings && memory.behind < kMaxAnswersBehind) {
        FeedCard kept = card;
        heldBack = HoldAgainst(*memory.card, kept);
        if (heldBack)
            card = std::move(kept);
    }
    memory.behind = heldBack ? memory.behind + 1 : 0;
    memory.card = card;
    return card;
}
