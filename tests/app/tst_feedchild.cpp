// SPDX-License-Identifier: MIT
// The match feed child when it misbehaves: silent, a first line far too
// long, killed while it serves; and what a match name or a stored Follow
// choice may name. A stand-in feed (oddfeed.sh) plays the misbehaving feed.
#include "bundledmatches.h"
#include "fakehost.h"
#include "feedchild.h"
#include "feedserver.h"
#include "feedsource.h"
#include "fixedsource.h"
#include "follower.h"
#include "pagesource.h"
#include "scoremonitor.h"
#include "settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <csignal>
#include <sys/wait.h>

using namespace std::chrono_literals;

namespace {

// Ten times the time the feed is given to say where it serves.
constexpr int kWaitMs = 10 * FeedChild::kAddressMs;

// Gone, not a zombie: the process is no more.
bool Gone(pid_t pid)
{
    return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

class TestFeedChild : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void feedWithoutAnAddressIsEnded_data();
    void feedWithoutAnAddressIsEnded();
    void feedThatStopsIsNamedAndStartedAgainAtItsPace();
    void bareNameIsABundledMatch_data();
    void bareNameIsABundledMatch();
    void storedChoiceIsNeverAPath_data();
    void storedChoiceIsNeverAPath();

private:
    QTemporaryDir work;
    QString calls;
    int Starts() const
    {
        QFile file(calls);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
};

void TestFeedChild::initTestCase()
{
    QVERIFY(work.isValid());
    calls = work.filePath(QStringLiteral("calls"));
    qputenv("ODD_FEED_CALLS", QFile::encodeName(calls));
    qunsetenv("STUMPWATCH_FEED_URL");
}

void TestFeedChild::init()
{
    RemoveSettingsFile();
    QFile::remove(calls);
    qunsetenv("ODD_FEED_MODE");
}

void TestFeedChild::feedWithoutAnAddressIsEnded_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("says");
    QTest::newRow("silent") << QByteArray("silent")
                            << QStringLiteral("the match feed gave no address within 10 seconds");
    QTest::newRow("a first line of 100 KB")
        << QByteArray("long")
        << QStringLiteral("the match feed's first line is not an address: it is longer than "
                          "4096 bytes");
}

// Whether it was waited for at start or watched from the event loop.
void TestFeedChild::feedWithoutAnAddressIsEnded()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, says);
    qputenv("ODD_FEED_MODE", mode);

    FeedChild watched;
    QString why;
    QVERIFY2(watched.Start(QStringLiteral(ODD_FEED), {}, why), qPrintable(why));
    const pid_t pid = watched.Pid();
    QSignalSpy failed(&watched, &FeedChild::Failed);
    QSignalSpy ready(&watched, &FeedChild::Ready);
    watched.WatchForAddress();
    QVERIFY(failed.wait(kWaitMs));
    QCOMPARE(failed.first().first().toString(), says);
    QCOMPARE(ready.count(), 0);
    QVERIFY(Gone(pid));

    FeedChild waited;
    QVERIFY2(waited.Start(QStringLiteral(ODD_FEED), {}, why), qPrintable(why));
    const pid_t waitedPid = waited.Pid();
    QByteArray url;
    QVERIFY(!waited.WaitForAddress(kWaitMs, url, why));
    QCOMPARE(why, says);
    QVERIFY(Gone(waitedPid));
}

