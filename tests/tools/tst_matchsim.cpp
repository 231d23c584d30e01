// SPDX-License-Identifier: MIT
#include "feedxml.h"
#include "matchsim.h"
#include "scorexml.h"

#include <QtTest>
#include <map>
#include <set>

namespace {

using Kind = MatchEvent::Kind;

// Plays a whole match and returns it by value. If the step limit is reached first, the match comes
// back unfinished, which CheckMatch reports before anything else.
MatchSim Play(int overs, uint64_t seed)
{
    MatchSim sim(MatchConfig{.overs = overs, .seed = seed, .breakSteps = 2, .dated = "01/02/2003"});
    // A 50-over match takes well under 2000 steps; never loop for ever.
    for (int i = 0; i < 5000 && sim.Advance(); ++i) {
    }
    return sim;
}

std::string Str(int n)
{
    return std::to_string(n);
}

// Checks one finished match against its own event log. Returns what is
// wrong, or an empty text.
std::string CheckMatch(const MatchSim& sim)
{
    const int overs = sim.Config().overs;
    const auto& books = sim.Books();
    const auto& events = sim.Events();
    // These two checks come first because the code below reads books[0] and books[1] without
    // asking again.
    if (!sim.Finished())
        return "the match did not finish";
    if (books.size() != 2)
        return "innings played: " + Str(int(books.size()));

    int lastStep = 0;
    int results = 0;
    for (const MatchEvent& e : events) {
        // Several events may share a step; they just may not go back.
        if (e.step < lastStep)
            return "events out of step order";
        lastStep = e.step;
        results += e.kind == Kind::Result;
    }
    // There must be exactly one result, and the last event must belong to the match's final step,
    // so nothing is logged in a later one.
    if (results != 1 || lastStep != sim.Step())
        return "the result is not the last thing, once";

    for (int i = 0; i < 2; ++i) {
        const InningsBook& book = books[i];
        const std::string where = "innings " + Str(i + 1) + ": ";
        // These tallies are rebuilt from the events alone and only afterwards compared with the
        // book, so a mistake in the book's own sums cannot hide itself.
        int total = 0, legal = 0, runOuts = 0, wickets = 0, oversBegun = 0, ballsThisOver = 0;
        int totalBeforeLast = 0;
        std::map<std::string, int> batRuns, fours, sixes, faced, bowlerOvers;
        std::string overBowler, lastOverBowler;
        std::set<std::string> out;
        for (const MatchEvent& e : events) {
            // Events number the innings from 1, the books from 0.
            if (e.innings != i + 1)
                continue;
            if (e.kind == Kind::BowlerOn) {
                if (legal % 6 != 0)
                    return where + "bowler changed in the middle of an over";
                // Zero is let through for the first bowler of the innings, when no ball has been
                // bowled yet.
                if (ballsThisOver != 0 && ballsThisOver < 6)
                    return where + "an over of " + Str(ballsThisOver) + " balls";
                if (e.bowler == overBowler)
                    return where + e.bowler + " bowled two overs running";
                overBowler = e.bowler;
                ++oversBegun;
                ballsThisOver = 0;
                // One bowler may bowl a fifth of the overs, rounded up: 10 of 50, 4 of 20, 2 of 7
                // and 1 of 1.
                if (++bowlerOvers[e.bowler] > (overs + 4) / 5)
                    return where + e.bowler + " bowled more than his share";
            } else if (e.kind == Kind::Ball) {
                if (e.bowler != overBowler)
                    return where + "ball " + e.over + " by a bowler not on";
                // Wides and no balls are bowled again: they keep the ball's number.
                const std::string number = Str(legal / 6) + "." + Str(legal % 6 + 1);
                // After 8 legal balls the next is "1.3": 8 / 6 is 1, and 8 % 6 + 1 is 3. If that
                // ball is a wide, legal stays at 8 and "1.3" is due again.
                if (e.over != number)
                    return where + "ball " + e.over + " where " + number + " was due";
                const bool isLegal = !e.wides && !e.noBalls;
                // Wides and no balls are added as numbers, so a ball may carry only one of them
                // and only a single run of it. Byes and leg byes count as present or not, since
                // several may be run. Runs off the bat are allowed on a no ball but not on a wide,
                // and a wicket needs a legal ball.
                if (e.wides + e.noBalls + (e.byes > 0) + (e.legByes > 0) > 1 ||
                    (e.wides && e.batRuns) || (e.wicket && !isLegal))
                    return where + "impossible ball " + e.over;
                // Keeps the total as it stood before the latest ball, for the check below that the
                // chase stopped in time.
                totalBeforeLast = total;
                total += e.batRuns + e.wides + e.noBalls + e.byes + e.legByes;
                legal += isLegal;
                ballsThisOver += isLegal;
                batRuns[e.batsman] += e.batRuns;
                fours[e.batsman] += e.batRuns == 4;
                sixes[e.batsman] += e.batRuns == 6;
                // A no ball counts as faced, a wide does not.
                faced[e.batsman] += !e.wides;
            } else if (e.kind == Kind::Out) {
                ++wickets;
                // Searching backwards from position 0 matches only at the start of the text. Run
                // outs are counted apart because no bowler is credited with them.
                runOuts += e.text.rfind("run out", 0) == 0;
                // The insert reports false when the name is already in the set, that is, on a
                // second dismissal.
                if (!out.insert(e.batsman).second)
                    return where + e.batsman + " out twice";
            }
        }

        if (total != book.runs)
            return where + "total " + Str(book.runs) + ", balls add up to " + Str(total);
        if (wickets != book.wickets || wickets > 10)
            return where + "wickets " + Str(book.wickets) + ", dismissals " + Str(wickets);
        if (legal != book.legalBalls || legal > overs * 6)
            return where + "legal balls " + Str(book.legalBalls) + " against " + Str(legal);
        // Overs are rounded up: 12 legal balls need 2 overs, 13 need 3. A bowler brought on after
        // the last ball would make one too many.
        if (oversBegun != (legal + 5) / 6)
            return where + Str(oversBegun) + " overs begun for " + Str(legal) + " balls";

        int sumBatters = 0;
        for (const BatterBook& b : book.batters) {
            sumBatters += b.runs;
            // Looking up a missing name gives zero, so a batter with no events must have an empty
            // record and not be out.
            if (b.runs != batRuns[b.name] || b.fours != fours[b.name] || b.sixes != sixes[b.name] ||
                b.balls != faced[b.name] || b.out != (out.count(b.name) > 0))
                return where + b.name + "'s figures do not match his balls";
        }
        if (sumBatters != book.runs - book.Extras())
            return where + "batsmen's runs are not the total less extras";

        int bowlerRuns = 0, bowlerWickets = 0, bowlerBalls = 0;
        for (const BowlerBook& b : book.bowlers) {
            bowlerRuns += b.runs;
            bowlerWickets += b.wickets;
            bowlerBalls += b.legalBalls;
        }
        // Byes and leg byes are not charged to the bowler, while wides and no balls are. Run outs
        // are taken off the wickets for the same reason as above.
        if (bowlerRuns != book.runs - book.byes - book.legByes || bowlerBalls != legal ||
            bowlerWickets != wickets - runOuts)
            return where + "bowlers' figures do not match the innings";

        const bool allOut = book.wickets == 10;
        const bool oversDone = legal == overs * 6;
        const bool chased = i == 1 && book.runs > books[0].runs;
        // An innings may end only with ten wickets down, all overs bowled or, for the side batting
        // second, the first total passed.
        if (!allOut && !oversDone && !chased)
            return where + "ended early";
        // With 150 to beat, going from 149 to 153 on the last ball is fine, since the total before
        // it was 149. One more ball would make that figure 153, and the check fails.
        if (i == 1 && chased && totalBeforeLast > books[0].runs)
            return where + "played on after the target";
    }

    const FeedCard& card = sim.Card();
    const int first = books[0].runs, second = books[1].runs;
    const std::string& chasers = sim.SideName(books[1].battingSide);
    const std::string& setters = sim.SideName(books[0].battingSide);
    // After the match the side that batted second is still teamA, as it was during the chase.
    if (card.teamA.name != chasers || card.teamA.runs != second || card.teamB.name != setters ||
        card.teamB.runs != first)
        return "final card shows the wrong sides";
    if (second > first) {
        // The margin of a won chase is the wickets in hand: with 4 lost the card must say "6".
        if (card.winningTeam != chasers || card.wonByWickets != Str(10 - books[1].wickets))
            return "chase won but the result says " + card.winningTeam + " " + card.wonByWickets;
    } else if (first > second) {
        // A side that defends its total wins by runs, so the wickets field stays empty and the
        // margin goes into the message, with "run" in the singular for a margin of 1.
        if (card.winningTeam != setters || !card.wonByWickets.empty() ||
            card.message !=
                "Won by " + Str(first - second) + (first - second == 1 ? " run" : " runs"))
            return "total defended but the result says " + card.winningTeam + " " + card.message;
    } else if (!card.winningTeam.empty() || card.message != "Match tied") {
        return "a tie called a win";
    }
    return {};
}

// Builds by hand the score that the parser should return for a card. It spells out which card
// field ends up where: the wickets margin in result.detail, the message in result.status, the date
// in details.detail. Fields not set here keep their defaults.
MatchScore Expected(const FeedCard& card)
{
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    // An empty text converts to 0, so a side or bowler without overs is expected to read as 0.
    auto f = [](const std::string& s) { return float(std::atof(s.c_str())); };
    MatchScore m;
    m.currentInnings = q(card.currentInnings);
    m.result.team = q(card.winningTeam);
    m.result.detail = q(card.wonByWickets);
    m.result.status = q(card.message);
    m.details.team = q(card.tossWonBy);
    m.details.status = q(card.matchStatus);
    m.details.name = q(card.venue);
    m.details.detail = q(card.dated);
    // The pairs hold pointers, so the loop fills the teams inside m and not copies.
    for (auto [t, r] : {std::pair{&card.teamA, &m.teamA}, std::pair{&card.teamB, &m.teamB}}) {
        r->team = q(t->name);
        r->runs = t->runs;
        r->wickets = t->wickets;
        r->overs = f(t->overs);
    }
    // There are only two records to fill, so a card must not hold more than two batsmen.
    ScoreRecord* records[] = {&m.batsman1, &m.batsman2};
    for (size_t i = 0; i < card.batsmen.size(); ++i) {
        const FeedBatsman& b = card.batsmen[i];
        ScoreRecord& r = *records[i];
        r.name = q(b.name);
        r.runs = b.runs;
        r.balls = b.balls;
        r.four = b.four;
        r.six = b.six;
        r.status = q(b.outstatus);
        r.cb = b.onStrike;
    }
    // Without a bowler on the card, the bowler's record is expected to keep its defaults.
    if (card.bowler) {
        const FeedBowler& b = *card.bowler;
        m.bowler.name = q(b.name);
        m.bowler.overs = f(b.overs);
        m.bowler.maidens = b.maidens;
        m.bowler.runs = b.runs;
        m.bowler.wickets = b.wickets;
        m.bowler.wides = b.wides;
        m.bowler.noballs = b.noballs;
    }
    return m;
}

} // namespace

