// SPDX-License-Identifier: MIT
#include "faultserver.h"
#include "feedurl.h"
#include "fetchstop.h"
#include "loopback.h"
#include "neterrors.h"
#include "scorefetch.h"

#include <QFile>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <httplib.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QString FEED_PATH = QStringLiteral("/cricketcard/aspfiles/coke.asp");

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A TCP socket bound to 127.0.0.1 on an ephemeral port. Without listen() on
// it, connections to that port are refused.
UniqueFd BoundLoopbackSocket(quint16& port)
{
    UniqueFd fd(BindLoopback(port, 0));
    if (fd.get() < 0)
        qFatal("cannot bind a loopback socket");
    return fd;
}

// Answers every connection with fixed bytes, then closes it or keeps it open
// without a word until the client goes or the server is destroyed. Serves
// one connection at a time.
class RawServer {
public:
    enum After { Close, Hold };

    RawServer(QByteArray reply, After after)
        : reply_(std::move(reply)), after_(after), listener_(BoundLoopbackSocket(port_))
    {
        if (::listen(listener_.get(), 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
            qFatal("cannot start the raw server");
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~RawServer()
    {
        const char byte = 0;
        (void)!::write(wake_[1], &byte, 1);
        thread_.join();
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_) + FEED_PATH; }
    int Requests() const { return requests_; }
    int Connections() const { return connections_; }

private:
    // Waits for `fd` to become readable; false when woken to stop.
    bool WaitReadable(int fd) const
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
        }
        return (fds[1].revents & POLLIN) == 0;
    }

    // Reads until the end of the request head or of the connection.
    bool ReadRequest(int fd) const
    {
        std::string head;
        char chunk[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!WaitReadable(fd)) {
                return false;
            }
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) {
                return false;
            }
            head.append(chunk, size_t(n));
        }
        return true;
    }

    // Waits until the client closes the connection (or we are stopped).
    void Drain(int fd) const
    {
        char chunk[256];
        while (WaitReadable(fd) && ::read(fd, chunk, sizeof chunk) > 0) {
        }
    }

    void Run()
    {
        while (WaitReadable(listener_.get())) {
            const UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (connection.get() < 0) {
                continue;
            }
            ++connections_;
            if (!ReadRequest(connection.get())) {
                continue;
            }
            ++requests_;
            for (qsizetype sent = 0; sent < reply_.size();) {
                const ssize_t n = ::send(connection.get(), reply_.constData() + sent,
                                         size_t(reply_.size() - sent), MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                sent += n;
            }
            if (after_ == Close) {
                // An orderly end (FIN, not RST), then wait for the client.
                ::shutdown(connection.get(), SHUT_WR);
            }
            Drain(connection.get());
        }
    }

    QByteArray reply_;
    After after_;
    quint16 port_ = 0;
    UniqueFd listener_;
    int wake_[2] = {-1, -1};
    std::atomic<int> requests_{0};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// A real HTTP server on 127.0.0.1 that answers each path with a canned reply
// and remembers what it was asked.
class HttpServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string location;
        std::string contentType = "text/xml";
    };
    struct Seen {
        std::string method;
        std::string target;
        std::string agent;
        bool authorization = false;
        int remotePort = 0;
        bool accept = false;
    };

    HttpServer()
    {
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            seen_.push_back({request.method, request.target, request.get_header_value("User-Agent"),
                             request.has_header("Authorization"), request.remote_port,
                             request.has_header("Accept")});
            const auto found = replies_.find(request.path);
            if (found == replies_.end()) {
                response.status = 410;
                return;
            }
            response.status = found->second.status;
            if (!found->second.location.empty()) {
                response.set_header("Location", found->second.location);
            }
            response.set_content(found->second.body, found->second.contentType);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::yield();
        }
    }
    ~HttpServer()
    {
        server_.stop();
        thread_.join();
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return port_; }
    void Set(const std::string& path, Reply reply)
    {
        std::lock_guard lock(mutex_);
        replies_[path] = std::move(reply);
    }
    std::vector<Seen> TakeSeen()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(seen_, {});
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<Seen> seen_;
};

std::string Std(const QByteArray& bytes)
{
    return bytes.toStdString();
}

QByteArray Pattern(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i) {
        bytes.append(char('A' + (i * 7 + i / 26) % 26));
    }
    return bytes;
}

// A server that answers at all gets far longer than a busy machine or a
// sanitizer could make it take; only the silent ones below wait out the
// short time-out, long enough for their first bytes to arrive before it.
FetchOptions Options(const QString& url, std::chrono::milliseconds idle = 10s)
{
    FetchOptions options;
    options.url = url.toUtf8();
    options.idleTimeout = idle;
    return options;
}

} // namespace

