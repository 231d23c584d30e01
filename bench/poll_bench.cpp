// SPDX-License-Identifier: MIT
// The cost of one whole poll, and the program's size after many polls and
// pop-ups, on the real main window (CScoreDlg) and its real monitor thread.
//
// Each poll fetches a 2 KB score card over loopback from stumpwatch-feed (a
// process of its own, so its CPU time is not counted here) with the real
// fetcher, parses it, runs the alert rules, hands the result to the
// interface thread by posted event and repaints the scoreboard. Before each
// download the monitor waits until the interface thread has dealt with all
// the last poll posted, the repaint included, so every poll is one whole
// cycle and the paints are not merged. The poll interval is 0 (Secs=0 in a
// private settings file and no minimum delay), so polls follow each other
// at once. CPU time is the process's (every thread) over the timed polls.
//
// Then 100 pop-ups are posted in bursts of 10, as the monitor posts alerts,
// and once they have all gone the resident size is compared with that of a
// minimal Qt dialog (bench/minimal_dialog) on the same platform plugin, and
// of the same dialog linked with libcurl (bench/minimal_dialog_curl).
//
// Every poll's card differs from the one before (a batter's balls go 71,
// 72, 71, ...), so every poll repaints the board; with "same" every poll
// brings the card already shown, which costs no paint. The resident size
// after 40 polls is printed too.
//
// Run under callgrind, it counts the timed polls' instructions (every
// thread): the counts are zeroed at the first timed poll and dumped at the
// end, so `callgrind_annotate` of the dump marked "timed polls" is the
// polls alone.
//
//   poll_bench [timed polls [same]]    (default 1000, changing cards)
#include "benchutil.h"
#include "interfacesync.h"
#include "memorypolicy.h"
#include "notifydlg.h"
#include "notifyitem.h"
#include "pagesource.h"
#include "scoreboard.h"
#include "scoredlg.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <pthread.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(what)
#define RUNNING_ON_VALGRIND 0
#endif

namespace {

constexpr int kWarmUp = 50;
int timedPolls = 1000;
bool changingCards = true;
constexpr int kRssPolls = 40;
constexpr double kAfter40Target = 1.4; // resident size after kRssPolls, and its peak by then
constexpr int kPopups = 100;
constexpr int kBurst = 10;

// With POLL_BENCH_SMAPS=<prefix> set, keeps a copy of /proc/self/smaps at
// each reading, as <prefix>-<stage>.smaps, to see which mapping grew.
void KeepSmaps(const char* stage)
{
    const QByteArray prefix = qgetenv("POLL_BENCH_SMAPS");
    if (prefix.isEmpty())
        return;
    std::ofstream(prefix.toStdString() + '-' + stage + ".smaps")
        << bench::ReadFile("/proc/self/smaps");
}

// The offscreen platform cannot raise a window and says so for every pop-up.
QtMessageHandler defaultHandler = nullptr;
void QuietRaise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message != QLatin1String("This plugin does not support raise()"))
        defaultHandler(type, context, message);
}

// Counts scoreboard paints and pop-ups shown, and notes the size at the
// first paint.
class Watch : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && qobject_cast<CScoreBoard*>(o)) {
            if (boardPaints++ == 0) {
                rssAtFirstPaint = bench::StatusValue(0, "VmRSS");
                KeepSmaps("first-paint");
            }
        } else if (e->type() == QEvent::Show && qobject_cast<CNotifyDlg*>(o)) {
            ++popupsShown;
        }
        return false;
    }
    std::atomic<int> boardPaints{0};
    int popupsShown = 0;
    long rssAtFirstPaint = 0;
};

struct Sample {
    int64_t wall = 0, process = 0, monitor = 0, ui = 0;
    int paints = 0;
};

// Runs the event loop until `ready` answers true, looking every 20 ms.
template <typename Ready> bool SpinUntil(Ready ready, int timeoutMs)
{
    QEventLoop loop;
    QTimer look;
    const int64_t deadline = bench::NowNs() + int64_t(timeoutMs) * 1000000;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (ready() || bench::NowNs() > deadline)
            loop.quit();
    });
    look.start(20);
    loop.exec();
    return ready();
}

struct RssReading {
    long rss = 0, anon = 0, file = 0;
};

// The resident size of a yardstick dialog run on the same platform.
RssReading ReadRss(const char* exe)
{
    bench::Child child({exe}, {"STUMPWATCH_PROBE=rss"});
    child.ReadLine();
    RssReading r;
    std::sscanf(child.ReadLine().c_str(), "rss %ld %ld %ld", &r.rss, &r.anon, &r.file);
    child.Wait();
    return r;
}

