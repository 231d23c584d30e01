// SPDX-License-Identifier: MIT
// The interface thread's longest stall while the feed sends huge texts,
// beside the same polls with ordinary texts, in one run.
//
// The real main window (CScoreDlg) and monitor thread, fed from memory with
// two cards in turn, so that every poll changes the innings, the status, the
// bowler and both batsmen and raises their alerts (every alert is on): the
// board is repainted and pop-ups slide up at each poll. In the ordinary run
// the texts are those of a real card; in the huge run every text of the card
// (teams, names, venue, toss, statuses) is 100,000 characters long, in one
// word on one card and in short words on the other. Before each download the
// monitor waits until the interface thread has handled everything the last
// poll posted and the repaint that caused, so polls are not merged.
//
// A stall is the time the interface thread spends in one event it handles
// at the top level of its loop: a paint of the board or of a pop-up, a
// posted snapshot, caption or alert, a slide step. The figure is the
// longest over a run. A few polls before the runs are not counted (the first
// paint and the first pop-up load fonts and pictures).
//
//   textstall_bench [polls per run] [characters]   (default 20, 100000)
#include "benchutil.h"
#include "interfacesync.h"
#include "notifydlg.h"
#include "pagesource.h"
#include "scoreboard.h"
#include "scoredlg.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr int kWarmUp = 6;
int pollsPerRun = 20;
qsizetype hugeLength = 100000;
constexpr double kTargetMs = 50.0;

enum Run { WarmUp, Ordinary, Huge, Done, kRuns };
const char* const kRunNames[] = {"warm-up", "ordinary texts", "huge texts", "done"};

// The longest event by one clock: what it was and whom it was for.
struct Longest {
    int64_t ns = 0;
    int type = 0;
    QByteArray receiver;

    void Note(int64_t spent, int eventType, const QObject* to)
    {
        if (spent <= ns)
            return;
        ns = spent;
        type = eventType;
        receiver = to ? to->metaObject()->className() : "";
    }
};

struct RunFigures {
    Longest wall; // the stall as the user sees it, waits for the CPU included
    Longest cpu;  // the interface thread's own CPU time: the work, whatever the load
    long events = 0;
    int boardPaints = 0;
    int popupsShown = 0;
};

std::atomic<int> currentRun{WarmUp};
RunFigures figures[kRuns];
// The bench's own hand-shake with the monitor: not timed. (Its wake-up of
// the monitor thread can put the interface thread off the CPU for as long as
// the monitor then parses a page.)
const QObject* untimed = nullptr;

// Times every event the interface thread handles at the top level.
class StallApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() != thread() || receiver == untimed)
            return QApplication::notify(receiver, event);
        const int type = event->type();
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        RunFigures& run = figures[currentRun.load()];
        const int64_t start = bench::NowNs();
        const int64_t startCpu = bench::NowNs(CLOCK_THREAD_CPUTIME_ID);
        const bool handled = QApplication::notify(receiver, event);
        const int64_t spentCpu = bench::NowNs(CLOCK_THREAD_CPUTIME_ID) - startCpu;
        const int64_t spent = bench::NowNs() - start;
        --depth_;
        ++run.events;
        run.wall.Note(spent, type, receiver);
        run.cpu.Note(spentCpu, type, receiver);
        return handled;
    }

private:
    int depth_ = 0;
};

// Counts board paints and pop-ups shown in each run.
class Watch : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && qobject_cast<CScoreBoard*>(o))
            ++figures[currentRun.load()].boardPaints;
        else if (e->type() == QEvent::Show && qobject_cast<CNotifyDlg*>(o))
            ++figures[currentRun.load()].popupsShown;
        return false;
    }
};

// `text` as it stands, or made `length` characters long: one word on the
// first card, short words on the second.
QByteArray Field(const char* text, int card, qsizetype length)
{
    QByteArray field(text);
    if (length <= field.size())
        return field;
    const QByteArray filler = card == 0 ? QByteArray("W") : QByteArray(" Wi");
    field.reserve(length);
    while (field.size() < length)
        field += filler;
    field.truncate(length);
    return field;
}

