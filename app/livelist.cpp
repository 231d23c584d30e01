// SPDX-License-Identifier: MIT
#include "livelist.h"

#include "feedchild.h"
#include "feedtext.h"
#include "livekey.h"

#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the match feed as a child process and turns what it prints into a LiveList. Start spawns it
// with a pipe for output and a memory file for errors; Read drains the pipe until it ends, then
// Reap collects the exit status and passes both texts to ReadLiveList. Success, failure and the
// deadline all end in Done, which calls Stop before emitting Finished. A failure inside Start
// instead emits Finished from the event loop. pid_ above zero marks a run in progress.
constexpr qsizetype kMaxIdLength = 64;
// A day's list is a few dozen lines; far more is not a list.
constexpr qsizetype kMaxOutput = 1024 * 1024;
constexpr size_t kMaxMatches = 200;
const QLatin1String kFeedPrefix("stumpwatch-feed: ");

QString LastLine(const QByteArray& text)
{
    // Splitting an empty array still gives one empty element, so last() has something to return
    // when the feed wrote nothing.
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return QString::fromUtf8(lines.last().trimmed());
}

} // namespace

bool IsLiveMatchId(QStringView id)
{
    if (id.isEmpty() || id.size() > kMaxIdLength)
        return false;
    for (const QChar c : id) {
        // Plain ASCII ranges, because QChar's own letter and digit tests also accept other
        // scripts. "ab-12" passes; "ab_12" does not.
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
              u == '-'))
            return false;
    }
    return true;
}

LiveList ReadLiveList(const QByteArray& out, const QByteArray& err, int exitCode, bool crashed,
                      const QString& key)
{
    LiveList list;
    // "37 of 100 calls used today" gives used 37 and limit 100. If several lines match, the last
    // one counts. This runs before the exit status is looked at, so a failed list carries the
    // counts too.
    static const QRegularExpression budget(QStringLiteral("(\\d+) of (\\d+) calls used today"));
    for (const QByteArray& raw : err.split('\n')) {
        const QRegularExpressionMatch found = budget.match(QString::fromUtf8(raw));
        if (found.hasMatch()) {
            list.used = found.captured(1).toInt();
            list.limit = found.captured(2).toInt();
        }
    }
    if (crashed || exitCode != 0) {
        QString line = LastLine(err);
        // "stumpwatch-feed: no answer" is shown as "no answer".
        if (line.startsWith(kFeedPrefix))
            line = line.mid(kFeedPrefix.size());
        if (line.isEmpty())
            line =
                crashed
                    ? QStringLiteral("the match feed ended without a list")
                    : QStringLiteral("the match feed gave no list (exit status %1)").arg(exitCode);
        list.failure = LiveKey::WithoutKey(FeedText(line), key);
        return list;
    }
    list.ok = true;
    for (const QByteArray& raw : out.split('\n')) {
        const QStringList fields = QString::fromUtf8(raw).split(QLatin1Char('\t'));
        // Lines that are not match rows are passed over without failing the list; fields after the
        // fourth are ignored.
        if (fields.size() < 4 || !IsLiveMatchId(fields[0]))
            continue;
        const auto clean = [&key](const QString& field) {
            return LiveKey::WithoutKey(FeedText(field.trimmed()), key);
        };
        list.matches.push_back({fields[0], clean(fields[1]), clean(fields[2]), clean(fields[3])});
        // Rows past the 200th are dropped, and the list still counts as ok.
        if (list.matches.size() == kMaxMatches)
            break;
    }
    return list;
}

QString CallsLeftText(const LiveList& list)
{
    // The fields start at -1, so a feed that told no counts gives an empty text.
    if (list.used < 0 || list.limit <= 0)
        return QString();
    // With 37 used of 100 this gives 63; with 103 used it gives 0 rather than -3.
    const int left = std::max(0, list.limit - list.used);
    return QStringLiteral("%1 of today's %2 calls left").arg(left).arg(list.limit);
}

LiveListRun::LiveListRun(QObject* parent) : QObject(parent) {}

LiveListRun::~LiveListRun()
{
    Stop();
}

