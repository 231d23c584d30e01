// SPDX-License-Identifier: MIT
#include "dbusmenuexporter.h"
#include "scoretray.h"
#include "statusnotifieritem.h"

#include <QAction>
#include <QActionGroup>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QWidget>

namespace {

// Builds a card with the second innings under way and Hillcrest as the other side. otherRuns
// becomes teamB.runs, and the tooltip and label show a target when it is above zero: 186 gives
// "target 186", 0 gives none. The digit after the point in overs counts balls, so 36.5f reads as
// 36 overs and 5 balls. The result is left at its defaults, so a finished match needs it filled in
// afterwards.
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

// Lets an expected property set be written inline and compared whole, so a surplus property fails
// the comparison just as a missing one does. A key given twice keeps its last value.
QVariantMap Map(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap map;
    for (const auto& [key, value] : entries)
        map.insert(key, value);
    return map;
}

// Reduces a menu to what a user would see, in order: hidden actions are left out and a separator
// becomes "-". The text keeps its "&" mnemonic marker, so expected lists must contain it as well.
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

// Checks the tray's tooltip, label, icon data and menu, from the plain text functions up to the
// menu as a panel reads it over D-Bus. The exporter is called directly, so no bus or panel is
// needed. Qt Test runs initTestCase first, then each slot, calling a slot once for each row of the
// _data slot that shares its name. The tests share no fields; each builds its own window, tray or
// menu on the stack. A failed check returns from the current function, so later checks for that
// row are skipped.
class TestScoreTray : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs a data slot with its test by name alone. Renaming one without the other leaves
    // the test without its rows, and QFETCH then has nothing to fetch.
    void toolTip_data();
    void toolTip();
    void liveFeedInToolTip_data();
    void liveFeedInToolTip();
    void followMenuIsSharedAheadOfOptions();
    void openingTheCopyOpensTheSource();
    void addedEntryGoesBeforeOptions();
    void labelGuideHoldsTheInnings_data();
    void labelGuideHoldsTheInnings();
    void iconPixmapsInNetworkByteOrder();
    void dbusMenuLabel_data();
    void dbusMenuLabel();
    void dbusMenuEntries();
    void dbusMenuChangesAreToldOnceSettled();
    void dbusMenuFillsOnDemandAndClicksAfterTheReply();
};

void TestScoreTray::initTestCase()
{
    // The icons made here stay off the desktop's own panel, if it has one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/stumpwatch-test-bus");
}

