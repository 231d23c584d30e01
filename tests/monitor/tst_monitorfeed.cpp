// The monitor thread with the real HTTP fetcher against loopback servers.
#include "fakehost.h"
#include "scoremonitor.h"
#include "stallserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <atomic>
#include <httplib.h>
#include <thread>

namespace {

constexpr char kPath[] = "/cricketcard/aspfiles/coke.asp";

QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(STUMPWATCH_FIXTURES "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

QByteArray FeedUrl(int port)
{
    return "http://127.0.0.1:" + QByteArray::number(port) + kPath;
}

// Serves the first card to the first request and the second one afterwards.
class CardServer {
public:
    CardServer(QByteArray first, QByteArray second)
    {
        server_.Get(kPath, [this, first, second](const httplib::Request&, httplib::Response& res) {
            const QByteArray& card = requests++ == 0 ? first : second;
            res.set_content(card.toStdString(), "text/xml");
        });
        // Bound and listening here: requests wait in the backlog until the
        // server thread accepts them.
        port = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only takes effect on a running server.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~CardServer()
    {
        server_.stop();
        thread_.join();
    }

    int port = 0;
    std::atomic<int> requests{0};

private:
    httplib::Server server_;
    std::thread thread_;
};

} // namespace

class TestMonitorFeed : public QObject {
    Q_OBJECT

private slots:
    void workedExampleOverHttp();
    void stopWhileFeedStalls();
};

void TestMonitorFeed::workedExampleOverHttp()
{
    CardServer server(Fixture("worked-example-1.xml"), Fixture("worked-example-2.xml"));
    FakeHost host;
    host.interval = 1;
    host.mask = 0x2FF;
    FetchOptions options;
    options.url = FeedUrl(server.port);
    ScoreMonitor monitor(host, options);
    monitor.Start();
    QTRY_VERIFY_WITH_TIMEOUT(host.scores().size() >= 2, 10000);
    monitor.Stop();

    QCOMPARE(host.captions().first(), QStringLiteral("Connecting..."));
    QCOMPARE(host.notifyTexts(), (QStringList{"P2 Out", "P1 ' FOUR ' ", "B1 gives no ball",
                                              "P1 - 6 runs  ", "P1 hits century "}));
    // Family by family: batsman, four, bowler, batsman, batsman.
    const uint32_t colours[] = {0x000000FF, 0x00408000, 0x00FF6400, 0x000000FF, 0x000000FF};
    const QSize pictures[] = {{52, 104}, {54, 75}, {50, 75}, {52, 104}, {52, 104}};
    const std::vector<NotifyItem> posted = host.notifies();
    for (size_t i = 0; i < posted.size(); ++i) {
        QCOMPARE(posted[i].textColour, colours[i]);
        QCOMPARE(posted[i].picture.size(), pictures[i]);
        QCOMPARE(posted[i].rect, (RectL{0, 0, 210, 82}));
        QCOMPARE(posted[i].seconds, 5);
    }
}

void TestMonitorFeed::stopWhileFeedStalls()
{
    StallServer server;
    FakeHost host;
    FetchOptions options;
    options.url = FeedUrl(server.port);
    ScoreMonitor monitor(host, options);
    monitor.Start();
    QVERIFY(server.AcceptRequest());

    QElapsedTimer timer;
    timer.start();
    monitor.Stop();
    const qint64 micros = timer.nsecsElapsed() / 1000;
    qInfo("stop while the feed stalls: %lld us", micros);
    QVERIFY2(micros < 1'000'000, "stop did not end the download");
    QCOMPARE(host.captions(), QStringList{"Connecting..."});
}

QTEST_MAIN(TestMonitorFeed)
#include "tst_monitorfeed.moc"
