// SPDX-License-Identifier: MIT
// Following a live match of the provider: the Follow menu's Live matches,
// the key dialog's check, the choice stored and followed again at the next
// start, and the key kept out of the settings file and every command line.
// A stand-in feed (fakefeed.sh) plays the match feed's live source.
#include "feedserver.h"
#include "feedsource.h"
#include "fixedsource.h"
#include "follower.h"
#include "livekey.h"
#include "livekeydlg.h"
#include "scoredlg.h"
#include "scoretray.h"
#include "settingsfile.h"
#include "testscoredlg.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

namespace {

constexpr int kWaitMs = 60000;
const QByteArray kGoodKey = "good-key-7f3e91c0";

using LiveDlg = TestScoreDlg;

QStringList Texts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

QAction* Entry(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QByteArray ReadProc(pid_t pid, const char* what)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(what)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens the Live matches submenu as a menu would, and waits for its entries.
bool OpenLiveMenu(Follower* follower)
{
    follower->FillMenu();
    if (!follower->LiveMenu())
        return false;
    QSignalSpy filled(follower, &Follower::LiveMenuFilled);
    emit follower->LiveMenu()->aboutToShow();
    return filled.count() > 0 || filled.wait(kWaitMs);
}

} // namespace

class TestLiveFollow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void followsALiveMatchAndAgainAtTheNextStart();
    void liveMenuWithoutAKeyOffersOnlyTheKey();
    void failedListIsOneDisabledEntry();
    void keyDialogStoresOnlyAKeyThatWorks_data();
    void keyDialogStoresOnlyAKeyThatWorks();
    void nothingChosenWaitsForAChoice_data();
    void nothingChosenWaitsForAChoice();

private:
    QTemporaryDir work;
    QString calls;
};

void TestLiveFollow::initTestCase()
{
    QVERIFY(work.isValid());
    calls = work.filePath(QStringLiteral("calls"));
    qputenv("FAKE_FEED_CALLS", QFile::encodeName(calls));
    // No keyring here: a session bus that is not there. The keyring itself
    // is tried in tst_livekey, on a private bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    qunsetenv("STUMPWATCH_FEED_URL");
}

void TestLiveFollow::init()
{
    RemoveSettingsFile();
    QFile::remove(calls);
    qunsetenv("CRICKETDATA_API_KEY");
    LiveKey::ForgetRunCopy();
}

