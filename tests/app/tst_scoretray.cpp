// SPDX-License-Identifier: MIT
#include "scoretray.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTextDocument>
#include <QWidget>

namespace {

MatchScore Card(const QString& team, int runs, int wickets, float overs, int otherRuns)
{
    MatchScore score;
    score.currentInnings = QStringLiteral("2nd");
    score.teamA.team = team;
    score.teamA.runs = runs;
    score.teamA.wickets = wickets;
    score.teamA.overs = overs;
    score.teamB.team = QStringLiteral("Hillcrest");
    score.teamB.runs = otherRuns;
    return score;
}

QStringList Texts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (const QAction* action : actions) {
        if (action->isVisible())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

} // namespace

class TestScoreTray : public QObject {
    Q_OBJECT

private slots:
    void toolTip_data();
    void toolTip();
    void liveFeedInToolTip_data();
    void liveFeedInToolTip();
    void followMenuIsSharedAheadOfOptions();
};

void TestScoreTray::toolTip_data()
{
    QTest::addColumn<std::optional<MatchScore>>("score");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("expected");

    MatchScore won = Card(QStringLiteral("Riverside"), 187, 4, 37.2f, 186);
    won.result.team = QStringLiteral("Riverside");
    won.result.status = QStringLiteral("Won easily");
    won.result.detail = QStringLiteral("6");

    QTest::newRow("no card yet") << std::optional<MatchScore>() << QString()
                                 << "StumpWatch: no score yet";
    QTest::newRow("no card, failed")
        << std::optional<MatchScore>() << "Could not get score  error []  Error code 12029  "
        << "StumpWatch: no score yet\n"
           "Last poll failed: Could not get score error [] Error "
           "code 12029";
    QTest::newRow("first innings")
        << std::optional(Card(QStringLiteral("Hillcrest"), 12, 0, 2.3f, 0)) << QString()
        << "Hillcrest 12/0 (2.3 ov)\nHillcrest is Batting now";
    QTest::newRow("chase") << std::optional(Card(QStringLiteral("Riverside"), 181, 3, 36.5f, 186))
                           << QString()
                           << "Riverside 181/3 (36.5 ov, target 186)\n"
                              "Riverside is Batting now [Target : 186]";
    QTest::newRow("result") << std::optional(won) << QString()
                            << "Riverside 187/4 (37.2 ov, target 186)\n"
                               "Riverside won by 6 wickets. Won easily";
    QTest::newRow("card without names") << std::optional(MatchScore()) << QString()
                                        << "0/0 (0.0 ov)\nRight-click: Follow, Live matches";
    QTest::newRow("last score kept after a failure")
        << std::optional(Card(QStringLiteral("Riverside"), 181, 3, 36.5f, 0)) << "XML Parser error"
        << "Riverside 181/3 (36.5 ov)\nRiverside is Batting now\nLast poll failed: XML Parser "
           "error";
    QTest::newRow("markup in the feed")
        << std::optional(Card(QStringLiteral("<b>River</b> &lt;i&gt;"), 1, 0, 0.1f, 0)) << QString()
        << "<\u2060b>River<\u2060/b> &\u2060lt;i&\u2060gt; 1/0 (0.1 ov)\n"
           "<\u2060b>River<\u2060/b> &\u2060lt;i&\u2060gt; is Batting now";
}

void TestScoreTray::toolTip()
{
    QFETCH(std::optional<MatchScore>, score);
    QFETCH(QString, failure);
    QFETCH(QString, expected);
    const QString tip = TrayToolTip(score, failure);
    QCOMPARE(tip, expected);
    // A tooltip that looks like markup is shown as rich text.
    QVERIFY(!Qt::mightBeRichText(tip));
}

void TestScoreTray::liveFeedInToolTip_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("ageSecs");
    QTest::addColumn<int>("intervalSecs");
    QTest::addColumn<QString>("expected");

    const QString score = QStringLiteral("Riverside 181/3 (36.5 ov, target 186)\n"
                                         "Riverside is Batting now [Target : 186]\n");
    const QString credit = QStringLiteral("Live data: CricketData.org");
    QTest::newRow("fresh") << QString() << 20 << 15 << score + credit;
    QTest::newRow("two calls old is still current") << QString() << 30 << 15 << score + credit;
    QTest::newRow("stale") << QString() << 31 * 60 << 15
                           << score + "Last update 31 min ago\n" + credit;
    QTest::newRow("hours old") << QString() << 2 * 3600 + 5 * 60 + 9 << 300
                               << score + "Last update 2 h 5 min ago\n" + credit;
    QTest::newRow("a spaced-out feed is not stale between its calls")
        << QString() << 9 * 60 << 300 << score + credit;
    QTest::newRow("the feed's own word")
        << "The day's 100 calls are used up; next call at 00:00 GMT" << 4000 << 900
        << score +
               "The day's 100 calls are used up; next call at 00:00 GMT\n"
               "Last update 1 h 6 min ago\n" +
               credit;
    QTest::newRow("no interval said: no age") << QString() << 99999 << -1 << score + credit;
}

void TestScoreTray::liveFeedInToolTip()
{
    QFETCH(QString, status);
    QFETCH(int, ageSecs);
    QFETCH(int, intervalSecs);
    QFETCH(QString, expected);

    const auto now = LiveState::Clock::now();
    const LiveState live = LiveState::From(
        FeedNote{QStringLiteral("CricketData.org"), status, ageSecs, intervalSecs}, now);
    const QString tip =
        TrayToolTip(Card(QStringLiteral("Riverside"), 181, 3, 36.5f, 186), QString(), live, now);
    QCOMPARE(tip, expected);

    // The age goes on counting from the last answer, with no new poll.
    if (intervalSecs > 0 && ageSecs <= 2 * intervalSecs) {
        const QString later =
            TrayToolTip(Card(QStringLiteral("Riverside"), 181, 3, 36.5f, 186), QString(), live,
                        now + std::chrono::seconds(2 * intervalSecs + 60));
        QVERIFY2(later.contains(QLatin1String("Last update ")), qPrintable(later));
    }
}

void TestScoreTray::followMenuIsSharedAheadOfOptions()
{
    QWidget window;
    ScoreTray tray(&window, QIcon());
    QCOMPARE(Texts(tray.Menu()->actions()), (QStringList{"&Options...", "-", "&Quit"}));

    auto* follow = new QMenu(QStringLiteral("F&ollow"), &window);
    QAction* sim = follow->addAction(QStringLiteral("Simulated match"));
    tray.SetFollowMenu(follow);
    QCOMPARE(Texts(tray.Menu()->actions()), (QStringList{"F&ollow", "&Options...", "-", "&Quit"}));
    QMenu* shown = tray.Menu()->actions().first()->menu();
    QVERIFY(shown);
    QCOMPARE(shown->actions(), QList<QAction*>{sim});

    // Entries that come and go later are followed.
    QAction* address = follow->addAction(QStringLiteral("Feed address..."));
    QTRY_COMPARE(shown->actions(), (QList<QAction*>{sim, address}));
    follow->removeAction(sim);
    QTRY_COMPARE(shown->actions(), QList<QAction*>{address});

    delete follow;
    QTRY_COMPARE(Texts(tray.Menu()->actions()), (QStringList{"&Options...", "-", "&Quit"}));
}

QTEST_MAIN(TestScoreTray)
#include "tst_scoretray.moc"
