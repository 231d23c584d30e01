// SPDX-License-Identifier: MIT
#include "boardtext.h"
#include "gdipaint.h"
#include "scoreboard.h"
#include "scorexml.h"
#include "visualorder.h"
#include "win32font.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QtTest>

namespace {

// Reads and parses the fixture anew on each call, so two calls give equal but separate cards,
// which the "same card, parsed again" row relies on. A missing or bad fixture ends the whole run,
// because the expected values in many tests come from it.
MatchScore ExampleScore()
{
    QFile file(QStringLiteral(STUMPWATCH_FIXTURES "/example-card.xml"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open the example card");
    MatchScore score;
    QString error;
    if (!ParseScoreXml(file.readAll(), &score, error))
        qFatal("cannot parse the example card");
    return score;
}

// Draws the board straight into an image, without showing a window. The magenta ground is not one
// of the board's colours, so pixels that the board leaves unpainted can be told apart. The board
// keeps the new size afterwards.
QImage Render(CScoreBoard& board, const QSize& size)
{
    board.resize(size);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    board.DrawBoard(painter);
    return image;
}

// Pixels in `area` (clipped to the image) whose colour is not `fill`.
int CountOther(const QImage& image, const QRect& area, const QColor& fill)
{
    // QRect's right and bottom are the last pixels inside it, hence the <= in the loops. If the
    // area misses the image, the intersection is empty, the loops do not run and the count is 0.
    const QRect clipped = area & image.rect();
    int count = 0;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (image.pixelColor(x, y) != fill)
                ++count;
    return count;
}

// Returns the colour as a #rrggbb string, so a failed QCOMPARE prints both colours in readable
// form.
QString Pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).name();
}

// The expected colours of the board's parts. Neighbouring parts differ, so a single pixel shows
// which part painted it. The batsman header and rows use the same two colours with fill and line
// swapped, so a test has to look at both the edge and the inside of a cell.
const QColor kScore(137, 137, 69);
const QColor kOvers(236, 0, 0);
const QColor kStatus(199, 222, 241);
const QColor kInnings(215, 255, 235);
const QColor kBatsmanHeaderFill(159, 80, 0);
const QColor kBatsmanHeaderLine(255, 251, 204);
const QColor kBatsmanRowFill(255, 251, 204);
const QColor kBatsmanRowLine(159, 80, 0);
const QColor kBowlerHeaderFill(119, 119, 255);
const QColor kBowlerHeaderLine(255, 217, 236);
const QColor kBowlerRowFill(255, 255, 255);
const QColor kBowlerRowLine(119, 119, 255);

// One table row as the paint test expects it. top is the first pixel row inside it and bottom the
// first one below it, so the lower outline lies at bottom - 1.
struct Row {
    int top;
    int bottom;
    QColor fill;
    QColor line;
};

// The rows touch: each bottom is the next top. Together they run from 55, just below the bands, to
// 160, and header rows are 15 pixels high against 25 for the others.
const Row kRows[] = {
    {55, 70, kBatsmanHeaderFill, kBatsmanHeaderLine},
    {70, 95, kBatsmanRowFill, kBatsmanRowLine},
    {95, 120, kBatsmanRowFill, kBatsmanRowLine},
    {120, 135, kBowlerHeaderFill, kBowlerHeaderLine},
    {135, 160, kBowlerRowFill, kBowlerRowLine},
};
// Six edges bound five columns: a name cell 250 pixels wide and four figure cells of 50. Column i
// covers kEdges[i] up to, but not including, kEdges[i + 1].
const int kEdges[] = {0, 250, 300, 350, 400, 450};

// Builds a side with just a name and runs; the other fields keep their defaults, for example 0
// wickets.
ScoreRecord Team(const QString& team, int runs)
{
    ScoreRecord record;
    record.team = team;
    record.runs = runs;
    return record;
}

} // namespace

// Tests the scoreboard on three levels. The text functions are called directly, the drawing is
// checked by sampling pixels of an image from Render, and live boards in a window are watched for
// paint events and asked for their accessible lines. The pixel, repaint and reading tests share
// one layout: a 120 pixel score box on the left, two bands beside it, and the table from 55 down,
// so a change to the layout has to be made in each of these places.
class TestScoreBoard : public QObject {
    Q_OBJECT

private slots:
    void statusLine_data();
    void statusLine();
    void inningsLine_data();
    void inningsLine();
    void numbers();
    void rows();
    void elideAtWord_data();
    void elideAtWord();
    void paint_data();
    void paint();
    void longTextsAreCentredAndClipped();
    void longStatusEndsInEllipsis();
    void setSnapshotReplacesWholeSnapshot();
    void paintsOnlyWhenTheCardChanges_data();
    void paintsOnlyWhenTheCardChanges();
    void repaintsOnlyWhatChanged_data();
    void repaintsOnlyWhatChanged();
    void readsAsTextInReadingOrder();
    void readingLinesFollowEachSnapshot();
    void feedTextKeepsOwnTextReading_data();
    void feedTextKeepsOwnTextReading();
    void hugeTextsPaintInBoundedTime_data();
    void hugeTextsPaintInBoundedTime();
};

