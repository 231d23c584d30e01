// SPDX-License-Identifier: MIT
#include "alertrouter.h"
#include "clickcontrol.h"
#include "dialogtemplate.h"
#include "feedaddressdlg.h"
#include "feedserver.h"
#include "fixedsource.h"
#include "fixture.h"
#include "notifydlg.h"
#include "optionsdlg.h"
#include "platformchoice.h"
#include "scoreboard.h"
#include "scoredlg.h"
#include "scoretray.h"
#include "settingkeys.h"
#include "settingsfile.h"
#include "stallserver.h"
#include "testscoredlg.h"
#include "textfit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>

namespace {

// The caption expected once example-card.xml has been shown. QCOMPARE is exact, so the blank
// before the full stop and the two blanks at the end count as much as the words.
const QString kExampleSummary =
    QStringLiteral("Match at City Ground  . Batting - Team North , Tot : 187/4  ");

// Reads one value of the StumpWatch group as text. A key that is absent gives an empty string, so
// a match with a non-empty value also proves that the key was stored.
QString StoredText(const QString& key)
{
    return QSettings(SettingsFile(), QSettings::IniFormat)
        .value(QStringLiteral("StumpWatch/") + key)
        .toString();
}

// A feed that serves the example card. Its first download can be held back
// until the test lets it go, and it records what the monitor saw then.
struct ScriptedFeed {
    QByteArray page;
    // One permit is used up by each fetch and not given back. With the 1000 it starts with,
    // fetches run freely; a test that takes all 1000 first makes the next fetch block, and
    // release(1) then lets exactly one through.
    QSemaphore gate{1000};
    // The monitor thread writes these while the test's thread reads them, hence the atomics. The
    // two values below stay at -1 until a first fetch has recorded them, which happens only when
    // window is set.
    std::atomic<int> fetches{0};
    std::atomic<bool> aborted{false};
    std::atomic<int32_t> maskAtFirstFetch{-1};
    std::atomic<int32_t> secsAtFirstFetch{-1};
    // Must be set before OnInitDialog starts the monitor, or the first fetch finds null here and
    // records nothing.
    std::atomic<const CScoreDlg*> window{nullptr};
    // Runs at the very start of an abort, before the flag and the permits, so a download blocked
    // at the gate is still blocked while it looks round.
    std::function<void()> onAbort;

    // Both lambdas hold self, so the feed lives as long as any copy of the source does, even when
    // the test's own pointer is gone. The pointer passed in must own this very object, as nothing
    // here uses this.
    PageSource Source(const std::shared_ptr<ScriptedFeed>& self)
    {
        PageSource source;
        source.fetch = [self]() -> FetchResult {
            // Recorded before the count goes up: tests wait for the count and
            // then read these. Only the monitor thread counts.
            if (self->fetches.load() == 0 && self->window) {
                self->maskAtFirstFetch = self->window.load()->AlertMask();
                self->secsAtFirstFetch = self->window.load()->IntervalSecs();
            }
            // Counted before the gate: a test can see the count reach 1 while the download is
            // still held, and so knows that the monitor is inside it.
            ++self->fetches;
            self->gate.acquire();
            if (self->aborted)
                return FetchResult::Failed(QString());
            return FetchedPage{self->page, {}, {}};
        };
        source.abort = [self] {
            if (self->onAbort)
                self->onAbort();
            // The flag goes up before the permits. A fetch woken by them then sees it and returns
            // a failure with an empty text; the other way round it could still hand back the page.
            self->aborted = true;
            self->gate.release(1000);
        };
        return source;
    }
};

std::shared_ptr<ScriptedFeed> ExampleFeed()
{
    auto feed = std::make_shared<ScriptedFeed>();
    feed->page = Fixture("example-card.xml");
    return feed;
}

// Calls `action` once with the first modal dialog (or pop-up menu, when
// `popup` is set) that opens while the event loop runs, from inside its
// own modal loop.
class WhenOpens {
public:
    // Must be made before the call that opens the dialog, because that call does not return until
    // the dialog has closed. The timer keeps firing in the dialog's nested event loop, every 5 ms,
    // and that is where the action gets its turn. The handler holds this, so the object must stay
    // where it was made; destroying it stops the timer.
    explicit WhenOpens(std::function<void(QWidget*)> action, bool popup = false)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, action, popup] {
            QWidget* widget =
                popup ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
            // Nothing open yet, or not shown so far: the next tick looks again.
            if (!widget || !widget->isVisible())
                return;
            // Stopped before the action, which may run event loops of its own: a tick in there
            // would otherwise call the action a second time.
            timer.stop();
            fired = true;
            seen = widget;
            action(widget);
        });
        timer.start();
    }
    bool fired = false;
    QPointer<QWidget> seen; // null again once the dialog is gone

private:
    QTimer timer;
};