// One of the two cards, with every text `length` characters long (0: as
// in a real card).
QByteArray Card(int card, qsizetype length)
{
    const auto f = [card, length](const char* first, const char* second) {
        return Field(card == 0 ? first : second, card, length);
    };
    return "<scorecard><currentinnings>" + f("1", "2") +
           "</currentinnings><resulttype winningteam=\"\" wonbywickets=\"\" message=\"" +
           f("In progress", "Drinks break") + "\"/><otherdetail tosswonby=\"" +
           f("Team North", "Team North") + "\" matchstatus=\"" + f("Live", "Live") + "\" venue=\"" +
           f("City Ground", "City Ground") + "\" dated=\"" + f("12/11/2004", "12/11/2004") +
           "\"/><teamA runs=\"" + (card == 0 ? "187" : "191") + "\" wickets=\"4\" overs=\"38.2\">" +
           f("Team North", "Team North") +
           "</teamA><teamB runs=\"245\" wickets=\"10\" overs=\"50\">" +
           f("Team South", "Team South") + "</teamB><batsman name=\"" +
           f("Batter One", "Batter Three") +
           "\" runs=\"64\" balls=\"71\" four=\"6\" six=\"1\" outstatus=\"" +
           f("not out", "not out") + "\" cb=\"1\"/><batsman name=\"" +
           f("Batter Two", "Batter Four") +
           "\" runs=\"12\" balls=\"20\" four=\"1\" six=\"0\" outstatus=\"" +
           f("not out", "not out") + "\" cb=\"0\"/><bowler name=\"" +
           f("Bowler One", "Bowler Two") +
           "\" overs=\"7.2\" maidens=\"1\" runs=\"31\" wickets=\"2\" wides=\"1\" "
           "noballs=\"0\"/></scorecard>";
}

// The offscreen platform cannot raise a window and says so for every pop-up.
QtMessageHandler defaultHandler = nullptr;
void QuietRaise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message != QLatin1String("This plugin does not support raise()"))
        defaultHandler(type, context, message);
}

void PrintRun(Run run, const char* note)
{
    const RunFigures& r = figures[run];
    std::printf("  %s: %ld events, %d board paints, %d pop-ups shown\n", kRunNames[run], r.events,
                r.boardPaints, r.popupsShown);
    std::printf("    longest, wall clock   %8.2f ms   %s (%s, event type %d)\n",
                double(r.wall.ns) / 1e6, note, r.wall.receiver.constData(), r.wall.type);
    std::printf("    longest, thread CPU   %8.2f ms   (%s, event type %d)\n",
                double(r.cpu.ns) / 1e6, r.cpu.receiver.constData(), r.cpu.type);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1)
        pollsPerRun = std::max(2, std::atoi(argv[1]));
    if (argc > 2)
        hugeLength = std::max(1, std::atoi(argv[2]));
    bench::PrivateHome home;
    home.Apply();
    // Every alert on; Secs=0: the polls follow each other at once.
    home.StoreSettings("textstall_bench", 0xFF, 0);

    const QByteArray ordinaryCards[] = {Card(0, 0), Card(1, 0)};
    const QByteArray hugeCards[] = {Card(0, hugeLength), Card(1, hugeLength)};

    defaultHandler = qInstallMessageHandler(QuietRaise);
    StallApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("StumpWatch"));
    Watch watch;
    app.installEventFilter(&watch);

    InterfaceSync sync("textstall_bench", std::chrono::seconds(900));
    untimed = &sync;
    int polls = 0;
    CScoreDlg* window = nullptr;
    std::function<void()> report;

    PageSource source;
    source.minimumDelay = std::chrono::milliseconds(0);
    source.fetch = [&]() -> FetchResult {
        if (!sync.Wait())
            return FetchResult::Failed(QStringLiteral("stopped"));
        const int poll = polls++;
        const int run = poll < kWarmUp                     ? WarmUp
                        : poll < kWarmUp + pollsPerRun     ? Ordinary
                        : poll < kWarmUp + 2 * pollsPerRun ? Huge
                                                           : Done;
        if (run == Done) {
            // The last pop-ups finish their slide inside the huge run.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            sync.Wait();
            currentRun = Done;
            QMetaObject::invokeMethod(window, report, Qt::QueuedConnection);
            sync.Park();
            return FetchResult::Failed(QStringLiteral("stopped"));
        }
        currentRun = run;
        return FetchedPage{run == Huge ? hugeCards[poll % 2] : ordinaryCards[poll % 2], {}, {}};
    };
    source.abort = [&] { sync.Abort(); };

    CScoreDlg dlg(nullptr, source);
    window = &dlg;
    int status = 0;
    report = [&] {
        std::printf("Interface thread's longest stall, %d polls each, two cards in turn, every "
                    "alert on (load %s)\n",
                    pollsPerRun, bench::LoadAverage().c_str());
        std::printf("  (huge: every text %lld characters)\n", static_cast<long long>(hugeLength));
        PrintRun(Ordinary, "                 ");
        char note[48];
        std::snprintf(note, sizeof note, "(target: under %.0f ms)", kTargetMs);
        PrintRun(Huge, note);
        const bool measured = figures[Ordinary].boardPaints >= pollsPerRun &&
                              figures[Huge].boardPaints >= pollsPerRun &&
                              figures[Huge].popupsShown > 0;
        status = !measured ? 2 : double(figures[Huge].wall.ns) / 1e6 < kTargetMs ? 0 : 1;
        dlg.reject();
    };
    dlg.DoModal();
    return status;
}
