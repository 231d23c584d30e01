// SPDX-License-Identifier: MIT
// CricketData.org's answers: what the reader takes liberally and what it
// refuses or cuts, and the cards made from them in the replay's
// conventions: the innings, the sides and the target, the batters at the
// crease, the current bowler, the break and the result, the news, and no
// card that goes back when an answer lags.
#include "cricketdata.h"
#include "feedxml.h"
#include "livecard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Decodes the bytes as UTF-8, which the rows of two- and three-byte characters depend on when they
// compare kept text with a QString.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The compact form has no newline at the end and QJsonObject writes its keys sorted, so the last
// bytes of a body are predictable. The "cut short" row of refuses_data counts on that.
QByteArray Json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Takes any JSON value as data because the two calls differ: MatchScorecard wants one match
// object, CurrentMatches an array of them. The counters 7 and 1 are read back in failureAnswer.
QByteArray Success(const QJsonValue& data)
{
    return Json({{"status", "success"},
                 {"data", data},
                 {"info", QJsonObject{{"hitsToday", 7}, {"hitsLimit", 100}, {"hitsUsed", 1}}}});
}

// The overs are a raw JSON value, so a row can send 17.4 as a number, "17.4" as a text or the odd
// "011", and the reader meets each as written.
QJsonObject Total(const QString& inning, int r, int w, const QJsonValue& o)
{
    return {{"inning", inning}, {"r", r}, {"w", w}, {"o", o}};
}

// The figures default to zero so that rows about who is batting need to give no more than a name
// and the dismissal text, the one field that says whether the batter is still in.
QJsonObject Bat(const QString& name, const QString& how, int r = 0, int b = 0, int fours = 0,
                int sixes = 0)
{
    return {{"batsman", QJsonObject{{"id", "p-" + name}, {"name", name}}},
            {"dismissal-text", how},
            {"r", r},
            {"b", b},
            {"4s", fours},
            {"6s", sixes},
            {"", 0}};
}

// No-balls come before wides here, while BowlerText prints wides first: Bowl("Max", 2.2, 18, 0, 1,
// 2) shows as "Max 2.2-0-18-0 wd2 nb1". Maidens are fixed at 0, so a test that needs them builds
// its own row.
QJsonObject Bowl(const QString& name, const QJsonValue& o, int r = 0, int w = 0, int nb = 0,
                 int wd = 0)
{
    return {{"bowler", QJsonObject{{"id", "p-" + name}, {"name", name}}},
            {"o", o},
            {"m", 0},
            {"r", r},
            {"w", w},
            {"nb", nb},
            {"wd", wd}};
}

// The totals object stays empty, so an innings has runs and overs only if a Total for it is also
// passed to Match. Rows and total can therefore be made to disagree, as when one of them lags.
QJsonObject Innings(const QString& inning, const QJsonArray& batting, const QJsonArray& bowling)
{
    return {
        {"inning", inning}, {"batting", batting}, {"bowling", bowling}, {"totals", QJsonObject{}}};
}