// The entry of the panel icon's menu that reads `text`.
QAction* TrayAction(const CScoreDlg& dlg, const QString& text)
{
    // Without a panel icon the answer is null, the same as for an entry that is not found, so
    // callers check the result before they trigger it.
    if (!dlg.Tray())
        return nullptr;
    for (QAction* action : dlg.Tray()->Menu()->actions()) {
        // The whole text is compared, with the ampersand of the shortcut letter: "&Quit" is found,
        // "Quit" is not.
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

void ShowAndWait(QWidget* window)
{
    // A failing QVERIFY returns from the function it stands in, which is this helper. The failure
    // is recorded, but the calling test goes on to its next line.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

} // namespace

// The tests of the main window. Most build a dialog on a ScriptedFeed and start it with
// OnInitDialog; a few use the real fetcher against a local server, and the last calls
// PreferXcbOnWayland without any window.
class TestScoreDlg_ : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before every data row, so settings
    // stored by one row are never found by the next.
    void init() { RemoveSettingsFile(); }

    void newUserRunsTheWholeProgram();
    void startUpSettings_data();
    void startUpSettings();
    void storedAlertsStyle_data();
    void storedAlertsStyle();
    void templateLayoutIconAndFlags();
    void captionAndBoardFollowTheFeed();
    void captionShowsFeedTextLiterally_data();
    void captionShowsFeedTextLiterally();
    void enterOpensOptionsAndOkUpdatesTheMonitor();
    void windowMenuEndsWithOptionsAndFollow();
    void followMenuChoosesWhatToFollow();
    void storedAddressThatCannotBeFollowed();
    void contextMenuOpensByMouseAndKeyboard_data();
    void contextMenuOpensByMouseAndKeyboard();
    void f1DoesNothing();
    void postedAlertsOpenPopUpsThatGoWithTheWindow();
    void closingStopsTheMonitorFirst_data();
    void closingStopsTheMonitorFirst();
    void closingWhileTheFeedStallsIsQuick();
    void waylandPrefersXcb_data();
    void waylandPrefersXcb();
};

void TestScoreDlg_::newUserRunsTheWholeProgram()
{
    // With no settings file this is a first start, so DoModal brings up the Options dialog before
    // the window itself. Both helpers below must be running by then, since DoModal returns only
    // when the window has ended.
    auto feed = ExampleFeed();
    CScoreDlg dlg(nullptr, feed->Source(feed));
    bool mainHiddenMeanwhile = false;
    WhenOpens options([&](QWidget* widget) {
        mainHiddenMeanwhile = !dlg.isVisible();
        QTest::keyClick(widget, Qt::Key_Return); // OK is the default button
    });
    // Once the summary is up, Escape ends the window.
    QPoint mainCentre;
    QTimer escape;
    escape.setInterval(5);
    connect(&escape, &QTimer::timeout, [&] {
        // The full caption can only come from a card that was fetched, parsed and delivered, so
        // Escape is held back until that whole path has worked.
        if (dlg.isVisible() && dlg.windowTitle() == kExampleSummary) {
            escape.stop();
            // Taken while the window is still up. The check below expects (640, 512), half of a
            // 1280 x 1024 screen, and a summed distance of 2 leaves one pixel of rounding on each
            // axis.
            mainCentre = dlg.geometry().center();
            QTest::keyClick(&dlg, Qt::Key_Escape);
        }
    });
    escape.start();
    // The code -1 differs from Rejected, so running out of time fails the comparison below instead
    // of passing for an Escape. With dlg as its context the timer is dropped if the window goes
    // first.
    QTimer::singleShot(10000, &dlg, [&] { dlg.done(-1); }); // not for ever

    QCOMPARE(dlg.DoModal(), int(QDialog::Rejected));
    QVERIFY(options.fired);
    QVERIFY(mainHiddenMeanwhile);
    // Centred on the screen.
    QVERIFY2((mainCentre - QPoint(640, 512)).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(mainCentre.x()).arg(mainCentre.y())));
    QVERIFY(feed->aborted);
    // The whole file is compared, so OK on an untouched Options dialog must write these two keys
    // and nothing else.
    QCOMPARE(ReadSettingsFile(), QByteArray("[StumpWatch]\nNotify=207\nSecs=5\n"));
}

// An invalid QVariant in notify or secs means that the key is not stored. The columns after them
// say whether Options opens, which button answers it, the mask and interval the monitor must start
// with, and whether a settings file exists at the end.
void TestScoreDlg_::startUpSettings_data()
{
    QTest::addColumn<QVariant>("notify");
    QTest::addColumn<QVariant>("secs");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("storedAfter");
    const QVariant none;
    QTest::newRow("first start, OK") << none << none << true << true << 207 << 5 << true;
    // Nothing stored: the Options dialog's interval, so the score moves.
    QTest::newRow("first start, Cancel") << none << none << true << false << 3 << 5 << false;
    // 9999 in both keys opens the dialog just as an absent file does. After Cancel the mask is 3
    // in both cases, but the interval stays at the stored 9999 here, where the row above gets 5.
    QTest::newRow("both 9999 is a first start")
        << QVariant(9999) << QVariant(9999) << true << false << 3 << 9999 << true;
    // One stored key is enough to keep the dialog away. The missing interval becomes 5.
    QTest::newRow("only Notify") << QVariant(64) << none << false << false << 64 << 5 << true;
    QTest::newRow("Secs not a number")
        << QVariant(64) << QVariant("x") << false << false << 64 << 5 << true;
    // A missing mask is not replaced as a missing interval is: it stays 9999, and the last row
    // shows the same for text that is not a number.
    QTest::newRow("only Secs") << none << QVariant(20) << false << false << 9999 << 20 << true;
    // Zero is a stored value like any other, not a sign that nothing was stored.
    QTest::newRow("both stored") << QVariant(0) << QVariant(0) << false << false << 0 << 0 << true;
    QTest::newRow("Notify not a number")
        << QVariant("x") << QVariant(10) << false << false << 9999 << 10 << true;
}