// The rows show an order of precedence: a winning team comes first, then a status message, then
// the batting side with its target, and the hint when the card is empty.
void TestScoreBoard::statusLine_data()
{
    QTest::addColumn<MatchScore>("score");
    QTest::addColumn<QString>("expected");

    // Before any card: how to follow a match.
    MatchScore empty;
    QTest::newRow("empty") << empty << EmptyBoardHint();

    MatchScore won;
    won.result.team = QStringLiteral("X");
    won.result.detail = QStringLiteral("5");
    won.result.status = QStringLiteral("Match over");
    won.teamA = Team(QStringLiteral("Y"), 10);
    // The winner outranks team Y, which also has a score here. The detail "5" becomes the margin
    // in wickets, and the message follows after the full stop.
    QTest::newRow("result") << won << QStringLiteral("X won by 5 wickets. Match over");

    MatchScore wonNoMessage;
    wonNoMessage.result.team = QStringLiteral("X");
    // With no message the line still ends in a blank, because the text up to the message stays the
    // same.
    QTest::newRow("result, no margin or message") << wonNoMessage << QStringLiteral("X won. ");

    // A side that batted first and won: the margin is in the message only.
    MatchScore wonBattingFirst;
    wonBattingFirst.result.team = QStringLiteral("England");
    wonBattingFirst.result.status = QStringLiteral("Won by 41 runs (D/L)");
    QTest::newRow("result without a wickets margin")
        << wonBattingFirst << QStringLiteral("England won. Won by 41 runs (D/L)");

    MatchScore message;
    message.result.status = QStringLiteral("Rain stops play");
    message.teamA = Team(QStringLiteral("X"), 10);
    // A message without a winning team replaces the line about the batting side, although team X
    // is set.
    QTest::newRow("status message") << message << QStringLiteral("Rain stops play");

    MatchScore batting;
    batting.teamA = Team(QStringLiteral("X"), 10);
    QTest::newRow("batting") << batting << QStringLiteral("X is Batting now");

    MatchScore target = batting;
    target.teamB = Team(QStringLiteral("Y"), 250);
    // The target is the other side's runs just as the card gives them: 250 stays 250, with no run
    // added.
    QTest::newRow("target") << target << QStringLiteral("X is Batting now [Target : 250]");

    MatchScore negative = batting;
    negative.teamB = Team(QStringLiteral("Y"), -3);
    // A negative number is not shown as a target. The "batting" row above covers 0, the default,
    // which is left out as well.
    QTest::newRow("negative target") << negative << QStringLiteral("X is Batting now");

    MatchScore noTeam;
    noTeam.teamB = Team(QStringLiteral("Y"), 250);
    // The target is an addition to the batting side's line. Without that side the line is empty,
    // and since the card is not empty, the hint does not appear either.
    QTest::newRow("target without batting side") << noTeam << QString();

    MatchScore markup;
    markup.result.status = QStringLiteral("<b>A & B</b>");
    QTest::newRow("markup stays text") << markup << QStringLiteral("<b>A & B</b>");

    QTest::newRow("example") << ExampleScore() << QStringLiteral("In progress");
}

void TestScoreBoard::statusLine()
{
    QFETCH(MatchScore, score);
    QFETCH(QString, expected);
    QCOMPARE(StatusLine(score), expected);
}

// The status goes in brackets after two blanks. Without a status one trailing blank remains, and
// without an innings the line is empty even if a status is set.
void TestScoreBoard::inningsLine_data()
{
    QTest::addColumn<QString>("innings");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("expected");

    QTest::newRow("with status") << "2nd"
                                 << "Stumps"
                                 << "2nd Innings  [Stumps]";
    QTest::newRow("without status") << "2nd"
                                    << ""
                                    << "2nd Innings ";
    QTest::newRow("no innings") << ""
                                << "Stumps"
                                << "";
}

void TestScoreBoard::inningsLine()
{
    QFETCH(QString, innings);
    QFETCH(QString, status);
    QFETCH(QString, expected);
    MatchScore score;
    score.currentInnings = innings;
    score.details.status = status;
    QCOMPARE(InningsLine(score), expected);
}