// A T20 between Riverside and Hillcrest; Riverside won the toss and batted.
QJsonObject Match(const QJsonArray& score, const QJsonArray& scorecard,
                  const QString& status = "Riverside opt to bat", const QJsonObject& extra = {})
{
    // Several of these defaults are fixed expectations elsewhere: card() checks the toss winner,
    // the venue and the date for each of its rows, so changing one here means changing it there
    // too.
    QJsonObject m{{"id", "5f1e-riv-hil"},
                  {"name", "Riverside vs Hillcrest, 1st T20"},
                  {"matchType", "t20"},
                  {"status", status},
                  {"venue", "Brookfield Oval"},
                  {"date", "2026-12-16"},
                  {"dateTimeGMT", "2026-12-16T09:30:00"},
                  {"teams", QJsonArray{"Riverside", "Hillcrest"}},
                  {"tossWinner", "Riverside"},
                  {"tossChoice", "bat"},
                  {"matchStarted", true},
                  {"matchEnded", false},
                  {"score", score},
                  {"scorecard", scorecard}};
    // Extras go in last and insert replaces a key that is already there, so {"matchEnded", true}
    // overrides the false above. A key can't be dropped this way; tests that need it gone call
    // remove() on the result.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// Riverside's first innings under way: 120/3 in 17.4, Ann and Ben in,
// Cole part-way through his fourth over.
QJsonObject FirstInnings()
{
    // The figures agree with each other: 4 + 4 + 4 + 2 + 3.4 overs make the 17.4 of the total, and
    // two bowlers' wickets with one run out make three. Keep the order of the rows, since
    // lagNeverGoesBack_data replaces Ann at 0, Ben at 1 and Cole at 4 by index.
    return Innings("Riverside Inning 1",
                   {Bat("Ann", "batting", 45, 30, 4, 1), Bat("Ben", "batting", 10, 8, 1),
                    Bat("Cy", "c Dev b Eli", 20, 15), Bat("Don", "b Cole", 5, 6),
                    Bat("Eve", "run out (Fay)", 30, 20)},
                   {Bowl("Eli", 4, 30, 1), Bowl("Dev", 4, 28, 0), Bowl("Fay", 4, 25, 0),
                    Bowl("Gus", 2, 15, 0), Bowl("Cole", 3.4, 18, 1)});
}

// Riverside all but done: 165/6 after 20 overs, the last two not out.
QJsonObject FirstInningsDone()
{
    // Five bowlers with four overs each make 20 overs, 165 runs and 6 wickets, the total sent with
    // it. No row says "batting", which is what lets the card see a break even when the status text
    // doesn't name one.
    return Innings("Riverside Inning 1",
                   {Bat("Ann", "not out", 70, 50), Bat("Ben", "c Dev b Eli", 10, 8),
                    Bat("Cy", "not out", 30, 20)},
                   {Bowl("Eli", 4, 30, 2), Bowl("Dev", 4, 28, 1), Bowl("Fay", 4, 25, 1),
                    Bowl("Gus", 4, 40, 1), Bowl("Cole", 4, 42, 1)});
}

// The number in the name counts the innings of one side, not of the match: "Hillcrest Inning 1" is
// expected on the card as the "2nd".
QJsonObject Chase(const QJsonArray& batting, const QJsonArray& bowling)
{
    return Innings("Hillcrest Inning 1", batting, bowling);
}

// Returns nothing both when the reader refuses the body and when the body reads but reports a
// failure, so callers can't tell these apart. Tests about refusals call the reader themselves.
std::optional<CdMatch> ReadMatch(const QJsonObject& data)
{
    CdAnswer answer;
    std::string error;
    if (!ReadCricketDataAnswer(Success(data), CdCall::MatchScorecard, answer, error) ||
        !answer.success)
        return std::nullopt;
    return answer.match;
}

// The memory belongs to the caller and is carried from one answer to the next, so the order of
// calls matters. A new LiveMemory gives a card made from this answer alone.
FeedCard CardOf(const QJsonObject& data, LiveMemory& memory)
{
    // A test macro such as QVERIFY leaves with a plain return and can't be used in a function that
    // returns a value. An answer that doesn't read is a mistake in the test data, so qFatal ends
    // the whole run.
    const std::optional<CdMatch> match = ReadMatch(data);
    if (!match)
        qFatal("a test answer did not read");
    return MakeLiveCard(*match, memory);
}

QString TeamText(const FeedTeam& t)
{
    // Gives for example "Riverside 120/3 17.4". The overs are the card's own text, so the ".0" it
    // adds to whole overs shows up in the comparison.
    return QString("%1 %2/%3 %4").arg(Q(t.name)).arg(t.runs).arg(t.wickets).arg(Q(t.overs));
}

QString CreaseText(const FeedCard& c)
{
    // One batter reads "Ann 45(30) 4x4 1x6": 45 runs from 30 balls, four fours and one six. A
    // batter on strike would add " *", so the expected texts also check that nobody is marked.
    QStringList names;
    for (const FeedBatsman& b : c.batsmen)
        names << QString("%1 %2(%3) %4x4 %5x6%6")
                     .arg(Q(b.name))
                     .arg(b.runs)
                     .arg(b.balls)
                     .arg(b.four)
                     .arg(b.six)
                     .arg(b.onStrike ? " *" : "");
    return names.join(", ");
}

QString BowlerText(const FeedCard& c)
{
    // "none" keeps a card without a bowler apart from one whose bowler has an empty name.
    if (!c.bowler)
        return "none";
    const FeedBowler& b = *c.bowler;
    QString text = QString("%1 %2-%3-%4-%5")
                       .arg(Q(b.name), Q(b.overs))
                       .arg(b.maidens)
                       .arg(b.runs)
                       .arg(b.wickets);
    // Both numbers are printed as soon as one of them isn't zero, so a row with a wide alone must
    // still expect "nb0".
    if (b.wides || b.noballs)
        text += QString(" wd%1 nb%2").arg(b.wides).arg(b.noballs);
    return text;
}

// "Cole 3.4, Eli 4": one answer's bowling rows, in the order they came on.
QJsonArray BowlingRows(const QString& text)
{
    // A name must be a single word, because the row is split at blanks and the second part is
    // taken as the overs. The overs go out as texts, and runs and wickets stay 0, so only the
    // overs change from answer to answer.
    QJsonArray rows;
    for (const QString& row : text.split(", ", Qt::SkipEmptyParts)) {
        const QStringList parts = row.split(' ');
        rows.append(Bowl(parts[0], parts[1]));
    }
    return rows;
}

// "Ann=batting; Ben=c Dev b Eli": one answer's batting rows in order.
QJsonArray BattingRows(const QString& text)
{
    // Each batter gets 10 runs from 10 balls in every answer, so the figures never differ and only
    // the dismissal texts move the card.
    QJsonArray rows;
    for (const QString& row : text.split("; ", Qt::SkipEmptyParts)) {
        // Cuts at the first "=" and trims nothing: "Ann= Batting " sends the dismissal " Batting "
        // with its blanks, and "=batting" sends a row with an empty name. Both are cases under
        // test.
        const qsizetype eq = row.indexOf('=');
        rows.append(Bat(row.left(eq), row.mid(eq + 1), 10, 10));
    }
    return rows;
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data fills a table first,
// and its partner then runs once per row, fetching columns by name, so the names in addColumn and
// QFETCH must agree. The class has no fields; what must last between answers is kept in a
// LiveMemory inside each test.
class TestLiveCard : public QObject {
    Q_OBJECT

private slots:
    void refusalsByTheirWords_data();
    void refusalsByTheirWords();
    void readsLiberally_data();
    void readsLiberally();
    void keepsTextsShortAndClean_data();
    void keepsTextsShortAndClean();
    void boundsLists_data();
    void boundsLists();
    void refuses_data();
    void refuses();
    void failureAnswer();
    void liveMatches();

    // The slots above mostly test the reading of a body; from here on the tests are about what the
    // card shows, and most pass their answers through CardOf.
    void card_data();
    void card();
    void creaseAfterWicket_data();
    void creaseAfterWicket();
    void bowler_data();
    void bowler();
    void lagNeverGoesBack_data();
    void lagNeverGoesBack();
    void newInningsBeforeItsFirstBall();
    void newsKey_data();
    void newsKey();
    void messageKeepsTheNews();
};

// The expected text runs batter, bowler, total: name, dismissal, runs, balls, fours, sixes; then
// name, overs, maidens, runs, wickets, no-balls, wides; then runs, wickets, overs. Here no-balls
// stand before wides, the other way round from BowlerText.
void TestLiveCard::readsLiberally_data()
{
    QTest::addColumn<QJsonObject>("batter");
    QTest::addColumn<QJsonObject>("bowler");
    QTest::addColumn<QJsonObject>("total");
    QTest::addColumn<QString>("expected");

    const QJsonObject ann{{"batsman", QJsonObject{{"id", "p1"}, {"name", "Ann Lee"}}},
                          {"dismissal-text", "batting"},
                          {"r", 45},
                          {"b", 30},
                          {"4s", 4},
                          {"6s", 1}};
    const QJsonObject cole{{"bowler", QJsonObject{{"id", "p2"}, {"name", "Cole Ray"}}},
                           {"o", 3.4},
                           {"m", 1},
                           {"r", 18},
                           {"w", 2},
                           {"nb", 1},
                           {"wd", 3}};
    const QString expected = "Ann Lee batting 45 30 4 1 | Cole Ray 3.4 1 18 2 1 3 | 120 3 17.4";
    QTest::newRow("numbers") << ann << cole << Total("Riverside Inning 1", 120, 3, 17.4)
                             << expected;
    // The same figures as texts, one with blanks around it and one as the number 1.0, must give
    // exactly the result of the plain row.
    QTest::newRow("numeric strings")
        << QJsonObject{{"batsman", QJsonObject{{"name", "Ann Lee"}}},
                       {"dismissal-text", "batting"},
                       {"r", "45"},
                       {"b", " 30 "},
                       {"4s", "4"},
                       {"6s", 1.0}}
        << QJsonObject{{"bowler", QJsonObject{{"name", "Cole Ray"}}},
                       {"o", "3.4"},
                       {"m", "1"},
                       {"r", "18"},
                       {"w", "2"},
                       {"nb", "1"},
                       {"wd", "3"}}
        << QJsonObject{{"inning", "Riverside Inning 1"}, {"r", "120"}, {"w", "3"}, {"o", "17.4"}}
        << expected;
    // Works on copies, so ann and cole stay as they are for the rows below. The expected text is
    // that of the plain row, since keys the reader doesn't use must change nothing.
    QJsonObject extra = ann;
    extra.insert("", 0);
    extra.insert("sr", "150.00");
    extra.insert("catcher", QJsonObject{{"id", "p9"}});
    QJsonObject coleExtra = cole;
    coleExtra.insert("eco", 4.9);
    QTest::newRow("stray and unknown keys")
        << extra << coleExtra << Total("Riverside Inning 1", 120, 3, 17.4) << expected;
    // The reader keeps whole overs bare, as "4" and "11". The ".0" belongs to the card: card_data
    // expects "20.0" for a total sent as 20.
    QTest::newRow("whole overs as a number")
        << ann << QJsonObject{{"bowler", QJsonObject{{"name", "Cole Ray"}}}, {"o", 4}}
        << Total("Riverside Inning 1", 120, 3, 11)
        << "Ann Lee batting 45 30 4 1 | Cole Ray 4 0 0 0 0 0 | 120 3 11";
    // Overs sent as text come to the same form as numbers: "4.0" is kept as "4" and "011" as "11".
    QTest::newRow("whole overs written out")
        << ann << QJsonObject{{"bowler", QJsonObject{{"name", "Cole Ray"}}}, {"o", "4.0"}}
        << Total("Riverside Inning 1", 120, 3, "011")
        << "Ann Lee batting 45 30 4 1 | Cole Ray 4 0 0 0 0 0 | 120 3 11";
    // A missing number counts as 0 and missing overs as "0". The two blanks after "Ann Lee" are
    // right: an empty dismissal text stands between them.
    QTest::newRow("missing fields") << QJsonObject{{"batsman", QJsonObject{{"name", "Ann Lee"}}}}
                                    << QJsonObject{{"bowler", QJsonObject{{"name", "Cole Ray"}}}}
                                    << QJsonObject{{"inning", "Riverside Inning 1"}}
                                    << "Ann Lee  0 0 0 0 | Cole Ray 0 0 0 0 0 0 | 0 0 0";
    // A value of the wrong kind becomes 0 or an empty text and the row itself is kept: true isn't
    // 1, "1x" isn't 1, a negative -18 is 0 and "17.4.2" gives overs of "0". A number too big for a
    // count is capped, so 1e300 wickets read as 1000000, while the text "1e400", beyond a double's
    // range, reads as 0.
    QTest::newRow("wrong types")
        << QJsonObject{{"batsman", QJsonArray{"Ann Lee"}},
                       {"dismissal-text", QJsonObject{}},
                       {"r", QJsonArray{45}},
                       {"b", true},
                       {"4s", "four"},
                       {"6s", QJsonValue::Null}}
        << QJsonObject{{"bowler", 17}, {"o", QJsonObject{}}, {"m", "1x"}, {"r", -18}, {"w", 1e300}}
        << QJsonObject{{"inning", 12}, {"r", "1e400"}, {"w", QJsonArray{}}, {"o", "17.4.2"}}
        << "  0 0 0 0 |  0 0 0 1000000 0 0 | 0 0 0";
    // A plain text in place of the player object is taken as the name, and the blanks around the
    // overs are dropped.
    QTest::newRow("a bare name for a player")
        << QJsonObject{{"batsman", "Ann Lee"}, {"dismissal-text", "batting"}}
        << QJsonObject{{"bowler", "Cole Ray"}, {"o", "  3.4 "}}
        << Total("Riverside Inning 1", 0, 0, 0)
        << "Ann Lee batting 0 0 0 0 | Cole Ray 3.4 0 0 0 0 0 | 0 0 0";
}

void TestLiveCard::readsLiberally()
{
    QFETCH(QJsonObject, batter);
    QFETCH(QJsonObject, bowler);
    QFETCH(QJsonObject, total);
    QFETCH(QString, expected);

    // Entries that are no objects stand beside the good row, after it in one list and before it in
    // the other, so the reader has to skip them wherever they are and still find the row.
    const std::optional<CdMatch> m =
        ReadMatch(Match({total}, {QJsonObject{{"inning", "Riverside Inning 1"},
                                              {"batting", QJsonArray{batter, "not a row", 3}},
                                              {"bowling", QJsonArray{QJsonValue::Null, bowler}}}}));
    QVERIFY(m);
    // The sizes are checked before the rows are indexed: a failed QCOMPARE leaves the test, so the
    // lines below never reach into an empty list.
    QCOMPARE(m->scorecard.size(), 1u);
    QCOMPARE(m->scorecard[0].batting.size(), 1u);
    QCOMPARE(m->scorecard[0].bowling.size(), 1u);
    const CdBatter& b = m->scorecard[0].batting[0];
    const CdBowler& w = m->scorecard[0].bowling[0];
    const CdTotal& t = m->score.at(0);
    // Each arg() fills the lowest-numbered marker still left, so the order of the calls is the
    // order of the text. Markers up to %16 work because Qt reads two digits after the percent
    // sign.
    const QString got = QString("%1 %2 %3 %4 %5 %6 | %7 %8 %9 %10 %11 %12 %13 | %14 %15 %16")
                            .arg(Q(b.name), Q(b.dismissalText))
                            .arg(b.runs)
                            .arg(b.balls)
                            .arg(b.fours)
                            .arg(b.sixes)
                            .arg(Q(w.name), Q(w.overs))
                            .arg(w.maidens)
                            .arg(w.runs)
                            .arg(w.wickets)
                            .arg(w.noballs)
                            .arg(w.wides)
                            .arg(t.runs)
                            .arg(t.wickets)
                            .arg(Q(t.overs));
    QCOMPARE(got, expected);
}

void TestLiveCard::keepsTextsShortAndClean_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("kept");

    QTest::newRow("plain") << "Brookfield Oval"
                           << "Brookfield Oval";
    // Control characters count as blanks and a run of blanks shrinks to one. The NUL inside
    // "Brookfield" therefore splits it into two words, the BEL, blank and ESC after "field" leave
    // one blank, and the tail disappears. The visible "[31m" stays, being ordinary characters.
    QTest::newRow("control characters") << QString("Brook") + QChar(0) + "field" + QChar(7) + " " +
                                               QChar(0x1b) + "[31mOval" + QChar(0x85) + "\r\n"
                                        << "Brook field [31mOval";
    QTest::newRow("odd blanks") << "  Brookfield \t  Oval "
                                << "Brookfield Oval";
    // The bound is in bytes, not characters: 300 characters make 600 bytes, and the 200 that are
    // kept hold 100 of them.
    QTest::newRow("long, cut at a character")
        << QString(300, QChar(0x00e9)) << QString(100, QChar(0x00e9)); // two bytes each
    // Here 200 bytes don't divide evenly. 66 characters take 198 bytes and a 67th would end at
    // 201, so the cut falls short of the bound rather than inside a character.
    QTest::newRow("long, three-byte characters")
        << QString(100, QChar(0x20ac)) << QString(66, QChar(0x20ac)); // 198 bytes
    QTest::newRow("huge") << QString(1 << 20, 'x') << QString(200, 'x');
}

void TestLiveCard::keepsTextsShortAndClean()
{
    QFETCH(QString, sent);
    QFETCH(QString, kept);

    // One text goes into three fields at once, the status as an argument and the other two as
    // extras, so all three must be cleaned by the same rules.
    const std::optional<CdMatch> m =
        ReadMatch(Match({}, {FirstInnings()}, sent, {{"venue", sent}, {"tossWinner", sent}}));
    QVERIFY(m);
    for (const std::string* text : {&m->venue, &m->status, &m->tossWinner}) {
        // The size is that of the std::string, in bytes. It is checked apart from the text because
        // comparing QStrings says nothing about the stored length.
        QVERIFY(text->size() <= kMaxProviderTextBytes);
        QCOMPARE(Q(*text), kept);
    }
}

void TestLiveCard::boundsLists_data()
{
    QTest::addColumn<int>("sent"); // innings, rows of the first, matches of a list

    QTest::newRow("a real match") << 4;
    // This is the exact edge for rows only. Innings and matches have bounds of their own, and the
    // test works out each expected size from its own constant.
    QTest::newRow("at the bounds") << int(kMaxProviderRows);
    QTest::newRow("far past them") << 5000;
}

void TestLiveCard::boundsLists()
{
    QFETCH(int, sent);

    QJsonArray batting, bowling, scorecard, score, list;
    for (int i = 0; i < sent; ++i) {
        batting.append(Bat(QString("Player %1").arg(i), "batting"));
        bowling.append(Bowl(QString("Player %1").arg(i), 1));
        score.append(Total("Riverside Inning 1", 1, 0, 1));
        list.append(Match({}, {}));
    }
    // The first innings holds all the rows and the loop below adds sent - 1 empty ones, which
    // makes sent innings in total: for 4, one full and three empty.
    scorecard.append(Innings("Riverside Inning 1", batting, bowling));
    for (int i = 1; i < sent; ++i)
        scorecard.append(Innings("Hillcrest Inning 1", {}, {}));

    const std::optional<CdMatch> m = ReadMatch(Match(score, scorecard));
    QVERIFY(m);
    // What lies past a bound is cut and the answer still reads, so the expected size is the
    // smaller of what was sent and what is allowed. The explicit size_t is needed because sent is
    // an int.
    QCOMPARE(m->scorecard.size(), std::min<size_t>(sent, kMaxProviderInnings));
    QCOMPARE(m->score.size(), std::min<size_t>(sent, kMaxProviderInnings));
    QCOMPARE(m->scorecard[0].batting.size(), std::min<size_t>(sent, kMaxProviderRows));
    QCOMPARE(m->scorecard[0].bowling.size(), std::min<size_t>(sent, kMaxProviderRows));

    CdAnswer answer;
    std::string error;
    QVERIFY(ReadCricketDataAnswer(Success(list), CdCall::CurrentMatches, answer, error));
    QCOMPARE(answer.matches.size(), std::min<size_t>(sent, kMaxProviderMatches));
    QVERIFY(answer.matches[0].scorecard.empty()); // a list's matches carry no scorecard
}

void TestLiveCard::refuses_data()
{
    // The second column is only a piece of the message: refuses() looks for it inside the full
    // text, so the wording around it is free to change.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << QByteArray() << "not JSON";
    QTest::newRow("a web page") << QByteArray("<html>Service Unavailable</html>") << "not JSON";
    // The keys are written sorted, so the body ends in ,"status":"success"} which is exactly 20
    // bytes. Taking them off leaves whole values inside an outer object that is never closed.
    QTest::newRow("cut short") << Success(Match({}, {FirstInnings()})).chopped(20) << "not JSON";
    QTest::newRow("an array") << QByteArray("[{\"status\":\"success\"}]") << "not a JSON object";
    QTest::newRow("no status") << Json({{"data", Match({}, {FirstInnings()})}}) << "no status";
    QTest::newRow("status not a text")
        << Json({{"status", true}, {"data", QJsonObject{}}}) << "no status";
    // The match itself is good, but it comes inside an array, and the MatchScorecard call wants
    // the object directly.
    QTest::newRow("no match in the data")
        << Success(QJsonArray{Match({}, {FirstInnings()})}) << "no match";
    QTest::newRow("nothing to show")
        << Success(Match({}, {}, "Match starts at 09:30 GMT", {{"tossWinner", ""}}))
        << "no innings";
    // Blanks after the last brace are valid JSON, so the padded body is wrong in its size alone.
    // It ends one byte over the bound.
    QByteArray huge = Success(Match({}, {FirstInnings()}));
    huge.append(QByteArray(kMaxProviderAnswerBytes + 1 - huge.size(), ' '));
    QTest::newRow("too large") << huge << "too large";
}

void TestLiveCard::refuses()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);

    CdAnswer answer;
    // Set beforehand to show that a refusal doesn't touch the answer: the caller keeps whatever it
    // had before the bad body came.
    answer.reason = "kept";
    std::string why;
    QVERIFY(!ReadCricketDataAnswer(body, CdCall::MatchScorecard, answer, why));
    QVERIFY2(Q(why).contains(error), why.c_str());
    // Each refusal must give a reason, and on a single line, whatever the body held.
    QVERIFY(!why.empty() && why.find('\n') == std::string::npos);
    QCOMPARE(Q(answer.reason), "kept"); // left as it was

    // Just under the bound, the same answer with fewer blanks reads.
    if (body.size() > kMaxProviderAnswerBytes) {
        // Dropping one blank brings the body to exactly kMaxProviderAnswerBytes, so the bound
        // itself is still allowed.
        QVERIFY(ReadCricketDataAnswer(body.chopped(1), CdCall::MatchScorecard, answer, why));
        QVERIFY(answer.success && answer.match);
    }
}