void TestScoreTray::toolTip_data()
{
    QTest::addColumn<std::optional<MatchScore>>("score");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("expected");

    // Here the chasing side has won: 4 wickets are down and detail carries the margin as text,
    // "6", which the tooltip turns into "won by 6 wickets".
    MatchScore won = Card(QStringLiteral("Riverside"), 187, 4, 37.2f, 186);
    won.result.team = QStringLiteral("Riverside");
    won.result.status = QStringLiteral("Won easily");
    won.result.detail = QStringLiteral("6");

    // An empty failure string means the last poll did not fail, so no failure line is expected.
    QTest::newRow("no card yet") << std::optional<MatchScore>() << QString()
                                 << "StumpWatch: no score yet";
    // The failure text comes with double spaces and trailing blanks. The expected line has single
    // spaces and no tail, so whitespace must be collapsed before the text is shown.
    QTest::newRow("no card, failed")
        << std::optional<MatchScore>() << "Could not get score  error []  Error code 12029  "
        << "StumpWatch: no score yet\n"
           "Last poll failed: Could not get score error [] Error "
           "code 12029";
    // With otherRuns at 0 there is no target, neither in the brackets after the overs nor at the
    // end of the batting line, even though currentInnings says "2nd".
    QTest::newRow("first innings")
        << std::optional(Card(QStringLiteral("Hillcrest"), 12, 0, 2.3f, 0)) << QString()
        << "Hillcrest 12/0 (2.3 ov)\nHillcrest is Batting now";
    QTest::newRow("chase") << std::optional(Card(QStringLiteral("Riverside"), 181, 3, 36.5f, 186))
                           << QString()
                           << "Riverside 181/3 (36.5 ov, target 186)\n"
                              "Riverside is Batting now [Target : 186]";
    // Once a result is set, its line takes the place of "is Batting now", and status is added
    // after the margin. The target stays in the score line.
    QTest::newRow("result") << std::optional(won) << QString()
                            << "Riverside 187/4 (37.2 ov, target 186)\n"
                               "Riverside won by 6 wickets. Won easily";
    // A default card has empty team names. The score line must then start at the runs with no
    // leading space, and a hint about the menu replaces the batting line.
    QTest::newRow("card without names") << std::optional(MatchScore()) << QString()
                                        << "0/0 (0.0 ov)\nRight-click: Follow, Live matches";
    QTest::newRow("last score kept after a failure")
        << std::optional(Card(QStringLiteral("Riverside"), 181, 3, 36.5f, 0)) << "XML Parser error"
        << "Riverside 181/3 (36.5 ov)\nRiverside is Batting now\nLast poll failed: XML Parser "
           "error";
    // A word joiner, U+2060, is expected after each "<" and each "&". It has no width, so the
    // reader still sees the feed's characters, but "<b>" no longer parses as a tag nor "&lt;" as
    // an entity.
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

// Each row gives the feed's age and its call interval in seconds. The rows fit a limit of two
// intervals: 30 s at an interval of 15 is still current, 540 s at 300 is under 600, and 1860 s at
// 15 is stale. The credit is the last line in each row, after any status and age.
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
    // 7509 s is 2 h, 5 min and 9 s. The odd seconds are dropped, and the hour form takes over from
    // plain minutes.
    QTest::newRow("hours old") << QString() << 2 * 3600 + 5 * 60 + 9 << 300
                               << score + "Last update 2 h 5 min ago\n" + credit;
    QTest::newRow("a spaced-out feed is not stale between its calls")
        << QString() << 9 * 60 << 300 << score + credit;
    // The feed's status goes ahead of the age. 4000 s is past two intervals of 900 and holds 66
    // whole minutes, hence 1 h 6 min.
    QTest::newRow("the feed's own word")
        << "The day's 100 calls are used up; next call at 00:00 GMT" << 4000 << 900
        << score +
               "The day's 100 calls are used up; next call at 00:00 GMT\n"
               "Last update 1 h 6 min ago\n" +
               credit;
    // An interval of -1 stands for one the feed did not give. With nothing to measure staleness
    // against, even 99999 s shows no age.
    QTest::newRow("no interval said: no age") << QString() << 99999 << -1 << score + credit;
}