// The score ends in a blank, which the tests for the accessible lines expect as well. Overs are
// floats, and 20.3f is not exactly 20.3, so the text has to be rounded to one decimal. The largest
// int shows that no digit grouping is added.
void TestScoreBoard::numbers()
{
    ScoreRecord team;
    QCOMPARE(ScoreText(team), QStringLiteral("0/0 "));
    team.runs = 123;
    team.wickets = 4;
    QCOMPARE(ScoreText(team), QStringLiteral("123/4 "));
    QCOMPARE(OversText(0.0f), QStringLiteral("Ovrs: 0.0"));
    QCOMPARE(OversText(20.3f), QStringLiteral("Ovrs: 20.3"));
    QCOMPARE(OversText(38.2f), QStringLiteral("Ovrs: 38.2"));
    QCOMPARE(DecimalText(7.2f), QStringLiteral("7.2"));
    QCOMPARE(DecimalText(0.0f), QStringLiteral("0.0"));
    QCOMPARE(NumberText(0), QStringLiteral("0"));
    QCOMPARE(NumberText(-5), QStringLiteral("-5"));
    QCOMPARE(NumberText(2147483647), QStringLiteral("2147483647"));
}

// Fixes the order of the cells against their headers. The two tables differ: runs are the second
// batsman cell but the third bowler cell, after the overs. An empty record gives an empty name and
// zeros, not blank figures.
void TestScoreBoard::rows()
{
    const MatchScore score = ExampleScore();
    QCOMPARE(BatsmanHeader(), (BoardRow{"Batsman", "Runs", "Balls", "Four's", "Six's"}));
    QCOMPARE(BowlerHeader(), (BoardRow{"Bowler", "Overs", "Runs", "Mdn", "Wkts"}));
    QCOMPARE(BatsmanCells(score.batsman1), (BoardRow{"Batter One", "64", "71", "6", "1"}));
    QCOMPARE(BatsmanCells(score.batsman2), (BoardRow{"Batter Two", "12", "20", "1", "0"}));
    QCOMPARE(BowlerCells(score.bowler), (BoardRow{"Bowler One", "7.2", "31", "1", "2"}));
    QCOMPARE(BowlerCells(ScoreRecord()), (BoardRow{"", "0.0", "0", "0", "0"}));
}

// The width of each row is given as a text and measured in the test's own font, so the cases do
// not depend on pixel numbers that vary with the font.
void TestScoreBoard::elideAtWord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fitting"); // the width is this text's width
    QTest::addColumn<QString>("expected");

    QTest::newRow("fits") << "alpha beta"
                          << "alpha beta"
                          << "alpha beta";
    // The room would take "alpha beta gam...", but a cut inside a word goes back to the end of the
    // word before it, which gives "alpha beta...".
    QTest::newRow("cut after a word") << "alpha beta gamma delta"
                                      << "alpha beta gam..."
                                      << "alpha beta...";
    // Blanks between the words that stay are kept as they are, while those just before the cut are
    // dropped.
    QTest::newRow("several blanks") << "alpha  beta   gamma"
                                    << "alpha  beta..."
                                    << "alpha  beta...";
    // There is no earlier word to go back to, so the first word itself is cut at the letter that
    // still fits.
    QTest::newRow("first word too long") << "alphabetagamma delta"
                                         << "alphab..."
                                         << "alphab...";
    QTest::newRow("line break is a blank") << "alpha\nbeta"
                                           << "alpha beta"
                                           << "alpha beta";
    // Even at width 0 the dots are returned, so the result can be wider than the room given.
    QTest::newRow("nothing fits") << "alpha"
                                  << ""
                                  << "...";
}

void TestScoreBoard::elideAtWord()
{
    QFETCH(QString, text);
    QFETCH(QString, fitting);
    QFETCH(QString, expected);
    const QFontMetricsF metrics(CreateWin32Font(QStringLiteral("Verdana"), 16, 8));
    QCOMPARE(ElideAtWord(text, metrics, metrics.horizontalAdvance(fitting)), expected);
}

// 450x160 holds the whole table. 447x156 cuts off its last 3 columns and 4 rows, which checks
// drawing at a clipped edge. Both sizes run with and without a card.
void TestScoreBoard::paint_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("example");

    QTest::newRow("450x160 empty") << QSize(450, 160) << false;
    QTest::newRow("450x160 example") << QSize(450, 160) << true;
    QTest::newRow("447x156 empty") << QSize(447, 156) << false;
    QTest::newRow("447x156 example") << QSize(447, 156) << true;
}