void TestLiveCard::failureAnswer()
{
    CdAnswer answer;
    std::string error;
    // The counters come in three shapes: "100" as a text reads as 100, the number 100 as itself,
    // and null as -1, which keeps a counter that wasn't given apart from a count of 0.
    const QByteArray body = Json({{"status", "failure"},
                                  {"reason", "hits limit\u0007 reached\n"},
                                  {"data", QJsonArray{}},
                                  {"info", QJsonObject{{"hitsToday", "100"},
                                                       {"hitsLimit", 100},
                                                       {"hitsUsed", QJsonValue::Null},
                                                       {"credits", 0}}}});
    // The return value says whether the body could be read, and answer.success what it says. A
    // well-formed failure therefore returns true, with its reason and counters filled in.
    QVERIFY2(ReadCricketDataAnswer(body, CdCall::MatchScorecard, answer, error), error.c_str());
    QVERIFY(!answer.success);
    QCOMPARE(Q(answer.reason), "hits limit reached");
    QCOMPARE(answer.info.hitsToday, 100);
    QCOMPARE(answer.info.hitsLimit, 100);
    QCOMPARE(answer.info.hitsUsed, -1);
    QVERIFY(!answer.match);

    // A success reads its counters, and a toss with no ball yet is a match.
    QVERIFY(ReadCricketDataAnswer(Success(Match({}, {})), CdCall::MatchScorecard, answer, error));
    // The same answer object is used again on purpose: the reason left by the failure must be gone
    // after a success, unlike after a refusal, which changes nothing.
    QVERIFY(answer.success && answer.match && answer.reason.empty());
    QCOMPARE(answer.info.hitsToday, 7);
    QCOMPARE(answer.info.hitsUsed, 1);
}

