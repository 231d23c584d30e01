// SPDX-License-Identifier: MIT
// A long run of the real monitor thread and the real HTTP fetcher against a
// loopback server that fails in every way we know of, with a good card of a
// simulated match between two faults. After every poll the caption must tell
// that poll's truth, alerts must come from good cards only and agree with the
// match, and the memory of the process must stay flat.
#include "cardtext.h"
#include "faultserver.h"
#include "feedxml.h"
#include "fetchstop.h"
#include "loopback.h"
#include "matchalerts.h"
#include "memorypolicy.h"
#include "monitorhost.h"
#include "pagesource.h"
#include "residentsize.h"
#include "scoremonitor.h"
#include "settingkeys.h"

#include <QElapsedTimer>
#include <QTest>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

// Sanitizers keep freed memory in quarantine and shadow every allocation, so
// the resident size of a sanitized build says nothing about our leaks (and
// LeakSanitizer looks for those itself).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SOAK_SANITIZED 1
#endif
#endif

using namespace std::chrono_literals;

namespace {

constexpr int32_t kEveryAlert = NOTIFY_BOWLER | NOTIFY_BATSMAN | NOTIFY_SIX | NOTIFY_FOUR |
                                NOTIFY_NOBALL | NOTIFY_WIDE | NOTIFY_RUNS | NOTIFY_CENTURY;
constexpr int kMemoryBaseCycle = 100;
constexpr int kReportedFailures = 20;

enum class Fault {
    None, // a good card
    Refused,
    StallBeforeHeaders,
    StallMidBody,
    ResetMidBody,
    ShortBody,
    NotFound,
    ServerError,
    Garbage,
    TruncatedXml,
    NulBytes,
    InvalidUtf8,
    DeepNesting,
    HugeBody,
    EndlessBody,
    NotHttp,
    BadChunks,
};

constexpr Fault kFaults[] = {
    Fault::Refused,      Fault::StallBeforeHeaders, Fault::StallMidBody, Fault::ResetMidBody,
    Fault::ShortBody,    Fault::NotFound,           Fault::ServerError,  Fault::Garbage,
    Fault::TruncatedXml, Fault::NulBytes,           Fault::InvalidUtf8,  Fault::DeepNesting,
    Fault::HugeBody,     Fault::EndlessBody,        Fault::NotHttp,      Fault::BadChunks,
};

const char* Name(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return "card";
    case Fault::Refused:
        return "refused";
    case Fault::StallBeforeHeaders:
        return "stall-head";
    case Fault::StallMidBody:
        return "stall-body";
    case Fault::ResetMidBody:
        return "reset";
    case Fault::ShortBody:
        return "short";
    case Fault::NotFound:
        return "404";
    case Fault::ServerError:
        return "500";
    case Fault::Garbage:
        return "garbage";
    case Fault::TruncatedXml:
        return "truncated";
    case Fault::NulBytes:
        return "nul";
    case Fault::InvalidUtf8:
        return "utf8";
    case Fault::DeepNesting:
        return "deep";
    case Fault::HugeBody:
        return "20mb";
    case Fault::EndlessBody:
        return "endless";
    case Fault::NotHttp:
        return "not-http";
    case Fault::BadChunks:
        return "bad-chunks";
    }
    return "?";
}

Fault FaultNamed(const QByteArray& name)
{
    for (Fault fault : kFaults) {
        if (name == Name(fault))
            return fault;
    }
    return Fault::None;
}

const QByteArray kNotFoundPage = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n"
                                 "<html><head>\n<title>404 Not Found</title>\n</head><body>\n"
                                 "<h1>Not Found</h1>\n<p>The requested URL was not found on this "
                                 "server.</p>\n<hr>\n<address>Apache Server at 127.0.0.1 Port "
                                 "80</address>\n</body></html>\n";
const QByteArray kServerErrorPage =
    "<html><head><title>500 Internal Server Error</title></head>\n<body><h1>Internal Server "
    "Error</h1><p>An error occurred on the server when processing the URL.<br>\n<hr>"
    "<center>IIS&nbsp;10.0</center></body></html>\n";