void TestScoreTray::liveFeedInToolTip()
{
    QFETCH(QString, status);
    QFETCH(int, ageSecs);
    QFETCH(int, intervalSecs);
    QFETCH(QString, expected);

    // One clock reading serves both the state and the tooltip, so the age is exactly ageSecs. A
    // second reading would add the time between the calls, which could tip the row at exactly 30 s
    // over its limit.
    const auto now = LiveState::Clock::now();
    const LiveState live = LiveState::From(
        FeedNote{QStringLiteral("CricketData.org"), status, ageSecs, intervalSecs}, now);
    const QString tip =
        TrayToolTip(Card(QStringLiteral("Riverside"), 181, 3, 36.5f, 186), QString(), live, now);
    QCOMPARE(tip, expected);

    // The age goes on counting from the last answer, with no new poll.
    if (intervalSecs > 0 && ageSecs <= 2 * intervalSecs) {
        // The same LiveState is asked again at a later time. For the fresh row the age becomes 20
        // + 90 = 110 s, past the limit of 30, so the age line must appear. Rows already stale at
        // the start, or without an interval, are skipped by the condition above.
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
    // This compares pointers, not texts: the tray's submenu shows the very same QAction objects as
    // the source menu, so state and clicks are shared without copying.
    QCOMPARE(shown->actions(), QList<QAction*>{sim});

    // Entries that come and go later are followed.
    QAction* address = follow->addAction(QStringLiteral("Feed address..."));
    // The retrying compare runs the event loop until the lists agree, which allows the tray to
    // catch up later than the change itself.
    QTRY_COMPARE(shown->actions(), (QList<QAction*>{sim, address}));
    follow->removeAction(sim);
    QTRY_COMPARE(shown->actions(), QList<QAction*>{address});

    // Deleting the source must take the tray's entry away too. The QMenu also leaves its parent's
    // child list here, so the window does not delete it a second time.
    delete follow;
    QTRY_COMPARE(Texts(tray.Menu()->actions()), (QStringList{"&Options...", "-", "&Quit"}));
}

void TestScoreTray::openingTheCopyOpensTheSource()
{
    // The panel opens the icon's Follow; the window's menu marks the match
    // followed when it opens, and must do so then too.
    QWidget window;
    ScoreTray tray(&window, QIcon());
    auto* follow = new QMenu(QStringLiteral("&Follow"), &window);
    QAction* sim = follow->addAction(QStringLiteral("Simulated match"));
    sim->setCheckable(true);
    connect(follow, &QMenu::aboutToShow, sim, [sim] { sim->setChecked(true); });
    tray.SetFollowMenu(follow);
    DBusMenuExporter* exporter = tray.Item()->MenuExporter();
    // Id 0 is the root and depth -1 asks for the whole tree. Reading the layout does not open a
    // menu, so the state checked below is still 0.
    const auto root = exporter->Layout(0, -1);
    QVERIFY(root);
    const int followId = root->children[0].id;
    QCOMPARE(root->children[0].children[0].properties.value("toggle-state"), QVariant(0));

    // The id belongs to the tray's own submenu, so the opening has to be passed on to the source
    // menu, whose aboutToShow checks the action. The answer true tells the panel to fetch the
    // layout again.
    QCOMPARE(exporter->AboutToShow(followId), std::optional(true));
    const auto opened = exporter->Layout(followId, 1);
    QVERIFY(opened);
    QCOMPARE(opened->children.size(), 1);
    QCOMPARE(opened->children[0].properties.value("toggle-state"), QVariant(1));
}

void TestScoreTray::addedEntryGoesBeforeOptions()
{
    QWidget window;
    ScoreTray tray(&window, QIcon());
    auto* alerts = new QAction(QStringLiteral("Alerts as desktop notifications"), &window);
    alerts->setCheckable(true);
    tray.AddMenuAction(alerts);
    QCOMPARE(Texts(tray.Menu()->actions()),
             (QStringList{"Alerts as desktop notifications", "&Options...", "-", "&Quit"}));

    // The panel's label: nothing until a card has come, then its short score.
    QCOMPARE(tray.Label(), QString());
    tray.SetScore(Card(QStringLiteral("Riverside"), 12, 0, 2.3f, 0));
    QCOMPARE(tray.Label(), QStringLiteral("Riverside 12/0 (2.3 ov)"));
    QCOMPARE(tray.Item()->Label(), tray.Label());
    // The guide keeps the team name and puts 8 in each digit place, with room for three digits of
    // runs, two of wickets and two of overs. "12/0 (2.3 ov)" therefore gets the guide "888/88
    // (88.8 ov)".
    QCOMPARE(tray.Item()->LabelGuide(), QStringLiteral("Riverside 888/88 (88.8 ov)"));
}

// Each row is a list of cards from one innings, in playing order. When steady is true all of them
// must give the same guide; when false that comparison is dropped, but the label must still fit
// its own guide.
void TestScoreTray::labelGuideHoldsTheInnings_data()
{
    QTest::addColumn<QList<MatchScore>>("balls");
    QTest::addColumn<bool>("steady");

    QList<MatchScore> first;
    // Only the first element names std::tuple; the element type is deduced from it and the other
    // braces convert to it. The values step through one, two and three digits of runs and reach 10
    // wickets, all within "888/88 (88.8 ov)".
    for (const auto& [runs, wickets, overs] :
         {std::tuple{0, 0, 0.0f}, {9, 0, 1.5f}, {10, 1, 2.0f}, {99, 2, 9.6f}, {250, 10, 49.6f}})
        first << Card(QStringLiteral("Hillcrest"), runs, wickets, overs, 0);
    QTest::newRow("first innings") << first << true;

    QList<MatchScore> chase;
    for (const auto& [runs, wickets, overs] :
         {std::tuple{0, 0, 0.0f}, {8, 1, 0.4f}, {186, 10, 44.1f}})
        chase << Card(QStringLiteral("Riverside"), runs, wickets, overs, 251);
    QTest::newRow("chase") << chase << true;

    // More digits than a day's innings has: the guide grows with them.
    QList<MatchScore> longDays;
    // 128.3 overs needs a third digit and 1003 runs a fourth, so the guide cannot stay the same
    // through this list.
    for (const auto& [runs, wickets, overs] :
         {std::tuple{5, 0, 1.1f}, {412, 6, 128.3f}, {1003, 9, 201.5f}})
        longDays << Card(QStringLiteral("Riverside"), runs, wickets, overs, 0);
    QTest::newRow("a long innings") << longDays << false;
}

void TestScoreTray::labelGuideHoldsTheInnings()
{
    QFETCH(QList<MatchScore>, balls);
    QFETCH(bool, steady);
    // The panel keeps the guide's room for the label: the same guide from
    // ball to ball keeps the icons beside it still.
    const QString guide = ShortScoreGuide(balls.first());
    for (const MatchScore& ball : balls) {
        const QString label = ShortScore(ball);
        const QString ballGuide = ShortScoreGuide(ball);
        // This compares numbers of characters, not widths in pixels. A guide shorter than its
        // label would reserve too little room.
        QVERIFY2(label.size() <= ballGuide.size(), qPrintable(label + " / " + ballGuide));
        QVERIFY(ballGuide.startsWith(ball.teamA.team + QLatin1Char(' ')));
        if (steady)
            QCOMPARE(ballGuide, guide);
    }
}

void TestScoreTray::iconPixmapsInNetworkByteOrder()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(0x11, 0x22, 0x33));
    // One transparent pixel in the first corner, against an opaque fill elsewhere, shows that
    // alpha is carried over and that the rows start at the top left.
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    const QList<SniIconPixmap> pixmaps = SniPixmaps(QIcon(QPixmap::fromImage(image)));
    QCOMPARE(pixmaps.size(), 3);
    for (const auto& [pixmap, size] :
         {std::pair{pixmaps[0], 16}, {pixmaps[1], 22}, {pixmaps[2], 32}}) {
        QCOMPARE(pixmap.width, size);
        QCOMPARE(pixmap.height, size);
        // Four bytes a pixel with no padding between rows: 1024 bytes at 16, 1936 at 22 and 4096
        // at 32.
        QCOMPARE(pixmap.bytes.size(), size * size * 4);
        // Alpha, red, green, blue, whatever the machine's byte order.
        const QByteArray last = pixmap.bytes.right(4);
        QCOMPARE(last, QByteArray("\xff\x11\x22\x33"));
    }
    // The corner is checked at 32 alone, the source's own size, because scaling down may blend it
    // with its neighbours. The array is built by count, since a string literal of zero bytes would
    // end at the first one.
    QCOMPARE(pixmaps[2].bytes.left(4), QByteArray(4, '\0'));
    QVERIFY(SniPixmaps(QIcon()).isEmpty());
}

