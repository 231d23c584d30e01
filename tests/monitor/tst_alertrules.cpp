// SPDX-License-Identifier: MIT
#include "alertrules.h"
#include "feedtext.h"
#include "settingkeys.h"

#include <QTest>
#include <vector>

// QTest keeps table cells by meta-type, so a type of the program's own must be declared before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(MatchScore)
Q_DECLARE_METATYPE(std::vector<Alert>)

namespace {

// Every bit set, so no group is held back by the mask.
constexpr int32_t kAll = ~0;

ScoreRecord Batsman(const QString& name, int runs, int four = 0, int six = 0)
{
    ScoreRecord r;
    r.name = name;
    r.runs = runs;
    r.four = four;
    r.six = six;
    return r;
}

ScoreRecord Bowler(const QString& name, int noballs = 0, int wides = 0)
{
    ScoreRecord r;
    r.name = name;
    r.noballs = noballs;
    r.wides = wides;
    return r;
}

// Cards built without an innings both say "1", so a pair of them raises no innings alert and a row
// can look at the other groups alone.
MatchScore Card(const ScoreRecord& b1, const ScoreRecord& b2, const ScoreRecord& bowler,
                const QString& innings = QStringLiteral("1"))
{
    MatchScore s;
    s.currentInnings = innings;
    s.batsman1 = b1;
    s.batsman2 = b2;
    s.bowler = bowler;
    return s;
}

Alert Bat(const char* text)
{
    return {AlertFamily::Batsman, QString::fromUtf8(text)};
}
Alert Bowl(const char* text)
{
    return {AlertFamily::Bowler, QString::fromUtf8(text)};
}
Alert Four(const char* text)
{
    return {AlertFamily::Four, QString::fromUtf8(text)};
}
Alert Six(const char* text)
{
    return {AlertFamily::Six, QString::fromUtf8(text)};
}
Alert Match(const char* text)
{
    return {AlertFamily::Match, QString::fromUtf8(text)};
}

// Turns a list into one line per alert, so that a failed QCOMPARE prints readable text and a wrong
// order fails too. The brackets make trailing blanks visible, which matters because the expected
// texts differ in them.
QString Describe(const std::vector<Alert>& alerts)
{
    QStringList lines;
    for (const Alert& a : alerts)
        lines << QStringLiteral("%1:[%2]").arg(QLatin1String(LookOf(a.family).item), a.text);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// QTest pairs each slot with the _data slot of the same name and runs it once per row. The rows
// share no state: each run builds its own input and compares the whole result.
class TestAlertRules : public QObject {
    Q_OBJECT

private slots:
    void changeAlerts_data();
    void changeAlerts();
    void maskIsReadBeforeEachGroup();
    void resultOrStatus_data();
    void resultOrStatus();
    void feedText_data();
    void feedText();
    void feedTextIsCut_data();
    void feedTextIsCut();
};

// The expected lists also fix the order of the groups: innings, bowler change, batsmen, sixes,
// fours, no balls, wides, runs, century. An alert in the wrong place fails the row.
void TestAlertRules::changeAlerts_data()
{
    QTest::addColumn<MatchScore>("previous");
    QTest::addColumn<MatchScore>("current");
    QTest::addColumn<int32_t>("mask");
    QTest::addColumn<std::vector<Alert>>("expected");

    // P1 goes from 96 to 102: 6 runs, one more four, and the hundreds go from 0 to 1. P2 gives way
    // to P3, and B1 has one more no ball but the same wides. P3's 0 is not compared with P2's 40,
    // since the names differ.
    const MatchScore exPrev = Card(Batsman("P1", 96, 10, 1), Batsman("P2", 40), Bowler("B1", 0, 2));
    const MatchScore exCur = Card(Batsman("P1", 102, 11, 1), Batsman("P3", 0), Bowler("B1", 1, 2));

    QTest::newRow("worked example")
        << exPrev << exCur << kAll
        << std::vector<Alert>{Bat("P2 Out"), Four("P1 ' FOUR ' "), Bowl("B1 gives no ball"),
                              Bat("P1 - 6 runs  "), Bat("P1 hits century ")};
    QTest::newRow("worked example, mask 0") << exPrev << exCur << 0 << std::vector<Alert>{};
    QTest::newRow("worked example, four only")
        << exPrev << exCur << NOTIFY_FOUR << std::vector<Alert>{Four("P1 ' FOUR ' ")};
    QTest::newRow("nothing changed") << exPrev << exPrev << kAll << std::vector<Alert>{};

    // A batsman is out only if his name is in neither slot of the new card, so a swap is silent.
    // The counts are not compared across the slots either.
    QTest::newRow("batsmen swap slots")
        << Card(Batsman("P1", 50, 5, 1), Batsman("P2", 30, 2, 0), Bowler("B1"))
        << Card(Batsman("P2", 30, 2, 0), Batsman("P1", 50, 5, 1), Bowler("B1")) << kAll
        << std::vector<Alert>{};
    QTest::newRow("both batsmen replaced")
        << Card(Batsman("P1", 50), Batsman("P2", 30), Bowler("B1"))
        << Card(Batsman("P3", 0), Batsman("P4", 0), Bowler("B1")) << kAll
        << std::vector<Alert>{Bat("P1 Out "), Bat("P2 Out")};
    // P2 moves to the first slot and is still in, so only P1 is told as out.
    QTest::newRow("first batsman out, new man takes his slot")
        << Card(Batsman("P1", 50), Batsman("P2", 30), Bowler("B1"))
        << Card(Batsman("P2", 30), Batsman("P5", 0), Bowler("B1")) << NOTIFY_BATSMAN
        << std::vector<Alert>{Bat("P1 Out ")};
    // The second slot was empty before, so nobody is out and the pair at the crease is told
    // instead.
    QTest::newRow("second batsman arrives")
        << Card(Batsman("P1", 4), Batsman("", 0), Bowler("B1"))
        << Card(Batsman("P1", 4), Batsman("P2", 0), Bowler("B1")) << kAll
        << std::vector<Alert>{Bat("Current Players   P1 , P2")};
    QTest::newRow("batsman element disappears")
        << Card(Batsman("P1", 4), Batsman("P2", 7), Bowler("B1"))
        << Card(Batsman("P1", 4), Batsman("", 0), Bowler("B1")) << NOTIFY_BATSMAN
        << std::vector<Alert>{Bat("P2 Out")};

    // Any difference counts, not just a rise: sixes go 2 to 1, fours 5 to 4, no balls 3 to 2 and
    // wides 2 to 1. Runs are told as the absolute difference, 40 to 36 giving 4.
    QTest::newRow("counts go down")
        << Card(Batsman("P1", 40, 5, 2), Batsman("P2", 10), Bowler("B1", 3, 2))
        << Card(Batsman("P1", 36, 4, 1), Batsman("P2", 10), Bowler("B1", 2, 1)) << kAll
        << std::vector<Alert>{Six("P1 ' SIXER' "), Four("P1 ' FOUR ' "), Bowl("B1 gives no ball"),
                              Bowl("B1 gives wide"), Bat("P1 - 4 runs  ")};
    // The texts for the second batsman have their own spacing: a blank before the closing quote of
    // SIXER, and one blank after "runs" where the first batsman has two.
    QTest::newRow("second batsman's texts")
        << Card(Batsman("P1", 40), Batsman("P2", 40, 3, 1), Bowler("B1"))
        << Card(Batsman("P1", 40), Batsman("P2", 50, 4, 2), Bowler("B1")) << kAll
        << std::vector<Alert>{Six("P2 ' SIXER ' "), Four("P2 ' FOUR ' "), Bat("P2 - 10 runs ")};
    // Each group handles both batsmen before the next group starts, so the two runs alerts follow
    // the six and the four. P1 goes 1 to 7, P2 goes 1 to 5.
    QTest::newRow("both batsmen score, first before second")
        << Card(Batsman("P1", 1, 0, 0), Batsman("P2", 1, 0, 0), Bowler("B1"))
        << Card(Batsman("P1", 7, 0, 1), Batsman("P2", 5, 1, 0), Bowler("B1"))
        << (NOTIFY_SIX | NOTIFY_FOUR | NOTIFY_RUNS)
        << std::vector<Alert>{Six("P1 ' SIXER' "), Four("P2 ' FOUR ' "), Bat("P1 - 6 runs  "),
                              Bat("P2 - 4 runs ")};

    // Only the century flag is set, so the change in runs adds no alert of its own.
    const auto century = [](const char* tag, int from, int to, std::vector<Alert> expected) {
        QTest::newRow(tag) << Card(Batsman("P1", from), Batsman("P2", 0), Bowler("B1"))
                           << Card(Batsman("P1", to), Batsman("P2", 0), Bowler("B1"))
                           << NOTIFY_CENTURY << expected;
    };
    // The rule compares whole hundreds, runs / 100: here 0 becomes 1, and a first century is told
    // without a number.
    century("century 96 -> 102", 96, 102, {Bat("P1 hits century ")});
    century("century 190 -> 205", 190, 205, {Bat("P1 hits 2 century")});
    // Hundreds fall from 2 to 1. They differ and the new count is not zero, so the century is told
    // even though the score went down.
    century("century 250 -> 199", 250, 199, {Bat("P1 hits century ")});
    // Hundreds fall from 1 to 0, and a count of zero is never told.
    century("century 104 -> 95", 104, 95, {});
    century("century 100 -> 150", 100, 150, {});
    QTest::newRow("century by the second batsman")
        << Card(Batsman("P1", 0), Batsman("P2", 298), Bowler("B1"))
        << Card(Batsman("P1", 0), Batsman("P2", 304), Bowler("B1")) << NOTIFY_CENTURY
        << std::vector<Alert>{Bat("P2 hits 3 century")};

    // Names match without regard to case, so nobody is out and the bowler has not changed. The
    // four is told with the name from the new card, the runs with the name from the old one.
    QTest::newRow("names differ in case")
        << Card(Batsman("p1", 40, 3), Batsman("P2", 0), Bowler("b1"))
        << Card(Batsman("P1", 44, 4), Batsman("p2", 0), Bowler("B1")) << kAll
        << std::vector<Alert>{Four("P1 ' FOUR ' "), Bat("p1 - 4 runs  ")};
    // Needs Unicode case folding: a comparison that folds ASCII only would report ÉRIC as out.
    QTest::newRow("names with non-ASCII letters differ in case")
        << Card(Batsman("ÉRIC", 40), Batsman("P2", 0), Bowler("B1"))
        << Card(Batsman("éric", 41), Batsman("P2", 0), Bowler("B1")) << kAll
        << std::vector<Alert>{Bat("ÉRIC - 1 runs  ")};

    // The no ball and the wide belong to B2, so they are not measured against the counts of B1.
    QTest::newRow("bowler change hides his counts")
        << Card(Batsman("P1", 0), Batsman("P2", 0), Bowler("B1", 0, 0))
        << Card(Batsman("P1", 0), Batsman("P2", 0), Bowler("B2", 1, 1)) << kAll
        << std::vector<Alert>{Bowl("current bowler B2")};
    // An empty name counts as a change of bowler, and the text then ends after its blank.
    QTest::newRow("bowler element disappears")
        << Card(Batsman("P1", 0), Batsman("P2", 0), Bowler("B1"))
        << Card(Batsman("P1", 0), Batsman("P2", 0), Bowler("")) << kAll
        << std::vector<Alert>{Bowl("current bowler ")};

    MatchScore innings2 = Card(Batsman("P7", 0), Batsman("", 0), Bowler("B9"), "2");
    innings2.details.team = QStringLiteral("Team North");
    innings2.teamA.team = QStringLiteral("Team South");
    // The innings alert does not depend on the mask: it comes even when every flag is off.
    QTest::newRow("new innings, mask 0")
        << exPrev << innings2 << 0
        << std::vector<Alert>{
               Match("2 Innings  , Toss won by : Team North , Batting : Team South")};
    QTest::newRow("new innings, everything on")
        << exPrev << innings2 << kAll
        << std::vector<Alert>{Match("2 Innings  , Toss won by : Team North , Batting : Team South"),
                              Bowl("current bowler B9"), Bat("P1 Out "), Bat("P2 Out")};
    // With no toss winner and no batting side, both parts are left out together with their labels.
    QTest::newRow("new innings without toss or team")
        << exPrev << Card(Batsman("P1", 96, 10, 1), Batsman("P2", 40), Bowler("B1", 0, 2), "2") << 0
        << std::vector<Alert>{Match("2 Innings ")};
    // The name holds a right-to-left override, so it is wrapped in an isolate to keep the rest of
    // the text in order. Its line break becomes a blank inside the isolate.
    QTest::newRow("feed names set apart")
        << exPrev << Card(Batsman("P1", 96, 10, 1), Batsman("P2", 40), Bowler("\u202eB2\n"))
        << NOTIFY_BOWLER << std::vector<Alert>{Bowl("current bowler \u2068\u202eB2 \u2069")};
    // A change to an empty innings text is not a new innings.
    QTest::newRow("innings text disappears")
        << exPrev << Card(Batsman("P1", 96, 10, 1), Batsman("P2", 40), Bowler("B1", 0, 2), "")
        << kAll << std::vector<Alert>{};
}

void TestAlertRules::changeAlerts()
{
    QFETCH(MatchScore, previous);
    QFETCH(MatchScore, current);
    QFETCH(int32_t, mask);
    QFETCH(std::vector<Alert>, expected);

    const std::vector<Alert> actual = ChangeAlerts(previous, current, mask);
    QCOMPARE(Describe(actual), Describe(expected));
}

void TestAlertRules::maskIsReadBeforeEachGroup()
{
    // The user switches everything off while the bowler group runs: the
    // groups after it see the new mask.
    const MatchScore prev = Card(Batsman("P1", 96, 10, 1), Batsman("P2", 40), Bowler("B1", 0, 2));
    // Differs from prev in the second batsman, sixes, fours, no balls, runs and hundreds as well
    // as the bowler, so a group still using the first mask would add alerts.
    const MatchScore cur = Card(Batsman("P1", 102, 11, 2), Batsman("P3", 0), Bowler("B2", 1, 2));
    int reads = 0;
    // The first read returns kAll and the later ones 0. That first read belongs to the bowler
    // group, since the innings rule asks for no mask.
    const auto alerts = ChangeAlerts(prev, cur, [&reads] { return reads++ == 0 ? kAll : 0; });
    QCOMPARE(Describe(alerts), Describe({Bowl("current bowler B2")}));
    // A mask of 0 skips the work of a group but does not end the call: the seven later groups
    // still ask.
    QCOMPARE(reads, 8);
}

void TestAlertRules::resultOrStatus_data()
{
    QTest::addColumn<QString>("previousStatus");
    QTest::addColumn<QString>("team");
    QTest::addColumn<QString>("wickets");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("announcedBefore");
    QTest::addColumn<std::vector<Alert>>("expected");
    QTest::addColumn<bool>("announcedAfter");

    // Winner, margin in wickets, two blanks, then the status text.
    const Alert result{AlertFamily::Result,
                       QStringLiteral("Team North won by 4 wickets  Team North won")};
    QTest::newRow("result, status rule skipped")
        << "Live"
        << "Team North"
        << "4"
        << "Team North won" << false << std::vector<Alert>{result} << true;
    // A side that batted first and won: no wickets margin, and none told.
    QTest::newRow("result without a wickets margin")
        << "Live"
        << "England"
        << ""
        << "Won by 41 runs (D/L)" << false
        << std::vector<Alert>{{AlertFamily::Result,
                               QStringLiteral("England won  Won by 41 runs (D/L)")}}
        << true;
    // With the flag already set the result is not repeated, and the status rule gets its turn:
    // "Live" has become "Team North won".
    QTest::newRow("result announced once; then status again")
        << "Live"
        << "Team North"
        << "4"
        << "Team North won" << true << std::vector<Alert>{Match("Team North won")} << true;
    QTest::newRow("result announced, status unchanged")
        << "Team North won"
        << "Team North"
        << "4"
        << "Team North won" << true << std::vector<Alert>{} << true;
    // Without a winning team there is no result, whatever the wickets say, so the flag stays
    // false.
    QTest::newRow("status changes")
        << "Live"
        << ""
        << "4"
        << "Rain delay" << false << std::vector<Alert>{Match("Rain delay")} << false;
    // An empty previous status counts as different, so the first status seen is told.
    QTest::newRow("status on the first cycle")
        << ""
        << ""
        << "4"
        << "Live" << false << std::vector<Alert>{Match("Live")} << false;
    QTest::newRow("status differs in case only")
        << "live"
        << ""
        << "4"
        << "LIVE" << false << std::vector<Alert>{} << false;
    QTest::newRow("status disappears") << "Live"
                                       << ""
                                       << "4"
                                       << "" << false << std::vector<Alert>{} << false;
}

void TestAlertRules::resultOrStatus()
{
    QFETCH(QString, previousStatus);
    QFETCH(QString, team);
    QFETCH(QString, wickets);
    QFETCH(QString, status);
    QFETCH(bool, announcedBefore);
    QFETCH(std::vector<Alert>, expected);
    QFETCH(bool, announcedAfter);

    MatchScore prev;
    prev.result.status = previousStatus;
    MatchScore cur;
    cur.result.team = team;
    cur.result.detail = wickets;
    cur.result.status = status;
    // A copy that the call can change: the flag goes in and comes back updated, so it is checked
    // after the alerts.
    bool announced = announcedBefore;
    QCOMPARE(Describe(ResultOrStatusAlerts(prev, cur, announced)), Describe(expected));
    QCOMPARE(announced, announcedAfter);
}

void TestAlertRules::feedText_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    // U+2068 opens an isolate that takes its direction from its first strong character; U+2069
    // closes it.
    const auto isolated = [](const char* inside) {
        return QStringLiteral("\u2068") + QString::fromUtf8(inside) + QStringLiteral("\u2069");
    };
    QTest::newRow("ordinary") << "O'Brien & <Sons> 2nd XI"
                              << "O'Brien & <Sons> 2nd XI";
    QTest::newRow("left-to-right mark kept") << "A\u200eB"
                                             << "A\u200eB";
    // One blank for each character, not for each run of them: CR and LF give two.
    QTest::newRow("tabs and breaks are blanks") << "A\tB\r\nC\u2028D\u0085E\u2029F"
                                                << "A B  C D E F";
    QTest::newRow("other controls dropped") << "A\u0001B\u007fC\u009bD\u001b"
                                            << "ABCD";
    QTest::newRow("right-to-left letters") << "\u05d0\u05d1 XI" << isolated("\u05d0\u05d1 XI");
    // Takes two UTF-16 units, so its direction shows only when the pair is read as one code point.
    QTest::newRow("supplementary right-to-left letter") << "\U00010800" << isolated("\U00010800");
    // No letters here: Arabic digits alone are enough to need an isolate.
    QTest::newRow("Arabic digits") << "\u0661\u0662" << isolated("\u0661\u0662");
    // The override gets no closing mark of its own, because the end of the surrounding isolate
    // ends it as well.
    QTest::newRow("override never closed") << "\u202eTot" << isolated("\u202eTot");
    QTest::newRow("embedding closed inside") << "\u202bA\u202c" << isolated("\u202bA\u202c");
    // Left in, an unmatched end would close an isolate opened outside the field.
    QTest::newRow("stray isolate end dropped") << "A\u2069B"
                                               << "AB";
    // Gets an end of its own; otherwise it would use up the wrapper's end and leave the wrapper
    // open.
    QTest::newRow("isolate never closed") << "\u2067AB" << isolated("\u2067AB\u2069");
    QTest::newRow("isolates balanced inside")
        << "\u2066A\u2069\u2069\u2068B" << isolated("\u2066A\u2069\u2068B\u2069");
    QTest::newRow("control between right-to-left letters")
        << "\u05d0\n\u0001\u05d1" << isolated("\u05d0 \u05d1");
}

void TestAlertRules::feedText()
{
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QCOMPARE(FeedText(field), expected);
}

// Lengths are in UTF-16 units, while the first limit counts grapheme clusters, so the same cut
// gives different lengths.
void TestAlertRules::feedTextIsCut_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<qsizetype>("expectedLength");

