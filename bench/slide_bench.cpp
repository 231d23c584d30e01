// SPDX-License-Identifier: MIT
// The cost of one pop-up's slide up from the screen's lower right: the real
// pop-up window (CNotifyDlg) with the real templates, its 10-pixel steps on
// its 1 ms timer, from ShowNotify (the window is made, shown and takes its
// first step) until 100 ms after the step that ends the slide, so that what
// the last steps set off is counted too. Wake-ups are the voluntary context
// switches of every thread of the process (on xcb Qt reads the X connection
// on a thread of its own): the times a thread slept and was woken, which do
// not follow the machine's load as preemptions do. CPU is the process's.
// The X server and the window manager are other processes and are not
// counted.
//
// Beside it, the yardstick: a bare frameless tool window, with nothing in
// it, moved by the same steps on the same timer with QWidget::move, which is
// what a Qt program does to slide a window when it does nothing more.
//
// Pop-ups of every family in turn, after one of each not counted (the first
// pop-up of a family loads its font and decodes its picture); each stays
// until the next one is made, as a pop-up whose seconds are 0 does. Then,
// not timed, one pop-up of each family slides again while the screen is read
// after each step: at every step the screen must show the pop-up where the
// step put it, cut by the screen's edge, drawn as the pop-up draws itself.
//
//   slide_bench [pop-ups]    (default 20)
#include "benchutil.h"
#include "notifydlg.h"
#include "notifyitem.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <pthread.h>
#include <sys/resource.h>

namespace {

constexpr int kSettleMs = 100;
constexpr double kTargetWakeUps = 40;
constexpr double kTargetCpuMs = 2.0;

struct Sample {
    long long woken = 0;   // every thread
    long long uiWoken = 0; // the interface thread
    int64_t cpu = 0;       // process CPU, ns
    int64_t uiCpu = 0;     // interface thread CPU, ns
    int64_t wall = 0;
};

clockid_t uiClock;

// Voluntary context switches, of the whole process or of this thread:
// getrusage, unlike /proc, costs next to nothing to read.
long long Woken(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_nvcsw;
}

Sample Take()
{
    Sample s;
    s.woken = Woken(RUSAGE_SELF);
    s.uiWoken = Woken(RUSAGE_THREAD);
    s.cpu = bench::ProcessCpuNs();
    s.uiCpu = bench::NowNs(uiClock);
    s.wall = bench::NowNs();
    return s;
}

// Notices, after every event the interface thread handles, the moment the
// watched slide has ended, and lets `afterEvent` look at every event's end.
class SlideApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool handled = QApplication::notify(receiver, event);
        if (afterEvent)
            afterEvent();
        if (sliding && !sliding()) {
            sliding = nullptr;
            ended();
        }
        return handled;
    }

    std::function<bool()> sliding; // true while the watched slide goes on
    std::function<void()> ended;
    std::function<void()> afterEvent;
};

// The yardstick window: moved in the pop-up's steps on the pop-up's timer.
class BareSlide : public QWidget {
public:
    explicit BareSlide(QWidget* owner, const QSize& size)
        : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::WindowDoesNotAcceptFocus),
          height_(size.height())
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        resize(size);
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, &BareSlide::Step);
    }
    void Start()
    {
        timer_.start();
        Step();
        show();
    }
    bool IsSliding() const { return timer_.isActive(); }

private:
    void Step()
    {
        offset_ += 10;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        move(screen.right() + 1 - width() - 3, screen.bottom() + 1 - offset_);
        if (offset_ > height_ + 20)
            timer_.stop();
    }

    int height_;
    int offset_ = 0;
    QTimer timer_;
};

struct Figures {
    std::vector<double> woken, uiWoken, cpuMs, uiCpuMs, wallMs;
    std::vector<double> makingWoken, makingCpuMs; // of them, ShowNotify itself
};