// Qt marks a mnemonic with "&" and writes a literal one as "&&"; a D-Bus menu label marks it with
// "_" and writes a literal one as "__". The rows cover the conversion both ways, including markers
// with no letter to act on.
void TestScoreTray::dbusMenuLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");

    QTest::newRow("mnemonic") << "&Options..."
                              << "_Options...";
    QTest::newRow("mnemonic inside") << "Feed &address..."
                                     << "Feed _address...";
    QTest::newRow("literal ampersand") << "Riverside && Hillcrest"
                                       << "Riverside & Hillcrest";
    // Pairs are taken from the left: the first two ampersands make one literal "&", and the third
    // marks the B.
    QTest::newRow("literal ampersand then mnemonic") << "&&&Both"
                                                     << "&_Both";
    QTest::newRow("underscore stays text") << "River_side v Hill_crest"
                                           << "River__side v Hill__crest";
    // Here the marked character is itself an underscore. The marker is dropped and the underscore
    // doubled, because "___" would leave it unclear where the mnemonic lies.
    QTest::newRow("mnemonic on an underscore") << "a&_b"
                                               << "a__b";
    QTest::newRow("ampersand at the end") << "Riverside &"
                                          << "Riverside ";
    QTest::newRow("plain") << "Simulated match"
                           << "Simulated match";
    QTest::newRow("markup is text") << "<b>River</b>"
                                    << "<b>River</b>";
}