void TestScoreDlg_::startUpSettings()
{
    QFETCH(QVariant, notify);
    QFETCH(QVariant, secs);
    QFETCH(bool, dialog);
    QFETCH(bool, ok);
    QFETCH(int, mask);
    QFETCH(int, interval);
    QFETCH(bool, storedAfter);
    // With neither value given no file is written at all, which lets the first Cancel row check
    // that none appears.
    if (notify.isValid() || secs.isValid())
        QVERIFY(Store(notify, secs));
    const QByteArray before = ReadSettingsFile();

    auto feed = ExampleFeed();
    TestScoreDlg dlg(nullptr, feed->Source(feed));
    // Set before OnInitDialog, so that the first fetch can record the mask and interval that the
    // monitor thread sees.
    feed->window = &dlg;
    bool mainHiddenMeanwhile = false;
    QPoint optionsCentre;
    WhenOpens options([&](QWidget* widget) {
        mainHiddenMeanwhile = !dlg.isVisible();
        optionsCentre = widget->geometry().center();
        QCOMPARE(widget->parentWidget(), &dlg);
        QCOMPARE(feed->fetches.load(), 0); // the monitor waits for the answer
        Click(GetDlgItem(widget, ok ? IDOK : IDCANCEL));
    });
    dlg.OnInitDialog();

    // OnInitDialog returns only after an Options dialog has been answered, so fired is final here
    // and needs no waiting.
    QCOMPARE(options.fired, dialog);
    if (dialog) {
        QVERIFY(mainHiddenMeanwhile);
        // Centred on the screen.
        QVERIFY2((optionsCentre - QPoint(640, 512)).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(optionsCentre.x()).arg(optionsCentre.y())));
    }
    QCOMPARE(dlg.alertMask.load(), mask);
    QCOMPARE(dlg.intervalSecs.load(), interval);
    // Once the count is 1 the two recorded values are complete, since the fetch writes them before
    // it counts.
    QTRY_COMPARE(feed->fetches.load(), 1);
    QCOMPARE(feed->maskAtFirstFetch.load(), mask);
    QCOMPARE(feed->secsAtFirstFetch.load(), interval);
    QCOMPARE(QFile::exists(SettingsFile()), storedAfter);
    // Only OK may write. In all other rows the file must be the same byte for byte, including the
    // values that could not be read as numbers.
    if (!(dialog && ok))
        QCOMPARE(ReadSettingsFile(), before);
    else
        QVERIFY(ReadSettingsFile().contains("Notify=207\nSecs=5\n"));
}

void TestScoreDlg_::storedAlertsStyle_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("desktop");
    QTest::newRow("none") << QByteArray() << false;
    QTest::newRow("desktop") << QByteArray("Alerts=desktop\n") << true;
    QTest::newRow("popups") << QByteArray("Alerts=popups\n") << false;
    QTest::newRow("not understood") << QByteArray("Alerts=loud\n") << false;
}

void TestScoreDlg_::storedAlertsStyle()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, desktop);
    // Notify and Secs are stored along with the line under test so that OnInitDialog does not open
    // the Options dialog, which nothing here would answer.
    QVERIFY(WriteSettingsFile("[StumpWatch]\nNotify=3\nSecs=10\n" + line));
    auto feed = ExampleFeed();
    TestScoreDlg dlg(nullptr, feed->Source(feed));
    dlg.OnInitDialog();
    // Only the word "desktop" turns the style on. No line, "popups" and an unknown word all leave
    // it off, and the menu's check mark has to agree with the router.
    QCOMPARE(dlg.Alerts()->Style() == AlertStyle::Desktop, desktop);
    QCOMPARE(dlg.DesktopAlertsAction()->isChecked(), desktop);
}

void TestScoreDlg_::templateLayoutIconAndFlags()
{
    QVERIFY(Store(3, 5));
    auto feed = ExampleFeed();
    TestScoreDlg dlg(nullptr, feed->Source(feed));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("StumpWatch"));
    dlg.OnInitDialog();

    // A horizontal unit is 1.5 pixels here and a vertical one 1.625: 298 x 1.5 = 447, and 97 x
    // 1.625 = 157.6, which rounds to 158.
    QCOMPARE(dlg.size(), QSize(447, 158)); // 298 x 97 dialog units
    // Equal limits mean that the window cannot be resized.
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
    const Qt::WindowFlags flags = dlg.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window); // a task-bar entry of its own
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    struct Expected {
        int id;
        QRect geometry;
        bool hidden;
        QString text;
    };
    // Of the four controls only the board, 1007, is to be seen. It fills the width and all but the
    // last two rows of the window, over the places of the three hidden ones.
    const Expected controls[] = {
        {IDOK, QRect(348, 101, 98, 21), true, "Options"},
        {IDCANCEL, QRect(372, 50, 75, 23), true, "Cancel"},
        {1002, QRect(308, 0, 125, 44), true, ""},
        {1007, QRect(0, 0, 447, 156), false, ""},
    };
    for (const Expected& e : controls) {
        QWidget* control = GetDlgItem(&dlg, e.id);
        QVERIFY2(control, qPrintable(QString::number(e.id)));
        QCOMPARE(control->geometry(), e.geometry);
        // The window has not been shown yet, so isVisible would be false for every control.
        // isHidden tells apart those that were hidden on purpose.
        QCOMPARE(control->isHidden(), e.hidden);
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            QCOMPARE(button->text(), e.text);
            QVERIFY(!button->isDefault());
        }
    }
    QVERIFY(qobject_cast<CScoreBoard*>(GetDlgItem(&dlg, 1007)));
    QVERIFY(qobject_cast<QLabel*>(GetDlgItem(&dlg, 1002)));

    const QIcon icon = dlg.windowIcon();
    for (int size : {32, 16}) {
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = icon.pixmap(size).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // Counts the distinct colours of the picture. A blank or plain image would give one and
        // fail the lower limit.
        QSet<QRgb> colours;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 4 && colours.size() <= 16,
                 qPrintable(QString::number(colours.size())));
    }

    dlg.show();
    const QStringList clipped = ClippedTexts(&dlg);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
}

