// SPDX-License-Identifier: MIT
// The real program, started through its own entry (StumpWatchMain), with a
// watch on its scoreboard for the start-up and shutdown benchmarks. The
// watch is an application event filter installed as the application object
// is made; nothing else differs from build/stumpwatch. STUMPWATCH_PROBE says
// what it does:
//   startup   prints "paint <monotonic ns> <process CPU ns>" once the
//             scoreboard has finished its first paint, and exits at once;
//   shutdown  prints "ready" once the scoreboard has painted; then each byte
//             on standard input makes it print "escape <monotonic ns>" and
//             send Escape to the main window, as a key press would.
#include "benchutil.h"
#include "paintwatch.h"
#include "scoreapp.h"
#include "scoreboard.h"
#include "scoredlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {

CScoreDlg* MainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dlg = qobject_cast<CScoreDlg*>(w))
            return dlg;
    }
    return nullptr;
}

void SendEscapeOnInput()
{
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(input, &QSocketNotifier::activated, input, [input] {
        char c;
        if (read(STDIN_FILENO, &c, 1) != 1) {
            input->setEnabled(false);
            return;
        }
        std::printf("escape %lld\n", static_cast<long long>(bench::NowNs()));
        std::fflush(stdout);
        if (CScoreDlg* dlg = MainWindow())
            QCoreApplication::postEvent(
                dlg, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
}

void InstallProbe()
{
    const QByteArray mode = qgetenv("STUMPWATCH_PROBE");
    if (mode != "startup" && mode != "shutdown")
        return;
    auto* watch =
        new FirstPaintWatch([](QObject* o) { return qobject_cast<CScoreBoard*>(o) != nullptr; },
                            [mode] {
                                if (mode == "startup") {
                                    const int64_t paint = bench::NowNs();
                                    std::printf("paint %lld %lld\n", static_cast<long long>(paint),
                                                static_cast<long long>(bench::ProcessCpuNs()));
                                    std::fflush(stdout);
                                    _exit(0);
                                }
                                std::printf("ready\n");
                                std::fflush(stdout);
                                SendEscapeOnInput();
                            });
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)

int main(int argc, char* argv[])
{
    return StumpWatchMain(argc, argv);
}