// Samples points that the centred texts do not reach to check fills and outlines, and counts
// pixels of another colour to check that text is there. Exact letter shapes are not compared.
void TestScoreBoard::paint()
{
    QFETCH(QSize, size);
    QFETCH(bool, example);
    CScoreBoard board;
    if (example)
        board.SetSnapshot(ExampleScore());
    const QImage image = Render(board, size);
    const int w = size.width();

    // Score box and overs strip, away from their centred texts.
    for (const QPoint& p : {QPoint(0, 0), QPoint(119, 0), QPoint(2, 30), QPoint(117, 34)})
        QCOMPARE(Pixel(image, p.x(), p.y()), kScore.name());
    for (const QPoint& p : {QPoint(0, 35), QPoint(119, 35), QPoint(2, 54), QPoint(119, 54)})
        QCOMPARE(Pixel(image, p.x(), p.y()), kOvers.name());
    // The score box ends at 34 and the overs strip covers 35 to 54, so the two areas together are
    // the 55 rows above the table.
    QVERIFY(CountOther(image, QRect(0, 0, 120, 35), kScore) > 0);  // runs/wickets
    QVERIFY(CountOther(image, QRect(0, 35, 120, 20), kOvers) > 0); // overs

    // The bands stretch to the right edge; their texts start 10 pixels in.
    for (const QPoint& p : {QPoint(120, 0), QPoint(129, 26), QPoint(w - 1, 0), QPoint(w - 1, 26)})
        QCOMPARE(Pixel(image, p.x(), p.y()), kStatus.name());
    for (const QPoint& p : {QPoint(120, 27), QPoint(129, 54), QPoint(w - 1, 27), QPoint(w - 1, 54)})
        QCOMPARE(Pixel(image, p.x(), p.y()), kInnings.name());
    // Not one pixel of text may lie in the 10 pixels between a band's left edge at 120 and its
    // text at 130.
    QCOMPARE(CountOther(image, QRect(120, 0, 10, 27), kStatus), 0);
    QCOMPARE(CountOther(image, QRect(120, 27, 10, 28), kInnings), 0);
    // The card's status line, or before any card the hint, whole.
    QVERIFY(CountOther(image, QRect(130, 0, w - 130, 27), kStatus) > 0);
    // The hint has to fit without being shortened at both sizes; at a width of 447 the room is 447
    // - 130 = 317 pixels.
    if (!example) {
        const QFontMetricsF metrics(CreateWin32Font(QStringLiteral("Verdana"), 16, 8));
        QCOMPARE(ElideAtWord(EmptyBoardHint(), metrics, w - 130), EmptyBoardHint());
    }
    // An empty board has no innings line, so its band stays plain; with the example card it must
    // hold text.
    QCOMPARE(CountOther(image, QRect(130, 27, w - 130, 28), kInnings) > 0, example);

    // Every cell: outline on its first and last rows and columns, fill
    // inside, also where the client area cuts the table.
    for (const Row& row : kRows) {
        // The side outlines are read at half height and the top and bottom ones 2 pixels in from
        // the left, so each sample lies on one edge and not on a corner.
        const int mid = (row.top + row.bottom) / 2;
        for (int i = 0; i < 5; ++i) {
            const int left = kEdges[i];
            const int right = kEdges[i + 1];
            QCOMPARE(Pixel(image, left, mid), row.line.name());
            QCOMPARE(Pixel(image, left + 2, row.top), row.line.name());
            // The last row ends at 160, so at a height of 156 its lower outline is outside the
            // image and cannot be read. The right edge at 450 is skipped in the same way at a
            // width of 447.
            if (row.bottom <= size.height())
                QCOMPARE(Pixel(image, left + 2, row.bottom - 1), row.line.name());
            if (right <= w)
                QCOMPARE(Pixel(image, right - 1, mid), row.line.name());
            QCOMPARE(Pixel(image, left + 1, row.top + 1), row.fill.name());
            // Takes the inside corner of the part that is visible. The bowler row is sampled at
            // 160 - 2 = 158 on the full board and at 156 - 2 = 154 on the cut one.
            QCOMPARE(Pixel(image, std::min(right, w) - 2, std::min(row.bottom, size.height()) - 2),
                     row.fill.name());
        }
    }

    // Headers and numbers always show; names only with a snapshot.
    const QRect firstNameInside(1, 71, 248, 23);
    // The rectangle leaves out the cell's outline, whose colour would otherwise be counted as
    // text.
    QCOMPARE(CountOther(image, firstNameInside, kBatsmanRowFill) > 0, example);
    // 18 rows from 136 end at 153, inside the image even at a height of 156.
    QCOMPARE(CountOther(image, QRect(1, 136, 248, 18), kBowlerRowFill) > 0, example);
    QVERIFY(CountOther(image, QRect(1, 56, 248, 13), kBatsmanHeaderFill) > 0);
    // The figures are drawn as 0 even without a snapshot, so these cells must hold text in both
    // cases.
    QVERIFY(CountOther(image, QRect(251, 71, 48, 23), kBatsmanRowFill) > 0);
    QVERIFY(CountOther(image, QRect(351, 121, 48, 13), kBowlerHeaderFill) > 0);
    QVERIFY(CountOther(image, QRect(251, 136, 48, 18), kBowlerRowFill) > 0);
}

