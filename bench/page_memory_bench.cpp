// SPDX-License-Identifier: MIT
// Peak resident memory of one poll of a hostile page, against an ordinary
// card, in one run. Each page is polled by the real monitor thread
// (ScoreMonitor with the real fetcher and parser, giving memory back as the
// program does) in a fresh process of its own, from a loopback server in the
// same process that answers: the 2 KB card twice, then the page, then the
// card again. The resident size just before the page is served is the idle
// figure; the peak (VmHWM, reset at that moment) and the resident size once
// the next poll has begun are given above it.
//
//   QT_QPA_PLATFORM=offscreen build/bench/page_memory_bench
//
// Pages: the card itself; 16 MiB less 200 KB of 1.6 million small elements
// after the card; 410 KB whose DTD gives a 10,000-byte default attribute to
// an element used 100,000 times; 1 MB declared UTF-7 whose DTD defines a
// 1 MiB entity, referenced 200 times as "+ACY-big;" ('&' in UTF-7) inside a
// teamA, a teamB and a currentinnings nested in one another; 16 MiB less
// 200 KB of text inside the same three elements, in ASCII and in
// ISO-8859-1 (0xE9, two bytes each in UTF-8). Exits 1 when a page's peak is
// 32 MB or more above the idle program.
#include "benchutil.h"
#include "fakehost.h"
#include "memorypolicy.h"
#include "pagesource.h"
#include "scoremonitor.h"

#include <QFile>
#include <QGuiApplication>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

constexpr long kTargetKb = 32 * 1000; // 32 MB

QByteArray Card(const QByteArray& filler = {}, const QByteArray& doctype = {})
{
    QFile file(QStringLiteral(STUMPWATCH_BENCH_CARDS "/card-2k.xml"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no bench card");
    QByteArray card = file.readAll();
    const qsizetype end = card.lastIndexOf("</scorecard>");
    if (end < 0)
        qFatal("the bench card has no </scorecard>");
    card.insert(end, filler);
    if (!doctype.isEmpty()) {
        const qsizetype root = card.indexOf("<scorecard");
        card.insert(root, doctype);
    }
    return card;
}

// The card with its XML declaration naming `encoding` instead.
QByteArray Declared(QByteArray card, const QByteArray& encoding)
{
    const QByteArray utf8 = "encoding=\"UTF-8\"";
    if (!card.startsWith("<?xml") || card.indexOf(utf8) < 0)
        qFatal("the bench card does not declare UTF-8");
    return card.replace(utf8, "encoding=\"" + encoding + "\"");
}

// 16 MiB less 200 KB of `unit` inside a teamA, a teamB and a currentinnings
// nested in one another.
QByteArray NestedText(const QByteArray& unit)
{
    const qsizetype room = (qsizetype(16) << 20) - 200 * 1024;
    return "<teamA><teamB><currentinnings>" + unit.repeated(room / unit.size()) +
           "</currentinnings></teamB></teamA>";
}

QByteArray Page(const std::string& kind)
{
    if (kind == "utf7-entity") {
        // "+ACY-" is '&' in UTF-7: 200 references to a 1 MiB entity.
        const QByteArray doctype =
            "<!DOCTYPE scorecard [<!ENTITY big '" + QByteArray(1 << 20, 'x') + "'>]>\n";
        const QByteArray text = QByteArray("+ACY-big;").repeated(200);
        return Declared(
            Card("<teamA><teamB><currentinnings>" + text + "</currentinnings></teamB></teamA>",
                 doctype),
            "UTF-7");
    }
    if (kind == "nested")
        return Card(NestedText("x"));
    if (kind == "nested-8bit")
        return Declared(Card(NestedText("\xe9")), "ISO-8859-1");
    if (kind == "elements") {
        const qsizetype room = (qsizetype(16) << 20) - 200 * 1024;
        return Card(QByteArray("<x a=\"1\"/>").repeated(room / 10));
    }
    if (kind == "dtd-default") {
        const QByteArray doctype =
            "<!DOCTYPE scorecard [<!ATTLIST x a CDATA '" + QByteArray(10000, 'd') + "'>]>\n";
        return Card(QByteArray("<x/>").repeated(100000), doctype);
    }
    return Card();
}

struct Figures {
    long idleKb = 0;
    long peakKb = 0;
    long afterKb = 0;
};

// Serves the card, the card, the page, then the card; takes the figures
// around the page.
class SequenceServer {
public:
    SequenceServer(const QByteArray& card, const QByteArray& page)
        : card_(bench::CardResponse(card.toStdString())),
          page_(bench::CardResponse(page.toStdString()))
    {
        uint16_t port = 0;
        listener_ = BindLoopback(port, 16);
        if (listener_ < 0)
            qFatal("no loopback socket");
        port_ = port;
        thread_ = std::thread([this] { Serve(); });
    }
    ~SequenceServer()
    {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }

    QByteArray Url() const
    {
        return "http://127.0.0.1:" + QByteArray::number(port_) + "/cricketcard/aspfiles/coke.asp";
    }

    Figures Wait()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return measured_; });
        return figures_;
    }