// The resident size of this process once the allocator has handed back its
// free pages: what stays is memory in use, so a leak shows in full while a
// freed 16 MB page that the allocator would keep for later does not.
qint64 ResidentInUse()
{
#if defined(__GLIBC__) && !defined(SOAK_SANITIZED)
    malloc_trim(0);
#endif
    return ResidentBytes();
}

// A loopback port that refuses connections: bound, so nobody else takes it,
// but never listening.
class ClosedPort {
public:
    ClosedPort()
    {
        fd_ = BindLoopback(port, 0);
        if (fd_ < 0)
            qFatal("no loopback port to refuse");
    }
    ~ClosedPort() { ::close(fd_); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    quint16 port = 0;

private:
    int fd_ = -1;
};

// The documents of one simulated match, with what each must raise.
struct Match {
    std::vector<QByteArray> documents;
    std::vector<QString> captions;
    std::vector<QString> targets;
    std::vector<QStringList> alerts; // sorted
    bool hasResult = false;

    explicit Match(const MatchConfig& config)
    {
        MatchSim sim(config);
        do {
            const FeedCard& card = sim.Card();
            documents.push_back(QByteArray::fromStdString(WriteFeedXml(card)));
            captions.push_back(QStringLiteral("Match at %1  . Batting - %2 , Tot : %3/%4  ")
                                   .arg(QString::fromStdString(FeedText(card.venue)),
                                        QString::fromStdString(FeedText(card.teamA.name)))
                                   .arg(card.teamA.runs)
                                   .arg(card.teamA.wickets));
            targets.push_back(QStringLiteral("Target : %1").arg(card.teamB.runs));
        } while (sim.Advance());
        alerts = ExpectedAlerts(sim);
        hasResult = !sim.Card().winningTeam.empty();
    }