// Uses a name far wider than 250 pixels and a ten-digit number wider than a cell of 50. Both are
// centred, so they are cut on both sides and must leave the outlines and the space beside the
// table alone.
void TestScoreBoard::longTextsAreCentredAndClipped()
{
    MatchScore score;
    score.batsman1.name = QString(60, u'W');
    score.bowler.wickets = 2147483647;
    CScoreBoard board;
    board.SetSnapshot(score);
    // 600 is 150 more than the table's width, which leaves a strip where text running over would
    // show.
    const QImage image = Render(board, QSize(600, 160));

    // The name reaches both sides of its cell, inside the outline.
    for (int y = 70; y < 95; ++y) {
        // Columns 0 and 249 are the name cell's outline; text drawn over them would change their
        // colour.
        QCOMPARE(Pixel(image, 0, y), kBatsmanRowLine.name());
        QCOMPARE(Pixel(image, 249, y), kBatsmanRowLine.name());
    }
    // Text in the first and the last 10 pixels inside the cell shows that it is cut at both ends.
    // Text aligned left or right could not be told from this by one side alone.
    QVERIFY(CountOther(image, QRect(1, 71, 10, 23), kBatsmanRowFill) > 0);
    QVERIFY(CountOther(image, QRect(239, 71, 10, 23), kBatsmanRowFill) > 0);
    // A number wider than the last cell does not spill past the table.
    QVERIFY(CountOther(image, QRect(401, 136, 48, 23), kBowlerRowFill) > 0);
    // Starts at 55 because the bands above do stretch to the right edge. Below them the strip must
    // still have the magenta that Render filled in.
    QCOMPARE(CountOther(image, QRect(450, 55, 150, 105), QColor(Qt::magenta)), 0);
}

// Asks ElideAtWord for the shortened text and checks its form, then checks that the band holds
// text. The image is not compared with that text.
void TestScoreBoard::longStatusEndsInEllipsis()
{
    MatchScore score;
    score.result.status = QStringLiteral("Play has been suspended because of bad light and the "
                                         "umpires will inspect again at the next interval");
    CScoreBoard board;
    board.SetSnapshot(score);
    const QImage image = Render(board, QSize(450, 160));

    // The text stops short of the band's end: the last word was dropped.
    const QFontMetricsF metrics(CreateWin32Font(QStringLiteral("Verdana"), 16, 8));
    // 450 - 130 = 320 pixels is the room from the text's start to the right edge of the band.
    const QString shown = ElideAtWord(StatusLine(score), metrics, 450 - 130);
    QVERIFY(shown.endsWith(QStringLiteral("...")));
    // Without the three dots, what is left must be an unchanged beginning of the full line.
    QVERIFY(StatusLine(score).startsWith(shown.chopped(3)));
    QVERIFY(metrics.horizontalAdvance(shown) <= 320);
    QVERIFY(CountOther(image, QRect(130, 0, 320, 27), kStatus) > 0);
}

// The second card is empty, so a field left over from the first would make the comparison fail.
void TestScoreBoard::setSnapshotReplacesWholeSnapshot()
{
    CScoreBoard board;
    MatchScore first = ExampleScore();
    board.SetSnapshot(first);
    QCOMPARE(board.Snapshot(), first);
    const MatchScore second;
    board.SetSnapshot(second);
    QCOMPARE(board.Snapshot(), second);
}

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    // Only counts and lets the base class answer, which does not stop the event, so the watched
    // widget still paints.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Setting an equal card must cause no paint and a different one exactly one.
void TestScoreBoard::paintsOnlyWhenTheCardChanges_data()
{
    QTest::addColumn<MatchScore>("shown");
    QTest::addColumn<MatchScore>("next");
    QTest::addColumn<int>("paints");

    const MatchScore example = ExampleScore();
    // The second card is a separate object with equal contents, so the board has to compare values
    // to see that nothing changed.
    QTest::newRow("same card, parsed again") << example << ExampleScore() << 0;
    QTest::newRow("empty board, no card yet") << MatchScore() << MatchScore() << 0;
    QTest::newRow("first card") << MatchScore() << example << 1;
    MatchScore run = example;
    run.batsman2.runs += 1;
    QTest::newRow("one run") << example << run << 1;
    MatchScore status = example;
    // One blank at the end of the message is enough to count as a change, since texts are compared
    // as they stand.
    status.result.status += u' ';
    QTest::newRow("status text") << example << status << 1;
    QTest::newRow("card gone") << example << MatchScore() << 1;
}

void TestScoreBoard::paintsOnlyWhenTheCardChanges()
{
    QFETCH(MatchScore, shown);
    QFETCH(MatchScore, next);
    QFETCH(int, paints);

    // A sibling in the same window marks when a repaint pass has run: the
    // pass that paints it also paints the board if the board was dirty.
    QWidget window;
    window.resize(500, 200);
    auto* board = new CScoreBoard(&window);
    board->setGeometry(0, 0, 450, 160);
    auto* marker = new QWidget(&window);
    // Placed at 460, to the right of the board's 450, so that painting the marker does not draw
    // the board along with it.
    marker->setGeometry(460, 0, 10, 10);
    board->SetSnapshot(shown);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PaintCounter boardPaints;
    PaintCounter markerPaints;
    board->installEventFilter(&boardPaints);
    marker->installEventFilter(&markerPaints);
    window.repaint(); // whatever showing still had queued is painted first
    // Counting starts here; paints from showing the window would otherwise be added to the result.
    boardPaints.paints = 0;
    markerPaints.paints = 0;

    board->SetSnapshot(next);
    // Asked for after SetSnapshot and before the event loop runs, so both requests fall into the
    // same repaint pass.
    marker->update();
    // Once the marker has been painted the pass is over, and the board's count can be compared
    // even when 0 is expected, without waiting for a fixed time.
    QTRY_COMPARE(markerPaints.paints, 1);
    QCOMPARE(boardPaints.paints, paints);
    QCOMPARE(board->Snapshot(), next);
}