void TestLiveCard::liveMatches()
{
    const QJsonObject live = Match({}, {});
    QJsonObject ended = live;
    ended["matchEnded"] = true;
    QJsonObject notStarted = live;
    // The flag is sent as a text here and as "true" further down. Both must be understood, as
    // treating any non-empty text as true would let this match into the list.
    notStarted["matchStarted"] = "false";
    QJsonObject oneTeam = live;
    // With a single team there is no pair to name, so TeamsText is expected to fall back on the
    // match's own name. That is why the second expected text has "vs" and the others "v".
    oneTeam["teams"] = QJsonArray{"Riverside"};
    oneTeam["matchStarted"] = "true";
    QJsonObject byTeamInfo = live;
    byTeamInfo.remove("teams");
    // The sides stand in the reverse order here, so "Hillcrest v Riverside" can only come from
    // teamInfo and not from a leftover teams list.
    byTeamInfo["teamInfo"] = QJsonArray{QJsonObject{{"name", "Hillcrest"}, {"shortname", "HIL"}},
                                        QJsonObject{{"name", "Riverside"}, {"shortname", "RIV"}}};

    CdAnswer answer;
    std::string error;
    QVERIFY(ReadCricketDataAnswer(Success(QJsonArray{live, ended, notStarted, oneTeam, byTeamInfo}),
                                  CdCall::CurrentMatches, answer, error));
    // The reader keeps all five. Leaving out the ended match and the one not started is the work
    // of LiveMatches, which also keeps the order they came in.
    QCOMPARE(answer.matches.size(), 5u);
    QStringList texts;
    for (const CdMatch& m : LiveMatches(answer.matches))
        texts << Q(TeamsText(m));
    QCOMPARE(texts, QStringList({"Riverside v Hillcrest", "Riverside vs Hillcrest, 1st T20",
                                 "Hillcrest v Riverside"}));
}