    // Polls after the last document see it again and must raise nothing.
    size_t Index(int good) const { return std::min(size_t(good), documents.size() - 1); }
    QStringList AlertsAt(int good) const
    {
        return size_t(good) < alerts.size() ? alerts[size_t(good)] : QStringList();
    }
};

// What the server sends for each path "/<fault name>/<good card number>":
// the faults that look like a card are made from the card due next, so a
// fetcher or parser that let one through would raise that card's alerts a
// poll too early.
FaultServer::Reply Serve(const Match& match, const QByteArray& path)
{
    using Reply = FaultServer::Reply;
    const QList<QByteArray> parts = path.split('/');
    const Fault fault = parts.size() == 3 ? FaultNamed(parts[1]) : Fault::None;
    const int good = parts.size() == 3 ? parts[2].toInt() : 0;
    const QByteArray& card = match.documents[match.Index(good)];
    const QByteArray half = card.left(card.size() / 2);
    const QByteArray xmlHead = FaultServer::Head(200, "text/xml", card.size());
    static const QByteArray filler(64 << 10, 'x');
    switch (fault) {
    case Fault::None:
    case Fault::Refused:
        break;
    case Fault::StallBeforeHeaders:
        return Reply{{}, Reply::End::Stall, {}, 0};
    case Fault::StallMidBody:
        return Reply{xmlHead + half, Reply::End::Stall, {}, 0};
    case Fault::ResetMidBody:
        return Reply{xmlHead + half, Reply::End::Reset, {}, 0};
    case Fault::ShortBody:
        return Reply{xmlHead + half, Reply::End::Close, {}, 0};
    case Fault::NotFound:
        return Reply{FaultServer::Response(404, kNotFoundPage, "text/html"), {}, {}, 0};
    case Fault::ServerError:
        return Reply{FaultServer::Response(500, kServerErrorPage, "text/html"), {}, {}, 0};
    case Fault::Garbage: {
        std::mt19937 random{uint32_t(good)};
        QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
        while (bytes.size() < 4096)
            bytes += char(random());
        return Reply{FaultServer::Response(200, bytes, "image/png"), {}, {}, 0};
    }
    case Fault::TruncatedXml: {
        // Anywhere before the root element's end tag.
        const qsizetype cut = 1 + good % (card.lastIndexOf("</") - 1);
        return Reply{FaultServer::Response(200, card.left(cut)), {}, {}, 0};
    }
    case Fault::NulBytes:
    case Fault::InvalidUtf8: {
        QByteArray bad = card;
        const qsizetype at = bad.indexOf("venue=\"") + 7;
        bad.insert(at, fault == Fault::NulBytes ? QByteArray("Ka\0ra", 5) : "Ka\xC3\x28\xFFra");
        return Reply{FaultServer::Response(200, bad), {}, {}, 0};
    }
    case Fault::DeepNesting: {
        constexpr int depth = 100000;
        const qsizetype root = card.indexOf("<scorecard>");
        const QByteArray deep = card.left(root) + QByteArray("<a>").repeated(depth) +
                                card.mid(root) + QByteArray("</a>").repeated(depth);
        return Reply{FaultServer::Response(200, deep), {}, {}, 0};
    }
    case Fault::HugeBody:
        return Reply{FaultServer::Head(200, "text/xml", 20 << 20), Reply::End::Stream, filler,
                     20 << 20};
    case Fault::EndlessBody:
        return Reply{FaultServer::Head(200, "text/xml", -1), Reply::End::Stream, filler, 0};
    case Fault::NotHttp:
        // Some other service on the feed's port.
        return Reply{"SSH-2.0-OpenSSH_9.2p1\r\n" + card, {}, {}, 0};
    case Fault::BadChunks:
        // A good first chunk, then a size that is not a number.
        return Reply{
            "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n" +
                QByteArray::number(half.size(), 16) + "\r\n" + half + "\r\nzz\r\n" + card,
            {},
            {},
            0};
    }
    return Reply{FaultServer::Response(200, card), {}, {}, 0};
}

// The host of the monitor, and the judge of every poll. The monitor calls
// IntervalSecs exactly once per poll, just before its pause: that call ends a
// poll, and the poll is checked there and then, on the monitor thread, so
// that the test keeps nothing per poll and the memory figure is the
// program's own.
class SoakHost : public MonitorHost {
public:
    SoakHost(const Match& match, const FaultServer& server, quint16 closedPort, int cycles)
        : match_(match), server_(server), closedPort_(closedPort), cycles_(cycles)
    {
    }

    // The page source's fetch: plans the poll, then the real fetcher.
    FetchResult Fetch(FetchOptions options)
    {
        Begin();
        options.url = url_;
        // Only a stall may meet a time-out. A server that answers at all
        // gets far longer than a busy machine or a sanitizer could make it
        // take, and a stall after the headers waits long enough for them to
        // arrive first.
        options.connectTimeout = 10s;
        if (fault_ == Fault::StallBeforeHeaders)
            options.idleTimeout = 200ms;
        else if (fault_ == Fault::StallMidBody)
            options.idleTimeout = 500ms;
        else
            options.idleTimeout = 10s;
        return FetchScorePage(options);
    }

    void Deliver(PollOutcome outcome) override
    {
        if (!started_)
            firstCaption_ = OutcomeCaption(outcome);
        else
            captions_ << OutcomeCaption(outcome);
        if (outcome.card && !outcome.connecting)
            targets_ << TargetLine(*outcome.card);
        published_ += outcome.card.has_value();
        for (const NotifyItem& item : outcome.alerts) {
            alerts_ << item.text;
            results_ += item.seconds == 0;
        }
    }
    int32_t IntervalSecs() const override
    {
        End();
        return 0;
    }
    int32_t AlertMask() const override { return kEveryAlert; }

    // Waits until `cycles` polls have ended; false on time-out.
    bool WaitForCycles(std::chrono::seconds timeout) const
    {
        std::unique_lock lock(doneMutex_);
        return doneCycles_.wait_for(lock, timeout, [this] { return done_ >= cycles_; });
    }