void TestLiveFollow::followsALiveMatchAndAgainAtTheNextStart()
{
    FixedSource source("<scorecard><otherdetail venue=\"Hillcrest Park\"/><teamA runs=\"181\" "
                       "wickets=\"3\" overs=\"36.5\">Riverside</teamA></scorecard>");
    FeedServer server(source, Pacing{});
    std::string error;
    QVERIFY2(server.Listen(0, error), error.c_str());
    server.Start();
    qputenv("FAKE_FEED_ADDRESS", QByteArray::fromStdString(server.Url()));
    qputenv("CRICKETDATA_API_KEY", kGoodKey);
    QVERIFY(WriteSettingsFile("[StumpWatch]\nNotify=3\nSecs=600\n"));
    const QString caption = QStringLiteral("Match at Hillcrest Park  . Batting - Riverside , Tot : "
                                           "181/3  ");
    const auto listCalls = [this] {
        QFile file(calls);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count("--cricketdata-list") : 0;
    };

    auto dlg = std::make_unique<LiveDlg>();
    dlg->Following()->SetPlaces({QStringLiteral(FAKE_FEED), {}});
    dlg->OnInitDialog();
    QVERIFY(OpenLiveMenu(dlg->Following()));
    QMenu* live = dlg->Following()->LiveMenu();
    QCOMPARE(Texts(live), (QStringList{"Riverside v Hillcrest (ODI): Riverside 181/3 (36.5 ov)",
                                       "Northby && Southam (T20): Southam opt to bowl", "-",
                                       "Live scores &key..."}));
    QCOMPARE(listCalls(), 1);
    // Opened again within the minute: the same list, no call.
    QVERIFY(OpenLiveMenu(dlg->Following()));
    QCOMPARE(Texts(live).size(), 4);
    QCOMPARE(listCalls(), 1);

    // The panel icon's menu holds the same submenu.
    QTRY_VERIFY(dlg->Tray());
    QMenu* trayFollow = nullptr;
    for (QAction* action : dlg->Tray()->Menu()->actions()) {
        if (action->menu() && action->text() == QLatin1String("&Follow"))
            trayFollow = action->menu();
    }
    QVERIFY(trayFollow);
    QTRY_VERIFY(trayFollow->actions().contains(live->menuAction()));

    Entry(live, QStringLiteral("Riverside v Hillcrest (ODI): Riverside 181/3 (36.5 ov)"))
        ->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(dlg->windowTitle(), caption, kWaitMs);
    QVERIFY(ReadSettingsFile().contains("Follow=cricketdata:a1b2-c3d4\n"));
    QVERIFY(!ReadSettingsFile().contains(kGoodKey));
    QVERIFY(dlg->Following()->Child());
    pid_t feed = dlg->Following()->Child()->Pid();
    QVERIFY(ReadProc(feed, "cmdline").contains(QByteArray("--cricketdata\0a1b2-c3d4\0", 24)));
    QVERIFY(!ReadProc(feed, "cmdline").contains(kGoodKey));
    QVERIFY(ReadProc(feed, "environ").contains("CRICKETDATA_API_KEY=" + kGoodKey + '\0'));
    dlg.reset();
    QCOMPARE(::kill(feed, 0), -1);

    // The next start follows it again, in the background.
    dlg = std::make_unique<LiveDlg>();
    dlg->Following()->SetPlaces({QStringLiteral(FAKE_FEED), {}});
    dlg->OnInitDialog();
    QTRY_COMPARE_WITH_TIMEOUT(dlg->windowTitle(), caption, kWaitMs);
    QVERIFY(dlg->Following()->Child());
    feed = dlg->Following()->Child()->Pid();
    QVERIFY(ReadProc(feed, "cmdline").contains(QByteArray("--cricketdata\0a1b2-c3d4\0", 24)));
    QVERIFY(!ReadProc(feed, "cmdline").contains(kGoodKey));
    dlg->Following()->FillMenu();
    QVERIFY(OpenLiveMenu(dlg->Following()));
    QVERIFY(Entry(dlg->Following()->LiveMenu(),
                  QStringLiteral("Riverside v Hillcrest (ODI): Riverside 181/3 (36.5 ov)"))
                ->isChecked());
    QVERIFY(!ReadSettingsFile().contains(kGoodKey));
}

void TestLiveFollow::liveMenuWithoutAKeyOffersOnlyTheKey()
{
    QVERIFY(WriteSettingsFile("[StumpWatch]\nNotify=3\nSecs=600\n"));
    LiveDlg dlg;
    dlg.Following()->SetPlaces({QStringLiteral(FAKE_FEED), {}});
    dlg.OnInitDialog();
    QVERIFY(OpenLiveMenu(dlg.Following()));
    QCOMPARE(Texts(dlg.Following()->LiveMenu()), QStringList{"Live scores &key..."});
    QVERIFY(!QFile::exists(calls)); // the feed was not asked
}

void TestLiveFollow::failedListIsOneDisabledEntry()
{
    qputenv("CRICKETDATA_API_KEY", "refused-key-5521");
    QVERIFY(WriteSettingsFile("[StumpWatch]\nNotify=3\nSecs=600\n"));
    LiveDlg dlg;
    dlg.Following()->SetPlaces({QStringLiteral(FAKE_FEED), {}});
    dlg.OnInitDialog();
    QVERIFY(OpenLiveMenu(dlg.Following()));
    QMenu* live = dlg.Following()->LiveMenu();
    QCOMPARE(Texts(live), (QStringList{"CricketData.org refused the key: Invalid API Key", "-",
                                       "Live scores &key..."}));
    QVERIFY(!live->actions().first()->isEnabled());
}

void TestLiveFollow::keyDialogStoresOnlyAKeyThatWorks_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("status");
    QTest::newRow("works") << QString::fromLatin1(kGoodKey) << true
                           << QStringLiteral("The key works: 93 of today's 100 calls left. There "
                                             "is no keyring to keep it in");
    QTest::newRow("refused") << QStringLiteral("refused-key-5521") << false
                             << QStringLiteral("The key was not accepted, and is not stored: "
                                               "CricketData.org refused the key: Invalid API Key");
}