void TestLiveCard::card_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("innings");
    // teamA is the side batting in the current innings and teamB the other one, so the two change
    // places from one innings to the next. The texts have the forms of TeamText, CreaseText and
    // BowlerText.
    QTest::addColumn<QString>("teamA");
    QTest::addColumn<QString>("teamB");
    QTest::addColumn<QString>("crease");
    QTest::addColumn<QString>("bowler");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("result"); // winner / wonByWickets / message

    // Cole is the only bowler with a part over, 3.4, which makes him the current one. Cy, Don and
    // Eve are out and leave the crease.
    const QJsonObject first = Match({Total("Riverside Inning 1", 120, 3, 17.4)}, {FirstInnings()},
                                    "Riverside opt to bat");
    QTest::newRow("first innings") << first << "1st"
                                   << "Riverside 120/3 17.4"
                                   << "Hillcrest 0/0 0.0"
                                   << "Ann 45(30) 4x4 1x6, Ben 10(8) 1x4 0x6"
                                   << "Cole 3.4-0-18-1"
                                   << "Live"
                                   << " /  / Riverside opt to bat";

    // The total and the rows spell the innings differently from each other and from the team, and
    // must still be joined as one innings of Riverside.
    QTest::newRow("innings named with odd spacing and case")
        << Match({Total("riverside  INNING 1", 120, 3, "17.4")}, {[] {
                     QJsonObject o = FirstInnings();
                     o["inning"] = " RIVERSIDE inning  1 ";
                     return o;
                 }()})
        << "1st"
        << "Riverside 120/3 17.4"
        << "Hillcrest 0/0 0.0"
        << "Ann 45(30) 4x4 1x6, Ben 10(8) 1x4 0x6"
        << "Cole 3.4-0-18-1"
        << "Live"
        << " /  / Riverside opt to bat";

    // The numbers fit the status: 165 + 1 - 40 is 126 runs, and 5.2 overs are 32 balls, which
    // leaves 88 of 120. Max's part over makes him the bowler, and teamB carries the score to beat.
    const QJsonObject chase = Match(
        {Total("Riverside Inning 1", 165, 6, 20), Total("Hillcrest Inning 1", 40, 1, 5.2)},
        {FirstInningsDone(), Chase({Bat("Ivy", "c Cy b Kit", 12, 10), Bat("Jo", "batting", 20, 14),
                                    Bat("Lou", "batting", 5, 8)},
                                   {Bowl("Kit", 3, 20, 1), Bowl("Max", 2.2, 18, 0, 1, 2)})},
        "Hillcrest need 126 runs in 88 balls");
    QTest::newRow("chase: the runs to beat") << chase << "2nd"
                                             << "Hillcrest 40/1 5.2"
                                             << "Riverside 165/6 20.0"
                                             << "Jo 20(14) 0x4 0x6, Lou 5(8) 0x4 0x6"
                                             << "Max 2.2-0-18-0 wd2 nb1"
                                             << "Live"
                                             << " /  / Hillcrest need 126 runs in 88 balls";

    // Score knows only the first innings, yet the Hillcrest rows move the card to the 2nd. Its
    // total stays at 0/0 and isn't added up from the rows. The status still says "Innings Break",
    // but two batters are in, so the match is live.
    QTest::newRow("chase whose first total lags: rows name the innings")
        << Match({Total("Riverside Inning 1", 165, 6, 20)},
                 {FirstInningsDone(),
                  Chase({Bat("Ivy", "batting"), Bat("Jo", "batting")}, {Bowl("Kit", 0.1)})},
                 "Innings Break")
        << "2nd"
        << "Hillcrest 0/0 0.0"
        << "Riverside 165/6 20.0"
        << "Ivy 0(0) 0x4 0x6, Jo 0(0) 0x4 0x6"
        << "Kit 0.1-0-0-0"
        << "Live"
        << " /  / Innings Break";

    // In the fourth innings teamB shows what has to be passed, not the second innings' runs: 300 +
    // 200 - 250 is 250, with the wickets and overs of that innings, hence "250/7 60.0". With 75
    // made, 250 + 1 - 75 leaves the 176 of the status.
    const QJsonObject test = [] {
        QJsonObject m = Match(
            {Total("Riverside Inning 1", 300, 10, 90.3), Total("Hillcrest Inning 1", 250, 10, 80),
             Total("Riverside Inning 2", 200, 7, 60), Total("Hillcrest Inning 2", 75, 2, 30.1)},
            {Innings("Riverside Inning 1", {}, {Bowl("Kit", 20)}),
             Innings("Hillcrest Inning 1", {}, {Bowl("Cole", 20)}),
             Innings("Riverside Inning 2", {}, {Bowl("Kit", 15)}),
             Innings("Hillcrest Inning 2",
                     {Bat("Ivy", "batting", 40, 90), Bat("Jo", "batting", 30, 80)},
                     {Bowl("Cole", 15), Bowl("Eli", 15.1)})},
            "Day 5: Hillcrest need 176 runs");
        m["matchType"] = "test";
        return m;
    }();
    QTest::newRow("test: the fourth innings chases") << test << "4th"
                                                     << "Hillcrest 75/2 30.1"
                                                     << "Riverside 250/7 60.0"
                                                     << "Ivy 40(90) 0x4 0x6, Jo 30(80) 0x4 0x6"
                                                     << "Eli 15.1-0-0-0"
                                                     << "Live"
                                                     << " /  / Day 5: Hillcrest need 176 runs";

    // JSON arrays are values, so toArray() gives a copy that has to be put back once changed. With
    // the last entry gone, index 2 is Riverside's second innings.
    QJsonObject third = test;
    QJsonArray thirdCard = third["scorecard"].toArray();
    thirdCard.removeLast();
    thirdCard[2] = Innings("Riverside Inning 2", {Bat("Ann", "batting"), Bat("Ben", "batting")},
                           {Bowl("Cole", 30.2)});
    QJsonArray thirdScore = third["score"].toArray();
    thirdScore.removeLast();
    third["scorecard"] = thirdCard;
    third["score"] = thirdScore;
    third["status"] = "Riverside lead by 250 runs";
    // Hillcrest made 250 in the second innings, but the card shows 0/0: nobody is chasing yet, and
    // a number here would read as a target.
    QTest::newRow("test: the third innings sets no target") << third << "3rd"
                                                            << "Riverside 200/7 60.0"
                                                            << "Hillcrest 0/0 0.0"
                                                            << "Ann 0(0) 0x4 0x6, Ben 0(0) 0x4 0x6"
                                                            << "Cole 30.2-0-0-0"
                                                            << "Live"
                                                            << " /  / Riverside lead by 250 runs";

    // Ann and Cy are "not out" and still not shown, as the innings is over. All five bowlers have
    // whole overs, so the last of the list, Cole, is taken.
    QTest::newRow("innings break: the batters walk off, the bowler stays")
        << Match({Total("Riverside Inning 1", 165, 6, 20)}, {FirstInningsDone()}, "Innings Break")
        << "1st"
        << "Riverside 165/6 20.0"
        << "Hillcrest 0/0 0.0"
        << ""
        << "Cole 4.0-0-42-1"
        << "Innings break"
        << " /  / Innings Break";
    // The status has no word about a break and the Hillcrest innings has neither rows nor a total.
    // Such an empty innings mustn't become the current one, so the card stays on the 1st.
    QTest::newRow("innings break from the rows alone, the next opened but not begun")
        << Match({Total("Riverside Inning 1", 165, 6, 20)},
                 {FirstInningsDone(), Innings("Hillcrest Inning 1", {}, {})},
                 "Riverside 165/6 (20 ov)")
        << "1st"
        << "Riverside 165/6 20.0"
        << "Hillcrest 0/0 0.0"
        << ""
        << "Cole 4.0-0-42-1"
        << "Innings break"
        << " /  / Riverside 165/6 (20 ov)";

    // After the match the two "not out" batters stay on the card, unlike at a break. The status
    // holds two numbers, and the 5 before "wkts" is the margin, not the 4 balls left.
    QJsonObject won =
        Match({Total("Riverside Inning 1", 165, 6, 20), Total("Hillcrest Inning 1", 166, 5, 19.2)},
              {FirstInningsDone(), Chase({Bat("Jo", "not out", 80, 50), Bat("Ivy", "c Cy b Kit"),
                                          Bat("Lou", "not out", 21, 12)},
                                         {Bowl("Kit", 4, 30, 3), Bowl("Max", 3.2, 38, 2)})},
              "Hillcrest won by 5 wkts (4 balls left)",
              {{"matchEnded", true}, {"matchWinner", "Hillcrest"}});
    QTest::newRow("result by wickets") << won << "2nd"
                                       << "Hillcrest 166/5 19.2"
                                       << "Riverside 165/6 20.0"
                                       << "Jo 80(50) 0x4 0x6, Lou 21(12) 0x4 0x6"
                                       << "Max 3.2-0-38-2"
                                       << "Match over"
                                       << "Hillcrest / 5 / Hillcrest won by 5 wkts (4 balls left)";
    // The row above already holds its own copy, so won can be changed for the next one. The totals
    // stay as they were: the result is taken from the status and the winner, not worked out from
    // the runs, and a win by runs leaves the wickets field empty.
    won["status"] = "Riverside won by 12 runs";
    won["matchWinner"] = "Riverside";
    QTest::newRow("result by runs") << won << "2nd"
                                    << "Hillcrest 166/5 19.2"
                                    << "Riverside 165/6 20.0"
                                    << "Jo 80(50) 0x4 0x6, Lou 21(12) 0x4 0x6"
                                    << "Max 3.2-0-38-2"
                                    << "Match over"
                                    << "Riverside /  / Riverside won by 12 runs";
    // "Match over" must follow from matchEnded alone, since this row names no winner.
    won["status"] = "Match tied";
    won.remove("matchWinner");
    QTest::newRow("result without a winner") << won << "2nd"
                                             << "Hillcrest 166/5 19.2"
                                             << "Riverside 165/6 20.0"
                                             << "Jo 80(50) 0x4 0x6, Lou 21(12) 0x4 0x6"
                                             << "Max 3.2-0-38-2"
                                             << "Match over"
                                             << " /  / Match tied";

    // The toss winner chose to bowl, so the other side is put in first: Hillcrest becomes teamA
    // although Riverside is first in teams and won the toss.
    QJsonObject toss = Match({}, {}, "Riverside opt to bowl", {{"tossChoice", "bowl"}});
    QTest::newRow("toss, no ball yet") << toss << ""
                                       << "Hillcrest 0/0 0.0"
                                       << "Riverside 0/0 0.0"
                                       << ""
                                       << "none"
                                       << "Toss"
                                       << " /  / Riverside opt to bowl";

    // Without a scorecard the innings are taken from score, the last entry being the current one.
    // That gives both totals, but no names for the crease or the bowler. The status fits: 165 + 1
    // - 12 is 154 runs, and 120 - 9 balls are 111.
    QTest::newRow("no scorecard: the innings from score")
        << Match({Total("Riverside Inning 1", 165, 6, 20), Total("Hillcrest Inning 1", 12, 0, 1.3)},
                 {}, "Hillcrest need 154 runs in 111 balls")
        << "2nd"
        << "Hillcrest 12/0 1.3"
        << "Riverside 165/6 20.0"
        << ""
        << "none"
        << "Live"
        << " /  / Hillcrest need 154 runs in 111 balls";
}