void TestScoreDlg_::captionAndBoardFollowTheFeed()
{
    QVERIFY(Store(NOTIFY_FOUR, 5));
    auto feed = ExampleFeed();
    // Taken before the dialog exists, so the monitor cannot slip a download through first and
    // "Connecting..." stays up long enough to be seen.
    feed->gate.acquire(1000); // hold the first download back
    TestScoreDlg dlg(nullptr, feed->Source(feed));
    dlg.OnInitDialog();
    ShowAndWait(&dlg);
    QTRY_COMPARE(dlg.windowTitle(), QStringLiteral("Connecting..."));

    // One permit lets one download finish. A later poll would stop at the gate again, so what
    // follows rests on a single card.
    feed->gate.release(1);
    QTRY_COMPARE(dlg.windowTitle(), kExampleSummary);
    QTRY_COMPARE(dlg.ScoreBoard()->Snapshot().teamA.runs, 187);
    QCOMPARE(dlg.ScoreBoard()->Snapshot().batsman1.name, QStringLiteral("Batter One"));
    QCOMPARE(dlg.ScoreBoard()->Snapshot().bowler.name, QStringLiteral("Bowler One"));
    // The card's match status is announced on the first good cycle: an
    // alert that travelled from the monitor to a pop-up.
    QTRY_VERIFY(!dlg.findChildren<CNotifyDlg*>().isEmpty());
}

void TestScoreDlg_::captionShowsFeedTextLiterally_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("markup") << QStringLiteral("Match at <b>A & B</b>  . Batting - X");
    // Qt would take "[*]" in a window title for its modified mark and drop it.
    QTest::newRow("modified mark") << QStringLiteral("Match at Ground [*]  . Batting - X");
    // Qt reads two marks in a row as one literal mark and drops a single one. Passed on as it is,
    // this title would lose one of its first two marks and the one at the end.
    QTest::newRow("two marks") << QStringLiteral("[*][*] Tot : 1/0 [*]");
}

void TestScoreDlg_::captionShowsFeedTextLiterally()
{
    QFETCH(QString, caption);
    QVERIFY(Store(3, 10));
    auto feed = ExampleFeed();
    feed->gate.acquire(1000); // no card: only this caption
    TestScoreDlg dlg(nullptr, feed->Source(feed));
    dlg.OnInitDialog();
    ShowAndWait(&dlg);
    QTRY_COMPARE(dlg.windowTitle(), QStringLiteral("Connecting..."));

    // A failure's text is the caption as it stands.
    PollOutcome failed;
    failed.failure = caption;
    // Handed in as the monitor would do it, with no card and no alerts, so that the failure text
    // is the only thing that can change the caption.
    dlg.Deliver(failed);
    // The title is read from the platform window and not from windowTitle(), which gives back the
    // string as it was set. Only here does it show what Qt made of the marks.
    QTRY_COMPARE(dlg.windowHandle()->title(), caption);
}

void TestScoreDlg_::enterOpensOptionsAndOkUpdatesTheMonitor()
{
    QVERIFY(Store(3, 10));
    auto feed = ExampleFeed();
    TestScoreDlg dlg(nullptr, feed->Source(feed));
    dlg.OnInitDialog();
    ShowAndWait(&dlg);
    dlg.move(40, 60); // away from the screen's centre

    // Cancel changes nothing.
    {
        QRect optionsRect;
        WhenOpens cancel([&](QWidget* options) {
            optionsRect = options->geometry();
            Click(GetDlgItem(options, IDCANCEL));
        });
        // The key click returns only after Options has closed again, so fired can be checked on
        // the next line without waiting.
        QTest::keyClick(&dlg, Qt::Key_Return);
        QVERIFY(cancel.fired);
        // Centring over the owner would put the top above the screen.
        QVERIFY2(QRect(0, 0, 1280, 1024).contains(optionsRect),
                 qPrintable(QStringLiteral("%1,%2").arg(optionsRect.x()).arg(optionsRect.y())));
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.AlertMask(), 3);
        QCOMPARE(dlg.IntervalSecs(), 10);
    }
    // OK hands the new values to the monitor; the window stays open.
    dlg.move(100, 300);
    QPoint optionsCentre;
    WhenOpens change([&](QWidget* options) {
        optionsCentre = options->geometry().center();
        Click(GetDlgItem(options, 1011)); // tick six
        auto* combo = qobject_cast<QComboBox*>(GetDlgItem(options, 1014));
        // The entry is looked up by its text, so the order of the intervals in the list does not
        // matter.
        combo->setCurrentIndex(combo->findText(QStringLiteral("3")));
        Click(GetDlgItem(options, IDOK));
    });
    QTest::keyClick(&dlg, Qt::Key_Enter);
    QVERIFY(change.fired);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.result(), 0);
    // Centred over its owner.
    QVERIFY2((optionsCentre - dlg.geometry().center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2 %3,%4")
                            .arg(optionsCentre.x())
                            .arg(optionsCentre.y())
                            .arg(dlg.geometry().center().x())
                            .arg(dlg.geometry().center().y())));
    // The mask began as 3, bowler and batsman. Ticking six adds 4, which gives 7, the number read
    // back from the file below.
    QCOMPARE(dlg.AlertMask(), NOTIFY_BOWLER | NOTIFY_BATSMAN | NOTIFY_SIX);
    QCOMPARE(dlg.IntervalSecs(), 3);
    QCOMPARE(Stored("Notify"), 7);
    QCOMPARE(Stored("Secs"), 3);
}

