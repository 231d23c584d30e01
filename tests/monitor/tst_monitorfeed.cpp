// SPDX-License-Identifier: MIT
// The monitor thread with the real HTTP fetcher against loopback servers.
#include "fakehost.h"
#include "fixture.h"
#include "loopback.h"
#include "pagesource.h"
#include "scorecycle.h"
#include "scoremonitor.h"
#include "stallserver.h"
#include "tinyproxy.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <httplib.h>
#include <optional>
#include <thread>

namespace {

constexpr char kPath[] = "/cricketcard/aspfiles/coke.asp";

QByteArray FeedUrl(int port)
{
    return "http://127.0.0.1:" + QByteArray::number(port) + kPath;
}

// Serves the first card to the first request and the second one afterwards.
class CardServer {
public:
    CardServer(QByteArray first, QByteArray second, std::string contentType = "text/xml")
    {
        server_.Get(kPath, [this, first, second, contentType](const httplib::Request& req,
                                                              httplib::Response& res) {
            if (req.get_header_value("Via").find("tinyproxy") != std::string::npos)
                ++viaProxy;
            const QByteArray& card = requests++ == 0 ? first : second;
            res.set_content(card.toStdString(), contentType);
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
    std::atomic<int> viaProxy{0}; // requests that came through tinyproxy

private:
    httplib::Server server_;
    std::thread thread_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            old_ = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

} // namespace

class TestMonitorFeed : public QObject {
    Q_OBJECT

private slots:
    void workedExampleOverHttp();
    void stopWhileFeedStalls();
    void proxyErrorPageIsAFailure();
    void charsetOfTheResponseReachesTheParser();
};

void TestMonitorFeed::workedExampleOverHttp()
{
    CardServer server(Fixture("worked-example-1.xml"), Fixture("worked-example-2.xml"));
    FakeHost host;
    host.interval = 1;
    host.mask = 0x2FF;
    FetchOptions options;
    options.url = FeedUrl(server.port);
    ScoreMonitor monitor(host, options, TestTemplates());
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
    ScoreMonitor monitor(host, options, TestTemplates());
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

void TestMonitorFeed::proxyErrorPageIsAFailure()
{
    // Behind a proxy a dead feed comes back as the proxy's own XHTML error
    // page: a failed poll, not an empty card.
    TinyProxy proxy;
    QVERIFY2(proxy.Start(), qPrintable(proxy.Error()));
    const ScopedEnv viaProxy("http_proxy", proxy.Url());
    // Loopback must not bypass the proxy here.
    const ScopedEnv noProxy("no_proxy", QByteArray());
    const ScopedEnv noProxyUpper("NO_PROXY", QByteArray());

    const QByteArray card = Fixture("worked-example-1.xml");
    CardServer server(card, card);
    uint16_t deadPort = 0;
    const int dead = BindLoopback(deadPort, 0); // bound, not listening: refused
    QVERIFY(dead >= 0);
    FakeHost host;
    FetchOptions options;
    options.url = FeedUrl(server.port);
    ScoreCycle cycle(
        host, [&options] { return FetchScorePage(options); }, TestTemplates());

    QVERIFY(cycle.Run());
    QCOMPARE(server.viaProxy.load(), 1);
    const QString good =
        QStringLiteral("Match at City Ground  . Batting - Team North , Tot : 212/3  ");
    QCOMPARE(host.captions().last(), good);
    const std::vector<NotifyItem> alerts = host.notifies();

    options.url = FeedUrl(deadPort);
    QVERIFY(cycle.Run());
    QCOMPARE(host.captions().last(),
             QStringLiteral("Could not get score  error []  The server encountered an unexpected "
                            "condition that prevented it from fulfilling the request.  "));
    QCOMPARE(host.scores().size(), 1u); // the board keeps the last good card
    QCOMPARE(host.notifies().size(), alerts.size());
    const MatchScore kept = cycle.previous();
    QCOMPARE(kept, host.scores()[0]);

    // The feed back: the same card again, nothing to announce.
    options.url = FeedUrl(server.port);
    QVERIFY(cycle.Run());
    QCOMPARE(server.viaProxy.load(), 2);
    QCOMPARE(host.captions().last(), good);
    QCOMPARE(host.scores().size(), 2u);
    QCOMPARE(host.notifies().size(), alerts.size());
    ::close(dead);
}

void TestMonitorFeed::charsetOfTheResponseReachesTheParser()
{
    // An old feed in an 8-bit set that its XML does not declare, named only
    // by the Content-Type.
    const QByteArray card = "<card><bowler name='\xc1\xe1'/></card>";
    CardServer server(card, card, "text/xml; charset=ISO-8859-7");
    const ScopedEnv direct("http_proxy", QByteArray());
    FakeHost host;
    FetchOptions options;
    options.url = FeedUrl(server.port);
    // Through the monitor thread, as the program polls: every layer between
    // the fetcher and the parser must pass the charset on.
    ScoreMonitor monitor(host, options, TestTemplates());
    monitor.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!host.scores().empty(), 10000);
    monitor.Stop();
    QCOMPARE(host.scores()[0].bowler.name, QString::fromUtf16(u"\u0391\u03b1"));
}

QTEST_MAIN(TestMonitorFeed)
#include "tst_monitorfeed.moc"
