// SPDX-License-Identifier: MIT
#include "fakehost.h"
#include "feedaddress.h"
#include "fixture.h"
#include "loopback.h"
#include "memorypolicy.h"
#include "residentsize.h"
#include "sanitized.h"
#include "scoremonitor.h"
#include "stallserver.h"

#include <QElapsedTimer>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Serves the same card every time and notes when each download started.
struct RecordingFeed {
    PageSource Source()
    {
        return {[this]() -> FetchResult {
                    std::lock_guard lock(mutex);
                    starts.push_back(Clock::now());
                    return FetchedPage{Fixture("example-card.xml"), {}, {}};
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
        return {[this] {
                    std::unique_lock lock(mutex);
                    inside = true;
                    wake.wait(lock, [this] { return aborted; });
                    return FetchResult::Failed(QStringLiteral("cancelled"));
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

// One card of many small elements (`elements` of them) after the example
// card's own: a page the parser turns into a large document of small blocks.
QByteArray LargeCard(int elements)
{
    QByteArray card = Fixture("example-card.xml");
    const qsizetype end = card.lastIndexOf("</");
    QByteArray filler;
    filler.reserve(elements * 10);
    for (int i = 0; i < elements; ++i)
        filler += "<x a=\"1\"/>";
    return card.insert(end, filler);
}

// The example card, except for download number `largeAt`, which waits for
// the test's word and then brings a large card.
struct LargePageFeed {
    PageSource Source(int largeAt, QByteArray large)
    {
        return {[this, largeAt, large]() -> FetchResult {
                    std::unique_lock lock(mutex);
                    if (fetches++ != largeAt)
                        return FetchedPage{Fixture("example-card.xml"), {}, {}};
                    waiting = true;
                    wake.wait(lock, [this] { return go; });
                    return FetchedPage{large, {}, {}};
                },
                {},
                1ms};
    }
    int count()
    {
        std::lock_guard lock(mutex);
        return fetches;
    }
    bool isWaiting()
    {
        std::lock_guard lock(mutex);
        return waiting;
    }
    void Go()
    {
        std::lock_guard lock(mutex);
        go = true;
        wake.notify_all();
    }

    std::mutex mutex;
    std::condition_variable wake;
    int fetches = 0;
    bool waiting = false;
    bool go = false;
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
    void newMatchCancelsThePollInFlight();
    void memoryComesBackAfterALargePage();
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
    ScoreMonitor monitor(host, feed.Source(), TestTemplates());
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
    ScoreMonitor monitor(host, feed.Source(), TestTemplates());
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
    ScoreMonitor monitor(host, feed.Source(), TestTemplates());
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
        ScoreMonitor monitor(host, feed.Source(), TestTemplates());
        monitor.Stop();
        monitor.Start(); // refused: the monitor has been stopped
    }
    QCOMPARE(feed.count(), 0);
    QCOMPARE(host.callCount(), 0);
}

// A new match while the server of the old one hangs mid-response: the
// download is cancelled at once and the next poll asks the new address,
// instead of waiting out the old one's idle time-out (60 s here, twelve
// times what the test waits). The cancelled poll is no failure.
void TestScoreMonitor::newMatchCancelsThePollInFlight()
{
    StallServer stalled("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 5000\r\n\r\n"
                        "<?xml version=\"1.0\"?>\n<scorecard>\n  <currentinnings>2");
    uint16_t port = 0;
    const int next = BindLoopback(port, 4); // the new match's server: it only counts
    QVERIFY(next >= 0);
    auto address = std::make_shared<FeedAddress>();
    address->Set({stalled.Url(), {}});
    FakeHost host;
    host.interval = 3600;
    FetchOptions options;
    options.connectTimeout = 60s;
    options.idleTimeout = 60s;
    ScoreMonitor monitor(host, FeedPageSource(options, address), TestTemplates());
    monitor.Start();
    QVERIFY(stalled.AcceptRequest());

    address->Set(
        {"http://127.0.0.1:" + QByteArray::number(port) + "/cricketcard/aspfiles/coke.asp", {}});
    monitor.NewMatch();
    const auto asked = [next] {
        pollfd p{next, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(asked(), 5000);
    monitor.Stop();
    ::close(next);
    QCOMPARE(host.failures(), QStringList());
    QCOMPARE(host.captions(), (QStringList{"Connecting...", "Connecting..."}));
}

void TestScoreMonitor::memoryComesBackAfterALargePage()
{
    if (kSanitized)
        QSKIP("a sanitizer keeps freed memory aside: the resident size means nothing");
#ifndef __GLIBC__
    QSKIP("the allocator's behaviour is glibc's");
#endif
    ReleaseLargeBlocksOnFree(); // as the program does at start
    // 300,000 elements in 3 MB: their document takes well over 100 MB of
    // small blocks, all freed once the poll is over.
    const QByteArray large = LargeCard(300000);
    LargePageFeed feed;
    FakeHost host;
    host.interval = 0;
    ScoreMonitor monitor(host, feed.Source(3, large), TestTemplates());
    monitor.Start();
    QTRY_VERIFY_WITH_TIMEOUT(feed.isWaiting(), 60000);
    const qint64 before = ResidentBytes();
    feed.Go();
    // The cycle after the large page has begun: the large one is over.
    QTRY_VERIFY_WITH_TIMEOUT(feed.count() >= 6, 120000);
    const qint64 after = ResidentBytes();
    monitor.Stop();
    // Every poll read its card (a failure would have been told), and the
    // large page's card is the example card: shown once.
    QCOMPARE(host.failures(), QStringList());
    QCOMPARE(host.scores().size(), 1u);
    qInfo("resident size before the large page %lld kB, after it %lld kB", before / 1024,
          after / 1024);
    // Without giving the freed blocks back it stays over 100 MB higher.
    QVERIFY2(after - before < 24 * 1024 * 1024,
             qPrintable(QStringLiteral("%1 kB more").arg((after - before) / 1024)));
}

QTEST_MAIN(TestScoreMonitor)
#include "tst_scoremonitor.moc"