void TestScoreTray::dbusMenuLabel()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    QCOMPARE(DBusMenuLabel(text), label);
}

void TestScoreTray::dbusMenuEntries()
{
    QMenu menu;
    menu.addAction(QStringLiteral("&Options..."));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Disabled"))->setEnabled(false);
    menu.addAction(QStringLiteral("Hidden"))->setVisible(false);
    QAction* alerts = menu.addAction(QStringLiteral("&Alerts"));
    alerts->setCheckable(true);
    alerts->setChecked(true);
    QMenu* follow = menu.addMenu(QStringLiteral("&Follow"));
    auto* group = new QActionGroup(follow);
    // The group's policy decides the toggle type: a checkable action in an exclusive group is told
    // as "radio", while one in a group with policy None stays a "checkmark", like one in no group.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (const QString& text :
         {QStringLiteral("&Simulated match"), QStringLiteral("Feed &address...")}) {
        QAction* choice = follow->addAction(text);
        choice->setCheckable(true);
        group->addAction(choice);
    }
    group->actions().first()->setChecked(true);
    auto* loose = new QActionGroup(follow);
    loose->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    QAction* many = follow->addAction(QStringLiteral("One of many"));
    many->setCheckable(true);
    loose->addAction(many);
    follow->addMenu(QStringLiteral("&Live matches"));

    DBusMenuExporter exporter(&menu);
    const auto root = exporter.Layout(0, -1);
    QVERIFY(root);
    QCOMPARE(root->id, 0);
    QCOMPARE(root->properties, Map({{"children-display", "submenu"}}));

    const auto label = [](const char* text) { return std::pair<QString, QVariant>("label", text); };
    // Properties at their defaults are left out, so "enabled" and "visible" appear only when
    // false. A hidden entry is still listed, and toggle-state is given just for checkable actions,
    // even when it is 0.
    const QList<QVariantMap> expected{
        Map({label("_Options...")}),
        Map({{"type", "separator"}}),
        Map({label("Disabled"), {"enabled", false}}),
        Map({label("Hidden"), {"visible", false}}),
        Map({label("_Alerts"), {"toggle-type", "checkmark"}, {"toggle-state", 1}}),
        Map({label("_Follow"), {"children-display", "submenu"}}),
    };
    QCOMPARE(root->children.size(), expected.size());
    // The set starts with the root's id, so an entry reusing 0 would be noticed. With six entries
    // and four choices, the check at the end needs 11 different ids.
    QSet<int> ids{0};
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(root->children[i].properties, expected[i]);
        ids.insert(root->children[i].id);
        QCOMPARE(exporter.IdOf(menu.actions()[i]), root->children[i].id);
    }

    const QList<DBusMenuLayoutItem>& choices = root->children.last().children;
    const QList<QVariantMap> expectedChoices{
        Map({label("_Simulated match"), {"toggle-type", "radio"}, {"toggle-state", 1}}),
        Map({label("Feed _address..."), {"toggle-type", "radio"}, {"toggle-state", 0}}),
        Map({label("One of many"), {"toggle-type", "checkmark"}, {"toggle-state", 0}}),
        Map({label("_Live matches"), {"children-display", "submenu"}}),
    };
    QCOMPARE(choices.size(), expectedChoices.size());
    for (int i = 0; i < expectedChoices.size(); ++i) {
        QCOMPARE(choices[i].properties, expectedChoices[i]);
        ids.insert(choices[i].id);
    }
    QCOMPARE(ids.size(), 1 + expected.size() + expectedChoices.size());

    // One level only, and only the properties asked for.
    const auto shallow = exporter.Layout(root->children.last().id, 0, {"label", "toggle-type"});
    QVERIFY(shallow);
    QCOMPARE(shallow->properties, Map({label("_Follow")}));
    QVERIFY(shallow->children.isEmpty());
    QCOMPARE(exporter.Properties(choices[0].id, {"toggle-state"}), Map({{"toggle-state", 1}}));
    QVERIFY(!exporter.Layout(9999, -1));
    QVERIFY(!exporter.Properties(9999));
}