// Runs one slide made by `start`, whose progress `sliding` tells; adds its
// figures to `into` unless it is a warm-up.
void Measure(SlideApplication& app, const std::function<void()>& start,
             const std::function<bool()>& sliding, Figures* into)
{
    QEventLoop loop;
    Sample end;
    app.ended = [&] {
        QTimer::singleShot(kSettleMs, Qt::PreciseTimer, &loop, [&] {
            end = Take();
            loop.quit();
        });
    };
    const Sample begin = Take();
    start();
    const Sample made = Take();
    app.sliding = sliding;
    if (!sliding()) { // ended inside start()
        app.sliding = nullptr;
        app.ended();
    }
    loop.exec();
    if (!into)
        return;
    into->woken.push_back(double(end.woken - begin.woken));
    into->uiWoken.push_back(double(end.uiWoken - begin.uiWoken));
    into->cpuMs.push_back(double(end.cpu - begin.cpu) / 1e6);
    into->uiCpuMs.push_back(double(end.uiCpu - begin.uiCpu) / 1e6);
    into->wallMs.push_back(double(end.wall - begin.wall) / 1e6 - kSettleMs);
    into->makingWoken.push_back(double(made.woken - begin.woken));
    into->makingCpuMs.push_back(double(made.cpu - begin.cpu) / 1e6);
}

// Lets whatever the last window set off (closing, exposing) end unmeasured.
void Settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Whether, within a second, the screen shows `dlg` at its place, as it draws
// itself, cut by the screen's bottom edge. The window manager moves the
// window in a process of its own, and the first paint waits for the window
// to be mapped, so the screen is read again until then, handling every
// event but the timers (the slide's among them).
bool OnScreenAsDrawn(CNotifyDlg& dlg, const QImage& drawn)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect shown = dlg.geometry() & screen;
    if (shown.isEmpty())
        return true;
    const QImage expected = drawn.copy(shown.translated(-dlg.geometry().topLeft()))
                                .convertToFormat(QImage::Format_RGB32);
    const int64_t deadline = bench::NowNs() + 1000000000;
    for (;;) {
        const QImage read = QGuiApplication::primaryScreen()
                                ->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
        if (read == expected)
            return true;
        if (bench::NowNs() > deadline)
            return false;
        QThread::msleep(2);
        QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    }
}

// Slides one pop-up of `item` and reads the screen after each step. The
// pop-up's own drawing is the reference (the board's and pop-ups' pixel
// tests pin what it draws); the step does not go on until the screen has
// been read. Returns the steps checked, or -1 at the first that differs.
int CheckSlidePixels(SlideApplication& app, QWidget* owner, const NotifyItem& item)
{
    QPointer<CNotifyDlg> dlg;
    QImage drawn;
    int lastChecked = 0;
    int checked = 0;
    bool same = true;
    bool reading = false;
    app.afterEvent = [&] {
        if (reading || !dlg || !same || dlg->SlideOffset() == lastChecked)
            return;
        reading = true;
        lastChecked = dlg->SlideOffset();
        if (drawn.isNull())
            drawn = dlg->grab().toImage();
        same = OnScreenAsDrawn(*dlg, drawn);
        ++checked;
        reading = false;
    };
    dlg = CNotifyDlg::ShowNotify(item, owner);
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (!dlg || !dlg->IsSliding() || !same)
            loop.quit();
    });
    look.start(5);
    loop.exec();
    app.afterEvent = nullptr;
    delete dlg;
    Settle(100);
    return same ? checked : -1;
}