    const QString pair = QStringLiteral("\U0001f3cf"); // one cluster, two units
    // Combines with the character before it and takes two units, so it lengthens a cluster two
    // units at a time.
    const QString combiningPair = QStringLiteral("\U0001d167");
    QTest::newRow("at the limit") << QString(kFeedTextGraphemes, u'x') << kFeedTextGraphemes;
    QTest::newRow("100,000 letters") << QString(100000, u'x') << kFeedTextGraphemes;
    QTest::newRow("letters with an accent each")
        << QStringLiteral("e\u0301").repeated(100000) << 2 * kFeedTextGraphemes;
    QTest::newRow("surrogate pairs") << pair.repeated(50000) << 2 * kFeedTextGraphemes;
    // It is all one cluster, so the cluster limit never applies and the limit on units within a
    // cluster has to cut it.
    QTest::newRow("one endless cluster")
        << QStringLiteral("e") + QString(100000, QChar(0x0301)) << kFeedTextClusterUnits;
    // One unit for the e and two for each mark always make an odd length. Filling the last unit
    // would split a pair, so the cut comes one unit earlier.
    QTest::newRow("one endless cluster of pairs")
        << QStringLiteral("e") + combiningPair.repeated(50000) << kFeedTextClusterUnits - 1;
    // Each cluster has 41 units, 41,000 in all, and the limit on total units makes the cut.
    QTest::newRow("endless clusters")
        << (QStringLiteral("e") + QString(40, QChar(0x0301))).repeated(1000) << kFeedTextUnits;
    // The isolate is added after the cut, so its two marks come on top of the limit.
    QTest::newRow("right-to-left, cut then isolated")
        << QString(100000, QChar(0x05d0)) << kFeedTextGraphemes + 2;
}

void TestAlertRules::feedTextIsCut()
{
    QFETCH(QString, field);
    QFETCH(qsizetype, expectedLength);
    const QString text = FeedText(field);
    QCOMPARE(text.size(), expectedLength);
    // A high surrogate at the end would mean that the cut went through a pair. QCOMPARE leaves the
    // function on a mismatch, so back() is not called on an empty text.
    QVERIFY(!text.back().isHighSurrogate());
}

QTEST_APPLESS_MAIN(TestAlertRules)
#include "tst_alertrules.moc"