    // Read these once the monitor has stopped.
    int Done() const
    {
        std::lock_guard lock(doneMutex_);
        return done_;
    }
    int Failures() const { return failures_; }
    const QStringList& Reports() const { return reports_; }
    const QString& FirstCaption() const { return firstCaption_; }
    int Results() const { return results_; }
    qint64 BaseResident() const { return baseResident_; }
    qint64 FinalResident() const { return finalResident_; }
    int Good() const { return good_; }

private:
    void Begin()
    {
        started_ = true;
        captions_.clear();
        targets_.clear();
        alerts_.clear();
        published_ = 0;
        // Polls past the count stall, so that the stop has a download to end.
        if (cycle_ >= cycles_)
            fault_ = Fault::StallBeforeHeaders;
        else if (cycle_ % 2 == 0)
            fault_ = Fault::None;
        else
            fault_ = kFaults[(cycle_ / 2) % std::size(kFaults)];
        const QByteArray path = '/' + QByteArray(Name(fault_)) + '/' + QByteArray::number(good_);
        url_ = fault_ == Fault::Refused
                   ? "http://127.0.0.1:" + QByteArray::number(closedPort_) + path
                   : server_.Url(path);
    }

    QString Expected() const
    {
        const QString fetch = QStringLiteral("Could not get score  error ");
        const QString reading = fetch + QStringLiteral("[Aborted while reading response from ") +
                                QString::fromUtf8(url_) + QStringLiteral(" ]  Error code ");
        switch (fault_) {
        case Fault::None:
            return match_.captions[match_.Index(good_)];
        case Fault::Refused:
            return fetch + "[]  Error code 12029  A connection with the server could not be "
                           "established  ";
        case Fault::StallBeforeHeaders:
            return fetch + "[]  Error code 12002  The operation timed out  ";
        case Fault::StallMidBody:
            return reading + "12002  The operation timed out ";
        case Fault::ResetMidBody:
            return reading + "12031  The connection with the server was reset ";
        case Fault::ShortBody:
        case Fault::BadChunks:
            return reading + "12030  The connection with the server was terminated abnormally ";
        case Fault::NotHttp:
            return fetch + "[]  Error code 12152  The server returned an invalid or unrecognized "
                           "response  ";
        case Fault::HugeBody:
        case Fault::EndlessBody:
            // The fetcher's 16 MiB cap, reported as a bad response.
            return reading + "12152  The server returned an invalid or unrecognized response ";
        case Fault::NotFound:
            // An error page is a failed send, its status the code.
            return fetch + "[]  The server has not found anything matching the requested URI "
                           "(Uniform Resource Identifier).  ";
        case Fault::ServerError:
            return fetch + "[]  The server encountered an unexpected condition that prevented "
                           "it from fulfilling the request.  ";
        case Fault::Garbage:
        case Fault::TruncatedXml:
        case Fault::NulBytes:
        case Fault::InvalidUtf8:
        case Fault::DeepNesting:
            break;
        }
        return QStringLiteral("XML Parser error");
    }

    void Fail(const QString& what) const
    {
        if (++failures_ <= kReportedFailures)
            reports_ << QStringLiteral("poll %1 (%2): %3").arg(cycle_).arg(Name(fault_), what);
    }

    template <typename T> void Check(const char* what, const T& got, const T& want) const
    {
        if (got == want)
            return;
        QString text;
        QDebug(&text).nospace() << what << ' ' << got << ", expected " << want;
        Fail(text);
    }

    void End() const
    {
        const bool good = fault_ == Fault::None;
        Check("captions", captions_, QStringList{Expected()});
        Check("published", published_, good ? 1 : 0);
        Check("target", targets_,
              good ? QStringList{match_.targets[match_.Index(good_)]} : QStringList());
        QStringList alerts = alerts_;
        alerts.sort();
        Check("alerts", alerts, good ? match_.AlertsAt(good_) : QStringList());

        if (good)
            ++good_;
        ++cycle_;
        if (cycle_ == kMemoryBaseCycle)
            baseResident_ = ResidentInUse();
        if (cycle_ == cycles_)
            finalResident_ = ResidentInUse();
        {
            std::lock_guard lock(doneMutex_);
            done_ = cycle_;
        }
        doneCycles_.notify_all();
    }