// The matches depend only on their configuration and seed, so a failure can be repeated from the
// seed. CheckMatch judges the events and books, Expected the written documents; the remaining
// tests look at averages, repeatability and awkward text.
class TestMatchSim : public QObject {
    Q_OBJECT

private slots:
    void invariants_data();
    void invariants();
    void documentsReadBack();
    void playsLikeCricket();
    void sameSeedSameMatch();
    void writerDropsWhatXmlCannotHold_data();
    void writerDropsWhatXmlCannotHold();
};

void TestMatchSim::invariants_data()
{
    QTest::addColumn<int>("overs");
    QTest::addColumn<int>("seeds");
    // Longer matches get fewer seeds to keep the run short. One over is the smallest match, and 7
    // is not a multiple of 5, which tries the rounding of a bowler's share.
    QTest::newRow("1 over") << 1 << 300;
    QTest::newRow("2 overs") << 2 << 300;
    QTest::newRow("7 overs") << 7 << 200;
    QTest::newRow("20 overs") << 20 << 200;
    QTest::newRow("50 overs") << 50 << 100;
}

void TestMatchSim::invariants()
{
    QFETCH(int, overs);
    QFETCH(int, seeds);
    for (int seed = 1; seed <= seeds; ++seed) {
        const MatchSim sim = Play(overs, uint64_t(seed));
        const std::string wrong = CheckMatch(sim);
        QVERIFY2(wrong.empty(), ("seed " + Str(seed) + ": " + wrong).c_str());
        // Advancing needs a match that can be changed, so a copy is used. Once finished, it must
        // refuse to go on.
        QVERIFY(!MatchSim(sim).Advance());
    }
}

