// SPDX-License-Identifier: MIT
// Real matches from Cricsheet's JSON: the published scores of the bundled
// matches, what a card says after the deliveries that scorers treat
// specially, and what the feed does with a file that is not a match.
#include "childprocess.h"
#include "cricsheetplayer.h"
#include "cricsheetreader.h"
#include "cricsheetresult.h"
#include "feedxml.h"
#include "scorexml.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The macro has to expand to a string literal, since QStringLiteral accepts nothing else. Callers
// add "/" and a file name themselves.
QString Matches()
{
    return QStringLiteral(STUMPWATCH_MATCHES);
}

// A file that cannot be read ends the whole test program through qFatal. QVERIFY is no choice
// here: it leaves with a bare return, which a function that returns a value cannot have.
CricsheetMatch Load(const QString& file)
{
    CricsheetMatch match;
    std::string error;
    if (!CricsheetReader::ReadFile((Matches() + "/" + file).toStdString(), match, error))
        qFatal("%s", error.c_str());
    return match;
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Gives "name runs/wickets overs", such as "England 435/8 87.1". The rows of publishedScores_data
// are written in this form, so a change here has to be made there too.
QString Total(const FeedTeam& t)
{
    return QString("%1 %2/%3 %4").arg(Q(t.name)).arg(t.runs).arg(t.wickets).arg(Q(t.overs));
}

// A one-innings limited-overs match of the given overs, for the card tests.
QByteArray OneInnings(const QJsonArray& overs, const QJsonObject& extra = {}, int ballsPerOver = 6)
{
    QJsonObject innings{{"team", "Eastbay"}, {"overs", overs}};
    // The extra keys go in last, so one called "team" or "overs" would replace the value set
    // above. Tests use this to add keys such as "penalty_runs", "absent_hurt" and
    // "miscounted_overs" to the innings.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        innings.insert(it.key(), it.value());
    // The innings that tests pass in are far shorter than the 20 overs stated here, and the
    // outcome is "no result", so the news of these matches ends with "No result".
    const QJsonObject info{{"teams", QJsonArray{"Eastbay", "Westport"}},
                           {"match_type", "T20"},
                           {"overs", 20},
                           {"balls_per_over", ballsPerOver},
                           {"venue", "Hillcrest Park"},
                           {"dates", QJsonArray{"2026-12-16"}},
                           {"toss", QJsonObject{{"winner", "Eastbay"}, {"decision", "bat"}}},
                           {"outcome", QJsonObject{{"result", "no result"}}}};
    return QJsonDocument(QJsonObject{{"meta", QJsonObject{{"data_version", "1.1.0"}}},
                                     {"info", info},
                                     {"innings", QJsonArray{innings}}})
        .toJson(QJsonDocument::Compact);
}

// A delivery by Bowler to Striker: "runs" off the bat, then optional extras
// and wickets.
QJsonObject Ball(int runs, const QJsonObject& extras = {}, const QJsonArray& wickets = {},
                 bool nonBoundary = false, const QString& bowler = "Bowler")
{
    // The extras are summed so that batter plus extras equals total, because the reader refuses
    // runs that do not add up. Ball(4, {{"noballs", 1}}) gives batter 4, extras 1 and total 5.
    int extraRuns = 0;
    for (const QJsonValue v : extras)
        extraRuns += v.toInt();
    QJsonObject r{{"batter", runs}, {"extras", extraRuns}, {"total", runs + extraRuns}};
    if (nonBoundary)
        r.insert("non_boundary", true);
    QJsonObject d{
        {"batter", "Striker"}, {"non_striker", "Partner"}, {"bowler", bowler}, {"runs", r}};
    // Without extras or wickets the key is left out altogether instead of being written as an
    // empty object or list.
    if (!extras.isEmpty())
        d.insert("extras", extras);
    if (!wickets.isEmpty())
        d.insert("wickets", wickets);
    return d;
}

// The batter out is by default the non-striker that Ball names. "Striker" therefore stays in, and
// cardAfterDeliveries can still find him on the final card.
QJsonArray Out(const QString& kind, const QString& who = "Partner")
{
    return {QJsonObject{{"player_out", who}, {"kind", kind}}};
}

// Overs are numbered from 0, so Over(0, ...) is the first over of an innings. The keys of
// "miscounted_overs" use the same numbers.
QJsonObject Over(int number, const QJsonArray& balls)
{
    return {{"over", number}, {"deliveries", balls}};
}

QJsonArray Dots(int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(Ball(0));
    return a;
}

// The values are appended one at a time because appending b itself would nest it as a single
// element. The first list is taken by value, so the caller's own list does not change.
QJsonArray Join(QJsonArray a, const QJsonArray& b)
{
    for (const QJsonValue v : b)
        a.append(v);
    return a;
}

// Nine batters run out one after the other, a run each, off the first nine
// balls; the striker stays in.
QJsonArray NineDown(const QString& lastKind = "run out")
{
    // Six of the nine balls fill over 0 and three go into over 1, which gives 9/9 after 1.3 overs
    // when all are run out. Ten batters have then appeared: Striker and Batter 1 to 9. An eleventh
    // is still to come unless the innings says otherwise.
    QJsonArray first, second;
    for (int i = 1; i <= 9; ++i) {
        const QString partner = QString("Batter %1").arg(i);
        // Only the ninth batter leaves in the way the caller chose. With "retired hurt" that makes
        // eight wickets and one batter gone without a wicket.
        QJsonObject ball = Ball(1, {}, Out(i == 9 ? lastKind : "run out", partner));
        // Ball wrote "Partner" as the non-striker. The name is replaced so that the batter given
        // out is one who is at the crease for that ball.
        ball.insert("non_striker", partner);
        (i <= 6 ? first : second).append(ball);
    }
    return {Over(0, first), Over(1, second)};
}

// Path of the feed program, which bareNameIsABundledMatch, badFiles, inputsWithoutEnd and
// writesEveryBundledMatch start as a separate process. The other tests call the reader and the
// player directly.
QString FeedProgram()
{
    return QStringLiteral(STUMPWATCH_FEED_PROGRAM);
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name without the ending, which then runs once for
// each row.
class TestCricsheet : public QObject {
    Q_OBJECT

private slots:
    void publishedScores_data();
    void publishedScores();
    void otherSideDuringAndOutsideChase_data();
    void otherSideDuringAndOutsideChase();
    void resultTexts_data();
    void resultTexts();
    void inningsNames();
    void twoSuperOvers();
    void newsLines_data();
    void newsLines();
    void cardAfterDeliveries_data();
    void cardAfterDeliveries();
    void unknownKeysChangeNothing();
    void documentsReadBack();
    void controlCharactersInNames_data();
    void controlCharactersInNames();
    void longTextsAreCutBeforeTheCards_data();
    void longTextsAreCutBeforeTheCards();
    void bareNameIsABundledMatch_data();
    void bareNameIsABundledMatch();
    void badFiles_data();
    void badFiles();
    void inputsWithoutEnd_data();
    void inputsWithoutEnd();
    void writesEveryBundledMatch();
};

// Each innings as the scorecards published it: team runs/wickets overs, and
// the result. Tallied once by hand from the files and checked against the
// published scores of these matches.
void TestCricsheet::publishedScores_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("innings"); // "name: team runs/wickets overs"
    QTest::addColumn<QString>("winner");
    // Empty unless the match was won by wickets. It is text, as on the card, so that "none" and a
    // number can be told apart.
    QTest::addColumn<QString>("wickets");
    QTest::addColumn<QString>("message");

    // New Zealand made 209 + 483 = 692 and England 435 + 256 = 691, hence the margin of 1. The
    // side that followed on bats in two innings running.
    QTest::newRow("Test, follow-on, won by 1 run")
        << "1322356.json"
        << QStringList{"1st: England 435/8 87.1", "2nd: New Zealand 209/10 53.2",
                       "3rd: New Zealand 483/10 162.3", "4th: England 256/10 74.2"}
        << "New Zealand"
        << ""
        << "Won by 1 run";
    QTest::newRow("women's Test, follow-on, drawn")
        << "1260093.json"
        << QStringList{"1st: England 396/9 121.2", "2nd: India 231/10 81.2",
                       "3rd: India 344/8 121.0"}
        << ""
        << ""
        << "Match drawn";
    // The numbers after "Super Over" count innings, not pairs of innings: 1 and 2 here are the two
    // halves of one Super Over, won 18 to 13.
    QTest::newRow("T20, tie and Super Over")
        << "1415711.json"
        << QStringList{"1st: Pakistan 159/7 20.0", "2nd: United States of America 159/3 20.0",
                       "Super Over 1: United States of America 18/1 1.0",
                       "Super Over 2: Pakistan 13/1 1.0"}
        << "United States of America"
        << ""
        << "Won the Super Over after a tie";
    // The bowl-out is no innings and adds no entry to the list. It shows only in the winner and
    // the message.
    QTest::newRow("T20, tie and bowl-out")
        << "287862.json" << QStringList{"1st: India 141/9 20.0", "2nd: Pakistan 141/7 20.0"}
        << "India"
        << ""
        << "Won the bowl-out 3-0 after a tie";
    // The margin is taken from the revised target, not from the 122 runs England made: Namibia had
    // 125 to beat and reached 84, and 125 - 84 = 41.
    QTest::newRow("T20, D/L, retired out")
        << "1415734.json" << QStringList{"1st: England 122/5 10.0", "2nd: Namibia 84/3 10.0"}
        << "England"
        << ""
        << "Won by 41 runs (D/L)";
    // India lost 3 wickets, so they won by 10 - 3 = 7. They used 19 of 20 overs, which leaves 6
    // balls. The wickets have their own field, so the message gives the balls.
    QTest::newRow("women's T20, penalty runs before the innings")
        << "1150537.json" << QStringList{"1st: Pakistan 133/7 20.0", "2nd: India 137/3 19.0"}
        << "India"
        << "7"
        << "Won with 6 balls to spare";
    // Again the revised figure decides: 180 to beat, 157 made, a margin of 23, although Australia
    // scored 222.
    QTest::newRow("ODI, rain, D/L, penalty runs on a ball")
        << "743973.json" << QStringList{"1st: Australia 222/6 40.2", "2nd: Ireland 157/10 23.4"}
        << "Australia"
        << ""
        << "Won by 23 runs (D/L)";
    QTest::newRow("ODI, retired hurt, no result")
        << "474477.json" << QStringList{"1st: India 274/7 50.0", "2nd: England 27/2 7.2"} << ""
        << ""
        << "No result";
}

// The last card of every innings shows its total, and the final card the
// last innings and the result.
void TestCricsheet::publishedScores()
{
    QFETCH(QString, file);
    QFETCH(QStringList, innings);
    QFETCH(QString, winner);
    QFETCH(QString, wickets);
    QFETCH(QString, message);

    const CricsheetPlayer player(Load(file));
    const auto& cards = player.Cards();
    QStringList lasts;
    for (size_t i = 0; i < cards.size(); ++i) {
        const QString name = Q(cards[i].currentInnings);
        // Cards outside any innings, such as those before play starts, have no innings name and no
        // total to compare.
        if (name.isEmpty())
            continue;
        const QString line = name + ": " + Total(cards[i].teamA);
        // A card is the last of its innings when it is the last of the match or the next one names
        // another innings. The size has to be checked first, or the last round would read past the
        // end of the list.
        if (i + 1 == cards.size() || cards[i + 1].currentInnings != cards[i].currentInnings)
            lasts << line;
    }
    // Comparing whole lists also catches an innings that is missing, extra or out of order, not
    // just a wrong total.
    QCOMPARE(lasts, innings);

    const FeedCard& final = cards.back();
    // The final card keeps the last innings and its total beside the result, so a monitor that
    // reads nothing but this card still has the score.
    QCOMPARE(Q(final.currentInnings) + ": " + Total(final.teamA), innings.last());
    QCOMPARE(Q(final.winningTeam), winner);
    QCOMPARE(Q(final.wonByWickets), wickets);
    QCOMPARE(Q(final.message), message);
    QCOMPARE(Q(final.matchStatus), QString("Match over"));
    // Nothing is said of the result before the end.
    for (size_t i = 0; i + 1 < cards.size(); ++i)
        QVERIFY2(cards[i].winningTeam.empty(), qPrintable(QString("card %1").arg(i)));
}

void TestCricsheet::otherSideDuringAndOutsideChase_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("innings");
    QTest::addColumn<int>("runs"); // teamB's runs all through that innings

    QTest::newRow("first innings") << "1415711.json"
                                   << "1st" << 0;
    QTest::newRow("chase: the other side's total") << "1415711.json"
                                                   << "2nd" << 159;
    // The chase is of the 18 runs made in this Super Over. The 159 of the match proper no longer
    // counts.
    QTest::newRow("Super Over: its own first innings") << "1415711.json"
                                                       << "Super Over 2" << 18;
    QTest::newRow("Super Over batted first") << "1415711.json"
                                             << "Super Over 1" << 0;
    // England made 122, but the target was revised to 126, so the runs to beat are 125.
    QTest::newRow("D/L: the revised target less one") << "1415734.json"
                                                      << "2nd" << 125;
    QTest::newRow("D/L, reduced overs") << "743973.json"
                                        << "2nd" << 180;
    // India start with penalty runs of their own. Those go to India's total and leave the runs to
    // beat at the 133 Pakistan made.
    QTest::newRow("penalty runs do not change the target") << "1150537.json"
                                                           << "2nd" << 133;
    // No chase is on before the last innings of a Test, so the other side shows 0 although England
    // have already made 435.
    QTest::newRow("Test, second innings") << "1322356.json"
                                          << "2nd" << 0;
    QTest::newRow("Test, follow-on") << "1322356.json"
                                     << "3rd" << 0;
    // New Zealand's 209 + 483 = 692 less England's first 435 gives 257, so the runs of both
    // earlier innings count. England made 256 and lost by 1.
    QTest::newRow("Test, fourth innings: the lead") << "1322356.json"
                                                    << "4th" << 257;
}

