// SPDX-License-Identifier: MIT
#include "alertrouter.h"
#include "notifydlg.h"
#include "settingkeys.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {

NotifyItem Alert(AlertFamily family, const QString& text)
{
    static const NotifyTemplates templates = BuildNotifyTemplates(RectL{0, 0, 210, 82});
    NotifyItem item = templates[family];
    item.text = text;
    return item;
}

QStringList PopupTexts(const QWidget& window)
{
    QStringList texts;
    for (const CNotifyDlg* popup : window.findChildren<CNotifyDlg*>())
        texts << popup->Item().text;
    texts.sort();
    return texts;
}

} // namespace

class TestAlertRouter : public QObject {
    Q_OBJECT

private slots:
    void styleFromSettingAndPlatform_data();
    void styleFromSettingAndPlatform();
    void quietHoldsBackAllButTheResult();
    void desktopWithoutServerFallsBackToPopups();
};

void TestAlertRouter::styleFromSettingAndPlatform_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("desktop");
    QTest::newRow("nothing stored, X") << ""
                                       << "xcb" << false;
    QTest::newRow("nothing stored, offscreen") << ""
                                               << "offscreen" << false;
    QTest::newRow("nothing stored, Wayland") << ""
                                             << "wayland" << true;
    QTest::newRow("nothing stored, Wayland EGL") << ""
                                                 << "wayland-egl" << true;
    QTest::newRow("desktop on X") << ALERTS_DESKTOP << "xcb" << true;
    QTest::newRow("pop-ups chosen on Wayland") << ALERTS_POPUPS << "wayland" << false;
    QTest::newRow("unknown value, X") << "banners"
                                      << "xcb" << false;
    QTest::newRow("unknown value, Wayland") << "Desktop"
                                            << "wayland" << true;
}

void TestAlertRouter::styleFromSettingAndPlatform()
{
    QFETCH(QString, stored);
    QFETCH(QString, platform);
    QFETCH(bool, desktop);
    QCOMPARE(AlertStyleFor(stored, platform) == AlertStyle::Desktop, desktop);
}

void TestAlertRouter::quietHoldsBackAllButTheResult()
{
    QWidget window;
    AlertRouter router(&window, AlertStyle::Popups);
    QVERIFY(!router.Quiet()); // no session bus here: nobody asks for quiet

    router.SetQuiet(true);
    router.Raise(Alert(AlertFamily::Four, QStringLiteral("Four by A. Batter")));
    router.Raise(Alert(AlertFamily::Result, QStringLiteral("Riverside won")));
    router.Raise(Alert(AlertFamily::Match, QStringLiteral("Innings break")));
    QCOMPARE(PopupTexts(window), QStringList());

    // Only the result is news afterwards, once.
    router.SetQuiet(false);
    QCOMPARE(PopupTexts(window), QStringList{"Riverside won"});
    router.SetQuiet(true);
    router.SetQuiet(false);
    QCOMPARE(PopupTexts(window).size(), 1);

    router.Raise(Alert(AlertFamily::Six, QStringLiteral("Six by A. Batter")));
    QCOMPARE(PopupTexts(window), (QStringList{"Riverside won", "Six by A. Batter"}));
}

void TestAlertRouter::desktopWithoutServerFallsBackToPopups()
{
    // No session bus at all (the test's environment): the painted pop-up.
    QWidget window;
    AlertRouter router(&window, AlertStyle::Desktop);
    router.SetScore(QStringLiteral("Riverside 31/0 (3.0 ov)"));
    router.Raise(Alert(AlertFamily::Bowler, QStringLiteral("New bowler")));
    QTRY_COMPARE(PopupTexts(window), QStringList{"New bowler"});
}

QTEST_MAIN(TestAlertRouter)
#include "tst_alertrouter.moc"
