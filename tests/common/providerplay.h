// SPDX-License-Identifier: MIT
#pragma once

#include "cricsheetmatch.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <string>
#include <vector>

// Plays a limited-overs match from Cricsheet's record into the `data` of
// the answers a live provider (CricketData.org's match_scorecard) would give
// while it is played: the toss, then one answer after every delivery, one
// more whenever a new batter walks in, an innings break, and the result. The
// provider's own habits are kept: overs as numbers (1.3), the status as a
// running text that moves with every run of a chase, every batter and bowler
// of each innings in its scorecard, no strike and no current bowler.
class ProviderPlay {
public:
    // Plays the whole match at once: the answers are complete when the constructor returns, and
    // nothing adds to them later. Each stage sets `status_` first and then calls Answer(), which
    // copies whatever the members hold at that moment.
    explicit ProviderPlay(const CricsheetMatch& match, QString id = QStringLiteral("0b1c2d3e-live"))
        : match_(match), id_(std::move(id))
    {
        const std::string& toss = match.tossWinner;
        status_ = Q(toss) + (match.tossDecision == "bat" ? " opt to bat" : " opt to bowl");
        // No innings has begun, so this first answer carries the toss text with an empty `score`
        // and `scorecard`.
        Answer();
        for (size_t i = 0; i < match.innings.size(); ++i)
            PlayInnings(i);
        const CricsheetOutcome& o = match.outcome;
        // A win by wickets is looked for first, and the margin in runs is used only without one.
        // With no winner `winner_` stays empty, which keeps `matchWinner` out of the last answer.
        if (!o.winner.empty()) {
            status_ = Q(o.winner) + " won by " +
                      (o.byWickets ? QString::number(*o.byWickets) + " wkts"
                                   : QString::number(o.byRuns.value_or(0)) + " runs");
            winner_ = Q(o.winner);
        } else {
            status_ = QStringLiteral("Match tied");
        }
        ended_ = true;
        Answer();
    }

    // Every answer's `data`, in the order the provider gives them.
    const std::vector<QJsonObject>& Answers() const { return answers_; }

private:
    // One batting row. `how` doubles as the state: "batting" means still in, and a wicket or the
    // end of the innings replaces it.
    struct Batter {
        std::string name;
        int r = 0, b = 0, fours = 0, sixes = 0;
        QString how = QStringLiteral("batting");
    };
    // `balls` counts legal deliveries only and becomes overs when an answer is built.
    struct Bowler {
        std::string name;
        int balls = 0, m = 0, r = 0, w = 0, nb = 0, wd = 0;
    };
    struct Innings {
        std::string team;
        int runs = 0, wickets = 0, balls = 0;
        std::vector<Batter> batting;
        std::vector<Bowler> bowling;
    };

    static QString Q(const std::string& s) { return QString::fromStdString(s); }
    // Whole overs before the point and odd balls after it, so 9 balls give 1 + 3 / 10.0 = 1.3, not
    // 1.5.
    static double Overs(int balls) { return balls / 6 + (balls % 6) / 10.0; }

    // Finds the batter's row or appends one, so rows stay in order of first appearance. Appending
    // may move the rows: a reference from an earlier call must not be used after a call that can
    // add a batter.
    Batter& BatterOf(Innings& inn, const std::string& name)
    {
        for (Batter& b : inn.batting)
            if (b.name == name)
                return b;
        inn.batting.emplace_back();
        inn.batting.back().name = name;
        return inn.batting.back();
    }
    Bowler& BowlerOf(Innings& inn, const std::string& name)
    {
        for (Bowler& b : inn.bowling)
            if (b.name == name)
                return b;
        inn.bowling.emplace_back();
        inn.bowling.back().name = name;
        return inn.bowling.back();
    }
    // False both for a batter without a row and for one already out.
    bool AtCrease(const Innings& inn, const std::string& name) const
    {
        return std::any_of(inn.batting.begin(), inn.batting.end(), [&](const Batter& b) {
            return b.name == name && b.how == QLatin1String("batting");
        });
    }

    void PlayInnings(size_t index)
    {
        const CricsheetInnings& source = match_.innings[index];
        innings_.emplace_back();
        Innings& inn = innings_.back();
        inn.team = source.team;
        // The record's own target wins over the sum; without one, a first innings of 150 sets 151.
        if (index == 1)
            target_ = source.targetRuns.value_or(innings_[0].runs + 1);
        for (const CricsheetOver& over : source.overs) {
            for (const CricsheetBall& ball : over.balls) {
                // A new batter walks in before he faces: an answer of its own.
                if (!AtCrease(inn, ball.batter) || !AtCrease(inn, ball.nonStriker)) {
                    // Called for their side effect: a missing batter gets a row with 0 off 0. At
                    // the start both openers are added together, so they share one answer.
                    BatterOf(inn, ball.batter);
                    BatterOf(inn, ball.nonStriker);
                    // The openers come out with the first bowler.
                    if (inn.bowling.empty())
                        BowlerOf(inn, ball.bowler);
                    Answer();
                }
                Bowl(inn, ball);
                // The first innings leaves `status_` alone, so the toss text stays until the
                // break. In the chase the text is worked out after Bowl() has counted the ball:
                // chasing 151 in 20 overs, 10 runs off 6 legal balls give "need 141 runs in 114
                // balls".
                if (index == 1) {
                    const int need = target_ - inn.runs;
                    const int left = match_.overs.value_or(20) * 6 - inn.balls;
                    status_ = Q(inn.team) + " need " + QString::number(need) + " runs in " +
                              QString::number(left) + " balls";
                }
                Answer();
            }
        }
        // Runs after the last ball's answer, so "not out" first shows in the innings break answer
        // or, for the chase, in the result.
        for (Batter& b : inn.batting)
            if (b.how == QLatin1String("batting"))
                b.how = QStringLiteral("not out");
        if (index == 0) {
            status_ = QStringLiteral("Innings Break");
            Answer();
        }
    }