void TestLiveCard::card()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QString, innings);
    QFETCH(QString, teamA);
    QFETCH(QString, teamB);
    QFETCH(QString, crease);
    QFETCH(QString, bowler);
    QFETCH(QString, status);
    QFETCH(QString, result);

    // The memory is new for each row, so each card comes from a single answer, as on the first
    // look at a match.
    LiveMemory memory;
    const FeedCard c = CardOf(answer, memory);
    QCOMPARE(Q(c.currentInnings), innings);
    QCOMPARE(TeamText(c.teamA), teamA);
    QCOMPARE(TeamText(c.teamB), teamB);
    QCOMPARE(CreaseText(c), crease);
    QCOMPARE(BowlerText(c), bowler);
    QCOMPARE(Q(c.matchStatus), status);
    QCOMPARE(Q(c.winningTeam + " / " + c.wonByWickets + " / " + c.message), result);
    QCOMPARE(Q(c.tossWonBy), "Riverside");
    QCOMPARE(Q(c.venue), "Brookfield Oval");
    // The answer sends the date as 2026-12-16; the card turns it round to day, month, year.
    QCOMPARE(Q(c.dated), "16/12/2026");
}

void TestLiveCard::creaseAfterWicket_data()
{
    // The two lists go together by index: the batters after answers[i] are crease[i], so they must
    // be of equal length.
    QTest::addColumn<QStringList>("answers"); // batting rows of each answer
    QTest::addColumn<QStringList>("crease");  // who is on the card after each

    // Between the wicket and the next batter coming in, the card shows Ben alone. The one who is
    // out isn't kept to fill the pair.
    QTest::newRow("the first pair, then the new one after a wicket")
        << QStringList{"Ann=batting; Ben=batting", "Ann=b Cole; Ben=batting",
                       "Ann=b Cole; Ben=batting; Cy=batting"}
        << QStringList{"Ann Ben", "Ben", "Ben Cy"};
    QTest::newRow("the survivor comes first, in batting order")
        << QStringList{"Ann=batting; Ben=batting", "Ann=batting; Ben=lbw b Cole; Cy=batting"}
        << QStringList{"Ann Ben", "Ann Cy"};
    QTest::newRow("odd case and blanks in the dismissal")
        << QStringList{"Ann= Batting ; Ben=BATTING", "Ann=not out; Ben=not out"}
        << QStringList{"Ann Ben", ""};
    QTest::newRow("a third marked batting is not shown")
        << QStringList{"Ann=batting; Ben=batting; Cy=batting"} << QStringList{"Ann Ben"};
    // A row without a name is skipped, and "ann " is the same player as "Ann" despite case and
    // blank. Both go before the limit of two applies; otherwise Ben would lose his place.
    QTest::newRow("a row without a name, a name twice")
        << QStringList{"=batting; Ann=batting; ann =batting; Ben=batting"}
        << QStringList{"Ann Ben"};
    QTest::newRow("a retired batter leaves the crease")
        << QStringList{"Ann=batting; Ben=batting", "Ann=retired hurt; Ben=batting; Cy=batting"}
        << QStringList{"Ann Ben", "Ben Cy"};
}

void TestLiveCard::creaseAfterWicket()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, crease);

    // One memory for all the answers of a row, since they follow each other in the same innings.
    LiveMemory memory;
    for (qsizetype i = 0; i < answers.size(); ++i) {
        // The total and the bowling are the same each time, so any change at the crease comes from
        // the batting rows alone.
        const FeedCard c = CardOf(Match({Total("Riverside Inning 1", 50, 1, 8)},
                                        {Innings("Riverside Inning 1", BattingRows(answers[i]),
                                                 {Bowl("Cole", 4), Bowl("Dev", 4)})}),
                                  memory);
        QStringList names;
        for (const FeedBatsman& b : c.batsmen) {
            names << Q(b.name);
            QCOMPARE(Q(b.outstatus), "not out");
            // Nobody is marked on strike: the provider does not say.
            QVERIFY(!b.onStrike);
        }
        QCOMPARE(names.join(' '), crease[i]);
    }
}

void TestLiveCard::bowler_data()
{
    // One text per answer, and in the other column one name per answer, parted by blanks.
    QTest::addColumn<QStringList>("answers"); // bowling rows of each answer
    QTest::addColumn<QString>("bowlers");     // the card's bowler after each

    QTest::newRow("part-way through an over")
        << QStringList{"Eli 4, Dev 2, Cole 3.4", "Eli 4, Dev 2.1, Cole 4"} << "Cole Dev";
    // Nobody is inside an over in the second answer, so the overs alone don't tell. Cole went from
    // 3.4 to 4 while Dev stayed at 2, so Cole bowled last. The third answer brings nothing new and
    // leaves him there.
    QTest::newRow("whole overs: whose overs grew last")
        << QStringList{"Cole 3.4, Dev 2", "Cole 4, Dev 2", "Cole 4, Dev 2"} << "Cole Cole Cole";
    QTest::newRow("a new over, the new bowler")
        << QStringList{"Cole 3.5, Dev 2", "Cole 4, Dev 2", "Cole 4, Dev 2.1", "Cole 4, Dev 3"}
        << "Cole Cole Dev Dev";
    // Both grew since the first answer. Cole had two balls left and must have ended his over
    // first, so the next over, Dev's from 2 to 3, is the latest.
    QTest::newRow("two overs between answers: the one after the last bowler")
        << QStringList{"Dev 2, Cole 3.4", "Dev 3, Cole 4"} << "Cole Dev";
    QTest::newRow("a bowler comes on")
        << QStringList{"Cole 4, Dev 2.5", "Cole 4, Dev 3", "Cole 4, Dev 3, Eli 0.1"}
        << "Dev Dev Eli";
    // Eli has bowled no legal ball, so his overs don't grow. It is the new row itself that shows
    // he has the ball.
    QTest::newRow("a bowler comes on with a wide, no legal ball yet")
        << QStringList{"Cole 4, Dev 2.5", "Cole 4, Dev 3", "Cole 4, Dev 3, Eli 0"} << "Dev Dev Eli";
    // With nothing remembered and no part over, only the order of the list is left, and the last
    // bowler in it came on last.
    QTest::newRow("first look at whole overs: the last to come on")
        << QStringList{"Cole 4, Dev 3"} << "Dev";
    // Two bowlers have part overs here, so looking for one isn't enough: Cole stays at 3.2 while
    // Dev moves to 2.1, and the one who moved is the current bowler.
    QTest::newRow("an over finished by another: the one who took it on")
        << QStringList{"Cole 3.2, Dev 2", "Cole 3.2, Dev 2.1", "Cole 3.2, Dev 2.4"}
        << "Cole Dev Dev";
    // "COLE" must be known as the bowler of the answer before, and the card keeps the spelling it
    // showed first.
    QTest::newRow("matched by name whatever its case, under the card's spelling")
        << QStringList{"Cole 3.4, Dev 2", "COLE 3.5, Dev 2"} << "Cole Cole";
}