void TestCricsheet::otherSideDuringAndOutsideChase()
{
    QFETCH(QString, file);
    QFETCH(QString, innings);
    QFETCH(int, runs);

    const CricsheetPlayer player(Load(file));
    // Counts the cards that were compared. Without the check after the loop, a misspelt innings
    // name in a row would match no card and the test would pass having compared nothing.
    int seen = 0;
    for (const FeedCard& c : player.Cards()) {
        if (Q(c.currentInnings) != innings)
            continue;
        ++seen;
        // teamA is the side batting and teamB the other. This figure must be the same on each card
        // of the innings, from the first to the last.
        QCOMPARE(c.teamB.runs, runs);
        QVERIFY(c.teamB.name != c.teamA.name);
    }
    QVERIFY(seen > 6);
}

// Results that no bundled match has, as the outcome in the file puts them.
void TestCricsheet::resultTexts_data()
{
    // Raw JSON that is spliced into a small match as the value of "outcome".
    QTest::addColumn<QByteArray>("outcome");
    QTest::addColumn<int>("spare"); // balls left of the last innings; -1: a Test
    QTest::addColumn<QString>("winner");
    QTest::addColumn<QString>("wickets");
    QTest::addColumn<QString>("message");

    QTest::newRow("by an innings")
        << QByteArray(R"({"winner": "B", "by": {"innings": 1, "runs": 90}})") << -1 << "B"
        << ""
        << "Won by an innings and 90 runs";
    // With no count of balls the margin in wickets goes into the message, and 1 gets the singular
    // "wicket".
    QTest::newRow("Test won by wickets")
        << QByteArray(R"({"winner": "A", "by": {"wickets": 1}})") << -1 << "A"
        << "1"
        << "Won by 1 wicket";
    // In a limited-overs match the message speaks of balls, and the wickets are given only in
    // their own field. Zero balls left is a case with its own wording, not the same as having no
    // count.
    QTest::newRow("off the last ball")
        << QByteArray(R"({"winner": "A", "by": {"wickets": 2}})") << 0 << "A"
        << "2"
        << "Won off the last ball";
    // A single ball is written in the singular, and the method follows in brackets.
    QTest::newRow("one ball to spare, D/L")
        << QByteArray(R"({"winner": "B", "by": {"wickets": 4}, "method": "D/L"})") << 1 << "B"
        << "4"
        << "Won with 1 ball to spare (D/L)";
    // "Awarded" stands under "method" like "D/L", but it makes up the message instead of being
    // added in brackets.
    QTest::newRow("awarded") << QByteArray(R"({"winner": "A", "method": "Awarded"})") << -1 << "A"
                             << ""
                             << "Match awarded";
    QTest::newRow("tie, nothing more") << QByteArray(R"({"result": "tie"})") << 0 << ""
                                       << ""
                                       << "Match tied";
    QTest::newRow("tie on a revised target")
        << QByteArray(R"({"result": "tie", "method": "D/L"})") << 0 << ""
        << ""
        << "Match tied (D/L)";
    QTest::newRow("draw") << QByteArray(R"({"result": "draw"})") << -1 << ""
                          << ""
                          << "Match drawn";
    // Neither a winner nor a result is given, so all that can be said is that the match has ended.
    // The 3 balls left do not show in the text.
    QTest::newRow("no outcome") << QByteArray("{}") << 3 << ""
                                << ""
                                << "Match over";
}