void LiveListRun::Start(const QString& program, const QString& key)
{
    // A second Start during a run is ignored and brings no Finished of its own.
    if (pid_ > 0)
        return;
    const auto failNow = [this](const QString& why) {
        Stop();
        LiveList list;
        list.failure = why;
        // Emitted later, so that the caller never gets Finished while still inside Start.
        QTimer::singleShot(0, this, [this, list] { emit Finished(list); });
    };
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        failNow(QStringLiteral("cannot start the match feed: %1").arg(qt_error_string(errno)));
        return;
    }
    out_ = out[0];
    // Standard error goes to memory: a pipe could fill up while only the
    // output is read.
    err_ = ::memfd_create("stumpwatch-feed-list-errors", MFD_CLOEXEC);
    QString why;
    // The parent's copy of the write end is closed right after this: while any writer is open, the
    // pipe never reports its end and Read would not reach Reap.
    pid_ = FeedChild::Spawn(program, {"--cricketdata-list"}, key, out[1], err_, why);
    ::close(out[1]);
    if (pid_ < 0) {
        failNow(why);
        return;
    }
    key_ = key;
    out_text_.clear();
    ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
    // The descriptor is non-blocking by now, so Read can loop until the pipe is empty without
    // stalling the interface.
    notifier_ = new QSocketNotifier(out_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &LiveListRun::Read);
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] {
        LiveList list;
        list.failure = QStringLiteral("the match feed did not answer in time");
        Done(list);
    });
    // It keeps running while Reap waits, so a feed that closes its output but does not exit is
    // still ended.
    deadline_->start(kDeadlineMs);
}

void LiveListRun::Read()
{
    for (;;) {
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n > 0) {
            out_text_.append(buffer, n);
            // Done closes the pipe and deletes the notifier, so Read must return at once.
            if (out_text_.size() > kMaxOutput) {
                LiveList list;
                list.failure = QStringLiteral("the match feed's list is far too long");
                Done(list);
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        break; // the end of its output
    }
    // A pipe at its end stays readable, and the notifier would fire again and again while Reap
    // waits for the exit.
    notifier_->setEnabled(false);
    Reap();
}

void LiveListRun::Reap()
{
    int status = 0;
    // WNOHANG keeps the event loop free; 0 means the feed is still running, and the timer asks
    // again in 20 ms.
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == 0) {
        // Its output is closed and its end is a moment away.
        if (!reap_) {
            reap_ = new QTimer(this);
            reap_->setSingleShot(true);
            connect(reap_, &QTimer::timeout, this, &LiveListRun::Reap);
        }
        reap_->start(20);
        return;
    }
    // The process is already collected. Cleared before Done, or Stop would kill and wait for a
    // number the system may have given to another process.
    pid_ = -1;
    QByteArray errors;
    if (err_ >= 0) {
        char buffer[4096];
        ssize_t n = 0;
        off_t at = 0;
        // Reads from its own offset 0, as the feed's writes moved the offset shared with this
        // descriptor. It stops at 1 MiB, which is 256 full buffers.
        while ((n = ::pread(err_, buffer, sizeof buffer, at)) > 0 && errors.size() < kMaxOutput) {
            errors.append(buffer, n);
            at += n;
        }
    }
    // A feed ended by a signal, or a failed waitpid, counts as crashed with status -1.
    const bool exited = ended > 0 && WIFEXITED(status);
    Done(ReadLiveList(out_text_, errors, exited ? WEXITSTATUS(status) : -1, !exited, key_));
}

void LiveListRun::Stop()
{
    if (notifier_) {
        // Switched off before its descriptor is closed below, and deleted later because its own
        // signal may be what called here.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    for (QTimer** timer : {&deadline_, &reap_}) {
        if (*timer) {
            (*timer)->stop();
            (*timer)->deleteLater();
            *timer = nullptr;
        }
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // SIGKILL cannot be ignored, so this wait is short; it leaves no zombie behind. A signal
        // that interrupts it only repeats the call.
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    // Setting each to -1 lets Stop run again, as the destructor does after a finished run.
    for (int* fd : {&out_, &err_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void LiveListRun::Done(const LiveList& list)
{
    // It may be a timer's or the notifier's own signal that ends the run.
    Stop();
    key_.clear();
    out_text_.clear();
    // Last, with everything already reset, so a handler may call Start again.
    emit Finished(list);
}