// Every document of a few matches, read back by the program's own parser,
// says what the simulator meant; teamA is always the side batting and, in
// the chase, teamB holds the first innings' total.
void TestMatchSim::documentsReadBack()
{
    for (uint64_t seed : {3u, 11u}) {
        MatchSim sim(MatchConfig{.overs = 5, .seed = seed, .breakSteps = 2, .dated = "01/02/2003"});
        int documents = 0;
        // The body runs before the first step, so the opening document is checked as well; hence
        // one document more than steps at the end.
        do {
            const std::string xml = WriteFeedXml(sim.Card());
            QVERIFY2(xml.find('&') == std::string::npos, xml.c_str());
            MatchScore score;
            QString error;
            QVERIFY2(ParseScoreXml(QByteArray::fromStdString(xml), &score, error), xml.c_str());
            QCOMPARE(score, Expected(sim.Card()));

            const auto& books = sim.Books();
            // No innings has begun in the first documents, so there may be no batting side to
            // compare. Later the last book is the current innings.
            if (!books.empty())
                QCOMPARE(score.teamA.team.toStdString(), sim.SideName(books.back().battingSide));
            if (books.size() == 2)
                QCOMPARE(score.teamB.runs, books[0].runs);
            ++documents;
        } while (sim.Advance());
        QCOMPARE(documents, sim.Step() + 1);
    }
}