void TestCricsheet::resultTexts()
{
    QFETCH(QByteArray, outcome);
    QFETCH(int, spare);
    QFETCH(QString, winner);
    QFETCH(QString, wickets);
    QFETCH(QString, message);

    // The innings can be empty because CricsheetResult::Of takes the balls left as an argument, so
    // no deliveries have to be made up for each outcome.
    const QByteArray json =
        R"({"info": {"teams": ["A", "B"], "outcome": )" + outcome + R"(}, "innings": []})";
    CricsheetMatch match;
    std::string error;
    QVERIFY2(CricsheetReader::Read(json, "outcome", match, error), error.c_str());
    // Only a negative number stands for "no count". Zero has to be passed on as a value, or "Won
    // off the last ball" could not be told from a Test.
    const CricsheetResult r =
        CricsheetResult::Of(match, spare < 0 ? std::nullopt : std::optional<int>(spare));
    QCOMPARE(Q(r.winner), winner);
    QCOMPARE(Q(r.wonByWickets), wickets);
    QCOMPARE(Q(r.message), message);
}

// Every innings has its own name, Super Overs counted on after each other.
void TestCricsheet::inningsNames()
{
    // The match is put together by hand, without the reader, because a name depends on no more
    // than the place of the innings and the Super Over flags.
    CricsheetMatch match;
    for (bool superOver : {false, false, true, true, true, true}) {
        match.innings.emplace_back();
        match.innings.back().superOver = superOver;
    }
    QStringList names;
    for (size_t i = 0; i < match.innings.size(); ++i)
        names << Q(CricsheetPlayer::InningsName(match, i));
    QCOMPARE(names, (QStringList{"1st", "2nd", "Super Over 1", "Super Over 2", "Super Over 3",
                                 "Super Over 4"}));
    // Drops two innings and clears the flags, which leaves four ordinary ones. This is the longest
    // a Test gets, and the index 3 must give "4th".
    match.innings.resize(4);
    for (auto& innings : match.innings)
        innings.superOver = false;
    QCOMPARE(Q(CricsheetPlayer::InningsName(match, 3)), QString("4th"));
}