void TestLiveCard::bowler()
{
    QFETCH(QStringList, answers);
    QFETCH(QString, bowlers);

    LiveMemory memory;
    QStringList got;
    for (const QString& rows : answers) {
        const FeedCard c =
            CardOf(Match({Total("Riverside Inning 1", 50, 1, 8)},
                         {Innings("Riverside Inning 1", BattingRows("Ann=batting; Ben=batting"),
                                  BowlingRows(rows))}),
                   memory);
        // Checked first because the next line reads through the optional.
        QVERIFY(c.bowler);
        got << Q(c.bowler->name);
    }
    QCOMPARE(got.join(' '), bowlers);
}

void TestLiveCard::lagNeverGoesBack_data()
{
    // "before" is the answer further on in play and is sent first; "after" is the one that lags
    // and must not pull the card back.
    QTest::addColumn<QJsonObject>("before");
    QTest::addColumn<QJsonObject>("after");
    QTest::addColumn<bool>("correction"); // shown once the provider keeps saying it

    const QJsonObject fresh =
        Match({Total("Riverside Inning 1", 120, 3, 17.4)}, {FirstInnings()}, "Riverside 120/3");
    // Only the total is older, 118/2 at 17.3, while the rows are the same as before, so totals and
    // rows have to be guarded separately.
    QTest::newRow("the total lags the rows")
        << fresh
        << Match({Total("Riverside Inning 1", 118, 2, 17.3)}, {FirstInnings()}, "Riverside 118/2")
        << true;

    // Everything is one ball earlier: Ben has 9 from 7 instead of 10 from 8, Cole 3.3 overs
    // instead of 3.4 and the total is 119. The arrays are taken out, changed and put back because
    // toArray() returns a copy.
    QJsonObject behind = FirstInnings();
    QJsonArray batting = behind["batting"].toArray();
    batting[1] = Bat("Ben", "batting", 9, 7, 1); // a ball earlier
    behind["batting"] = batting;
    QJsonArray bowling = behind["bowling"].toArray();
    bowling[4] = Bowl("Cole", 3.3, 17, 1);
    behind["bowling"] = bowling;
    QTest::newRow("a whole answer from a ball earlier")
        << fresh << Match({Total("Riverside Inning 1", 119, 3, 17.3)}, {behind}, "Riverside 119/3")
        << true;

    // Here the older answer brings back a batter already shown as out, and Fin, who replaced him,
    // is missing from it.
    QJsonObject wicket = FirstInnings();
    batting = wicket["batting"].toArray();
    batting[1] = Bat("Ben", "b Cole", 10, 9, 1);
    batting.append(Bat("Fin", "batting"));
    wicket["batting"] = batting;
    bowling = wicket["bowling"].toArray();
    bowling[4] = Bowl("Cole", 3.5, 18, 2);
    wicket["bowling"] = bowling;
    QTest::newRow("a batter out, then in again a ball earlier")
        << Match({Total("Riverside Inning 1", 120, 4, 17.5)}, {wicket}, "Riverside 120/4")
        << Match({Total("Riverside Inning 1", 120, 3, 17.4)}, {FirstInnings()}, "Riverside 120/3")
        << true;

    // The balls are equal, so counting them finds no lag. Only the runs show it: Ann has 41
    // instead of 45 and Cole has given 16 instead of 18.
    QJsonObject sameBalls = FirstInnings();
    bowling = sameBalls["bowling"].toArray();
    bowling[4] = Bowl("Cole", 3.4, 16, 1);
    sameBalls["bowling"] = bowling;
    batting = sameBalls["batting"].toArray();
    batting[0] = Bat("Ann", "batting", 41, 30, 3, 1);
    sameBalls["batting"] = batting;
    QTest::newRow("figures lower at the same ball")
        << fresh
        << Match({Total("Riverside Inning 1", 120, 3, 17.4)}, {sameBalls}, "Riverside 120/3")
        << true;

    // The chase is two balls old when an answer arrives that knows only the first innings. The
    // card must not return to the break.
    const QJsonObject second =
        Match({Total("Riverside Inning 1", 165, 6, 20), Total("Hillcrest Inning 1", 4, 0, 0.2)},
              {FirstInningsDone(),
               Chase({Bat("Ivy", "batting", 4, 2), Bat("Jo", "batting")}, {Bowl("Kit", 0.2, 4)})});
    QTest::newRow("the last innings again")
        << second
        << Match({Total("Riverside Inning 1", 165, 6, 20)}, {FirstInningsDone()}, "Innings Break")
        << true;

    const QJsonObject over =
        Match({Total("Riverside Inning 1", 165, 6, 20), Total("Hillcrest Inning 1", 166, 5, 19.2)},
              {FirstInningsDone(), Chase({Bat("Jo", "not out", 80, 50), Bat("Lou", "not out")},
                                         {Bowl("Max", 3.2, 38, 2)})},
              "Hillcrest won by 5 wkts", {{"matchEnded", true}, {"matchWinner", "Hillcrest"}});
    // Only the flag, the winner and the status go back; totals and rows are the same, so they
    // can't show that this answer is older.
    QJsonObject live = over;
    live["matchEnded"] = false;
    live.remove("matchWinner");
    live["status"] = "Hillcrest need 1 run in 5 balls";
    QTest::newRow("the match live again") << over << live << true;

    // The one row where repeating doesn't help: the total is 165/6 after 20 overs in both answers,
    // so however often the batters are sent as "batting", no ball has been bowled.
    QTest::newRow("the break, then the batters in again")
        << Match({Total("Riverside Inning 1", 165, 6, 20)}, {FirstInningsDone()}, "Innings Break")
        << Match({Total("Riverside Inning 1", 165, 6, 20)},
                 {Innings("Riverside Inning 1",
                          {Bat("Ann", "batting", 70, 50), Bat("Cy", "batting", 30, 20)},
                          FirstInningsDone()["bowling"].toArray())},
                 "Innings Break")
        << false; // the break stays until a ball is bowled
}

void TestLiveCard::lagNeverGoesBack()
{
    QFETCH(QJsonObject, before);
    QFETCH(QJsonObject, after);
    QFETCH(bool, correction);

    // Fresh and lagging answers by turns: the card never moves.
    LiveMemory memory;
    // Compares the whole card as XML, so a change in any field written there fails the test, not
    // just one in the score.
    const QString first = Q(WriteFeedXml(CardOf(before, memory)));
    // Even turns send the older answer and odd ones the newer, which makes kMaxAnswersBehind late
    // answers with never two in a row.
    for (int i = 0; i < 2 * kMaxAnswersBehind; ++i)
        QCOMPARE(Q(WriteFeedXml(CardOf(i % 2 ? before : after, memory))), first);

    // The provider keeps saying it: no lag lasts that long.
    LiveMemory again;
    // Starts from a memory of its own, so the late answers of the first part don't count towards
    // this limit.
    QCOMPARE(Q(WriteFeedXml(CardOf(before, again))), first);
    // kMaxAnswersBehind late answers in a row are still held back. The one after them is taken as
    // a correction, so the card changes there, except in the row where it must not.
    for (int i = 0; i < kMaxAnswersBehind; ++i)
        QCOMPARE(Q(WriteFeedXml(CardOf(after, again))), first);
    QCOMPARE(Q(WriteFeedXml(CardOf(after, again))) != first, correction);
}