void TestScoreDlg_::windowMenuEndsWithOptionsAndFollow()
{
    QVERIFY(Store(3, 10));
    auto feed = ExampleFeed();
    TestScoreDlg dlg(nullptr, feed->Source(feed));
    dlg.OnInitDialog();
    ShowAndWait(&dlg);

    QMenu* menu = dlg.SystemMenu();
    QVERIFY(menu);
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, (QStringList{"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "-",
                                 "&Close\tAlt+F4", "-", "About StumpWatch and &Options", "&Follow",
                                 "Alerts as &desktop notifications"}));
    // Positions count the separators too: 0 to 4 are Restore to Maximize, 5 is a separator, 6 is
    // Close, 7 is a separator, 8 is Options, 9 is Follow and 10 is the alerts' check. A new entry
    // higher up shifts all the numbers used in this test.
    QCOMPARE(menu->actions().at(9)->menu(), dlg.Following()->Menu());
    QAction* optionsItem = menu->actions().at(8);
    QCOMPARE(optionsItem->data().toUInt(), 16u);

    // The alerts' way is a check of its own, stored at once as a word.
    QAction* desktop = menu->actions().constLast();
    QCOMPARE(desktop, dlg.DesktopAlertsAction());
    QVERIFY(desktop->isCheckable());
    QVERIFY(!desktop->isChecked());
    QCOMPARE(dlg.Alerts()->Style(), AlertStyle::Popups);
    desktop->trigger();
    QCOMPARE(dlg.Alerts()->Style(), AlertStyle::Desktop);
    QVERIFY(ReadSettingsFile().contains("\nAlerts=desktop\n"));
    desktop->trigger();
    QCOMPARE(dlg.Alerts()->Style(), AlertStyle::Popups);
    QVERIFY(ReadSettingsFile().contains("\nAlerts=popups\n"));
    // Two switches of the style must leave the older keys as they were, still first and in the
    // same order.
    QVERIFY(ReadSettingsFile().startsWith("[StumpWatch]\nNotify=3\nSecs=10\n"));

    WhenOpens options([](QWidget* widget) { Click(GetDlgItem(widget, IDCANCEL)); });
    // Options runs its own event loop, so trigger() comes back only after the handler above has
    // cancelled it.
    optionsItem->trigger();
    QVERIFY(options.fired);
    QVERIFY(options.seen.isNull()); // gone again: it was a local of the handler
    QVERIFY(dlg.isVisible());

    // Close in the menu ends the window like the close box.
    menu->actions().at(6)->trigger();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(feed->aborted);
}

