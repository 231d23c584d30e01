#include "fakehost.h"
#include "scoremonitor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(STUMPWATCH_FIXTURES "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// Serves the same card every time and notes when each download started.
struct RecordingFeed {
    PageSource Source()
    {
        return {[this](QByteArray& page, QString&) {
                    std::lock_guard lock(mutex);
                    starts.push_back(Clock::now());
                    page = Fixture("example-card.xml");
                    return true;
                },
                {}};
    }
    int count()
    {
        std::lock_guard lock(mutex);
        return int(starts.size());
    }

    std::mutex mutex;
    std::vector<Clock::time_point> starts;
};

// A download that hangs until aborted, like a server that never answers.
struct StalledFeed {
    PageSource Source()
    {
        return {[this](QByteArray&, QString& error) {
                    std::unique_lock lock(mutex);
                    inside = true;
                    wake.wait(lock, [this] { return aborted; });
                    error = QStringLiteral("cancelled");
                    return false;
                },
                [this] {
                    std::lock_guard lock(mutex);
                    aborted = true;
                    wake.notify_all();
                }};
    }
    bool isInside()
    {
        std::lock_guard lock(mutex);
        return inside;
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool inside = false;
    bool aborted = false;
};

qint64 TimedStop(ScoreMonitor& monitor)
{
    QElapsedTimer timer;
    timer.start();
    monitor.Stop();
    return timer.nsecsElapsed() / 1000;
}

} // namespace

class TestScoreMonitor : public QObject {
    Q_OBJECT

private slots:
    void pollDelay_data();
    void pollDelay();
    void intervalZeroWaitsOneSecond();
    void stopWhileSleeping();
    void stopWhileDownloading();
    void stopBeforeStart();
};

void TestScoreMonitor::pollDelay_data()
{
    QTest::addColumn<int32_t>("interval");
    QTest::addColumn<qint64>("milliseconds");
    QTest::newRow("lowest") << INT32_MIN << qint64(1000);
    QTest::newRow("negative") << -5 << qint64(1000);
    QTest::newRow("no selection") << 0 << qint64(1000);
    QTest::newRow("one second") << 1 << qint64(1000);
    QTest::newRow("seven") << 7 << qint64(7000);
    QTest::newRow("9999") << 9999 << qint64(9'999'000);
    QTest::newRow("highest") << INT32_MAX << qint64(INT32_MAX) * 1000;
}

void TestScoreMonitor::pollDelay()
{
    QFETCH(int32_t, interval);
    QFETCH(qint64, milliseconds);
    QCOMPARE(qint64(PollDelay(interval).count()), milliseconds);
}

void TestScoreMonitor::intervalZeroWaitsOneSecond()
{
    FakeHost host;
    host.interval = 0;
    RecordingFeed feed;
    ScoreMonitor monitor(host, feed.Source());
    monitor.Start();
    QTRY_VERIFY_WITH_TIMEOUT(feed.count() >= 2, 10000);
    monitor.Stop();

    QCOMPARE(host.captions().first(), QStringLiteral("Connecting..."));
    const auto gap = feed.starts[1] - feed.starts[0];
    QVERIFY2(gap >= 1s, qPrintable(QString::number(
                            std::chrono::duration_cast<std::chrono::milliseconds>(gap).count())));
}

void TestScoreMonitor::stopWhileSleeping()
{
    FakeHost host;
    host.interval = 3600;
    RecordingFeed feed;
    ScoreMonitor monitor(host, feed.Source());
    monitor.Start();
    QTRY_COMPARE(host.targets().size(), 1);
    const qint64 micros = TimedStop(monitor);
    qInfo("stop while sleeping: %lld us", micros);
    QVERIFY2(micros < 1'000'000, "stop did not wake the sleep");
    QCOMPARE(feed.count(), 1);
    const int calls = host.callCount();
    monitor.Stop(); // idempotent
    QCOMPARE(host.callCount(), calls);
}

void TestScoreMonitor::stopWhileDownloading()
{
    FakeHost host;
    StalledFeed feed;
    ScoreMonitor monitor(host, feed.Source());
    monitor.Start();
    QTRY_VERIFY(feed.isInside());
    const qint64 micros = TimedStop(monitor);
    qInfo("stop while downloading: %lld us", micros);
    QVERIFY2(micros < 1'000'000, "stop did not end the download");
    // The aborted download shows no failure: the window is closing.
    QCOMPARE(host.captions(), QStringList{"Connecting..."});
}

void TestScoreMonitor::stopBeforeStart()
{
    FakeHost host;
    RecordingFeed feed;
    {
        ScoreMonitor monitor(host, feed.Source());
        monitor.Stop();
        monitor.Start(); // refused: the monitor has been stopped
    }
    QCOMPARE(feed.count(), 0);
    QCOMPARE(host.callCount(), 0);
}

QTEST_MAIN(TestScoreMonitor)
#include "tst_scoremonitor.moc"