// Over many matches the play looks like cricket: every kind of ball comes
// up, totals are of the right size, both chasing and defending sides win,
// and now and then somebody makes a hundred.
void TestMatchSim::playsLikeCricket()
{
    std::map<std::string, int> seen;
    for (int overs : {20, 50}) {
        double firstInnings = 0;
        int chasesWon = 0, defended = 0;
        const int matches = 100;
        for (int seed = 1; seed <= matches; ++seed) {
            // Seeds 1001 to 1100 are fixed, so the averages are the same on each run and the
            // limits below cannot fail by chance.
            const MatchSim sim = Play(overs, uint64_t(1000 + seed));
            firstInnings += sim.Books()[0].runs;
            // A tie counts for neither side, so the two counts need not add up to the number of
            // matches.
            chasesWon += sim.Books()[1].runs > sim.Books()[0].runs;
            defended += sim.Books()[1].runs < sim.Books()[0].runs;
            for (const MatchEvent& e : sim.Events()) {
                seen["wide"] += e.wides > 0;
                seen["no ball"] += e.noBalls > 0;
                seen["bye"] += e.byes + e.legByes > 0;
                seen["four"] += e.batRuns == 4;
                seen["six"] += e.batRuns == 6;
                seen["wicket"] += e.wicket;
                seen["century"] += e.kind == Kind::Century;
            }
            for (const InningsBook& book : sim.Books()) {
                for (const BowlerBook& b : book.bowlers)
                    seen["maiden"] += b.maidens;
            }
        }
        const double mean = firstInnings / matches;
        const auto [low, high] = overs == 20 ? std::pair{110.0, 210.0} : std::pair{200.0, 340.0};
        QVERIFY2(mean > low && mean < high, qPrintable(QString("mean total %1").arg(mean)));
        // With 100 matches, each side must win at least 21.
        QVERIFY(chasesWon > matches / 5);
        QVERIFY(defended > matches / 5);
    }
    // A kind that never came up is created here with a count of zero, and so fails by name.
    for (const char* kind :
         {"wide", "no ball", "bye", "four", "six", "wicket", "maiden", "century"})
        QVERIFY2(seen[kind] > 0, kind);
}