// The Follow menu: the simulated match, each bundled match by its teams and
// year, and an address of one's own. The choice is followed at the next poll,
// at once, and stored, so that the next start follows it again.
void TestScoreDlg_::followMenuChoosesWhatToFollow()
{
    // The stall test steers the real fetcher with this variable. It is cleared so that the address
    // under Follow decides what is fetched.
    qunsetenv("STUMPWATCH_FEED_URL");
    // The cards differ only in the team's name, so the caption tells which of the two servers was
    // polled.
    const auto card = [](const char* team) {
        return QStringLiteral("<scorecard><teamA runs=\"87\" wickets=\"3\" overs=\"11.4\">%1"
                              "</teamA></scorecard>")
            .arg(QLatin1String(team))
            .toStdString();
    };
    FixedSource north(card("North"));
    FixedSource south(card("South"));
    FeedServer northServer(north, Pacing{});
    FeedServer southServer(south, Pacing{});
    std::string error;
    // Port 0 asks the system for a free port. The address is therefore known only after Listen,
    // and Url() is read further down.
    QVERIFY2(northServer.Listen(0, error) && southServer.Listen(0, error), error.c_str());
    northServer.Start();
    southServer.Start();
    const QString northUrl = QString::fromStdString(northServer.Url());
    const QString southUrl = QString::fromStdString(southServer.Url());
    // These cards name no ground, which leaves three blanks in a row after "at". The rest comes
    // from the card: 87 runs for 3 wickets.
    const auto caption = [](const char* team) {
        return QStringLiteral("Match at   . Batting - %1 , Tot : 87/3  ").arg(QLatin1String(team));
    };
    // A poll every ten minutes: only a new choice polls again soon.
    QVERIFY(
        WriteSettingsFile("[StumpWatch]\nNotify=3\nSecs=600\nFollow=" + northUrl.toUtf8() + "\n"));

    // Held by pointer so that the window can be destroyed before the test ends, to see what
    // becomes of the feed process. The servers are declared earlier and so outlive it.
    auto dlg = std::make_unique<TestScoreDlg>(); // the real fetcher
    dlg->Following()->SetPlaces(
        {QStringLiteral(STUMPWATCH_FEED_PROGRAM), QStringLiteral(STUMPWATCH_MATCHES)});
    dlg->OnInitDialog();
    ShowAndWait(dlg.get());
    QTRY_COMPARE_WITH_TIMEOUT(dlg->windowTitle(), caption("North"), 30000);

    QMenu* follow = dlg->Following()->Menu();
    // The menu is never opened on screen here, so the test has it filled by hand before reading
    // its entries and check marks.
    dlg->Following()->FillMenu();
    QStringList texts;
    QStringList checked;
    QMap<QString, QAction*> actions;
    for (QAction* action : follow->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (action->isChecked())
            checked << action->text();
        actions[action->text()] = action;
    }
    QCOMPARE(texts,
             (QStringList{
                 "&Simulated match", "India v Pakistan, T20, 2007", "England v India, ODI, 2011",
                 "Ireland v Australia, ODI, 2015", "Pakistan v India (women), T20, 2018",
                 "England v India (women), Test, 2021", "England v New Zealand, Test, 2023",
                 "Pakistan v United States of America, T20, 2024", "England v Namibia, T20, 2024",
                 "-", "&Live matches", "Feed &address..."}));
    QCOMPARE(checked, QStringList{"Feed &address..."});

    // A bad address is refused with a word on what is wrong; a good one is
    // followed at once and stored.
    QString refusal;
    WhenOpens address([&](QWidget* widget) {
        auto* dialog = qobject_cast<CFeedAddressDlg*>(widget);
        QVERIFY(dialog);
        QCOMPARE(dialog->Edit()->text(), northUrl);
        dialog->Edit()->setText(QStringLiteral("ftp://127.0.0.1/x"));
        // The refused address must leave the dialog open. The text is noted only if dialog and
        // message are both still visible, and the same dialog then takes the second address.
        dialog->accept();
        if (dialog->isVisible() && dialog->Problem()->isVisible())
            refusal = dialog->Problem()->text();
        dialog->Edit()->setText(southUrl);
        dialog->accept();
    });
    actions["Feed &address..."]->trigger();
    QVERIFY(address.fired);
    QVERIFY2(refusal.contains(QStringLiteral("http://")), qPrintable(refusal));
    QTRY_COMPARE_WITH_TIMEOUT(dlg->windowTitle(), caption("South"), 30000);
    QCOMPARE(StoredText("Follow"), southUrl);

    // A bundled match: a feed of its own, for as long as the window.
    actions["England v Namibia, T20, 2024"]->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(dlg->windowTitle().startsWith(QStringLiteral(
                                 "Match at Sir Vivian Richards Stadium, North Sound, Antigua  . "
                                 "Batting - England , Tot : ")),
                             30000);
    // A bundled match is stored by its file name and not by the address of the feed that serves
    // it, which lasts only as long as the window.
    QCOMPARE(StoredText("Follow"), QStringLiteral("1415734.json"));
    QVERIFY(actions["England v Namibia, T20, 2024"]->isChecked());
    QVERIFY(dlg->Following()->Child());
    // The number is copied because the child object goes with the window. Signal 0 sends nothing
    // and only asks whether the process exists. One that has ended but was not waited for would
    // still answer 0, so the -1 at the end proves that it was reaped as well.
    const pid_t feed = dlg->Following()->Child()->Pid();
    QCOMPARE(::kill(feed, 0), 0);
    dlg.reset();
    QCOMPARE(::kill(feed, 0), -1); // ended and reaped
}

// A stored address is checked by the monitor, not at start: one that
// cannot be followed (a settings file edited by hand) says why in the
// caption, and the menu still shows the address as the choice.
void TestScoreDlg_::storedAddressThatCannotBeFollowed()
{
    qunsetenv("STUMPWATCH_FEED_URL");
    // The blank inside the host name is what makes this address unusable. Starting up must still
    // work, with the reason appearing only in the caption.
    QVERIFY(WriteSettingsFile(
        "[StumpWatch]\nNotify=3\nSecs=600\nFollow=http://feed example/score.xml\n"));
    TestScoreDlg dlg; // the real fetcher
    dlg.OnInitDialog();
    ShowAndWait(&dlg);
    QTRY_COMPARE_WITH_TIMEOUT(dlg.windowTitle(),
                              QStringLiteral("Could not get score  error This is not a web "
                                             "address: it should read like "
                                             "http://host:port/path."),
                              30000);
    dlg.Following()->FillMenu();
    QStringList checked;
    for (QAction* action : dlg.Following()->Menu()->actions()) {
        if (action->isChecked())
            checked << action->text();
    }
    QCOMPARE(checked, QStringList{"Feed &address..."});
}