void TestScoreTray::dbusMenuChangesAreToldOnceSettled()
{
    QMenu menu;
    QAction* first = menu.addAction(QStringLiteral("First"));
    QAction* alerts = menu.addAction(QStringLiteral("Alerts"));
    alerts->setCheckable(true);
    QMenu* follow = menu.addMenu(QStringLiteral("Follow"));
    QAction* choice = follow->addAction(QStringLiteral("Choice"));
    DBusMenuExporter exporter(&menu);
    QSignalSpy layouts(&exporter, &DBusMenuExporter::layoutUpdated);
    QSignalSpy properties(&exporter, &DBusMenuExporter::itemsPropertiesUpdated);
    // This read also sets the baseline: the ids taken below belong to this layout, and later
    // signals are judged against it.
    QVERIFY(exporter.Layout(0, -1)); // what the panel has seen
    const int firstId = exporter.IdOf(first);
    const int alertsId = exporter.IdOf(alerts);
    const int followId = exporter.IdOf(follow->menuAction());
    const uint revision = exporter.Revision();

    // A burst of changes in one menu is one update of that menu; a change
    // that no property shows is none.
    QAction* second = follow->addAction(QStringLiteral("Second"));
    follow->removeAction(choice);
    follow->addAction(choice);
    first->setStatusTip(QStringLiteral("Not in any property"));
    // Three edits to Follow have to arrive as one signal with the revision raised by one, naming
    // Follow as the parent. Its entries now stand as Second, Choice.
    QTRY_COMPARE(layouts.size(), 1);
    QCOMPARE(layouts[0][0].toUInt(), revision + 1);
    QCOMPARE(layouts[0][1].toInt(), followId);
    QCOMPARE(properties.size(), 0);
    const auto now = exporter.Layout(0, -1);
    QVERIFY(now);
    QCOMPARE(now->children[0].id, firstId);
    // Choice was removed and added again but keeps one id, now at position 1. Ids belong to
    // actions, not to places in the menu.
    QCOMPARE(exporter.IdOf(choice), now->children[2].children[1].id);
    QCOMPARE(exporter.IdOf(second), now->children[2].children[0].id);

    // Entries taken out and put back as they were: nothing to tell.
    follow->removeAction(second);
    follow->removeAction(choice);
    follow->addActions({second, choice});
    // The check mark follows its action, as a change of properties.
    alerts->setChecked(true);
    QTRY_COMPARE(properties.size(), 1);
    const auto updated = properties[0][0].value<QList<DBusMenuItem>>();
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated[0].id, alertsId);
    QCOMPARE(updated[0].properties, Map({{"toggle-state", 1}}));
    QVERIFY(properties[0][1].value<QList<DBusMenuItemKeys>>().isEmpty());
    // The one further layout update names the root, where Alerts sits. None names Follow, whose
    // entries went out and came back in the same order.
    QCOMPARE(layouts.size(), 2);
    QCOMPARE(layouts[1][1].toInt(), 0);

    // A property back at its default is told as removed.
    first->setEnabled(false);
    // The wait matters: enabling the action again before this change is told would leave nothing
    // different to report, and the removal checked below would not come.
    QTRY_COMPARE(properties.size(), 2);
    first->setEnabled(true);
    QTRY_COMPARE(properties.size(), 3);
    const auto removed = properties[2][1].value<QList<DBusMenuItemKeys>>();
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed[0].id, firstId);
    QCOMPARE(removed[0].names, QStringList{"enabled"});

    // A deleted action's id names nothing, and is not handed out again.
    delete second;
    QVERIFY(!exporter.Properties(exporter.IdOf(second)));
    QAction* third = follow->addAction(QStringLiteral("Third"));
    QVERIFY(exporter.Layout(0, -1));
    QVERIFY(exporter.IdOf(third) > exporter.IdOf(choice));
}

