// SPDX-License-Identifier: MIT
// Peak resident memory of the match feed (stumpwatch-feed --cricsheet) once
// it serves a hostile Cricsheet file, above the feed serving a one-ball
// match. Each file is written to a private folder and played by the real
// feed program in a process of its own, ended once it has printed its
// address (the whole match read and its cards made); its peak is the one
// the system counted for it (ru_maxrss). A file the feed refuses counts with
// the memory it took to refuse it.
//
//   build/bench/feed_memory_bench [FEED_PROGRAM]
//
// Files: a bundled match; 3 MB and 12 MB whose two team names are 500 KB
// each; the most deliveries the feed takes, with short names; a file of tiny
// values. Exits 1 when a file's peak is 64 MB or more above the idle feed.
// Each feed runs with 2 GB of address space at most, so that a feed that
// would take more fails instead of the machine.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr long kTargetKb = 64 * 1000; // 64 MB

QByteArray Delivery()
{
    return R"({"batter":"Ann","non_striker":"Bea","bowler":"Cat",)"
           R"("runs":{"batter":1,"extras":0,"total":1}})";
}

// A two-innings match between `teamA` and `teamB` of `balls` deliveries in
// all, padded with an unknown key to `bytes` when that is larger.
QByteArray Match(const QByteArray& teamA, const QByteArray& teamB, int balls, qsizetype bytes = 0)
{
    const auto innings = [&](const QByteArray& team, int count) {
        QByteArray overs;
        for (int over = 0; count > 0; ++over) {
            const int here = std::min(count, 6);
            count -= here;
            if (!overs.isEmpty())
                overs += ',';
            overs += R"({"over":)" + QByteArray::number(over) + R"(,"deliveries":[)";
            for (int b = 0; b < here; ++b)
                overs += (b ? "," : "") + Delivery();
            overs += "]}";
        }
        return R"({"team":")" + team + R"(","overs":[)" + overs + "]}";
    };
    QByteArray json = R"({"meta":{"data_version":"1.1.0"},"info":{"teams":[")" + teamA + R"(",")" +
                      teamB + R"("],"match_type":"Test","venue":"Hillcrest Park",)" +
                      R"("dates":["2026-12-16"],"toss":{"winner":")" + teamA +
                      R"(","decision":"bat"},"outcome":{"result":"draw"}},"innings":[)" +
                      innings(teamA, (balls + 1) / 2) + "," + innings(teamB, balls / 2) + "]";
    if (bytes > json.size() + 20)
        json += R"(,"pad":")" + QByteArray(bytes - json.size() - 10, 'p') + '"';
    return json + "}";
}

QByteArray Page(const std::string& kind, const QByteArray& bundled)
{
    const QByteArray longA = "North" + QByteArray(500 * 1000, 'n');
    const QByteArray longB = "South" + QByteArray(500 * 1000, 's');
    if (kind == "one-ball")
        return Match("Eastbay", "Westport", 1);
    if (kind == "bundled")
        return bundled;
    if (kind == "names-3mb")
        return Match(longA, longB, 4000, 3 * 1000 * 1000);
    if (kind == "names-12mb")
        return Match(longA, longB, 15000, 12 * 1000 * 1000);
    if (kind == "deliveries")
        return Match("Eastbay", "Westport", 19800);
    if (kind == "tiny-values") {
        QByteArray values = "0";
        values += QByteArray(",0").repeated(1500 * 1000);
        const QByteArray match = Match("Eastbay", "Westport", 1);
        return match.left(match.size() - 1) + R"(,"junk":[)" + values + "]}";
    }
    return {};
}

struct Run {
    long peakKb = -1;
    bool served = false;
    std::string said; // the feed's last line of errors
};

Run Play(const QByteArray& program, const QString& file)
{
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    const pid_t pid = fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        const rlimit limit{rlim_t(2) << 30, rlim_t(2) << 30};
        setrlimit(RLIMIT_AS, &limit);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        const QByteArray path = QFile::encodeName(file);
        execl(program.constData(), program.constData(), "--cricsheet", path.constData(), "--port",
              "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Run run;
    // The address comes once the match is read and its cards made.
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        run.served = true;
    if (run.served)
        kill(pid, SIGKILL);
    // The child's peak, whether it served or refused the file.
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.peakKb = usage.ru_maxrss;
    QByteArray errors;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(err[0], buffer, sizeof buffer)) > 0)
        errors.append(buffer, n);
    close(out[0]);
    close(err[0]);
    const QList<QByteArray> lines = errors.trimmed().split('\n');
    // Without "stumpwatch-feed: FILE: ".
    const QByteArray& last = lines.last();
    const qsizetype at = last.indexOf(QFile::encodeName(file) + ": ");
    run.said =
        (at < 0 ? last : last.mid(at + QFile::encodeName(file).size() + 2)).left(60).toStdString();
    if (WIFSIGNALED(status) && !run.served)
        run.said = "killed by signal " + std::to_string(WTERMSIG(status));
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    const QByteArray program = argc > 1 ? QByteArray(argv[1]) : QByteArray(STUMPWATCH_FEED_EXE);
    QFile bundledFile(QStringLiteral(STUMPWATCH_MATCHES "/1322356.json"));
    if (!bundledFile.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bundled = bundledFile.readAll();
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;

    std::printf("Peak resident memory of the match feed serving a Cricsheet file, above the feed\n"
                "serving a one-ball match (target: under 64 MB)\n"
                "  file              bytes           peak   above idle   the feed\n");
    std::fflush(stdout);
    long idleKb = 0;
    int status = 0;
    for (const char* kind :
         {"one-ball", "bundled", "names-3mb", "names-12mb", "deliveries", "tiny-values"}) {
        const QString path = dir.filePath(QString::fromLatin1(kind) + ".json");
        qsizetype bytes = 0;
        {
            QFile file(path);
            const QByteArray json = Page(kind, bundled);
            bytes = json.size();
            if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
                return 2;
        }
        const Run run = Play(program, path);
        QFile::remove(path);
        if (std::string(kind) == "one-ball")
            idleKb = run.peakKb;
        const long above = run.peakKb - idleKb;
        std::printf("  %-12s %10lld   %9ld kB   %+8ld kB   %s\n", kind,
                    static_cast<long long>(bytes), run.peakKb, above,
                    run.served ? "served" : ("refused: " + run.said).c_str());
        std::fflush(stdout);
        // A feed that failed for want of memory missed the target too.
        if (above >= kTargetKb || run.peakKb <= 0 ||
            (!run.served && run.said.rfind("killed", 0) == 0))
            status = 1;
    }
    return status;
}