double Max(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

const char* Verdict(bool pass)
{
    return pass ? "pass" : "MISS";
}

// The offscreen platform cannot raise a window and says so for every pop-up.
QtMessageHandler defaultHandler = nullptr;
void QuietRaise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message != QLatin1String("This plugin does not support raise()"))
        defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char* argv[])
{
    const int popups = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    bench::PrivateHome home;
    home.Apply();
    defaultHandler = qInstallMessageHandler(QuietRaise);
    SlideApplication app(argc, argv);
    pthread_getcpuclockid(pthread_self(), &uiClock);

    // The pop-ups' owner, as the main window is in the program.
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    Settle(300);

    const NotifyTemplates templates = PopupTemplates();
    const auto itemFor = [&templates](int i) {
        NotifyItem item = templates.items[std::size_t(i) % templates.items.size()];
        item.text = QStringLiteral("Batter %1 - %2 runs").arg(i).arg(i * 7);
        item.seconds = 0; // stays: only the slide is measured
        return item;
    };
    Figures popup, bare;
    QPointer<CNotifyDlg> shown;
    int fewestSteps = 1000, mostSteps = 0;
    const int warmUp = int(templates.items.size());
    for (int i = 0; i < warmUp + popups; ++i) {
        const NotifyItem item = itemFor(i);
        delete shown;
        Settle(100);
        Measure(
            app, [&] { shown = CNotifyDlg::ShowNotify(item, &owner); },
            [&] { return shown && shown->IsSliding(); }, i < warmUp ? nullptr : &popup);
        const int steps = shown ? shown->SlideOffset() / 10 : 0;
        fewestSteps = std::min(fewestSteps, steps);
        mostSteps = std::max(mostSteps, steps);

        BareSlide* window = new BareSlide(&owner, QSize(item.rect.width(), item.rect.height()));
        Measure(
            app, [window] { window->Start(); }, [window] { return window->IsSliding(); },
            i < warmUp ? nullptr : &bare);
        delete window;
    }
    delete shown;
    Settle(100);

    int stepsChecked = 0;
    for (int i = 0; i < warmUp && stepsChecked >= 0; ++i) {
        const int checked = CheckSlidePixels(app, &owner, itemFor(i));
        stepsChecked = checked < 0 ? -1 : stepsChecked + checked;
    }

    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("Pop-up slide, ShowNotify to %d ms after its last step (%d pop-ups of every "
                "family, platform %s, load %s)\n",
                kSettleMs, popups, platform ? platform : "(default)", bench::LoadAverage().c_str());
    std::printf("  %-22s %12s %12s %13s %13s %8s  %s\n", "median (max)", "wake-ups", "of them UI",
                "CPU ms", "UI CPU ms", "wall ms", "ShowNotify alone");
    const auto row = [](const char* what, const Figures& f) {
        std::printf("  %-22s %5.0f (%4.0f) %5.0f (%4.0f) %5.2f (%5.2f) %5.2f (%5.2f) %8.1f  "
                    "%3.0f, %4.2f ms\n",
                    what, bench::Median(f.woken), Max(f.woken), bench::Median(f.uiWoken),
                    Max(f.uiWoken), bench::Median(f.cpuMs), Max(f.cpuMs), bench::Median(f.uiCpuMs),
                    Max(f.uiCpuMs), bench::Median(f.wallMs), bench::Median(f.makingWoken),
                    bench::Median(f.makingCpuMs));
    };
    row("StumpWatch pop-up", popup);
    row("bare window moved", bare);
    std::printf("  %d to %d steps of 10 pixels, 1 ms apart\n", fewestSteps, mostSteps);
    if (stepsChecked >= 0)
        std::printf("  screen at every step: as the pop-up draws itself (%d steps, %d pop-ups)\n",
                    stepsChecked, warmUp);
    else
        std::printf("  screen at every step: DIFFERS from what the pop-up draws\n");
    const double woken = bench::Median(popup.woken);
    const double cpuMs = bench::Median(popup.cpuMs);
    std::printf("  wake-ups per slide     %6.0f    (bare window moved: %.0f; target: at most %.0f) "
                "%s\n",
                woken, bench::Median(bare.woken), kTargetWakeUps, Verdict(woken <= kTargetWakeUps));
    std::printf("  CPU per slide          %6.2f ms (bare window moved: %.2f ms; target: at most "
                "%.0f ms) %s\n",
                cpuMs, bench::Median(bare.cpuMs), kTargetCpuMs, Verdict(cpuMs <= kTargetCpuMs));
    const bool measured =
        mostSteps > 0 && popup.woken.size() == std::size_t(popups) && stepsChecked > 0;
    return !measured ? 2 : woken <= kTargetWakeUps && cpuMs <= kTargetCpuMs ? 0 : 1;
}