class TestScoreFetch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void libcurlLoadsAtTheFirstFetch();
    void pages_data();
    void pages();
    void request();
    void transportFailures_data();
    void transportFailures();
    void urlRules_data();
    void urlRules();
    void credentialsNeverShown();
    void errorStatuses_data();
    void errorStatuses();
    void liveFeedNote_data();
    void liveFeedNote();
    void everyStatusFrom300To599();
    void redirects_data();
    void redirects();
    void redirectLimit();
    void charsetOfTheResponse_data();
    void charsetOfTheResponse();
    void endlessBodyIsRefused();
    void largestPageKeepsToItsLimit();
    void feedUrlFromEnvironment();
    void stopEndsStalledTransfer();
    void wholePollHasADeadline_data();
    void wholePollHasADeadline();
    void describe_data();
    void describe();
    void unknownHttpCodes();
    void failureIsPerResult();
    void noLineEnds();

private:
    std::unique_ptr<HttpServer> http_;
};

void TestScoreFetch::initTestCase()
{
    // Everything here talks to 127.0.0.1 directly.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        qunsetenv(name);
    }
    http_ = std::make_unique<HttpServer>();
}

// Whether libcurl is mapped into this process.
bool LibcurlLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcurl");
}

// Loaded with the program, libcurl and the libraries behind it would hold up
// the first paint; the fetch loads it when it first needs it. A target that
// links libcurl in place of the loader fails here.
void TestScoreFetch::libcurlLoadsAtTheFirstFetch()
{
    QVERIFY2(!LibcurlLoaded(), "libcurl is loaded before any fetch: linked again?");
    http_->Set(Std(FEED_PATH.toUtf8()), {200, "<card/>", ""});
    const FetchResult result = FetchScorePage(
        Options(QStringLiteral("http://127.0.0.1:%1").arg(http_->Port()) + FEED_PATH));
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(result.page().body, QByteArray("<card/>"));
    QVERIFY(LibcurlLoaded());
}

void TestScoreFetch::pages_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    QFile card(QStringLiteral(STUMPWATCH_FIXTURES "/example-card.xml"));
    QVERIFY(card.open(QIODevice::ReadOnly));
    const QByteArray cardXml = card.readAll();
    const QByteArray html = "<html><body><h1>Not here</h1><p>Try later</p></body></html>";
    const QString local = QStringLiteral("http://127.0.0.1:%1");

    QTest::newRow("card") << local + FEED_PATH << 200 << cardXml << cardXml;
    QTest::newRow("203 page is a page") << local + "/other" << 203 << html << html;
    QTest::newRow("299 page is a page") << local + "/odd" << 299 << html << html;
    QTest::newRow("empty body") << local + "/empty" << 200 << QByteArray() << QByteArray();
    QTest::newRow("2500 bytes in order")
        << local + "/b2500" << 200 << Pattern(2500) << Pattern(2500);
    QTest::newRow("40000 bytes in order")
        << local + "/b40000" << 200 << Pattern(40000) << Pattern(40000);
    // Cleaning the page is the reader's business: the body comes as sent.
    const QByteArray marked = "<a>R&amp;D<br>a&b<BR></a>";
    QTest::newRow("breaks and ampersands as sent") << local + "/c1" << 200 << marked << marked;
    QTest::newRow("zero byte kept") << local + "/zero" << 200 << QByteArray("<a>\0<br>b</a>", 13)
                                    << QByteArray("<a>\0<br>b</a>", 13);
    QTest::newRow("ftp over http") << "ftp://127.0.0.1:%1/card" << 200 << cardXml << cardXml;
    QTest::newRow("scheme in capitals") << "HTTP://127.0.0.1:%1/card" << 200 << cardXml << cardXml;
    QTest::newRow("redirect followed") << local + "/moved" << 302 << QByteArray("Moved") << cardXml;
}

void TestScoreFetch::pages()
{
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);

    url = url.arg(http_->Port());
    const std::string path = QUrl(url).path().toStdString();
    http_->Set(path, {status, Std(body), path == "/moved" ? "/card" : ""});
    http_->Set("/card", {200, Std(expected), ""});

    const FetchResult result = FetchScorePage(Options(url));
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(result.page().body, expected);
    QVERIFY(result.error().isEmpty());
}

void TestScoreFetch::request()
{
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(http_->Port());
    http_->Set(Std(FEED_PATH.toUtf8()), {200, "<card/>", ""});
    http_->TakeSeen();

    QVERIFY(FetchScorePage(Options(base + FEED_PATH + "?match=7#top")).ok());
    QVERIFY(FetchScorePage(
                Options(QStringLiteral("http://user:secret@127.0.0.1:%1").arg(http_->Port()) +
                        FEED_PATH))
                .ok());
    const auto seen = http_->TakeSeen();
    QCOMPARE(seen.size(), size_t(2));
    QCOMPARE(seen[0].method, "GET");
    QCOMPARE(seen[0].agent, "HttpSendRequestEx");
    QCOMPARE(seen[0].target, Std(FEED_PATH.toUtf8()) + "?match=7");
    QVERIFY(!seen[0].accept);
    QVERIFY(!seen[1].authorization);
    // Every call makes its own connection.
    QVERIFY(seen[0].remotePort != seen[1].remotePort);
}