// A tie, a tied Super Over and a second one: the news between them, and the
// side batting first in each Super Over chases nothing.
void TestCricsheet::twoSuperOvers()
{
    // One over of five dot balls and a last ball worth the given runs, so the innings total equals
    // that argument and all six balls are used.
    const auto innings = [](const QString& team, int runs, bool superOver) {
        QJsonObject i{{"team", team}, {"overs", QJsonArray{Over(0, Join(Dots(5), {Ball(runs)}))}}};
        if (superOver)
            i.insert("super_over", true);
        return i;
    };
    // The match itself is a tie, and "eliminator" names the side that won by Super Over. No toss
    // is given, so the news begins with the first innings break.
    const QJsonObject info{{"teams", QJsonArray{"Eastbay", "Westport"}},
                           {"match_type", "T20"},
                           {"overs", 1},
                           {"outcome", QJsonObject{{"result", "tie"}, {"eliminator", "Eastbay"}}}};
    // The scores are 6-6 in the match, 4-4 in the first Super Over and 6-1 in the second. The side
    // that batted last also bats first in the next pair, so the same team has two innings in a
    // row.
    const QJsonArray played{innings("Eastbay", 6, false), innings("Westport", 6, false),
                            innings("Westport", 4, true), innings("Eastbay", 4, true),
                            innings("Eastbay", 6, true),  innings("Westport", 1, true)};
    CricsheetMatch match;
    std::string error;
    QVERIFY2(CricsheetReader::Read(
                 QJsonDocument(QJsonObject{{"info", info}, {"innings", played}}).toJson(), "so",
                 match, error),
             error.c_str());
    const CricsheetPlayer player(match);
    QStringList news;
    for (const MatchEvent& e : player.Events()) {
        if (e.kind == MatchEvent::Kind::Status)
            news << Q(e.text);
    }
    // The runs needed are the other side's total plus one: 6 gives 7 and 4 gives 5. The side
    // batting first in a Super Over gets no such line, and a tie replaces the innings break
    // between pairs.
    QCOMPARE(news,
             (QStringList{"Innings break", "Westport need 7 runs from 6 balls",
                          "Match tied, Super Over to follow", "Innings break",
                          "Eastbay need 5 runs from 6 balls",
                          "Super Over tied, another Super Over to follow", "Innings break",
                          "Westport need 7 runs from 6 balls", "Won the Super Over after a tie"}));
    // Pairs each innings name with the runs to beat. Once duplicates are gone, one entry for each
    // innings proves that the figure never moved within it. The leading " 0" comes from cards
    // before any innings.
    QStringList runsToBeat;
    for (const FeedCard& c : player.Cards())
        runsToBeat << Q(c.currentInnings) + " " + QString::number(c.teamB.runs);
    runsToBeat.removeDuplicates();
    QCOMPARE(runsToBeat, (QStringList{" 0", "1st 0", "2nd 6", "Super Over 1 0", "Super Over 2 4",
                                      "Super Over 3 0", "Super Over 4 6"}));
}

// The news of how innings end, after the toss.
void TestCricsheet::newsLines_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("news");

    // NineDown brings ten batters to the crease, and Last Man is the eleventh. With him unable to
    // bat, nobody is left to partner the striker.
    const QJsonObject lastManHurt{{"absent_hurt", QJsonArray{"Last Man"}}};
    QTest::newRow("nine down and the last batter absent hurt: all out")
        << OneInnings(NineDown(), lastManHurt) << QStringList{"No result"};
    // The same nine wickets, but no word of the eleventh batter. The innings could have gone on,
    // so its end is told as a stoppage.
    QTest::newRow("nine down with a batter to come: play stopped")
        << OneInnings(NineDown()) << QStringList{"Play stopped", "No result"};
    // Eight are out and Batter 9 cannot bat, which makes nine. Counting him once for retiring and
    // again for being absent would make ten, and the innings would wrongly be all out.
    QTest::newRow("absent hurt after retiring hurt is one batter short, not two")
        << OneInnings(NineDown("retired hurt"), {{"absent_hurt", QJsonArray{"Batter 9"}}})
        << QStringList{"Play stopped", "No result"};

    const auto innings = [](const QString& team, bool declared) {
        QJsonObject i{{"team", team}, {"overs", QJsonArray{Over(0, Dots(6))}}};
        if (declared)
            i.insert("declared", true);
        return i;
    };
    // No number of overs is stated, as a Test has no limit. The result is a parameter so that each
    // row can choose how the match ends.
    const auto test = [](const QJsonArray& played, const QString& result) {
        const QJsonObject info{{"teams", QJsonArray{"Eastbay", "Westport"}},
                               {"match_type", "Test"},
                               {"outcome", QJsonObject{{"result", result}}}};
        return QJsonDocument(QJsonObject{{"info", info}, {"innings", played}}).toJson();
    };
    // The declaration takes the place of "Innings break". Westport's own innings stops without a
    // line of its own, because the draw follows at once.
    QTest::newRow("a declaration between innings")
        << test({innings("Eastbay", true), innings("Westport", false)}, "draw")
        << QStringList{"Eastbay declared", "Match drawn"};
    // After the last innings there is no break to announce, yet the declaration must still be told
    // before the result.
    QTest::newRow("a declaration that ends a drawn match")
        << test({innings("Eastbay", false), innings("Westport", false), innings("Eastbay", true)},
                "draw")
        << QStringList{"Innings break", "Innings break", "Eastbay declared", "Match drawn"};
}

void TestCricsheet::newsLines()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, news);

    CricsheetMatch match;
    std::string error;
    QVERIFY2(CricsheetReader::Read(json, "news.json", match, error), error.c_str());
    const CricsheetPlayer player(match);
    QStringList told;
    for (const MatchEvent& e : player.Events()) {
        // Events before the first innings, the toss among them, are left out, so rows of matches
        // with and without a toss can be compared alike.
        if (e.kind == MatchEvent::Kind::Status && e.innings > 0)
            told << Q(e.text);
    }
    QCOMPARE(told, news);
}

