// SPDX-License-Identifier: MIT
#include "notifydlg.h"

#include <QAccessible>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

NotifyItem Item(int width, int height, int seconds)
{
    NotifyItem item;
    item.rect = {0, 0, width, height};
    item.seconds = seconds;
    item.text = QStringLiteral("Batter One ' FOUR ' ");
    return item;
}

} // namespace

class TestNotifyDlg : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void slideSequence_data();
    void slideSequence();
    void slideRunsOnItsTimer();
    void dismissTimerStartsAfterSlide_data();
    void dismissTimerStartsAfterSlide();
    void dismissDestroys();
    void otherTimerIdsAreIgnored();
    void enterAndEscapeHide_data();
    void enterAndEscapeHide();
    void ownerTakesPopupsWithIt();
    void readsAsAnAlertWithItsText();
};

void TestNotifyDlg::defaults()
{
    // Every pop-up's size derives from this one.
    QCOMPARE(kDefaultPopupRect, (RectL{0, 0, 210, 82}));
    CNotifyDlg defaults;
    QCOMPARE(defaults.SlideOffset(), 0);
    QVERIFY(!defaults.isVisible());
    QVERIFY(!defaults.IsSliding());
    QCOMPARE(defaults.DismissInterval(), 0);

    const Qt::WindowFlags flags = defaults.windowFlags();
    QCOMPARE(defaults.windowType(), Qt::Tool);
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Shown without activation and taking no keyboard until it is clicked
    // (see enterAndEscapeHide).
    QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(defaults.testAttribute(Qt::WA_ShowWithoutActivating));
}

void TestNotifyDlg::slideSequence_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("finalOffset");
    QTest::addColumn<int>("x");

    QTest::newRow("210x82") << 210 << 82 << 110 << 1067;
    QTest::newRow("210x102 six") << 210 << 102 << 130 << 1067;
    QTest::newRow("210x90 limit not exceeded by 110") << 210 << 90 << 120 << 1067;
    QTest::newRow("510x82 result") << 510 << 82 << 110 << 767;
    QTest::newRow("410x82 match") << 410 << 82 << 110 << 867;
}

void TestNotifyDlg::slideSequence()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, finalOffset);
    QFETCH(int, x);

    CNotifyDlg dlg(Item(width, height, 0));
    dlg.Create();
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.IsSliding());

    // Step by hand (the event loop does not run here, so the real timer
    // cannot interfere): one step was taken by Create.
    QList<int> offsets{dlg.SlideOffset()};
    QCOMPARE(dlg.geometry(), QRect(x, 1024 - 10, width, height));
    while (dlg.IsSliding() && offsets.size() < 100) {
        dlg.OnTimer(CNotifyDlg::SLIDE_TIMER);
        offsets << dlg.SlideOffset();
        QCOMPARE(dlg.geometry(), QRect(x, 1024 - dlg.SlideOffset(), width, height));
    }
    QList<int> expected;
    for (int offset = 10; offset <= finalOffset; offset += 10)
        expected << offset;
    QCOMPARE(offsets, expected);
    QCOMPARE(dlg.DismissInterval(), 0); // seconds 0
    QCOMPARE(dlg.findChild<QWidget*>()->geometry(), QRect(0, 0, width, height));
}

void TestNotifyDlg::slideRunsOnItsTimer()
{
    CNotifyDlg dlg(Item(210, 82, 0));
    dlg.Create();
    // The slide takes a fraction of a second; the deadline leaves room for a
    // busy machine or a sanitizer.
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsSliding(), 20000);
    QCOMPARE(dlg.SlideOffset(), 110);
    QCOMPARE(dlg.geometry(), QRect(1067, 1024 - 110, 210, 82));
    QVERIFY(dlg.isVisible());
}

void TestNotifyDlg::dismissTimerStartsAfterSlide_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("interval");

    QTest::newRow("5 s") << 5 << 5000;
    QTest::newRow("7 s") << 7 << 7000;
    QTest::newRow("0 stays") << 0 << 0;
    QTest::newRow("negative stays") << -1 << 0;
    QTest::newRow("huge is capped, not wrapped") << 3000000 << 2147483647;
}