void TestScoreFetch::transportFailures_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("expectedPage");

    const QString reading = QStringLiteral("[Aborted while reading response from %1 ]  ");
    const QString timedOut = QStringLiteral("Error code 12002  The operation timed out ");
    const QString invalid = QStringLiteral(
        "[]  Error code 12152  The server returned an invalid or unrecognized response  ");
    const QString redirect = QStringLiteral(
        "[]  Error code 12156  The redirection failed because either the scheme changed or "
        "all attempts made to redirect failed  ");
    const int refused = -1;
    const int unresolvable = -2;
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";

    QTest::newRow("refused port")
        << QByteArray() << refused
        << "[]  Error code 12029  A connection with the server could not be established  "
        << QByteArray();
    QTest::newRow("unresolvable host")
        << QByteArray() << unresolvable
        << "[]  Error code 12007  The server name or address could not be resolved  "
        << QByteArray();
    QTest::newRow("silent server")
        << QByteArray() << int(RawServer::Hold) << "[]  " + timedOut + " " << QByteArray();
    QTest::newRow("headers cut, then silence")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << int(RawServer::Hold)
        << "[]  " + timedOut + " " << QByteArray();
    QTest::newRow("interim response, then silence")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") << int(RawServer::Hold)
        << "[]  " + timedOut + " " << QByteArray();
    QTest::newRow("headers, then silence")
        << head << int(RawServer::Hold) << reading + timedOut << QByteArray();
    QTest::newRow("part of the body, then silence")
        << head + "par<br>t&" << int(RawServer::Hold) << reading + timedOut
        << QByteArray("par<br>t&");
    QTest::newRow("body cut before its length")
        << head + "<card>&amp;" << int(RawServer::Close)
        << reading + "Error code 12030  The connection with the server was terminated abnormally "
        << QByteArray("<card>&amp;");
    QTest::newRow("closed without a reply")
        << QByteArray() << int(RawServer::Close) << invalid << QByteArray();
    QTest::newRow("no status line")
        << QByteArray("<card/>\r\n") << int(RawServer::Close) << invalid << QByteArray();
    QTest::newRow("endless redirection")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n"
                      "Connection: close\r\n\r\n")
        << int(RawServer::Close) << redirect << QByteArray();
    QTest::newRow("redirection to ftp")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1:1/x\r\n"
                      "Content-Length: 0\r\nConnection: close\r\n\r\n")
        << int(RawServer::Close) << redirect << QByteArray();
    QTest::newRow("redirection to an escaped control byte")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: ///%7ft../x/\r\n"
                      "Content-Length: 0\r\nConnection: close\r\n\r\n")
        << int(RawServer::Close) << redirect << QByteArray();
    QTest::newRow("redirection to https")
        << QByteArray("HTTP/1.1 301 Moved\r\nLocation: https://127.0.0.1:1/x\r\n"
                      "Content-Length: 0\r\nConnection: close\r\n\r\n")
        << int(RawServer::Close) << redirect << QByteArray();
}

void TestScoreFetch::transportFailures()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, after);
    QFETCH(QString, expected);
    QFETCH(QByteArray, expectedPage);

    std::unique_ptr<RawServer> server;
    quint16 closedPort = 0;
    const UniqueFd closed = BoundLoopbackSocket(closedPort);
    QString url;
    if (after == -1) {
        url = QStringLiteral("http://127.0.0.1:%1").arg(closedPort) + FEED_PATH;
    } else if (after == -2) {
        url = QStringLiteral("http://feed.invalid") + FEED_PATH;
    } else {
        server = std::make_unique<RawServer>(reply, RawServer::After(after));
        url = server->Url();
    }

    const FetchResult result =
        FetchScorePage(Options(url, after == int(RawServer::Hold) ? 1000ms : 10000ms));
    QVERIFY(!result.ok());
    if (expected.contains(QLatin1String("%1"))) {
        expected = expected.arg(url);
    }
    QCOMPARE(result.error(), expected);
    QCOMPARE(result.received(), expectedPage);
    QVERIFY(result.failure().code != 0);
}