void TestLiveCard::newInningsBeforeItsFirstBall()
{
    LiveMemory memory;
    // Used again below: the first two answers send the same total, so only the rows of the chase
    // tell them apart.
    const QJsonArray firstTotal{Total("Riverside Inning 1", 165, 6, 20)};
    FeedCard c = CardOf(Match(firstTotal, {FirstInningsDone()}, "Innings Break"), memory);
    QCOMPARE(Q(c.matchStatus), "Innings break");

    // The openers walk in: the chase is on the card, the last bowler with it
    // until the first ball names this innings' one.
    c = CardOf(Match(firstTotal,
                     {FirstInningsDone(), Chase({Bat("Ivy", "batting"), Bat("Jo", "batting")}, {})},
                     "Innings Break"),
               memory);
    // The status still says "Innings Break", but the openers' rows are enough to begin the 2nd
    // innings. An innings with no rows at all leaves the break in place, as card_data shows.
    QCOMPARE(Q(c.currentInnings), "2nd");
    QCOMPARE(Q(c.matchStatus), "Live");
    QCOMPARE(TeamText(c.teamB), "Riverside 165/6 20.0");
    QCOMPARE(CreaseText(c), "Ivy 0(0) 0x4 0x6, Jo 0(0) 0x4 0x6");
    QCOMPARE(BowlerText(c), "Cole 4.0-0-42-1");

    c = CardOf(
        Match({firstTotal[0], Total("Hillcrest Inning 1", 4, 0, 0.1)},
              {FirstInningsDone(), Chase({Bat("Ivy", "batting", 4, 1, 1), Bat("Jo", "batting")},
                                         {Bowl("Kit", 0.1, 4)})},
              "Hillcrest need 162 runs in 119 balls"),
        memory);
    // Kit's first ball puts him in place of Cole, whose figures belonged to the innings before.
    QCOMPARE(BowlerText(c), "Kit 0.1-0-4-0");
    QCOMPARE(CreaseText(c), "Ivy 4(1) 1x4 0x6, Jo 0(0) 0x4 0x6");
    QCOMPARE(TeamText(c.teamA), "Hillcrest 4/0 0.1");
}

void TestLiveCard::newsKey_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // True means the two texts must have different keys, that is, that the second is worth showing
    // as a new message.
    QTest::addColumn<bool>("news");

    const QString need = "Hillcrest need 39 runs in 40 balls";
    QTest::newRow("a run and a ball less") << need << "Hillcrest need 38 runs in 39 balls" << false;
    // The singular has to count as the plural does, or the last run or the last ball of a chase
    // would pass for news.
    QTest::newRow("one run, one ball") << need << "Hillcrest need 1 run in 1 ball" << false;
    QTest::newRow("case and blanks") << need << " hillcrest NEED  38 runs in 39 balls " << false;
    QTest::newRow("score in the text") << "Riverside 120/3 (17.4 ov)"
                                       << "Riverside 121/3 (17.5 ov)" << false;
    QTest::newRow("the toss") << ""
                              << "Riverside opt to bowl" << true;
    QTest::newRow("the break") << "Riverside opt to bowl"
                               << "Innings Break" << true;
    QTest::newRow("rain") << need << "Rain stops play" << true;
    QTest::newRow("the chase begins") << "Innings Break"
                                      << "Hillcrest need 150 runs" << true;
    // Still the same chase, but the text gains a count of balls. Its form changes, not just its
    // numbers, and that makes it news.
    QTest::newRow("the chase's first count of balls")
        << "Hillcrest need 150 runs"
        << "Hillcrest need 149 runs in 119 balls" << true;
    QTest::newRow("the result") << need << "Hillcrest won by 5 wkts" << true;
    QTest::newRow("lead turned to trail") << "Riverside lead by 12 runs"
                                          << "Riverside trail by 3 runs" << true;
}

void TestLiveCard::newsKey()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, news);

    // Compares the keys only with each other. What a key looks like isn't fixed here and may
    // change.
    QCOMPARE(NewsKey(before.toStdString()) != NewsKey(after.toStdString()), news);
}

void TestLiveCard::messageKeepsTheNews()
{
    // The toss, the chase as it goes, a stop, the chase again, the result.
    const QStringList statuses{"Riverside opt to bat",
                               "Hillcrest need 39 runs in 40 balls",
                               "Hillcrest need 38 runs in 39 balls",
                               "",
                               "Rain stops play",
                               "Hillcrest need 30 runs in 30 balls",
                               "Hillcrest need 26 runs in 29 balls",
                               "Hillcrest won by 5 wkts"};
    // The message stays at "39 runs in 40 balls" while only the numbers go down, so it shows the
    // count from when the news began. After the rain the chase is news again, because a status is
    // compared with the message on the card and not with all the earlier ones.
    const QStringList messages{"Riverside opt to bat",
                               "Hillcrest need 39 runs in 40 balls",
                               "Hillcrest need 39 runs in 40 balls",
                               "Hillcrest need 39 runs in 40 balls",
                               "Rain stops play",
                               "Hillcrest need 30 runs in 30 balls",
                               "Hillcrest need 30 runs in 30 balls",
                               "Hillcrest won by 5 wkts"};
    LiveMemory memory;
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        const bool last = i + 1 == statuses.size();
        // The match ends only with the last status, where the result has to replace the count.
        const QJsonObject extra =
            last ? QJsonObject{{"matchEnded", true}, {"matchWinner", "Hillcrest"}} : QJsonObject{};
        // Totals and rows never change here, so the message can follow nothing but the status and,
        // at the end, the result.
        const FeedCard c =
            CardOf(Match({Total("Riverside Inning 1", 165, 6, 20),
                          Total("Hillcrest Inning 1", 130, 3, 13.2)},
                         {FirstInningsDone(),
                          Chase({Bat("Jo", "batting"), Bat("Lou", "batting")}, {Bowl("Max", 3.2)})},
                         statuses[i], extra),
                   memory);
        QCOMPARE(Q(c.message), messages[i]);
    }
}

void TestLiveCard::refusalsByTheirWords_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("hitsToday");
    // The enum is carried as an int, which needs no metatype of its own and is printed as a number
    // when a comparison fails.
    QTest::addColumn<int>("refusal");
    // Must be the same as the hitsLimit set in refusalsByTheirWords, or the row that sends this
    // many hits would no longer sit at the limit.
    const int limit = 100;
    QTest::newRow("key") << "Invalid API Key" << 3 << int(CdRefusal::Key);
    // The words are enough by themselves: only 3 of 100 hits are counted, and the refusal still is
    // one of a used-up limit.
    QTest::newRow("used up") << "Daily hits limit reached for this key" << 3
                             << int(CdRefusal::UsedUp);
    // The other way round: the words say nothing, but 100 hits of 100 do. Reaching the limit
    // counts, not just passing it.
    QTest::newRow("counters say used up")
        << "Something went wrong" << limit << int(CdRefusal::UsedUp);
    QTest::newRow("match") << "Match not found" << 3 << int(CdRefusal::Match);
    QTest::newRow("other") << "Server busy, try later" << 3 << int(CdRefusal::Other);
}

void TestLiveCard::refusalsByTheirWords()
{
    QFETCH(QString, reason);
    QFETCH(int, hitsToday);
    QFETCH(int, refusal);
    // Sets only the two counters that are compared here and leaves the others at their defaults.
    CdInfo info;
    info.hitsToday = hitsToday;
    info.hitsLimit = 100;
    QCOMPARE(int(ClassifyRefusal(reason.toStdString(), info)), refusal);
}

// Provides main() with a QCoreApplication, as nothing here needs a window. The moc file must be
// included after the class because a Q_OBJECT class defined in a .cpp has its generated code
// compiled in with it.
QTEST_GUILESS_MAIN(TestLiveCard)
#include "tst_livecard.moc"