// One innings of hand-made deliveries; the final card's striker, bowler and
// total.
void TestCricsheet::cardAfterDeliveries_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("team");    // runs/wickets overs
    QTest::addColumn<QString>("striker"); // runs balls fours sixes
    QTest::addColumn<QString>("bowler");  // overs maidens runs wickets wides noballs

    // Shorthand for an innings of a single over, number 0, with no further keys.
    const auto one = [](const QJsonArray& balls) { return OneInnings({Over(0, balls)}); };
    // The total counts both balls' runs, but only the second ball counts towards the over and the
    // balls faced: 0.1 overs and 1 ball, with the wide charged to the bowler as 1 run.
    QTest::newRow("a wide is not faced and is the bowler's")
        << one({Ball(0, {{"wides", 1}}), Ball(0)}) << "1/0 0.1"
        << "0 1 0 0"
        << "0.1 0 1 0 1 0";
    // The wides column counts deliveries and not runs, so five wides off one ball add 5 to the
    // runs and 1 to the wides.
    QTest::newRow("a wide to the rope: five runs, one wide")
        << one({Ball(0, {{"wides", 5}})}) << "5/0 0.0"
        << "0 0 0 0"
        << "0.0 0 5 0 1 0";
    // A no ball is faced by the batter although it does not count in the over, hence 1 ball beside
    // 0.0 overs. The bowler is charged 4 + 1 = 5.
    QTest::newRow("a four off a no ball is faced, hit and charged")
        << one({Ball(4, {{"noballs", 1}})}) << "5/0 0.0"
        << "4 1 1 0"
        << "0.0 0 5 0 0 1";
    // Both balls are legal, so they count in the over and as faced. Their 5 runs show in the
    // team's total alone.
    QTest::newRow("byes and leg byes are not the bowler's, nor the batter's")
        << one({Ball(0, {{"byes", 4}}), Ball(0, {{"legbyes", 1}})}) << "5/0 0.2"
        << "0 2 0 0"
        << "0.2 0 0 0 0 0";
    QTest::newRow("an over of byes is a maiden")
        << one(Join({Ball(0, {{"byes", 4}})}, Dots(5))) << "4/0 1.0"
        << "0 6 0 0"
        << "1.0 1 0 0 0 0";
    QTest::newRow("a wide spoils the maiden")
        << one(Join({Ball(0, {{"wides", 1}})}, Dots(6))) << "1/0 1.0"
        << "0 6 0 0"
        << "1.0 0 1 0 1 0";
    // The total is 10 before the innings, 1 off the bat, 5 on the ball and 3 after it, which makes
    // 19. Batter and bowler are given just the 1.
    QTest::newRow("penalty runs go to the total only")
        << OneInnings({Over(0, {Ball(1, {{"penalty", 5}})})},
                      {{"penalty_runs", QJsonObject{{"pre", 10}, {"post", 3}}}})
        << "19/0 0.1"
        << "1 1 0 0"
        << "0.1 0 1 0 0 0";
    // All 4 + 6 + 4 + 6 = 20 runs are the batter's. Only the last two balls add to fours and
    // sixes, because the first two carry "non_boundary".
    QTest::newRow("a four that was run is no boundary")
        << one({Ball(4, {}, {}, true), Ball(6, {}, {}, true), Ball(4), Ball(6)}) << "20/0 0.4"
        << "20 4 1 1"
        << "0.4 0 20 0 0 0";
    QTest::newRow("retired hurt is no wicket")
        << one({Ball(0, {}, Out("retired hurt"))}) << "0/0 0.1"
        << "0 1 0 0"
        << "0.1 0 0 0 0 0";
    QTest::newRow("retired not out is no wicket")
        << one({Ball(0, {}, Out("retired not out"))}) << "0/0 0.1"
        << "0 1 0 0"
        << "0.1 0 0 0 0 0";
    QTest::newRow("retired out is a wicket, not the bowler's")
        << one({Ball(0, {}, Out("retired out"))}) << "0/1 0.1"
        << "0 1 0 0"
        << "0.1 0 0 0 0 0";
    QTest::newRow("a run out is not the bowler's")
        << one({Ball(1, {}, Out("run out"))}) << "1/1 0.1"
        << "1 1 0 0"
        << "0.1 0 1 0 0 0";
    QTest::newRow("obstructing the field is not the bowler's")
        << one({Ball(0, {}, Out("obstructing the field"))}) << "0/1 0.1"
        << "0 1 0 0"
        << "0.1 0 0 0 0 0";
    QTest::newRow("caught, stumped, lbw are the bowler's")
        << one({Ball(0, {}, Out("caught")), Ball(0, {}, Out("stumped")), Ball(0, {}, Out("lbw"))})
        << "0/3 0.3"
        << "0 3 0 0"
        << "0.3 0 0 3 0 0";
    // The five balls close over 0, so the next ball is 1.1 and not 0.6. The striker has faced 5 +
    // 1 = 6. The card now shows the second bowler, with that one ball.
    QTest::newRow("a miscounted over of five is a whole over")
        << OneInnings({Over(0, Dots(5)), Over(1, {Ball(2, {}, {}, false, "Other")})},
                      {{"miscounted_overs", QJsonObject{{"0", QJsonObject{{"balls", 5}}}}}})
        << "2/0 1.1"
        << "2 6 0 0"
        << "0.1 0 2 0 0 0";
    // No later over shows that this one was finished; the entry under "miscounted_overs" does. The
    // bowler gets 1.0 and the maiden, whereas the four balls without such an entry further down
    // stay at 0.4.
    QTest::newRow("the bowler of a short over is credited with it whole")
        << OneInnings({Over(0, Dots(5))},
                      {{"miscounted_overs", QJsonObject{{"0", QJsonObject{{"balls", 5}}}}}})
        << "0/0 1.0"
        << "0 5 0 0"
        << "1.0 1 0 0 0 0";
    // The count of balls comes as the text "7" here and as a number in the rows above, and both
    // forms have to be read. The seventh ball is faced and its run counts, but the over stays one.
    QTest::newRow("a miscounted over of seven is one over")
        << OneInnings({Over(0, Join(Dots(6), {Ball(1)}))},
                      {{"miscounted_overs", QJsonObject{{"0", QJsonObject{{"balls", "7"}}}}}})
        << "1/0 1.0"
        << "1 7 0 0"
        << "1.0 0 1 0 0 0";
    QTest::newRow("an over that stops short ends the innings where it stopped")
        << one(Dots(4)) << "0/0 0.4"
        << "0 4 0 0"
        << "0.4 0 0 0 0 0";
    // Eight balls make the first over and three are left, so 11 balls are 1.3. With six-ball overs
    // the same balls would read 1.5.
    QTest::newRow("eight-ball overs")
        << OneInnings({Over(0, Dots(8)), Over(1, Dots(3))}, {}, 8) << "0/0 1.3"
        << "0 11 0 0"
        << "1.3 1 0 0 0 0";
}

void TestCricsheet::cardAfterDeliveries()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, team);
    QFETCH(QString, striker);
    QFETCH(QString, bowler);

    CricsheetMatch match;
    std::string error;
    QVERIFY2(CricsheetReader::Read(json, "test.json", match, error), error.c_str());
    const CricsheetPlayer player(match);
    const FeedCard& c = player.Cards().back();
    QCOMPARE(QString("%1/%2 %3").arg(c.teamA.runs).arg(c.teamA.wickets).arg(Q(c.teamA.overs)),
             team);
    // Searched by name, so the test does not rely on where the striker stands in the list. The
    // pointer leads into the player's own cards and holds only as long as the player does.
    const FeedBatsman* s = nullptr;
    for (const FeedBatsman& b : c.batsmen) {
        if (b.name == "Striker")
            s = &b;
    }
    QVERIFY(s);
    QCOMPARE(QString("%1 %2 %3 %4").arg(s->runs).arg(s->balls).arg(s->four).arg(s->six), striker);
    // A card may have no bowler, so this has to be checked before the value is used below.
    QVERIFY(c.bowler);
    const FeedBowler& b = *c.bowler;
    QCOMPARE(QString("%1 %2 %3 %4 %5 %6")
                 .arg(Q(b.overs))
                 .arg(b.maidens)
                 .arg(b.runs)
                 .arg(b.wickets)
                 .arg(b.wides)
                 .arg(b.noballs),
             bowler);
}