void TestMatchSim::sameSeedSameMatch()
{
    // The first two differ in nothing and the third only in its seed, so any difference from it
    // comes from the seed.
    MatchSim a(MatchConfig{.overs = 3, .seed = 42, .breakSteps = 1, .dated = {}});
    MatchSim b(MatchConfig{.overs = 3, .seed = 42, .breakSteps = 1, .dated = {}});
    MatchSim c(MatchConfig{.overs = 3, .seed = 43, .breakSteps = 1, .dated = {}});
    bool differs = false;
    do {
        QCOMPARE(WriteFeedXml(a.Card()), WriteFeedXml(b.Card()));
        differs = differs || WriteFeedXml(a.Card()) != WriteFeedXml(c.Card());
        c.Advance();
    } while (a.Advance() && b.Advance());
    // The loop stops as soon as either match ends. If one were longer than the other, it would
    // still be unfinished here.
    QVERIFY(a.Finished() && b.Finished());
    QVERIFY(differs);
}

// Whatever a name holds, the document is well formed: characters that need
// an entity, that XML 1.0 forbids, or bytes that are no UTF-8 are dropped,
// in element text and attributes alike.
void TestMatchSim::writerDropsWhatXmlCannotHold_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reads");

    QTest::newRow("entity characters") << QByteArray("Town & Gown <XI> \"A\"") << "Town  Gown XI A";
    // The length is given because the text holds a zero byte, at which it would otherwise end.
    QTest::newRow("C0 controls") << QByteArray("Joe\0\x01Ro\x1fot", 10) << "JoeRoot";
    // In order: a valid two-byte letter, a byte that never occurs in UTF-8, an overlong form, a
    // sequence cut short and a code point above U+10FFFF. Only the bad bytes go; the blanks around
    // them stay, which leaves two in a row.
    QTest::newRow("bytes that are no UTF-8")
        << QByteArray("Caf\xc3\xa9 \xff\xc0\x80\xe2\x82 X\xf4\x90\x80\x80") << "Caf\u00e9  X";
    // These are U+FFFE, U+FFFF and the surrogate U+D800 written as three bytes each. They look
    // like ordinary sequences, so checking the byte pattern alone would let them through.
    QTest::newRow("non-characters and surrogates")
        << QByteArray("J\xef\xbf\xbeK\xef\xbf\xbfL\xed\xa0\x80M") << "JKLM";
    // U+FFFD is allowed although it sits right beside the forbidden U+FFFE, and the four-byte
    // character must survive too.
    QTest::newRow("any other character is kept")
        << QByteArray("\xe2\x82\xac \xf0\x9f\x8f\x8f \xef\xbf\xbd") << "\u20ac \U0001f3cf \ufffd";
}

void TestMatchSim::writerDropsWhatXmlCannotHold()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reads);

    FeedCard card;
    card.teamA.name = text.toStdString();
    card.venue = text.toStdString();
    const std::string xml = WriteFeedXml(card);
    MatchScore score;
    QString error;
    QVERIFY(ParseScoreXml(QByteArray::fromStdString(xml), &score, error));
    QCOMPARE(score.teamA.team, reads);
    QCOMPARE(score.details.name, reads);
}

QTEST_GUILESS_MAIN(TestMatchSim)
#include "tst_matchsim.moc"