void TestScoreDlg_::contextMenuOpensByMouseAndKeyboard_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("right click") << 0;
    QTest::newRow("Menu key") << 1;
    QTest::newRow("Shift+F10") << 2;
}

void TestScoreDlg_::contextMenuOpensByMouseAndKeyboard()
{
    QFETCH(int, how);
    QVERIFY(Store(3, 10));
    auto feed = ExampleFeed();
    TestScoreDlg dlg(nullptr, feed->Source(feed));
    dlg.OnInitDialog();
    ShowAndWait(&dlg);

    // The action closes the menu at once. The menu runs an event loop of its own, so the call that
    // opened it can return and fired is settled by the time it is checked.
    WhenOpens menu([](QWidget* popup) { popup->close(); }, true);
    switch (how) {
    case 0: {
        // Qt turns a right press into a context menu event.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 30),
                                dlg.mapToGlobal(QPoint(40, 30)));
        QApplication::sendEvent(&dlg, &event);
        break;
    }
    case 1: {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                dlg.mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(&dlg, &event);
        break;
    }
    default:
        // This one arrives as a plain key press and not as a context menu event, so it tests
        // another way into the same menu.
        QTest::keyClick(&dlg, Qt::Key_F10, Qt::ShiftModifier);
        break;
    }
    QVERIFY(menu.fired);
    QCOMPARE(menu.seen.data(), static_cast<QWidget*>(dlg.SystemMenu()));
    QVERIFY(dlg.isVisible());
}