void TestScoreFetch::credentialsNeverShown()
{
    // The error line goes to the window caption: a password in the address
    // must not appear there.
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<card>",
                     RawServer::After(RawServer::Close));
    QString url = server.Url();
    url.insert(int(qstrlen("http://")), QStringLiteral("reader:s3cret@"));
    const FetchResult result = FetchScorePage(Options(url));
    QVERIFY(!result.ok());
    const QString& error = result.error();
    QVERIFY2(!error.contains(QLatin1String("s3cret")), qPrintable(error));
    QVERIFY2(
        error.startsWith(QStringLiteral("[Aborted while reading response from http://127.0.0.1:")),
        qPrintable(error));
}

void TestScoreFetch::errorStatuses_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("after");
    QTest::addColumn<uint>("status");
    QTest::addColumn<QString>("expected");

    // lighttpd's 404 page: well-formed XHTML, which read as a card would have
    // wiped the board.
    const QByteArray xhtml =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"\n"
        "         \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">\n"
        " <head><title>404 Not Found</title></head>\n <body><h1>404 Not Found</h1></body>\n"
        "</html>\n";
    const auto reply = [&xhtml](const QByteArray& statusLine, const QByteArray& headers = {}) {
        return "HTTP/1.1 " + statusLine + "\r\nContent-Type: text/html\r\nContent-Length: " +
               QByteArray::number(xhtml.size()) + "\r\n" + headers + "\r\n" + xhtml;
    };
    const QByteArray elsewhere = "Location: /cricketcard/aspfiles/elsewhere.asp\r\n";
    const auto row = [](const char* name, const QByteArray& bytes, uint status, const QString& text,
                        int after = RawServer::Close) {
        QTest::newRow(name) << bytes << after << status << "[]  " + text + "  ";
    };
    const QString notFound = QStringLiteral(
        "The server has not found anything matching the requested URI (Uniform Resource "
        "Identifier).");
    const QString gateway = QStringLiteral(
        "The server, while acting as a gateway or proxy, received an invalid response from the "
        "upstream server it accessed in attempting to fulfill the request.");

    row("404 XHTML page", reply("404 Not Found"), 404, notFound);
    row("404 whose body never ends", "HTTP/1.1 404 Not Found\r\nContent-Length: 100000\r\n\r\n<h",
        404, notFound, RawServer::Hold);
    row("404 after 100 Continue", "HTTP/1.1 100 Continue\r\n\r\n" + reply("404 Not Found"), 404,
        notFound);
    row("400", reply("400 Bad Request"), 400,
        "The request could not be processed by the server due to invalid syntax.");
    row("407 from a proxy", reply("407 Proxy Authentication Required"), 407,
        "Proxy authentication required.");
    row("416 has no text of its own", reply("416 Range Not Satisfiable"), 416, "Unknown error");
    row("429 has no text of its own", reply("429 Too Many Requests"), 429, "Unknown error");
    row("451 names its code", reply("451 Unavailable For Legal Reasons"), 451, "Error code 451  ");
    row("500 from a proxy", reply("500 Unable to connect"), 500,
        "The server encountered an unexpected condition that prevented it from fulfilling the "
        "request.");
    row("501", reply("501 Not Implemented"), 501, gateway);
    row("502", reply("502 Bad Gateway"), 502, gateway);
    row("503", reply("503 Service Unavailable"), 503, "The service is temporarily overloaded.");
    row("504", reply("504 Gateway Timeout"), 504,
        "The request was timed out waiting for a gateway.");
    row("599 names its code", reply("599 Whatever"), 599, "Error code 599  ");
    row("300 is not followed", reply("300 Multiple Choices", elsewhere), 300,
        "The server couldn't decide what to return.");
    row("304 is not followed", reply("304 Not Modified", elsewhere), 304,
        "The requested resource has not been modified.");
    row("305 is not followed", reply("305 Use Proxy", elsewhere), 305,
        "The requested resource must be accessed through the proxy given by the location "
        "field.");
    row("306 is not followed", reply("306 Switch Proxy", elsewhere), 306, "Unknown error");
    row("301 without a Location", reply("301 Moved Permanently"), 301,
        "The requested resource has been assigned to a new permanent URI (Uniform Resource "
        "Identifier), and any future references to this resource should be done using one of "
        "the returned URIs.");
    row("302 with an empty Location", reply("302 Found", "Location: \r\n"), 302,
        "The requested resource resides temporarily under a different URI (Uniform Resource "
        "Identifier).");
    row("308 without a Location", reply("308 Permanent Redirect"), 308, "Error code 308  ");
    // Past 599 no status means a page either: a body there is no card.
    row("600 with a page", reply("600 Odd"), 600, "Error code 600  ");
    row("999 with a page", reply("999 Odder"), 999, "Error code 999  ");
}