private:
    void Serve()
    {
        for (int request = 0; !stop_; ++request) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 100) != 1) {
                --request;
                continue;
            }
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                --request;
                continue;
            }
            bench::ReadRequestHead(client);
            if (request == 2) {
                figures_.idleKb = bench::StatusValue(0, "VmRSS");
                std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts afresh
            } else if (request == 3) {
                // The poll of the page is over, memory given back and all.
                std::lock_guard lock(mutex_);
                figures_.peakKb = bench::StatusValue(0, "VmHWM");
                figures_.afterKb = bench::StatusValue(0, "VmRSS");
                measured_ = true;
                done_.notify_all();
            }
            bench::SendAll(client, request == 2 ? page_ : card_);
            close(client);
        }
    }

    std::string card_;
    std::string page_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool measured_ = false;
    Figures figures_;
};

// In a process of its own: polls the page and prints one line of figures.
int Measure(const std::string& kind, int argc, char* argv[])
{
    QGuiApplication app(argc, argv); // the pop-up templates need fonts
    ReleaseLargeBlocksOnFree();      // as the program does at start
    QByteArray page = Page(kind);
    const qsizetype pageBytes = page.size();
    SequenceServer server(Card(), page);
    page = QByteArray(); // the server keeps its own copy
    FakeHost host;
    host.interval = 0;
    FetchOptions options;
    options.url = server.Url();
    PageSource source = FeedPageSource(options);
    source.minimumDelay = std::chrono::milliseconds(0);
    ScoreMonitor monitor(host, source, TestTemplates());
    monitor.Start();
    const Figures f = server.Wait();
    monitor.Stop();
    const QStringList captions = host.captions();
    const bool read = captions.size() >= 4 && captions[3].startsWith(QLatin1String("Match at"));
    std::printf("  %-12s %9lld   %7ld kB   %+8ld kB   %+8ld kB   %s\n", kind.c_str(),
                static_cast<long long>(pageBytes), f.idleKb, f.peakKb - f.idleKb,
                f.afterKb - f.idleKb, read ? "card read" : "not read");
    std::fflush(stdout);
    return f.peakKb - f.idleKb < kTargetKb ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bench::PrivateHome home; // no user settings, no warning about the runtime folder
    home.Apply();
    std::printf("Peak resident memory of one poll, above the idle monitor (target: under 32 MB)\n"
                "  page             bytes   idle VmRSS   peak above   after it    the card\n");
    std::fflush(stdout);
    int status = 0;
    for (const char* kind :
         {"card", "elements", "dtd-default", "utf7-entity", "nested", "nested-8bit"}) {
        const pid_t child = fork();
        if (child < 0)
            return 2;
        if (child == 0)
            _exit(Measure(kind, argc, argv)); // the parent's folders stay
        int childStatus = 0;
        waitpid(child, &childStatus, 0);
        if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0)
            status = 1;
    }
    return status;
}