void TestScoreDlg_::f1DoesNothing()
{
    QVERIFY(Store(3, 10));
    auto feed = ExampleFeed();
    TestScoreDlg dlg(nullptr, feed->Source(feed));
    dlg.OnInitDialog();
    ShowAndWait(&dlg);

    QTest::keyClick(&dlg, Qt::Key_F1);
    // Shift+F1 is Qt's usual key for "What's This?" help, so it is tried as well as F1 alone.
    QTest::keyClick(&dlg, Qt::Key_F1, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    QVERIFY(dlg.isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(dlg.result(), 0);
}

void TestScoreDlg_::postedAlertsOpenPopUpsThatGoWithTheWindow()
{
    QVERIFY(Store(3, 10));
    auto feed = ExampleFeed();
    feed->gate.acquire(1000); // no card, so no alert of the monitor's own
    // Created with new because the test has to delete the window itself and then look at what is
    // left of the pop-ups.
    auto* dlg = new TestScoreDlg(nullptr, feed->Source(feed));
    dlg->OnInitDialog();
    ShowAndWait(dlg);

    NotifyItem four;
    four.text = QStringLiteral("Batter One ' FOUR ' ");
    four.rect = {0, 0, 210, 82};
    four.seconds = 0; // stays until the window goes
    NotifyItem six = four;
    six.text = QStringLiteral("Batter One ' SIX ' ");
    // Posted from another thread, as the monitor does, with a card.
    PollOutcome outcome;
    outcome.card = MatchScore{};
    outcome.alerts = {four, six};
    // Joined before the count below, so Deliver has certainly returned by then. No pop-up may
    // exist yet: the outcome has to wait for this thread's event loop, since widgets belong to the
    // GUI thread.
    std::thread poster([&] { dlg->Deliver(outcome); });
    poster.join();
    QCOMPARE(dlg->findChildren<CNotifyDlg*>().size(), 0); // nothing until the events are handled

    QTRY_COMPARE(dlg->findChildren<CNotifyDlg*>().size(), 2);
    QList<QPointer<CNotifyDlg>> popups;
    QStringList texts;
    for (CNotifyDlg* popup : dlg->findChildren<CNotifyDlg*>()) {
        QVERIFY(popup->isVisible());
        // Each pop-up is a child of the dialog, which is how it gets deleted along with it, yet a
        // top-level window of its own.
        QVERIFY(popup->isWindow());
        texts << popup->Item().text;
        popups << popup;
    }
    // findChildren lists children in the order they were added, so this also checks that the
    // alerts open in the order in which they were delivered.
    QCOMPARE(texts, (QStringList{four.text, six.text}));

    delete dlg;
    for (const auto& popup : popups)
        QVERIFY(popup.isNull());
}

void TestScoreDlg_::closingStopsTheMonitorFirst_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Escape") << 0;
    QTest::newRow("close box or Alt+F4") << 1;
    QTest::newRow("window destroyed while open") << 2;
    QTest::newRow("Quit in the panel icon's menu") << 3;
    QTest::newRow("Quit in the panel icon's menu, Options open") << 4;
}

void TestScoreDlg_::closingStopsTheMonitorFirst()
{
    QFETCH(int, how);
    QVERIFY(Store(3, 10));
    const QByteArray before = ReadSettingsFile();
    auto feed = ExampleFeed();
    feed->gate.acquire(1000); // the monitor is inside a download
    auto* dlg = new TestScoreDlg(nullptr, feed->Source(feed));
    QPointer<CScoreBoard> board;
    // Tells whether the board still existed when the download was aborted. If the monitor were
    // stopped only after the child widgets had gone, the guarded pointer would be null by then and
    // this would stay false.
    std::atomic<bool> boardAliveAtStop{false};
    feed->onAbort = [&] { boardAliveAtStop = !board.isNull(); };
    dlg->OnInitDialog();
    board = dlg->ScoreBoard();
    ShowAndWait(dlg);
    // The fetch counts itself before it blocks at the gate, so from here on each way of closing
    // meets a monitor in the middle of a download.
    QTRY_COMPARE(feed->fetches.load(), 1);

    switch (how) {
    case 0: {
        // The repeats of a held Escape may arrive after a pop-up that took
        // the first press put itself away: they end nothing.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(dlg, &repeat);
        QVERIFY(dlg->isVisible());
        QVERIFY(!feed->aborted);
        QTest::keyClick(dlg, Qt::Key_Escape);
        break;
    }
    case 1:
        dlg->close();
        break;
    case 3:
        QVERIFY(TrayAction(*dlg, QStringLiteral("&Quit")));
        TrayAction(*dlg, QStringLiteral("&Quit"))->trigger();
        break;
    case 4: {
        // The icon's Options opens the window's Options dialog; Quit then
        // cancels it on the way out.
        bool options = false;
        // Quit is triggered from inside the Options dialog's own loop. Both loops have to unwind
        // before the trigger of "&Options..." below returns, so the checks after it see the end
        // state.
        WhenOpens quit([&](QWidget* dialog) {
            options = qobject_cast<COptionsDlg*>(dialog) != nullptr;
            TrayAction(*dlg, QStringLiteral("&Quit"))->trigger();
        });
        QVERIFY(TrayAction(*dlg, QStringLiteral("&Options...")));
        TrayAction(*dlg, QStringLiteral("&Options..."))->trigger();
        QVERIFY(options);
        QVERIFY(!QApplication::activeModalWidget());
        break;
    }
    default:
        break;
    }
    // In the row that destroys the open window nothing has been closed yet. For that one only the
    // checks after the delete apply.
    if (how != 2) {
        QVERIFY(feed->aborted);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
    }
    delete dlg;
    QVERIFY(feed->aborted);
    QVERIFY(boardAliveAtStop);
    // Events still queued for the window get their turn now that it is gone, before the file is
    // compared.
    QCoreApplication::processEvents();
    QCOMPARE(ReadSettingsFile(), before); // nothing stored on the way out
}

void TestScoreDlg_::closingWhileTheFeedStallsIsQuick()
{
    QVERIFY(Store(3, 5));
    const QByteArray before = ReadSettingsFile();
    // Headers and the start of a card, then silence: a stall mid-response.
    StallServer server("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 5000\r\n\r\n"
                       "<?xml version=\"1.0\"?>\n<scorecard>\n  <currentinnings>2");
    qputenv("STUMPWATCH_FEED_URL", server.Url());
    auto* dlg = new TestScoreDlg; // the real fetcher
    dlg->OnInitDialog();
    ShowAndWait(dlg);
    // Waits until the request has reached the server. Closing any earlier would time a monitor
    // that has no download running.
    QVERIFY(server.AcceptRequest());
    QTRY_COMPARE(dlg->windowTitle(), QStringLiteral("Connecting..."));

    // The clock covers the key press and the delete together, so it does not matter in which of
    // them the monitor is waited for.
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(dlg, Qt::Key_Escape);
    delete dlg;
    const qint64 elapsed = clock.elapsed();
    qInfo("closed in %lld ms while the feed stalled", elapsed);
    // Done before the checks below, which leave the function when they fail and would let the
    // address reach later tests.
    qputenv("STUMPWATCH_FEED_URL", QByteArray());
    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
    QCOMPARE(ReadSettingsFile(), before);
}

// An empty value stands for a variable that is not set, both on the way in and in the result
// expected. Only the first row changes anything: Wayland and an X display are both there and the
// user has chosen no platform.
void TestScoreDlg_::waylandPrefersXcb_data()
{
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("chosen");
    QTest::newRow("Wayland with X")
        << QByteArray() << QByteArray("wayland-0") << QByteArray(":0") << QByteArray("xcb");
    QTest::newRow("Wayland without X")
        << QByteArray() << QByteArray("wayland-0") << QByteArray() << QByteArray();
    QTest::newRow("X only") << QByteArray() << QByteArray() << QByteArray(":0") << QByteArray();
    QTest::newRow("user's choice kept") << QByteArray("wayland") << QByteArray("wayland-0")
                                        << QByteArray(":0") << QByteArray("wayland");
}

void TestScoreDlg_::waylandPrefersXcb()
{
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, chosen);
    // Kept so that all three can be put back before the final comparison, which returns at once on
    // failure. The result is copied out first for the same reason.
    const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"),
                                qgetenv("DISPLAY")};
    // An empty value removes the variable instead of setting it to nothing, which also puts back
    // correctly those that were not set before the test.
    const auto set = [](const char* name, const QByteArray& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("QT_QPA_PLATFORM", platform);
    set("WAYLAND_DISPLAY", wayland);
    set("DISPLAY", display);
    // The running application has long chosen its platform, so this call can only show in the
    // variable and does not disturb the test's own windows.
    PreferXcbOnWayland();
    const QByteArray result = qgetenv("QT_QPA_PLATFORM");
    set("QT_QPA_PLATFORM", saved[0]);
    set("WAYLAND_DISPLAY", saved[1]);
    set("DISPLAY", saved[2]);
    QCOMPARE(result, chosen);
}

QTEST_MAIN(TestScoreDlg_)
#include "tst_scoredlg.moc"