namespace {

// The region of every paint event a widget receives, together.
class PaintedRegion : public QObject {
public:
    QRegion region;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // The cast is valid because the type was checked just before. Regions are added up, so
            // a change painted in several events compares like one painted at once.
            region += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Gives a cell with its outline, in the board's coordinates. BoardCell(1, 2), the first batsman's
// balls, is x 300, y 70, 50 wide and 25 high. Rows 0 and 3 are the headers.
QRect BoardCell(int row, int column) // rows: 1 and 2 the batsmen, 4 the bowler
{
    const int tops[] = {55, 70, 95, 120, 135, 160};
    return QRect(kEdges[column], tops[row], kEdges[column + 1] - kEdges[column],
                 tops[row + 1] - tops[row]);
}

} // namespace

// Each row gives the card shown, the next card and the exact region that may be repainted. Several
// cards build on the one before, so that the pair differs in just the fields that the row is
// about.
void TestScoreBoard::repaintsOnlyWhatChanged_data()
{
    QTest::addColumn<MatchScore>("shown");
    QTest::addColumn<MatchScore>("next");
    QTest::addColumn<QRegion>("repainted");

    const MatchScore example = ExampleScore();
    const QRegion whole(0, 0, 450, 160);
    // The overs strip lies inside the score box. A change of the overs repaints the strip alone,
    // while a change of the runs repaints the whole box, strip included.
    const QRect scoreBox(0, 0, 120, 55), overs(0, 35, 120, 20);
    const QRect status(120, 0, 330, 27), innings(120, 27, 330, 28);

    MatchScore ball = example;
    ball.batsman1.balls += 1;
    QTest::newRow("a ball: the balls cell") << example << ball << QRegion(BoardCell(1, 2));
    // Built on ball, not on example, so that the first batsman's extra ball is no part of the
    // difference.
    MatchScore run = ball;
    run.batsman2.runs += 1;
    run.batsman2.balls += 1;
    QTest::newRow("a run: two cells")
        << ball << run << (QRegion(BoardCell(2, 1)) + BoardCell(2, 2));
    MatchScore over = example;
    over.teamA.overs = 38.3f;
    QTest::newRow("the overs strip, inside the score box") << example << over << QRegion(overs);
    MatchScore score = over;
    score.teamA.runs += 4;
    QTest::newRow("the score box") << over << score << QRegion(scoreBox);
    MatchScore message = example;
    message.result.status = QStringLiteral("Drinks");
    QTest::newRow("the status band") << example << message << QRegion(status);
    MatchScore innings3 = example;
    innings3.currentInnings = QStringLiteral("3");
    QTest::newRow("the innings band") << example << innings3 << QRegion(innings);
    MatchScore bowler = example;
    bowler.bowler.name = QStringLiteral("Bowler Two");
    bowler.bowler.overs = 0;
    // The bowler's runs, maidens and wickets stay as they were, so their three cells are not
    // repainted although the bowler is a new one.
    QTest::newRow("a new bowler's row")
        << example << bowler << (QRegion(BoardCell(4, 0)) + BoardCell(4, 1));
    MatchScore venue = example;
    venue.details.detail = QStringLiteral("Another ground");
    // The cards differ, but the board does not draw this field. The region is therefore empty,
    // which shows that the decision depends on what is drawn and not just on whether the cards are
    // equal.
    QTest::newRow("nothing shown changed") << example << venue << QRegion();

    // Texts whose ink may leave their part: the whole board, every time.
    MatchScore accent = example;
    accent.batsman1.name = QStringLiteral("Batt\u00e9r One");
    // An accent on either card is enough, the old or the new one. That is why the whole board is
    // also repainted in the row where the accent goes: its ink may have to be removed outside the
    // cell.
    QTest::newRow("an accent comes") << example << accent << whole;
    MatchScore accentBall = accent;
    accentBall.batsman2.balls += 1;
    QTest::newRow("a ball while an accent shows") << accent << accentBall << whole;
    QTest::newRow("the accent goes") << accentBall << example << whole;
    MatchScore stacked = example;
    stacked.batsman2.name = QStringLiteral("W") + QString(30, QChar(0x0301));
    QTest::newRow("marks stacked on a letter") << example << stacked << whole;
    MatchScore longName = example;
    longName.bowler.name = QString(40, u'W');
    // Width alone does not call for a whole repaint, because the text is cut at the cell's sides.
    QTest::newRow("a name wider than its cell is cut by it")
        << example << longName << QRegion(BoardCell(4, 0));
}

void TestScoreBoard::repaintsOnlyWhatChanged()
{
    // What the window shows after the repaint is what a whole paint of the
    // new card gives, pixel for pixel, however little was painted.
    QFETCH(MatchScore, shown);
    QFETCH(MatchScore, next);
    QFETCH(QRegion, repainted);

    QWidget window;
    window.resize(500, 200);
    auto* board = new CScoreBoard(&window);
    board->setGeometry(0, 0, 450, 160);
    auto* marker = new QWidget(&window);
    marker->setGeometry(460, 0, 10, 10);
    board->SetSnapshot(shown);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.repaint();
    PaintedRegion boardPaints;
    PaintCounter markerPaints;
    board->installEventFilter(&boardPaints);
    marker->installEventFilter(&markerPaints);

    board->SetSnapshot(next);
    marker->update();
    QTRY_COMPARE(markerPaints.paints, 1);
    // An exact comparison: painting too much fails just as painting too little does.
    QCOMPARE(boardPaints.region, repainted);

    // Reads back what the window really holds, so remains of the old card in an area that was not
    // repainted would show. The format is changed to the one Render uses, so that the two images
    // can be compared.
    const QImage onScreen = window.screen()
                                ->grabWindow(window.winId(), 0, 0, 450, 160)
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    // A second board that has shown no other card gives the reference for a complete paint.
    CScoreBoard whole;
    whole.SetSnapshot(next);
    QCOMPARE(onScreen, Render(whole, QSize(450, 160)));
}

namespace {

// Collects the names in child order, which is the order a screen reader walks through them.
QStringList ChildNames(QAccessibleInterface* iface)
{
    QStringList names;
    for (int i = 0; i < iface->childCount(); ++i)
        names << iface->child(i)->text(QAccessible::Name);
    return names;
}

} // namespace

void TestScoreBoard::readsAsTextInReadingOrder()
{
    QWidget window;
    window.resize(500, 200);
    auto* board = new CScoreBoard(&window);
    // The board is moved away from the window's corner, so that mixing up board and window
    // coordinates would show in the rectangles below.
    board->setGeometry(10, 20, 450, 160);
    board->SetSnapshot(ExampleScore());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(board);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Grouping);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Scoreboard"));
    // The strings the board draws, each row's figures after their headers.
    QCOMPARE(ChildNames(iface), (QStringList{
                                    "187/4 ",
                                    "Ovrs: 38.2",
                                    "In progress",
                                    "2 Innings  [Live]",
                                    "Batsman: Batter One, Runs: 64, Balls: 71, Four's: 6, Six's: 1",
                                    "Batsman: Batter Two, Runs: 12, Balls: 20, Four's: 1, Six's: 0",
                                    "Bowler: Bowler One, Overs: 7.2, Runs: 31, Mdn: 1, Wkts: 2",
                                }));