// Keys this reader does not know, wherever they are, change no card.
void TestCricsheet::unknownKeysChangeNothing()
{
    QFile file(Matches() + "/1415711.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    QJsonObject root = QJsonDocument::fromJson(original).object();
    // One strange key goes in at each of four levels: the document, its info, an innings and a
    // delivery.
    root.insert("commentary", QJsonArray{"a", 1});
    QJsonObject info = root.value("info").toObject();
    info.insert("weather", QJsonObject{{"rain", true}});
    root.insert("info", info);
    QJsonArray innings = root.value("innings").toArray();
    QJsonObject first = innings[0].toObject();
    first.insert("drinks_breaks", QJsonArray{"Nobody"});
    QJsonArray overs = first.value("overs").toArray();
    QJsonObject over = overs[0].toObject();
    QJsonArray balls = over.value("deliveries").toArray();
    QJsonObject ball = balls[0].toObject();
    ball.insert("speed_kph", 141.5);
    // Qt's JSON values are copies, so a changed ball alters nothing by itself. Each piece has to
    // be put back into the one around it, from the ball out to the root, or the extended match
    // would equal the plain one and the test would prove nothing.
    balls[0] = ball;
    over.insert("deliveries", balls);
    overs[0] = over;
    first.insert("overs", overs);
    innings[0] = first;
    root.insert("innings", innings);

    CricsheetMatch plain, extended;
    std::string error;
    QVERIFY2(CricsheetReader::Read(original, "plain", plain, error), error.c_str());
    QVERIFY2(CricsheetReader::Read(QJsonDocument(root).toJson(), "extended", extended, error),
             error.c_str());
    const CricsheetPlayer playerA(plain), playerB(extended);
    const auto& a = playerA.Cards();
    const auto& b = playerB.Cards();
    // The sizes have to agree before the loop, which uses one index for both lists.
    QCOMPARE(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        QCOMPARE(WriteFeedXml(a[i]), WriteFeedXml(b[i]));
}

// What the monitor reads from the documents is what the cards say.
void TestCricsheet::documentsReadBack()
{
    const CricsheetPlayer player(Load("1415711.json"));
    for (const FeedCard& c : player.Cards()) {
        MatchScore score;
        QString error;
        // Each card goes through the writer and then the monitor's parser. A field that one side
        // renames or drops therefore fails here, even if both still work on their own.
        QVERIFY(ParseScoreXml(QByteArray::fromStdString(WriteFeedXml(c)), &score, error));
        QCOMPARE(score.currentInnings, Q(c.currentInnings));
        QCOMPARE(score.teamA.team, Q(c.teamA.name));
        QCOMPARE(score.teamA.runs, c.teamA.runs);
        QCOMPARE(score.teamB.runs, c.teamB.runs);
        QCOMPARE(score.result.status, Q(c.message));
        QCOMPARE(score.details.name, QString("Grand Prairie Stadium, Dallas"));
        QCOMPARE(score.details.detail, QString("06/06/2024"));
        QCOMPARE(score.details.team, QString("United States of America"));
        // Cards before play have no batters and no bowler. The parser must then report empty
        // names.
        QCOMPARE(score.batsman1.name, c.batsmen.empty() ? QString() : Q(c.batsmen[0].name));
        QCOMPARE(score.bowler.name, c.bowler ? Q(c.bowler->name) : QString());
    }
}

// A control character in a name reaches no card: each becomes a space, and
// every document reads back.
void TestCricsheet::controlCharactersInNames_data()
{
    QTest::addColumn<QByteArray>("escaped"); // as the JSON writes it
    QTest::addColumn<QString>("name");

    // In the raw strings below, the backslashes belong to the JSON. The characters appear only
    // once the reader has decoded the escapes.
    QTest::newRow("NUL") << QByteArray(R"(Joe\u0000Root)") << "Joe Root";
    QTest::newRow("C0 controls") << QByteArray(R"(\u0001Joe\u001fRoot)") << " Joe Root";
    // Each character gets its own space and none are merged, so the line break of two characters
    // leaves two spaces at the end.
    QTest::newRow("tab and line break") << QByteArray(R"(Joe\tRoot\r\n)") << "Joe Root  ";
    QTest::newRow("DEL and C1 controls")
        << QByteArray(R"(Joe\u007f\u0085\u009fRoot)") << "Joe   Root";
}

void TestCricsheet::controlCharactersInNames()
{
    QFETCH(QByteArray, escaped);
    QFETCH(QString, name);

    QByteArray json = OneInnings({Over(0, Dots(6))});
    // The quotes limit the first change to whole values, so names that merely contain the word
    // stay. The team is replaced wherever it stands, in the list of teams, the toss and the
    // innings, because a side that is not in the list would be refused.
    json.replace("\"Striker\"", "\"" + escaped + "\"").replace("Eastbay", escaped + " XI");
    CricsheetMatch match;
    std::string error;
    QVERIFY2(CricsheetReader::Read(json, "names.json", match, error), error.c_str());
    const CricsheetPlayer player(match);
    int batting = 0;
    for (const FeedCard& c : player.Cards()) {
        MatchScore score;
        QString parseError;
        QVERIFY(ParseScoreXml(QByteArray::fromStdString(WriteFeedXml(c)), &score, parseError));
        // The team's name comes back without spaces at its ends, so the expected one is trimmed
        // too. The batter's name below is compared with its spaces.
        QCOMPARE(score.teamA.team, (name + " XI").trimmed());
        batting += score.batsman1.name == name;
    }
    // More than six cards must show the name, so a comparison that never matched cannot go
    // unnoticed.
    QVERIFY(batting > 6);
}

// A text of the file is cut before it goes into the match, and so into the
// cards: a card of 500 KB names is no larger than one of ordinary names.
void TestCricsheet::longTextsAreCutBeforeTheCards_data()
{
    QTest::addColumn<QByteArray>("replaced"); // in the one-innings match
    QTest::addColumn<QString>("shown");       // how it starts on a card

    QTest::newRow("team") << QByteArray("Eastbay") << "Eastbay";
    QTest::newRow("venue") << QByteArray("Hillcrest Park") << "Hillcrest Park";
    QTest::newRow("batter") << QByteArray("Striker") << "Striker";
    QTest::newRow("bowler") << QByteArray("Bowler") << "Bowler";
}

void TestCricsheet::longTextsAreCutBeforeTheCards()
{
    QFETCH(QByteArray, replaced);
    QFETCH(QString, shown);

    QByteArray json = OneInnings({Over(0, Dots(6)), Over(1, Dots(6))});
    // Two bytes a character, and a pair of surrogates at the cut.
    const QByteArray longer = replaced + QByteArray(R"(\u00e9)").repeated(99) + R"(\ud83c\udfcf)" +
                              QByteArray(500 * 1000, 'z');
    // The team's name changes in all its places at once, which keeps the innings matched to the
    // list of teams. The search respects case, so the keys "bowler" and "non_striker" are not
    // touched.
    json.replace("\"" + replaced + "\"", "\"" + longer + "\"");
    CricsheetMatch match;
    std::string error;
    QVERIFY2(CricsheetReader::Read(json, "long.json", match, error), error.c_str());
    const CricsheetPlayer player(match);
    QVERIFY(player.Cards().size() > 12);
    for (const FeedCard& c : player.Cards()) {
        const std::string xml = WriteFeedXml(c);
        // The limit is on the whole document in bytes. One name let through uncut would exceed it
        // two hundred times over.
        QVERIFY2(xml.size() < 2500, qPrintable(QString::number(xml.size())));
        MatchScore score;
        QString parseError;
        QVERIFY2(ParseScoreXml(QByteArray::fromStdString(xml), &score, parseError),
                 qPrintable(parseError));
    }
    const FeedCard& last = player.Cards().back();
    // Picks the field that the row made long. The last branch stands for the bowler, so a new row
    // needs a branch of its own.
    const QString found = Q(replaced == "Eastbay"          ? last.teamA.name
                            : replaced == "Hillcrest Park" ? last.venue
                            : replaced == "Striker"        ? last.batsmen.front().name
                                                           : last.bowler->name);
    QVERIFY2(found.startsWith(shown + QString(u'\u00e9')), qPrintable(found.left(40)));
    // QString counts UTF-16 units, so an accented letter counts as one here although it takes two
    // bytes in the document.
    QVERIFY2(found.size() <= 100, qPrintable(QString::number(found.size())));
    // A high surrogate in last place would mean that the cut went through the middle of a pair and
    // left half a character.
    QVERIFY(!found.back().isHighSurrogate());
}

// A bare name is a bundled match, whatever the current folder holds; a file
// of the current folder is given as ./NAME.
void TestCricsheet::bareNameIsABundledMatch_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");

    QTest::newRow("bare name") << QByteArray("1415734.json") << 0 << ">Namibia</teamB>";
    // The same name with "./" in front must reach the local file, whose content is no match, so
    // the refusal shows which of the two was opened.
    QTest::newRow("./name") << QByteArray("./1415734.json") << 2
                            << "./1415734.json: not Cricsheet JSON";
    QTest::newRow("a bare name that is no match")
        << QByteArray("zero") << 2 << "zero: no bundled match of that name";
}

void TestCricsheet::bareNameIsABundledMatch()
{
    QFETCH(QByteArray, name);
    QFETCH(int, status);
    QFETCH(QString, says);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // This decoy has the name of a bundled match. If the feed preferred the current folder, the
    // bare name would end in status 2 and not in a played match.
    QFile local(dir.filePath("1415734.json"));
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write("not a match");
    local.close();
    // Opening this link for the bare name "zero" would mean reading without end. The expected
    // message shows that the name is refused as unknown.
    QVERIFY(QFile::link("/dev/zero", dir.filePath("zero")));
    // After -c and the script, the shell hands over $0, $1 and $2: the program, the folder and the
    // name. The change of folder makes the decoys local to the feed, and exec makes its exit
    // status the one that comes back.
    const ProgramRun run =
        RunProgram("/bin/sh",
                   {"-c", R"(cd "$1" && exec "$0" --cricsheet "$2" --write out)",
                    QFile::encodeName(FeedProgram()), QFile::encodeName(dir.path()), name},
                   std::chrono::seconds(120));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, status);
    // The match played, or why not.
    QFile first(dir.filePath("out/00000.xml"));
    // The first document is read only when success was expected. If it is not there, the error
    // output is used instead, which then appears in the failure message.
    const QString told = QString::fromUtf8(
        status == 0 && first.open(QIODevice::ReadOnly) ? first.readAll() : run.err);
    QVERIFY2(told.contains(says), qPrintable(told));
}