void TestScoreFetch::errorStatuses()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, after);
    QFETCH(uint, status);
    QFETCH(QString, expected);

    // A final response of 300 and up fails at the send step with its status
    // as the code; its body is not read.
    RawServer server(reply, RawServer::After(after));
    const FetchResult result = FetchScorePage(Options(server.Url()));
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), expected);
    QCOMPARE(result.failure().code, status);
    QCOMPARE(result.received(), QByteArray());
    QCOMPARE(server.Requests(), 1);
}

void TestScoreFetch::liveFeedNote_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<std::optional<FeedNote>>("note");

    const auto reply = [](const QByteArray& statusLine, const QByteArray& headers) {
        const QByteArray body = "<card/>";
        return "HTTP/1.1 " + statusLine +
               "\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\n" + headers + "\r\n" + body;
    };
    const QByteArray why = "The provider refused the key; next try at 14:05";
    const QByteArray live = "X-Feed-Source: CricketData.org\r\nX-Feed-Interval: 15\r\n";

    QTest::newRow("card with its note")
        << reply("200 OK", live + "X-Feed-Age: 42\r\nX-Feed-Status: \r\n") << true << QString()
        << std::optional(FeedNote{"CricketData.org", {}, 42, 15});
    QTest::newRow("no card yet: the feed's line is the failure")
        << reply("503 Service Unavailable", live + "X-Feed-Status: " + why + "\r\n") << false
        << QString::fromLatin1(why)
        << std::optional(FeedNote{"CricketData.org", QString::fromLatin1(why), -1, 15});
    QTest::newRow("a 503 of another server keeps its usual text")
        << reply("503 Service Unavailable", {}) << false
        << "[]  The service is temporarily overloaded.  " << std::optional(FeedNote{});
    QTest::newRow("a plain feed's card has an empty note")
        << reply("200 OK", {}) << true << QString() << std::optional(FeedNote{});
    QTest::newRow("a hostile line is one bounded line")
        << reply("200 OK", "X-Feed-Status: a\x01\x1b[31mb " + QByteArray(5000, 'x') +
                               "\r\nX-Feed-Age: -5\r\nX-Feed-Interval: lots\r\n")
        << true << QString()
        << std::optional(FeedNote{{}, "a[31mb " + QString(293, QLatin1Char('x')), -1, -1});
}

void TestScoreFetch::liveFeedNote()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(std::optional<FeedNote>, note);

    RawServer server(reply, RawServer::Close);
    const FetchResult result = FetchScorePage(Options(server.Url()));
    QCOMPARE(result.ok(), ok);
    QCOMPARE(result.error(), error);
    QVERIFY(result.note().has_value());
    QCOMPARE(result.note()->source, note->source);
    QCOMPARE(result.note()->status, note->status);
    QCOMPARE(result.note()->ageSecs, note->ageSecs);
    QCOMPARE(result.note()->intervalSecs, note->intervalSecs);

    // Where no server answered there is nothing to note.
    QVERIFY(!FetchScorePage(Options(QStringLiteral("http://127.0.0.1:1") + FEED_PATH))
                 .note()
                 .has_value());
}

void TestScoreFetch::wholePollHasADeadline_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("drip");
    QTest::addColumn<QString>("expected");

    const QString timedOut = QStringLiteral("Error code 12002  The operation timed out ");
    const QByteArray card = "<card><teamA runs='87' wickets='3'>Riverside</teamA></card>";
    // Each drip comes well inside the idle time-out: only the deadline ends these.
    QTest::newRow("one header line at a time")
        << QByteArray("HTTP/1.1 200 OK\r\n") << QByteArray("X-Wait: more\r\n")
        << "[]  " + timedOut + " ";
    QTest::newRow("a card, then a trickle")
        << "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + card << QByteArray(" ")
        << "[Aborted while reading response from %1 ]  " + timedOut;
    QTest::newRow("chunks, one at a time")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
        << QByteArray("1\r\n \r\n") << "[Aborted while reading response from %1 ]  " + timedOut;
}

void TestScoreFetch::wholePollHasADeadline()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, drip);
    QFETCH(QString, expected);

    using Reply = FaultServer::Reply;
    FaultServer server([&](const QByteArray&) {
        return Reply{head, Reply::End::Drip, drip, 0, 100ms};
    });
    const QByteArray url = server.Url(FEED_PATH.toUtf8());
    FetchOptions options = Options(QString::fromUtf8(url), 1000ms);
    const FetchResult result = FetchScorePage(options);
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), expected.arg(QString::fromUtf8(url)));
    QCOMPARE(result.failure().code, uint32_t(ERROR_INTERNET_TIMEOUT));
}

