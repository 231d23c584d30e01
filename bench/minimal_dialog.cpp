// SPDX-License-Identifier: MIT
// The yardstick for the start-up, memory and idle figures: the smallest Qt
// Widgets program with a window, a QDialog with one label, built in this
// project (same compiler, flags and Qt) and run on the same platform plugin.
// STUMPWATCH_PROBE says what it does:
//   startup  prints "paint <monotonic ns> <process CPU ns>" once the label
//            has first painted, and exits at once;
//   rss      the same, then handles events for a second and prints
//            "rss <VmRSS kB> <RssAnon kB> <RssFile kB>" before it exits;
//   (unset)  stays open until closed, for the idle figure.
// Built a second time as minimal_dialog_curl, linked with libcurl and, in
// the rss mode, with libcurl set up as the fetcher does: what the library
// alone costs a Qt program, for reference.
#include "benchutil.h"
#include "paintwatch.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <unistd.h>

#ifdef STUMPWATCH_MINIMAL_WITH_CURL
#include <curl/curl.h>
#endif

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QByteArray mode = qgetenv("STUMPWATCH_PROBE");

    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Minimal"));
    auto* label = new QLabel(QStringLiteral("Team North 187/4"), &dialog);
    label->setGeometry(10, 10, 200, 30);
    dialog.resize(447, 158);

    FirstPaintWatch watch(
        [label](QObject* o) { return o == label; },
        [&mode] {
            const int64_t paint = bench::NowNs();
            std::printf("paint %lld %lld\n", static_cast<long long>(paint),
                        static_cast<long long>(bench::ProcessCpuNs()));
            std::fflush(stdout);
            if (mode == "startup")
                _exit(0);
            if (mode == "rss") {
#ifdef STUMPWATCH_MINIMAL_WITH_CURL
                curl_global_init(CURL_GLOBAL_DEFAULT);
#endif
                QTimer::singleShot(1000, [] {
                    std::printf("rss %ld %ld %ld\n", bench::StatusValue(0, "VmRSS"),
                                bench::StatusValue(0, "RssAnon"), bench::StatusValue(0, "RssFile"));
                    std::fflush(stdout);
                    // Kept beside poll_bench's own copies, for comparison.
                    const QByteArray prefix = qgetenv("POLL_BENCH_SMAPS");
                    if (!prefix.isEmpty())
                        std::ofstream(prefix.toStdString() + '-' +
                                      QCoreApplication::applicationName().toStdString() + ".smaps")
                            << bench::ReadFile("/proc/self/smaps");
                    QCoreApplication::quit();
                });
            }
        });
    if (!mode.isEmpty())
        app.installEventFilter(&watch);
    dialog.show();
    return app.exec();
}