// A file that is no match ends the feed with one line naming it, status 2.
void TestCricsheet::badFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("says");

    QFile file(Matches() + "/1415734.json");
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read 1415734.json");
    const QByteArray match = file.readAll();
    QTest::newRow("cut short") << match.left(match.size() / 2) << "cut short";
    // Only the closing brace of the whole document is gone. All the cricket is there, but the file
    // still has to be refused.
    QTest::newRow("cut after the last brace but one")
        << match.left(match.lastIndexOf('}')) << "cut short";
    QTest::newRow("empty") << QByteArray() << "not Cricsheet JSON";
    QTest::newRow("not JSON") << QByteArray("<scorecard/>") << "not Cricsheet JSON";
    QTest::newRow("a list") << QByteArray("[1, 2]") << "not Cricsheet JSON";
    QTest::newRow("no innings") << QByteArray(R"({"info": {"teams": ["A", "B"]}})")
                                << "\"innings\" is missing";
    QTest::newRow("one team") << QByteArray(R"({"info": {"teams": ["A"]}, "innings": []})")
                              << "two teams";
    QTest::newRow("a stranger bats")
        << QByteArray(R"({"info": {"teams": ["A", "B"]}, "innings": [{"team": "C", "overs": []}]})")
        << "not one of the two teams";
    QTest::newRow("an over that is not an object")
        << QByteArray(
               R"({"info": {"teams": ["A", "B"]}, "innings": [{"team": "A", "overs": [7]}]})")
        << "innings 1: an over is not an object";
    QTest::newRow("a delivery that is not an object")
        << QByteArray(R"({"info": {"teams": ["A", "B"]},
                         "innings": [{"team": "A", "overs": [{"over": 0, "deliveries": [7]}]}]})")
        << "innings 1: over 0: delivery 1: not an object";
    // Each of these rows starts again from the real match and spoils one thing, so only one fault
    // can be reported. If the text searched for were not in the file, nothing would change and the
    // row would fail on the exit status.
    QByteArray text = match;
    text.replace(R"("batter": 0,)", R"("batter": "none",)");
    QTest::newRow("runs that are not a number") << text << "not a whole number";
    text = match;
    text.replace(R"("bowler": "AU Rashid")", R"("bowler": 7)");
    QTest::newRow("a bowler who is not a name") << text << "\"bowler\" is missing or not a name";
    text = match;
    // Control characters turn into spaces, so this name would be blank. It has to be refused like
    // a missing one.
    text.replace(R"("bowler": "AU Rashid")", R"("bowler": "\u0000\t")");
    QTest::newRow("a bowler named by control characters alone")
        << text << "\"bowler\" is missing or not a name";
    text = match;
    // The line feed in the search text picks totals that end their line. Batter and extras still
    // say 0 there while the total says 3.
    text.replace("\"total\": 0\n", "\"total\": 3\n");
    QTest::newRow("runs that do not add up") << text << "do not add up";
    // 3,400 overs of six balls make 20,400 deliveries, each of them valid in itself, so the number
    // alone is the reason to refuse.
    QJsonArray endless;
    for (int over = 0; over < 3400; ++over)
        endless.append(Over(over, Dots(6)));
    QTest::newRow("more balls than any match") << OneInnings(endless) << "more deliveries";
    QTest::newRow("more values than any match") << "[" + QByteArray("0,").repeated(700000) + "0]"
                                                << "more values than any match";
    // With 70,000 empty lists this has about a tenth as many values as the row above, and it must
    // be refused all the same.
    QTest::newRow("more lists than any match") << "[" + QByteArray("[],").repeated(70000) + "0]"
                                               << "more values than any match";
    // Three different batters leave on one ball. Out returns a list, so [0] takes the entry out of
    // each before the three are joined in a single list.
    QJsonArray twice = Dots(6);
    twice[0] = Ball(0, {},
                    QJsonArray{Out("bowled")[0], Out("run out", "Striker")[0],
                               Out("retired hurt", "Other")[0]});
    QTest::newRow("more wickets than a delivery can take")
        << OneInnings({Over(0, twice)}) << "more wickets than one delivery can take";
    // A forfeited innings has no deliveries, so 21 of them stay far below the other limits and
    // test the number of innings alone.
    QJsonArray manyInnings;
    for (int i = 0; i < 21; ++i)
        manyInnings.append(QJsonObject{{"team", "A"}, {"forfeited", true}});
    QTest::newRow("more innings than any match")
        << QJsonDocument(QJsonObject{{"info", QJsonObject{{"teams", QJsonArray{"A", "B"}}}},
                                     {"innings", manyInnings}})
               .toJson()
        << "more innings than any match";
}