void TestScoreFetch::everyStatusFrom300To599()
{
    const QByteArray card = "<card><bowler name='B'/></card>";
    http_->Set("/card", {200, Std(card), ""});
    for (int status = 300; status <= 599; ++status) {
        const std::string path = "/status" + std::to_string(status);
        http_->Set(path, {status, "<html><body>page</body></html>", "/card"});
        const FetchResult result =
            FetchScorePage(Options(QStringLiteral("http://127.0.0.1:%1").arg(http_->Port()) +
                                   QString::fromStdString(path)));
        const bool followed =
            status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (followed) {
            QVERIFY2(result.ok(), qPrintable(result.error()));
            QCOMPARE(result.page().body, card);
        } else {
            QVERIFY2(!result.ok(), qPrintable(QString::number(status)));
            QCOMPARE(result.error(),
                     DescribeInternetError(QString(), uint32_t(status)) + QLatin1Char(' '));
            QVERIFY(result.received().isEmpty());
        }
    }
}

void TestScoreFetch::redirects_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("target");

    QTest::newRow("301, absolute path") << 301 << "/to/card"
                                        << "/to/card";
    QTest::newRow("302, relative") << 302 << "card?x=1"
                                   << "/from/card?x=1";
    QTest::newRow("303, full address") << 303 << "http://127.0.0.1:%1/to/card"
                                       << "/to/card";
    QTest::newRow("307, fragment dropped") << 307 << "/to/card#top"
                                           << "/to/card";
    QTest::newRow("308, blank escaped") << 308 << "/to/a card"
                                        << "/to/a%20card";
    QTest::newRow("credentials in the Location")
        << 302 << "http://intruder:s3cret@127.0.0.1:%1/to/card"
        << "/to/card";
    QTest::newRow("user name alone in the Location")
        << 301 << "http://intruder@127.0.0.1:%1/to/card"
        << "/to/card";
}

void TestScoreFetch::redirects()
{
    QFETCH(int, status);
    QFETCH(QString, location);
    QFETCH(QString, target);

    if (location.contains(QLatin1String("%1")))
        location = location.arg(http_->Port());
    const std::string card = "<card>moved</card>";
    http_->Set("/from/here", {status, "<html>Moved</html>", location.toStdString()});
    http_->Set(
        QUrl::fromPercentEncoding(target.toUtf8()).section(QLatin1Char('?'), 0, 0).toStdString(),
        {200, card, ""});
    http_->TakeSeen();

    const FetchResult result =
        FetchScorePage(Options(QStringLiteral("http://127.0.0.1:%1/from/here").arg(http_->Port())));
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(result.page().body, QByteArray::fromStdString(card));
    const auto seen = http_->TakeSeen();
    QCOMPARE(seen.size(), size_t(2));
    QCOMPARE(seen[1].method, "GET");
    QCOMPARE(seen[1].target, target.toStdString());
    QCOMPARE(seen[1].agent, "HttpSendRequestEx");
    for (const auto& request : seen) {
        QVERIFY(!request.authorization);
        QVERIFY(!request.accept);
    }
}

void TestScoreFetch::redirectLimit()
{
    // Five redirections are followed; a sixth is a failed redirection.
    for (int hop = 0; hop < 6; ++hop)
        http_->Set("/hop" + std::to_string(hop), {302, "", "/hop" + std::to_string(hop + 1)});
    http_->Set("/hop6", {200, "<card>six</card>", ""});
    http_->Set("/hop5b", {200, "<card>five</card>", ""});
    http_->Set("/hop4", {302, "", "/hop5b"});
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(http_->Port());

    const FetchResult five = FetchScorePage(Options(base + "/hop0"));
    QVERIFY2(five.ok(), qPrintable(five.error()));
    QCOMPARE(five.page().body, QByteArray("<card>five</card>"));

    http_->Set("/hop4", {302, "", "/hop5"});
    http_->TakeSeen();
    const FetchResult six = FetchScorePage(Options(base + "/hop0"));
    QVERIFY(!six.ok());
    QCOMPARE(six.error(),
             QStringLiteral("[]  Error code 12156  The redirection failed because either "
                            "the scheme changed or all attempts made to redirect failed  "));
    QCOMPARE(http_->TakeSeen().size(), size_t(6));
    QVERIFY(six.received().isEmpty());
}

void TestScoreFetch::charsetOfTheResponse_data()
{
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("charset");

    QTest::newRow("none") << "text/xml" << QByteArray();
    QTest::newRow("plain") << "text/xml; charset=ISO-8859-7" << QByteArray("ISO-8859-7");
    QTest::newRow("quoted, no blank") << "text/xml;charset=\"koi8-r\"" << QByteArray("koi8-r");
    QTest::newRow("among other parameters")
        << "text/html; q=1; Charset = windows-1252 ;x=y" << QByteArray("windows-1252");
    QTest::newRow("empty") << "text/xml; charset=" << QByteArray();
}