    void Bowl(Innings& inn, const CricsheetBall& ball)
    {
        Batter& batter = BatterOf(inn, ball.batter);
        Bowler& bowler = BowlerOf(inn, ball.bowler);
        // The team gets every run, the batter only those off the bat, and the bowler those plus
        // wides and no-balls. A ball with 4 in total but none of these three adds 4 to the team
        // alone.
        inn.runs += ball.totalRuns;
        batter.r += ball.batRuns;
        // A wide is not a ball faced, but a no-ball is, though it may not count towards the over
        // below.
        if (ball.wides == 0)
            ++batter.b;
        // Fours that were all run count as runs but not as boundaries.
        if (ball.batRuns == 4 && !ball.nonBoundary)
            ++batter.fours;
        if (ball.batRuns == 6 && !ball.nonBoundary)
            ++batter.sixes;
        bowler.r += ball.batRuns + ball.wides + ball.noBalls;
        bowler.wd += ball.wides;
        bowler.nb += ball.noBalls;
        if (ball.Legal()) {
            ++bowler.balls;
            ++inn.balls;
        }
        for (const CricsheetWicket& w : ball.wickets) {
            ++inn.wickets;
            if (w.kind != "run out")
                ++bowler.w;
            // Looked up by name because the batter who is out need not be the one who faced.
            // `batter` is not used from here on, as this call may move the rows.
            Batter& out = BatterOf(inn, w.playerOut);
            out.how = w.kind == "bowled"
                          ? "b " + Q(ball.bowler)
                          : "c " + Q(w.fielders.empty() ? std::string() : w.fielders.front()) +
                                " b " + Q(ball.bowler);
        }
    }

    // Rebuilds the full `data` from the running totals and appends it, so earlier answers keep the
    // state of their own moment.
    void Answer()
    {
        QJsonObject data{{"id", id_},
                         {"name", Q(match_.teams[0]) + " vs " + Q(match_.teams[1]) + ", Final"},
                         {"matchType", QStringLiteral("t20")},
                         {"status", status_},
                         {"venue", Q(match_.venue)},
                         {"date", Q(match_.date)},
                         {"dateTimeGMT", Q(match_.date) + "T09:30:00"},
                         {"teams", QJsonArray{Q(match_.teams[0]), Q(match_.teams[1])}},
                         {"tossWinner", Q(match_.tossWinner)},
                         {"tossChoice", Q(match_.tossDecision == "bat" ? "bat" : "bowl")},
                         {"matchStarted", true},
                         {"matchEnded", ended_}};
        if (!winner_.isEmpty())
            data["matchWinner"] = winner_;
        QJsonArray score;
        QJsonArray card;
        for (size_t i = 0; i < innings_.size(); ++i) {
            const Innings& inn = innings_[i];
            // Both sides' innings are numbered 1, since the number counts a team's own innings;
            // `score` and `scorecard` share the name.
            const QString name = Q(inn.team) + " Inning 1";
            score.append(QJsonObject{
                {"r", inn.runs}, {"w", inn.wickets}, {"o", Overs(inn.balls)}, {"inning", name}});
            QJsonArray batting;
            // The strike rate is runs per 100 balls, 12 off 8 giving 150.0; a batter yet to face
            // gets 0.0 instead of a division by zero.
            for (const Batter& b : inn.batting)
                batting.append(QJsonObject{
                    {"batsman", QJsonObject{{"id", "p-" + Q(b.name)}, {"name", Q(b.name)}}},
                    {"dismissal-text", b.how},
                    {"r", b.r},
                    {"b", b.b},
                    {"4s", b.fours},
                    {"6s", b.sixes},
                    {"sr", b.b ? 100.0 * b.r / b.b : 0.0}});
            QJsonArray bowling;
            for (const Bowler& b : inn.bowling)
                bowling.append(QJsonObject{
                    {"bowler", QJsonObject{{"id", "p-" + Q(b.name)}, {"name", Q(b.name)}}},
                    {"o", Overs(b.balls)},
                    {"m", b.m},
                    {"r", b.r},
                    {"w", b.w},
                    {"nb", b.nb},
                    {"wd", b.wd}});
            card.append(QJsonObject{{"inning", name},
                                    {"batting", batting},
                                    {"bowling", bowling},
                                    {"totals", QJsonObject{}}});
        }
        data["score"] = score;
        data["scorecard"] = card;
        answers_.push_back(data);
    }

    // A reference, not a copy, read only while the constructor runs; the answers hold their own
    // strings.
    const CricsheetMatch& match_;
    QString id_;
    QString status_;
    QString winner_;
    bool ended_ = false;
    int target_ = 0;
    // The innings begun so far. It grows only between innings, so the reference PlayInnings()
    // holds stays valid while it plays one.
    std::vector<Innings> innings_;
    std::vector<QJsonObject> answers_;
};