// A feed killed while it serves is reaped at once and named in every poll;
// the next poll starts it again, but not within 30 s of its last start.
void TestFeedChild::feedThatStopsIsNamedAndStartedAgainAtItsPace()
{
    FixedSource source("<scorecard><teamA runs=\"42\" wickets=\"1\" overs=\"6.0\">Northby"
                       "</teamA></scorecard>");
    FeedServer server(source, Pacing{});
    std::string error;
    QVERIFY2(server.Listen(0, error), error.c_str());
    server.Start();
    qputenv("ODD_FEED_ADDRESS", QByteArray::fromStdString(server.Url()));
    QVERIFY(WriteSettingsFile("[StumpWatch]\nNotify=3\nSecs=1\nFollow=sim\n"));
    const QString serving = QStringLiteral("Match at   . Batting - Northby , Tot : 42/1  ");

    QWidget window;
    Follower follower(&window, {QStringLiteral(ODD_FEED), QStringLiteral(STUMPWATCH_MATCHES)});
    follower.Start({});
    QVERIFY(follower.Child());
    const pid_t pid = follower.Child()->Pid();
    FakeHost host;
    host.interval = 0;
    PageSource pages = FeedPageSource({}, follower.Address());
    pages.minimumDelay = 10ms;
    ScoreMonitor monitor(host, pages, TestTemplates());
    follower.onNewMatch = [&monitor] { monitor.NewMatch(); };
    monitor.Start();
    QTRY_VERIFY_WITH_TIMEOUT(host.captions().contains(serving), kWaitMs);

    QCOMPARE(::kill(pid, SIGKILL), 0);
    QTRY_VERIFY(Gone(pid));
    QVERIFY(!follower.Child());
    const QString stopped = QStringLiteral(
        "Could not get score  error The match feed stopped: killed by signal 9 (Killed)");
    QTRY_VERIFY_WITH_TIMEOUT(host.failures().count(stopped) >= 5, kWaitMs);
    QCOMPARE(Starts(), 1);

    // Its pace passed: the next poll starts it, and it is followed again.
    follower.SetRestartSpacing(0ms);
    QTRY_VERIFY_WITH_TIMEOUT(host.captions().endsWith(serving), kWaitMs);
    QCOMPARE(Starts(), 2);
    QVERIFY(follower.Child());
    QVERIFY(follower.Child()->Pid() != pid);
    monitor.Stop();
}

void TestFeedChild::bareNameIsABundledMatch_data()
{
    QTest::addColumn<QString>("folder"); // where the program runs; empty: a folder of its own
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found"); // "bundled", "here" or empty
    QTest::newRow("bare name beside a file of that name")
        << QString() << QStringLiteral("1322356.json") << QStringLiteral("bundled");
    QTest::newRow("bare name without .json")
        << QString() << QStringLiteral("1322356") << QStringLiteral("bundled");
    QTest::newRow("the file of this folder")
        << QString() << QStringLiteral("./1322356.json") << QStringLiteral("here");
    QTest::newRow("a device's bare name")
        << QStringLiteral("/dev") << QStringLiteral("zero") << QString();
}

// The app's --match and the feed's --cricsheet alike.
void TestFeedChild::bareNameIsABundledMatch()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, found);
    QTemporaryDir here;
    QVERIFY(here.isValid());
    QFile local(here.filePath(QStringLiteral("1322356.json")));
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write(R"({"info": {"teams": ["Here", "There"]}, "innings": []})");
    local.close();
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.isEmpty() ? here.path() : folder));
    const QString file = FindMatch(name, QStringLiteral(STUMPWATCH_MATCHES));
    QVERIFY(QDir::setCurrent(before));
    const QString expected = found == QLatin1String("bundled")
                                 ? QDir(QStringLiteral(STUMPWATCH_MATCHES))
                                       .absoluteFilePath(QStringLiteral("1322356.json"))
                             : found == QLatin1String("here") ? local.fileName()
                                                              : QString();
    QCOMPARE(file, expected);
}

void TestFeedChild::storedChoiceIsNeverAPath_data()
{
    QTest::addColumn<QByteArray>("follow");
    QTest::addColumn<QString>("failure");
    QTest::newRow("a device's name")
        << QByteArray("zero") << QStringLiteral("the match zero is not installed");
    QTest::newRow("a path") << QByteArray("./zero") << QString();
}

// Started from /dev, a stored name that is no bundled match is not a file
// there: no feed is started for it.
void TestFeedChild::storedChoiceIsNeverAPath()
{
    QFETCH(QByteArray, follow);
    QFETCH(QString, failure);
    QVERIFY(WriteSettingsFile("[StumpWatch]\nNotify=3\nSecs=600\nFollow=" + follow + "\n"));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QStringLiteral("/dev")));
    QWidget window;
    Follower follower(&window, {QStringLiteral(ODD_FEED), QStringLiteral(STUMPWATCH_MATCHES)});
    follower.Start({});
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(!follower.Child());
    QCOMPARE(Starts(), 0);
    QCOMPARE(follower.Address()->Get().failure, failure);
}

QTEST_MAIN(TestFeedChild)
#include "tst_feedchild.moc"