void TestNotifyDlg::dismissTimerStartsAfterSlide()
{
    QFETCH(int, seconds);
    QFETCH(int, interval);

    CNotifyDlg dlg(Item(210, 82, seconds));
    dlg.Create();
    while (dlg.IsSliding()) {
        QCOMPARE(dlg.DismissInterval(), 0);
        dlg.OnTimer(CNotifyDlg::SLIDE_TIMER);
    }
    QCOMPARE(dlg.DismissInterval(), interval);
    QVERIFY(dlg.isVisible());
}

void TestNotifyDlg::dismissDestroys()
{
    QWidget owner;
    QPointer<CNotifyDlg> dlg = CNotifyDlg::ShowNotify(Item(210, 82, 1), &owner);
    QSignalSpy destroyed(dlg.data(), &QObject::destroyed);
    // A short slide, then one second shown; the deadline leaves room for a
    // busy machine or a sanitizer.
    QTRY_COMPARE_WITH_TIMEOUT(destroyed.count(), 1, 30000);
    QVERIFY(dlg.isNull());

    // Fired by hand: gone at once from the screen, freed by the event loop.
    QPointer<CNotifyDlg> second = CNotifyDlg::ShowNotify(Item(210, 82, 0), &owner);
    QSignalSpy secondDestroyed(second.data(), &QObject::destroyed);
    second->OnTimer(CNotifyDlg::DISMISS_TIMER);
    QVERIFY(!second->isVisible());
    QVERIFY(!second->IsSliding());
    QTRY_COMPARE(secondDestroyed.count(), 1);
}

void TestNotifyDlg::otherTimerIdsAreIgnored()
{
    QWidget owner;
    QPointer<CNotifyDlg> dlg = CNotifyDlg::ShowNotify(Item(210, 82, 0), &owner);
    const QRect before = dlg->geometry();
    for (int id : {0, 3, 100, -1})
        dlg->OnTimer(id);
    QCOMPARE(dlg->SlideOffset(), 10);
    QCOMPARE(dlg->geometry(), before);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!dlg.isNull());
    QVERIFY(dlg->isVisible());
}

void TestNotifyDlg::enterAndEscapeHide_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void TestNotifyDlg::enterAndEscapeHide()
{
    QFETCH(int, key);
    QWidget owner;
    QPointer<CNotifyDlg> dlg = CNotifyDlg::ShowNotify(Item(210, 82, 5), &owner);
    const auto takesKeyboard = [&dlg] {
        return !dlg->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus);
    };
    QVERIFY(!takesKeyboard());
    // A click, on the picture that fills it, lets it take the keyboard.
    QTest::mouseClick(dlg->findChild<QWidget*>(), Qt::LeftButton);
    QVERIFY(takesKeyboard());
    QTest::keyClick(dlg.data(), Qt::Key(key));
    QVERIFY(dlg->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!dlg.isNull());

    // Still sliding: the next step shows it again, and it still goes away
    // by its dismiss timer.
    QVERIFY(dlg->IsSliding());
    dlg->OnTimer(CNotifyDlg::SLIDE_TIMER);
    QVERIFY(dlg->isVisible());
    QVERIFY(!takesKeyboard()); // back without the keyboard until clicked again
    while (dlg->IsSliding())
        dlg->OnTimer(CNotifyDlg::SLIDE_TIMER);
    QCOMPARE(dlg->DismissInterval(), 5000);
}

void TestNotifyDlg::ownerTakesPopupsWithIt()
{
    auto owner = std::make_unique<QWidget>();
    QPointer<CNotifyDlg> first = CNotifyDlg::ShowNotify(Item(210, 82, 0), owner.get());
    QPointer<CNotifyDlg> second = CNotifyDlg::ShowNotify(Item(510, 82, 0), owner.get());
    QVERIFY(first && second);
    owner.reset();
    QVERIFY(first.isNull());
    QVERIFY(second.isNull());
}

void TestNotifyDlg::readsAsAnAlertWithItsText()
{
    QWidget owner;
    QPointer<CNotifyDlg> dlg = CNotifyDlg::ShowNotify(Item(210, 82, 0), &owner);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(dlg.data());
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::AlertMessage);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Batter One ' FOUR ' "));
    // The text is its name; the control that draws it adds nothing to read.
    QCOMPARE(iface->childCount(), 0);
    QVERIFY(!iface->state().invisible);
}

QTEST_MAIN(TestNotifyDlg)
#include "tst_notifydlg.moc"