// Without a keyring the key that works lasts this run; a refused key is
// not kept at all.
void TestLiveFollow::keyDialogStoresOnlyAKeyThatWorks()
{
    QFETCH(QString, key);
    QFETCH(bool, stored);
    QFETCH(QString, status);
    CLiveKeyDlg dialog(QStringLiteral(FAKE_FEED));
    dialog.show();
    QCOMPARE(dialog.Edit()->echoMode(), QLineEdit::Password);
    dialog.Edit()->setText(key);
    QSignalSpy checked(&dialog, &CLiveKeyDlg::Checked);
    dialog.accept();
    QVERIFY(checked.wait(kWaitMs));
    QCOMPARE(checked.first().first().toBool(), stored);
    QVERIFY2(dialog.Status()->text().startsWith(status), qPrintable(dialog.Status()->text()));
    QVERIFY(!dialog.Status()->text().contains(key));
    QCOMPARE(dialog.isVisible(), true);
    QCOMPARE(dialog.CheckedList().has_value(), stored);

    LiveKey::Found found;
    bool read = false;
    LiveKey::Read(this, [&](const LiveKey::Found& f) {
        found = f;
        read = true;
    });
    QTRY_VERIFY(read);
    QCOMPARE(found.key, stored ? key : QString());
    QVERIFY(!ReadSettingsFile().contains(key.toUtf8()));
    if (stored) {
        dialog.accept(); // "Close"
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
}

void TestLiveFollow::nothingChosenWaitsForAChoice_data()
{
    QTest::addColumn<QByteArray>("follow");
    QTest::newRow("nothing stored") << QByteArray();
    QTest::newRow("not an id") << QByteArray("cricketdata:../x");
    QTest::newRow("an id far too long") << "cricketdata:" + QByteArray(65, 'a');
}

// With no address built in (the default build) and nothing chosen, the
// caption says how to choose, and nothing is polled until a choice.
void TestLiveFollow::nothingChosenWaitsForAChoice()
{
    QFETCH(QByteArray, follow);
    if (STUMPWATCH_BUILT_IN_FEED_TEST)
        QSKIP("this build has a feed address of its own");
    QByteArray settings = "[StumpWatch]\nNotify=3\nSecs=1\n";
    if (!follow.isEmpty())
        settings += "Follow=" + follow + "\n";
    QVERIFY(WriteSettingsFile(settings));
    FixedSource source("<scorecard><teamA runs=\"12\" wickets=\"0\" overs=\"2.0\">Northby"
                       "</teamA></scorecard>");
    FeedServer server(source, Pacing{});
    std::string error;
    QVERIFY2(server.Listen(0, error), error.c_str());
    server.Start();
    qputenv("FAKE_FEED_ADDRESS", QByteArray::fromStdString(server.Url()));
    qputenv("CRICKETDATA_API_KEY", kGoodKey);

    LiveDlg dlg;
    dlg.Following()->SetPlaces({QStringLiteral(FAKE_FEED), {}});
    dlg.OnInitDialog();
    QCOMPARE(dlg.windowTitle(),
             QStringLiteral("Choose a match: right-click, Follow, Live matches"));
    QVERIFY(OpenLiveMenu(dlg.Following()));
    // Still waiting: no "Connecting...", and the card server was never asked.
    QCOMPARE(dlg.windowTitle(),
             QStringLiteral("Choose a match: right-click, Follow, Live matches"));
    QCOMPARE(server.Requests(), 0);
    Entry(dlg.Following()->LiveMenu(),
          QStringLiteral("Northby && Southam (T20): Southam opt to bowl"))
        ->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(dlg.windowTitle(),
                              QStringLiteral("Match at   . Batting - Northby , Tot : 12/0  "),
                              kWaitMs);
    QVERIFY(ReadSettingsFile().contains("Follow=cricketdata:e5f6\n"));
}

QTEST_MAIN(TestLiveFollow)
#include "tst_livefollow.moc"