void TestScoreTray::dbusMenuFillsOnDemandAndClicksAfterTheReply()
{
    QMenu menu;
    QMenu* live = menu.addMenu(QStringLiteral("&Live matches"));
    // The menu fills itself when first opened. The isEmpty check keeps a second opening from
    // adding the match again, which is what lets the later AboutToShow answer false.
    connect(live, &QMenu::aboutToShow, live, [live] {
        if (live->isEmpty())
            live->addAction(QStringLiteral("Riverside v Hillcrest"));
    });
    QAction* options = menu.addAction(QStringLiteral("&Options..."));
    QSignalSpy triggered(options, &QAction::triggered);
    DBusMenuExporter exporter(&menu);
    const auto root = exporter.Layout(0, -1);
    QVERIFY(root);
    const int liveId = root->children[0].id;
    QVERIFY(root->children[0].children.isEmpty());

    QCOMPARE(exporter.AboutToShow(liveId), std::optional(true));
    const auto filled = exporter.Layout(liveId, -1);
    QVERIFY(filled);
    QCOMPARE(filled->children.size(), 1);
    QCOMPARE(filled->children[0].properties.value("label").toString(),
             QStringLiteral("Riverside v Hillcrest"));
    QCOMPARE(exporter.AboutToShow(liveId), std::optional(false));
    // The negation tests whether there is an answer at all, not its value: an optional holding
    // false would fail here. An unknown id must give no answer, as distinct from "nothing
    // changed".
    QVERIFY(!exporter.AboutToShow(9999));

    // A click may open a dialog: the action runs once the call has returned.
    QVERIFY(exporter.Event(exporter.IdOf(options), QStringLiteral("clicked")));
    // The count is read before the event loop has run again, so it must still be 0. The retrying
    // compare that follows runs the loop and lets the click through.
    QCOMPARE(triggered.size(), 0);
    QTRY_COMPARE(triggered.size(), 1);
    QVERIFY(exporter.Event(liveId, QStringLiteral("opened")));
    QVERIFY(!exporter.Event(9999, QStringLiteral("clicked")));
}

// Supplies main with an application object, which has to exist before the tests create widgets and
// menus. The moc output is included below because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_MAIN(TestScoreTray)
#include "tst_scoretray.moc"