void TestCricsheet::badFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, says);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("match.json");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(content);
    // Closing writes out what is still buffered. The feed is another process and would otherwise
    // find the file short or empty.
    out.close();

    const ProgramRun feed = RunProgram(
        QFile::encodeName(FeedProgram()),
        {"--cricsheet", QFile::encodeName(path), "--write", QFile::encodeName(dir.filePath("out"))},
        std::chrono::seconds(60));
    QVERIFY(feed.finished);
    QCOMPARE(feed.exitCode, 2);
    const QString err = QString::fromUtf8(feed.err);
    // Exactly one line feed means one line and no more, so a warning printed beside the message
    // fails the test too.
    QCOMPARE(err.count('\n'), 1);
    QVERIFY2(err.startsWith("stumpwatch-feed: " + path + ": "), qPrintable(err));
    QVERIFY2(err.contains(says), qPrintable(err));
    // The output folder must not exist, which shows that the feed reads and accepts the match
    // before it creates anything.
    QVERIFY(!QDir(dir.filePath("out")).exists());
}

// What cannot be a match is not read to its end, however long it goes on: one
// line, status 2, and no memory run out.
void TestCricsheet::inputsWithoutEnd_data()
{
    QTest::addColumn<QString>("file"); // empty: a sparse file of 1 GiB
    QTest::addColumn<bool>("piped");   // an endless pipe on standard input
    QTest::addColumn<QString>("says");

    QTest::newRow("a device") << "/dev/zero" << false << "larger than any match";
    QTest::newRow("a pipe") << "/dev/stdin" << true << "larger than any match";
    QTest::newRow("a file far larger than any match") << "" << false << "larger than any match";
    // This Linux file can be opened, but reading from its start fails, since nothing is mapped at
    // address 0. The error must not be taken for the end of an empty file.
    QTest::newRow("a read error") << "/proc/self/mem" << false << "cannot read";
}

void TestCricsheet::inputsWithoutEnd()
{
    QFETCH(QString, file);
    QFETCH(bool, piped);
    QFETCH(QString, says);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (file.isEmpty()) {
        file = dir.filePath("huge.json");
        QFile huge(file);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // The size is set without writing data, so the test need not fill the disk: 1 << 30 is
        // 1,073,741,824 bytes.
        QVERIFY(huge.resize(qint64(1) << 30));
    }
    const QByteArray feed = R"("$0" --cricsheet "$1" --write "$2")";
    // The piped case sends opening brackets without end, so the input looks like JSON that never
    // closes. The error output of yes is dropped because a complaint about the closed pipe would
    // add a second line. A pipeline returns the status of its last command, the feed.
    const ProgramRun run =
        RunProgram("/bin/sh",
                   {"-c", piped ? "yes '[' 2>/dev/null | " + feed : "exec " + feed,
                    QFile::encodeName(FeedProgram()), QFile::encodeName(file),
                    QFile::encodeName(dir.filePath("out"))},
                   std::chrono::seconds(60));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 2);
    const QString err = QString::fromUtf8(run.err);
    QCOMPARE(err.count('\n'), 1);
    QVERIFY2(err.startsWith("stumpwatch-feed: " + file + ": "), qPrintable(err));
    QVERIFY2(err.contains(says), qPrintable(err));
    QVERIFY(!QDir(dir.filePath("out")).exists());
}

// --write with a bundled match's bare name, found beside the program: one
// well-formed document per card.
void TestCricsheet::writesEveryBundledMatch()
{
    const QStringList files = QDir(Matches()).entryList({"*.json"}, QDir::Files, QDir::Name);
    // Adding or removing a bundled match changes this number. The table of published scores has a
    // row for each of the eight.
    QCOMPARE(files.size(), 8);
    for (const QString& name : files) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const ProgramRun feed = RunProgram(
            QFile::encodeName(FeedProgram()),
            {"--cricsheet", QFile::encodeName(name), "--write", QFile::encodeName(dir.path())},
            std::chrono::seconds(120));
        QVERIFY2(feed.finished && feed.exitCode == 0, qPrintable(name + ": " + feed.err));
        // The expected number comes from playing the same file in this process, so program and
        // library have to agree on the cards.
        const size_t cards = CricsheetPlayer(Load(name)).Cards().size();
        const QStringList docs = QDir(dir.path()).entryList({"*.xml"}, QDir::Files, QDir::Name);
        QCOMPARE(size_t(docs.size()), cards);
        // Documents are numbered from 0 with five digits, so 250 cards end with 00249.xml. The
        // leading zeros make the order by name the order of play.
        QCOMPARE(docs.last(), QString("%1.xml").arg(cards - 1, 5, 10, QChar('0')));
        // Reading back the first and last documents covers a card before play and one with the
        // result. The cards between are tested by documentsReadBack for one match.
        for (const QString& doc : {docs.first(), docs.last()}) {
            QFile in(dir.filePath(doc));
            QVERIFY(in.open(QIODevice::ReadOnly));
            MatchScore score;
            QString error;
            QVERIFY2(ParseScoreXml(in.readAll(), &score, error), qPrintable(name + " " + doc));
        }
    }
}

// Supplies main, which runs the slots. The .moc file has to be included here because a class with
// Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestCricsheet)
#include "tst_cricsheet.moc"