void TestScoreFetch::charsetOfTheResponse()
{
    QFETCH(QString, contentType);
    QFETCH(QByteArray, charset);

    http_->Set("/typed", {200, "<card/>", "", contentType.toStdString()});
    const FetchResult result =
        FetchScorePage(Options(QStringLiteral("http://127.0.0.1:%1/typed").arg(http_->Port())));
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(result.page().charset, charset);
    QCOMPARE(result.page().contentType, contentType.toUtf8());
}

void TestScoreFetch::endlessBodyIsRefused()
{
    // 17 MB without a length: more than any score card, so the read fails
    // instead of growing without bound.
    const QByteArray body(17 << 20, 'x');
    RawServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body,
                     RawServer::After(RawServer::Close));
    const FetchResult result = FetchScorePage(Options(server.Url()));
    QVERIFY(!result.ok());
    QCOMPARE(result.error(),
             QStringLiteral("[Aborted while reading response from %1 ]  Error code 12152  "
                            "The server returned an invalid or unrecognized response ")
                 .arg(server.Url()));
    QVERIFY(result.received().size() <= 16 << 20);
}

void TestScoreFetch::largestPageKeepsToItsLimit()
{
    // A page of exactly 16 MB is the largest taken whole. The limit bounds
    // the memory it holds too: growing by doubling would take a 32 MB block
    // for its last bytes.
    const QByteArray body(16 << 20, 'x');
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                         "\r\nConnection: close\r\n\r\n" + body,
                     RawServer::After(RawServer::Close));
    const FetchResult result = FetchScorePage(Options(server.Url()));
    QVERIFY2(result.ok(), qPrintable(result.error()));
    const QByteArray& page = result.page().body;
    QCOMPARE(page.size(), body.size());
    QVERIFY2(page.capacity() < body.size() + 4096, qPrintable(QString::number(page.capacity())));
}

void TestScoreFetch::urlRules_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");

    const QString unparsable = QStringLiteral("[Parsing URL Failed]  Error code 12005  The URL "
                                              "is invalid ");
    const QString service = QStringLiteral("[Invalid Service Type spcecified]  Error code "
                                           "12006  The URL does not use a recognized protocol ");
    QTest::newRow("no scheme") << "127.0.0.1/cricketcard/aspfiles/coke.asp" << unparsable;
    QTest::newRow("no host") << "http://" << unparsable;
    QTest::newRow("blank in host") << "http://feed host/x" << unparsable;
    QTest::newRow("escaped control byte in host") << "HTTP:///%7fp://h/%00:" << unparsable;
    QTest::newRow("https") << "https://127.0.0.1:1/cricketcard/aspfiles/coke.asp" << service;
    QTest::newRow("file") << "file:///etc/hosts" << service;
    QTest::newRow("gopher") << "gopher://127.0.0.1:1/" << service;
}

void TestScoreFetch::urlRules()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);

    const FetchResult result = FetchScorePage(Options(url));
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), expected);
}

void TestScoreFetch::feedUrlFromEnvironment()
{
    qunsetenv("STUMPWATCH_FEED_URL");
    const QByteArray builtIn = ScoreFeedUrl();
    QVERIFY(builtIn.startsWith("http://"));
    qputenv("STUMPWATCH_FEED_URL", "");
    QCOMPARE(ScoreFeedUrl(), builtIn);

    const QByteArray local = QStringLiteral("http://127.0.0.1:%1/env").arg(http_->Port()).toUtf8();
    http_->Set("/env", {200, "<card>env</card>", ""});
    qputenv("STUMPWATCH_FEED_URL", local);
    QCOMPARE(ScoreFeedUrl(), local);
    const FetchResult result = FetchScorePage();
    qunsetenv("STUMPWATCH_FEED_URL");
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(result.page().body, QByteArray("<card>env</card>"));
}

void TestScoreFetch::stopEndsStalledTransfer()
{
    RawServer server({}, RawServer::Hold);
    FetchStop stop;
    FetchOptions options; // the default minute-long time-outs
    options.url = server.Url().toUtf8();
    options.stop = &stop;
    auto fetch = std::async(std::launch::async, [&] { return FetchScorePage(options); });

    QTRY_COMPARE(server.Requests(), 1);
    QVERIFY(!stop.StopRequested());
    stop.RequestStop();
    // Only a prompt wake-up ends the call long before the idle time-out.
    QCOMPARE(fetch.wait_for(10s), std::future_status::ready);
    const FetchResult stopped = fetch.get();
    QVERIFY(!stopped.ok());
    const QString cancelled = QStringLiteral("[]  Error code 12017  The operation was canceled  ");
    QCOMPARE(stopped.error(), cancelled);

    // The request sticks: a later call ends at once, without connecting.
    QVERIFY(stop.StopRequested());
    const FetchResult later = FetchScorePage(options);
    QVERIFY(!later.ok());
    QCOMPARE(later.error(), cancelled);
    QCOMPARE(server.Connections(), 1);
}