    const Match& match_;
    const FaultServer& server_;
    const quint16 closedPort_;
    const int cycles_;

    // Monitor thread only (IntervalSecs is const to the monitor, not to the
    // judge it ends the poll for).
    bool started_ = false;
    QString firstCaption_;
    QStringList captions_;
    QStringList targets_;
    QStringList alerts_;
    int published_ = 0;
    int results_ = 0;
    Fault fault_ = Fault::None;
    QByteArray url_;
    mutable int cycle_ = 0;
    mutable int good_ = 0;
    mutable int failures_ = 0;
    mutable QStringList reports_;
    mutable qint64 baseResident_ = -1;
    mutable qint64 finalResident_ = -1;

    mutable std::mutex doneMutex_;
    mutable std::condition_variable doneCycles_;
    mutable int done_ = 0;
};

int SoakCycles()
{
    bool ok = false;
    const int cycles = qEnvironmentVariableIntValue("STUMPWATCH_SOAK_CYCLES", &ok);
    return ok && cycles > 0 ? cycles : 1000;
}

} // namespace

class TestSoak : public QObject {
    Q_OBJECT

private slots:
    void faultsBetweenGoodCards();
};

void TestSoak::faultsBetweenGoodCards()
{
    const int cycles = SoakCycles();
    // As the program does at start: without it glibc keeps the space of a
    // freed 16 MB page in the monitor thread's heap, out of any trim's reach.
    ReleaseLargeBlocksOnFree();
    // A 20-over match lasts about 330 documents: the default run reaches the
    // result and polls it a while longer.
    const Match match(MatchConfig{.overs = 20, .seed = 7, .breakSteps = 2, .dated = {}});
    QVERIFY(match.hasResult);

    FaultServer server([&match](const QByteArray& path) { return Serve(match, path); });
    ClosedPort closed;
    SoakHost host(match, server, closed.port, cycles);

    auto stop = std::make_shared<FetchStop>();
    FetchOptions options; // time-outs are set for each poll
    options.stop = stop.get();
    PageSource source;
    source.fetch = [&host, options] { return host.Fetch(options); };
    source.abort = [stop] { stop->RequestStop(); };
    source.minimumDelay = 0ms;

    QElapsedTimer wall;
    wall.start();
    ScoreMonitor monitor(host, source, BuildNotifyTemplates(RectL{0, 0, 210, 82}));
    monitor.Start();
    const bool finished = host.WaitForCycles(250s);
    QElapsedTimer stopping;
    stopping.start();
    monitor.Stop();
    qInfo("%d polls (%d good cards, the match has %d) in %lld ms; stop took %lld us", host.Done(),
          host.Good(), int(match.documents.size()), wall.elapsed(), stopping.nsecsElapsed() / 1000);

    for (const QString& report : host.Reports())
        qWarning().noquote() << report;
    QVERIFY2(finished, "the monitor stopped polling");
    QCOMPARE(host.FirstCaption(), QStringLiteral("Connecting..."));
    QCOMPARE(host.Failures(), 0);
    // Reached the end of the match: the result was said, and only once.
    if (host.Good() > int(match.documents.size()))
        QCOMPARE(host.Results(), 1);

#ifdef SOAK_SANITIZED
    qInfo("resident size not checked under a sanitizer");
#else
    if (cycles < 2 * kMemoryBaseCycle) {
        qInfo("too few polls to judge the resident size");
        return;
    }
    constexpr qint64 growthLimit = 2 << 20;
    const qint64 growth = host.FinalResident() - host.BaseResident();
    qInfo("resident size after poll %d: %lld kB, after poll %d: %lld kB", kMemoryBaseCycle,
          host.BaseResident() >> 10, cycles, host.FinalResident() >> 10);
    QVERIFY(host.BaseResident() > 0 && host.FinalResident() > 0);
    QVERIFY2(growth < growthLimit, "the resident size keeps growing");
#endif
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