void PrintRss(const char* what, long kb)
{
    std::printf("  %-44s %7ld kB\n", what, kb);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1)
        timedPolls = std::max(1, std::atoi(argv[1]));
    if (argc > 2)
        changingCards = std::strcmp(argv[2], "same") != 0;
    ReleaseLargeBlocksOnFree(); // as the program does at start
    bench::PrivateHome home;
    home.Apply();
    // Secs=0: no pause between polls; Notify: the first-start default.
    home.StoreSettings("poll_bench", 3, 0);
    bench::FeedProcess feedServer(STUMPWATCH_FEED_EXE, STUMPWATCH_BENCH_CARDS);

    defaultHandler = qInstallMessageHandler(QuietRaise);
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("StumpWatch"));
    Watch watch;
    app.installEventFilter(&watch);

    clockid_t uiClock;
    pthread_getcpuclockid(pthread_self(), &uiClock);
    InterfaceSync sync("poll_bench", std::chrono::seconds(20));
    Sample start, end;
    std::atomic<int> polls{0};
    long rssAfter40 = 0, peakAfter40 = 0;
    const auto sample = [&](Sample& s) {
        s.wall = bench::NowNs();
        s.process = bench::ProcessCpuNs();
        s.monitor = bench::NowNs(CLOCK_THREAD_CPUTIME_ID);
        s.ui = bench::NowNs(uiClock);
        s.paints = watch.boardPaints;
    };

    std::function<void()> afterPolls;
    CScoreDlg* window = nullptr;

    FetchOptions options;
    options.url = QByteArray::fromStdString(feedServer.Url());
    PageSource feed = FeedPageSource(options);
    PageSource source;
    source.minimumDelay = std::chrono::milliseconds(0);
    source.fetch = [&]() -> FetchResult {
        if (!sync.Wait())
            return FetchResult::Failed(QStringLiteral("stopped"));
        const int poll = ++polls;
        if (poll == kRssPolls + 1) {
            rssAfter40 = bench::StatusValue(0, "VmRSS");
            peakAfter40 = bench::StatusValue(0, "VmHWM");
        }
        if (poll == kWarmUp + 1) {
            sample(start);
            CALLGRIND_ZERO_STATS;
        }
        if (poll == kWarmUp + timedPolls + 1) {
            CALLGRIND_DUMP_STATS_AT("timed polls");
            sample(end);
            // The rest runs on the interface thread, in the window's own loop.
            QMetaObject::invokeMethod(window, afterPolls, Qt::QueuedConnection);
            sync.Park(); // the monitor rests until the window closes
            return FetchResult::Failed(QStringLiteral("stopped"));
        }
        FetchResult result = feed.fetch();
        if (result.ok() && changingCards && poll % 2 == 0)
            result.page().body.replace(R"(balls="71")", R"(balls="72")");
        return result;
    };
    source.abort = [&] {
        sync.Abort();
        feed.abort();
    };

    CScoreDlg dlg(nullptr, source);
    window = &dlg;
    int status = 0;
    afterPolls = [&] {
        if (RUNNING_ON_VALGRIND) {
            // Counting instructions: the polls are all that is wanted.
            std::printf("polls done\n");
            status = 0;
            dlg.reject();
            return;
        }
        const long rssAfterPolls = bench::StatusValue(0, "VmRSS");
        KeepSmaps("after-polls");

        // The pop-ups, each with the look of one of the alert families.
        const NotifyTemplates templates = PopupTemplates();
        const auto& looks = templates.items;
        const int shownBefore = watch.popupsShown;
        const auto alive = [&dlg] {
            return dlg.findChildren<CNotifyDlg*>(Qt::FindDirectChildrenOnly).size();
        };
        bool popupsOk = true;
        for (int posted = 0; posted < kPopups;) {
            // A burst arrives with one poll's card.
            PollOutcome burst;
            burst.card = MatchScore{};
            for (int i = 0; i < kBurst; ++i, ++posted) {
                NotifyItem item = looks[posted % looks.size()];
                item.text = QStringLiteral("Batter %1 - %2 runs").arg(posted).arg(posted * 7);
                item.seconds = 1; // shorter than in play, to keep the run short
                burst.alerts.push_back(item);
            }
            dlg.Deliver(std::move(burst));
            popupsOk =
                SpinUntil([&] { return watch.popupsShown - shownBefore >= posted && alive() == 0; },
                          20000) &&
                popupsOk;
        }
        const long rss = bench::StatusValue(0, "VmRSS");
        const long anon = bench::StatusValue(0, "RssAnon");
        const long file = bench::StatusValue(0, "RssFile");
        const long peak = bench::StatusValue(0, "VmHWM");
        KeepSmaps("after-popups");
        // What the allocator keeps in reserve, and gives back when asked.
        malloc_trim(0);
        const long trimmed = bench::StatusValue(0, "VmRSS");

        const RssReading minimal = ReadRss(STUMPWATCH_MINIMAL_EXE);
        const RssReading minimalCurl = ReadRss(STUMPWATCH_MINIMAL_CURL_EXE);

        const int timed = timedPolls;
        const double perPoll = 1e-3 / timed;
        const int paints = end.paints - start.paints;
        std::printf("Per poll (%d timed polls after %d warm-up, %zu-byte card, %s, %d board "
                    "repaints; load %s)\n",
                    timed, kWarmUp, size_t(QFile(STUMPWATCH_BENCH_CARDS "/card-2k.xml").size()),
                    changingCards ? "changed each poll" : "the same each poll", paints,
                    bench::LoadAverage().c_str());
        const double process = double(end.process - start.process) * perPoll;
        const double monitor = double(end.monitor - start.monitor) * perPoll;
        const double ui = double(end.ui - start.ui) * perPoll;
        std::printf("  process CPU per poll      %8.1f us   (target: under 1000 us)\n", process);
        std::printf("    monitor thread          %8.1f us   fetch, parse, rules, posting\n",
                    monitor);
        std::printf("    interface thread        %8.1f us   posted events, repaint\n", ui);
        std::printf("    other threads           %8.1f us\n",
                    std::max(0.0, process - monitor - ui));
        std::printf("  wall time per poll        %8.1f us\n",
                    double(end.wall - start.wall) * perPoll);

        std::printf("Memory after %d polls and %d pop-ups (%d posted, all gone%s)\n",
                    kWarmUp + timedPolls, watch.popupsShown, kPopups,
                    popupsOk ? "" : ": TIMED OUT");
        PrintRss("StumpWatch VmRSS at first paint", watch.rssAtFirstPaint);
        PrintRss("StumpWatch VmRSS after 40 polls", rssAfter40);
        PrintRss("  its peak by then (VmHWM)", peakAfter40);
        PrintRss("StumpWatch VmRSS after the polls", rssAfterPolls);
        PrintRss("StumpWatch VmRSS after the pop-ups", rss);
        std::printf("  %-44s %7ld kB anon, %ld kB file, peak %ld kB\n", "", anon, file, peak);
        PrintRss("  after malloc_trim(0), for reference", trimmed);
        PrintRss("minimal dialog VmRSS", minimal.rss);
        std::printf("  %-44s %7ld kB anon, %ld kB file\n", "", minimal.anon, minimal.file);
        PrintRss("  the same with libcurl linked and set up", minimalCurl.rss);
        const double ratio = minimal.rss > 0 ? double(rss) / double(minimal.rss) : 0.0;
        std::printf("  ratio                                        %7.3f     (target: at most "
                    "1.25)\n",
                    ratio);
        std::printf("  against the dialog with libcurl              %7.3f\n",
                    minimalCurl.rss > 0 ? double(rss) / double(minimalCurl.rss) : 0.0);
        const auto toDialog = [&minimal](long kb) {
            return minimal.rss > 0 ? double(kb) / double(minimal.rss) : 0.0;
        };
        const bool after40Fits = toDialog(rssAfter40) <= kAfter40Target;
        const bool peak40Fits = toDialog(peakAfter40) <= kAfter40Target;
        std::printf("  after 40 polls / minimal dialog              %7.3f     (%ld against %ld kB; "
                    "target: at most %.2f) %s\n",
                    toDialog(rssAfter40), rssAfter40, minimal.rss, kAfter40Target,
                    after40Fits ? "pass" : "MISS");
        std::printf("    its peak by then / minimal dialog          %7.3f     (%ld against %ld kB; "
                    "target: at most %.2f) %s\n",
                    toDialog(peakAfter40), peakAfter40, minimal.rss, kAfter40Target,
                    peak40Fits ? "pass" : "MISS");
        std::printf("    against the dialog with libcurl            %7.3f\n",
                    minimalCurl.rss > 0 ? double(rssAfter40) / double(minimalCurl.rss) : 0.0);
        std::printf("  peak of the whole run / minimal dialog       %7.3f     (the pop-ups' "
                    "bursts included)\n",
                    toDialog(peak));
        const bool measured = popupsOk && paints == (changingCards ? timed : 0) && minimal.rss > 0;
        status = !measured                                                      ? 2
                 : process < 1000 && ratio <= 1.25 && after40Fits && peak40Fits ? 0
                                                                                : 1;
        dlg.reject();
    };
    dlg.DoModal();
    return status;
}