void TestScoreFetch::describe_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("expected");

    const QString http502 = QStringLiteral(
        "[ctx]  The server, while acting as a gateway or proxy, received an invalid response "
        "from the upstream server it accessed in attempting to fulfill the request. ");
    QTest::newRow("299") << 299u << "[ctx]  Error code 299   ";
    QTest::newRow("300") << 300u << "[ctx]  The server couldn't decide what to return. ";
    QTest::newRow("307") << 307u
                         << "[ctx]  The redirected request keeps the same HTTP verb. HTTP/1.1 "
                            "behavior. ";
    QTest::newRow("308") << 308u << "[ctx]  Error code 308   ";
    QTest::newRow("404") << 404u
                         << "[ctx]  The server has not found anything matching the requested "
                            "URI (Uniform Resource Identifier). ";
    QTest::newRow("449") << 449u
                         << "[ctx]  The request should be retried after doing the appropriate "
                            "action. ";
    QTest::newRow("450") << 450u << "[ctx]  Error code 450   ";
    QTest::newRow("499") << 499u << "[ctx]  Error code 499   ";
    QTest::newRow("500") << 500u
                         << "[ctx]  The server encountered an unexpected condition that "
                            "prevented it from fulfilling the request. ";
    QTest::newRow("501") << 501u << http502;
    QTest::newRow("502") << 502u << http502;
    QTest::newRow("505") << 505u
                         << "[ctx]  The server does not support, or refuses to support, the "
                            "HTTP protocol version that was used in the request message ";
    QTest::newRow("506") << 506u << "[ctx]  Error code 506   ";
    QTest::newRow("12000") << 12000u << "[ctx]  Error code 12000   ";
    QTest::newRow("12001") << 12001u
                           << "[ctx]  Error code 12001  No more Internet handles can be "
                              "allocated ";
    QTest::newRow("12003") << 12003u
                           << "[ctx]  Error code 12003  An extended error was returned from the "
                              "server ";
    QTest::newRow("12029") << 12029u
                           << "[ctx]  Error code 12029  A connection with the server could "
                              "not be established ";
    QTest::newRow("12156") << 12156u
                           << "[ctx]  Error code 12156  The redirection failed because either "
                              "the scheme changed or all attempts made to redirect failed ";
    QTest::newRow("12157") << 12157u << "[ctx]  Error code 12157   ";
    QTest::newRow("0") << 0u << "[ctx]  Error code 0  Success ";
    QTest::newRow("ENOMEM") << uint(ENOMEM) << "[ctx]  Error code 12  Cannot allocate memory ";
    QTest::newRow("printed signed") << 0xFFFFFFFFu << "[ctx]  Error code -1   ";
}

void TestScoreFetch::describe()
{
    QFETCH(uint, code);
    QFETCH(QString, expected);

    QCOMPARE(DescribeInternetError(QStringLiteral("ctx"), code), expected);
}

void TestScoreFetch::unknownHttpCodes()
{
    QCOMPARE(DescribeInternetError(QString(), 306), QStringLiteral("[]  Unknown error "));
    for (uint code = 416; code <= 448; ++code) {
        QCOMPARE(DescribeInternetError(QStringLiteral("x"), code),
                 QStringLiteral("[x]  Unknown error "));
    }
    QCOMPARE(HttpStatusText(200), "Unknown error");
}

void TestScoreFetch::failureIsPerResult()
{
    QCOMPARE(DescribeInternetError(QStringLiteral("a"), ERROR_INTERNET_NAME_NOT_RESOLVED),
             QStringLiteral("[a]  Error code 12007  The server name or address could not be "
                            "resolved "));
    // A failure on another thread, and a later one, leave this one as it was.
    const FetchResult here = FetchScorePage(Options(QStringLiteral("file:///etc/hosts")));
    FetchError other;
    std::thread([&] {
        other = FetchScorePage(Options(QStringLiteral("http://"))).failure();
    }).join();
    const FetchResult later = FetchScorePage(Options(QStringLiteral("http://")));
    QCOMPARE(other.code, ERROR_INTERNET_INVALID_URL);
    QCOMPARE(later.failure().code, ERROR_INTERNET_INVALID_URL);
    QCOMPARE(here.failure().code, ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    QVERIFY(here.error().contains(QLatin1String("12006")));
}

void TestScoreFetch::noLineEnds()
{
    for (uint32_t code = 0; code <= 13000; ++code) {
        const QString line = DescribeInternetError(QStringLiteral("c"), code);
        QVERIFY2(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')),
                 qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(TestScoreFetch)
#include "tst_scorefetch.moc"