    // Each line is a label where it is drawn, and knows its place.
    const QPoint origin = board->mapToGlobal(QPoint(0, 0));
    // Seven lines for seven children. The header rows at 55 and 120 have no line of their own,
    // because their words are read together with the figures of each row.
    const QRect expected[] = {{0, 0, 120, 35},    {0, 35, 120, 20}, {120, 0, 330, 27},
                              {120, 27, 330, 28}, {0, 70, 450, 25}, {0, 95, 450, 25},
                              {0, 135, 450, 25}};
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* line = iface->child(i);
        QCOMPARE(line->role(), QAccessible::StaticText);
        // Accessible rectangles are in screen coordinates, hence the shift by the board's origin
        // on the screen.
        QCOMPARE(line->rect(), expected[i].translated(origin));
        QCOMPARE(line->parent(), iface);
        QCOMPARE(iface->indexOfChild(line), i);
        // The lookup by position has to agree with the one by index: the centre of a line must
        // give back the same interface object.
        QCOMPARE(iface->childAt(line->rect().center().x(), line->rect().center().y()), line);
        QVERIFY(!line->state().invisible);
    }
}

// Uses a board without showing it, so the lines have to follow the snapshot and cannot depend on a
// paint having taken place.
void TestScoreBoard::readingLinesFollowEachSnapshot()
{
    CScoreBoard board;
    board.resize(450, 160);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&board);
    QVERIFY(iface);
    // Before the first poll: what the empty board shows, the hint included.
    QCOMPARE(ChildNames(iface), (QStringList{"0/0 ", "Ovrs: 0.0", EmptyBoardHint(), "",
                                             "Batsman: , Runs: 0, Balls: 0, Four's: 0, Six's: 0",
                                             "Batsman: , Runs: 0, Balls: 0, Four's: 0, Six's: 0",
                                             "Bowler: , Overs: 0.0, Runs: 0, Mdn: 0, Wkts: 0"}));
    // Kept across the next SetSnapshot, as a screen reader may do. The same object must still be
    // child 0 afterwards and give the new text.
    QAccessibleInterface* scoreLine = iface->child(0);

    // A status too long for its band is read whole.
    MatchScore score = ExampleScore();
    score.teamA.runs = 191;
    score.result.status = QStringLiteral("Play has been suspended because of bad light and the "
                                         "umpires will inspect again at the next interval");
    board.SetSnapshot(score);
    QCOMPARE(iface->child(0), scoreLine);
    QCOMPARE(scoreLine->text(QAccessible::Name), QStringLiteral("191/4 "));
    // The drawn line would be shortened with dots, but the accessible one has to give the full
    // message.
    QCOMPARE(iface->child(2)->text(QAccessible::Name), score.result.status);
}

// Each field holds something that can turn the direction of the text after it. Put in front of the
// board's own words without being closed off, it could reverse them or move their figures.
void TestScoreBoard::feedTextKeepsOwnTextReading_data()
{
    QTest::addColumn<QString>("field");

    QTest::newRow("override never closed") << "\u202eTeam North";
    QTest::newRow("embedding never closed") << "\u202bTeam North";
    QTest::newRow("isolate never closed") << "\u2067Team North";
    // Digits that follow right-to-left letters are ordered with them, so even a name without
    // control characters can pull in figures of the board that come after it.
    QTest::newRow("right-to-left name") << "\u05e6\u05e4\u05d5\u05df 12";
}

void TestScoreBoard::feedTextKeepsOwnTextReading()
{
    QFETCH(QString, field);
    MatchScore score;
    // Team A is named by the field and team B has 152 runs, so the status line is the field
    // followed by the board's own words and the target.
    score.teamA = Team(field, 87);
    score.teamB = Team(QStringLiteral("Y"), 152);
    score.currentInnings = field;
    score.details.status = QStringLiteral("Live");
    score.batsman1.name = field;
    score.batsman1.runs = 64;
    score.batsman1.balls = 71;

    // What the board draws and what a screen reader reads alike.
    const BoardLines lines = ReadingLines(score);
    // BoardLine is converted by hand because a scoped enum does not serve as an index by itself.
    const auto at = [&lines](BoardLine line) { return lines[std::size_t(line)]; };
    QCOMPARE(at(BoardLine::Status), StatusLine(score));
    QCOMPARE(at(BoardLine::Innings), InningsLine(score));
    // Just the board's own part is given here; how the feed's text itself is ordered is not
    // checked.
    QVERIFY(ReadsLeftToRight(StatusLine(score), QStringLiteral(" is Batting now [Target : 152]")));
    QVERIFY(ReadsLeftToRight(InningsLine(score), QStringLiteral(" Innings  [Live]")));
    QVERIFY(ReadsLeftToRight(at(BoardLine::Batsman1), QStringLiteral(", Runs: 64, Balls: 71, ")));
}

// Three shapes that are hard to shorten: 20000 letters without a place to break, 60000 characters
// with very many places, and one letter with 20000 marks that cannot be split between them.
void TestScoreBoard::hugeTextsPaintInBoundedTime_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("no blanks") << QString(20000, u'W');
    QTest::newRow("short words") << QStringLiteral("Wi ").repeated(20000);
    QTest::newRow("one endless cluster") << QStringLiteral("W") + QString(20000, QChar(0x0301));
}

void TestScoreBoard::hugeTextsPaintInBoundedTime()
{
    // Every text of the board at once. A paint takes a few milliseconds;
    // one that measured the whole texts took many seconds.
    QFETCH(QString, text);
    MatchScore score;
    // Fills the text fields of all seven records, used or not, so the test need not know which of
    // them the board draws.
    for (ScoreRecord* record : {&score.result, &score.details, &score.teamA, &score.teamB,
                                &score.batsman1, &score.batsman2, &score.bowler}) {
        record->team = text;
        record->name = text;
        record->status = text;
        record->detail = text;
    }
    score.currentInnings = text;
    CScoreBoard board;
    // Done before the clock starts, so that the time for loading fonts is not counted.
    Render(board, QSize(447, 156)); // loads the fonts
    QElapsedTimer timer;
    timer.start();
    board.SetSnapshot(score);
    Render(board, QSize(447, 156));
    ReadingLines(score);
    // With the winner gone the band shows the status message. Clearing that as well further down
    // brings up the batting side's line, so the three long forms are each painted once.
    score.result.team.clear(); // the status band's other forms
    board.SetSnapshot(score);
    Render(board, QSize(447, 156));
    score.result.status.clear();
    board.SetSnapshot(score);
    Render(board, QSize(447, 156));
    // One limit covers three paints and one call of ReadingLines. It is far above the few
    // milliseconds a paint takes, to allow for slow machines, and the time measured is printed on
    // failure.
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
}

// Supplies main with the application object that fonts, widgets and the accessibility interfaces
// need.
QTEST_MAIN(TestScoreBoard)
#include "tst_scoreboard.moc"
