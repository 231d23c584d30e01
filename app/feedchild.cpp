// SPDX-License-Identifier: MIT
#include "feedchild.h"

#include "livekey.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// An address is one short line.
constexpr qsizetype kMaxLine = 4096;

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Our environment for a child, with the provider's key in place of any the
// environment had (none when `key` is empty).
class ChildEnvironment {
public:
    explicit ChildEnvironment(const QString& key)
    {
        const QByteArray name = QByteArray(LiveKey::kEnvironment) + '=';
        for (char** entry = environ; *entry; ++entry) {
            if (!QByteArray::fromRawData(*entry, qsizetype(std::strlen(*entry))).startsWith(name))
                pointers_.push_back(*entry);
        }
        if (!key.isEmpty()) {
            keyEntry_ = name + key.toUtf8();
            pointers_.push_back(keyEntry_.data());
        }
        pointers_.push_back(nullptr);
    }
    ~ChildEnvironment() { keyEntry_.fill('\0'); }
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

    char** envp() { return pointers_.data(); }

private:
    QByteArray keyEntry_;
    std::vector<char*> pointers_;
};

} // namespace

FeedChild::FeedChild(QObject* parent) : QObject(parent) {}

FeedChild::~FeedChild()
{
    End();
}

QString FeedChild::FindProgram(const QString& programFolder)
{
    const QFileInfo beside(QDir(programFolder).filePath(QStringLiteral("stumpwatch-feed")));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("stumpwatch-feed"));
}

bool FeedChild::Start(const QString& program, const Match& match, QString& why, const QString& key)
{
    End();
    match_ = match;
    if (program.isEmpty()) {
        why = QStringLiteral("the match feed program stumpwatch-feed is not installed");
        return false;
    }
    QList<QByteArray> args{QFile::encodeName(program), "--port", "0", "--parent",
                           QByteArray::number(::getpid())};
    if (!match.liveId.isEmpty())
        args << "--cricketdata" << match.liveId.toLatin1();
    else if (!match.file.isEmpty())
        args << "--cricsheet" << QFile::encodeName(match.file);
    if (match.ballSecs >= 0)
        args << "--ball-secs" << QByteArray::number(match.ballSecs);
    std::vector<char*> argv;
    for (QByteArray& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        why = QStringLiteral("cannot start the match feed: %1").arg(qt_error_string(errno));
        return false;
    }
    // Standard error goes to memory: read only when the feed fails, and never
    // a pipe that fills up or breaks.
    err_ = ::memfd_create("stumpwatch-feed-errors", MFD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (err_ >= 0)
        posix_spawn_file_actions_adddup2(&actions, err_, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    // Nothing else of ours, such as the display connection, goes with it.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    ChildEnvironment environment(key);
    const int started =
        ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environment.envp());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
    if (started != 0) {
        pid_ = -1;
        End();
        why = QStringLiteral("cannot start %1: %2").arg(program, qt_error_string(started));
        return false;
    }
    ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
    return true;
}

FeedChild::Read FeedChild::ReadOutput()
{
    const qsizetype end = line_.indexOf('\n');
    if (end > kMaxLine || (end < 0 && line_.size() > kMaxLine))
        return Read::TooLong;
    if (end >= 0)
        return Read::Line;
    for (;;) {
        char buffer[512];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n > 0) {
            line_.append(buffer, n);
            const qsizetype end = line_.indexOf('\n');
            if (end > kMaxLine || (end < 0 && line_.size() > kMaxLine))
                return Read::TooLong;
            if (end >= 0)
                return Read::Line;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Read::More : Read::Ended;
    }
}

QString FeedChild::LastComplaint() const
{
    QByteArray errors;
    if (err_ >= 0) {
        char buffer[4096];
        ssize_t n = 0;
        off_t at = 0;
        while ((n = ::pread(err_, buffer, sizeof buffer, at)) > 0) {
            errors.append(buffer, n);
            at += n;
            if (errors.size() > 64 * 1024)
                errors = errors.right(4096);
        }
    }
    const QList<QByteArray> lines = errors.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.last().trimmed().left(kMaxLine));
}

QString FeedChild::WhyEnded() const
{
    // The feed's own last line says what went wrong.
    const QString last = LastComplaint();
    return last.isEmpty() ? QStringLiteral("the match feed ended without serving the match") : last;
}

bool FeedChild::WaitForAddress(int ms, QByteArray& url, QString& why)
{
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min(ms, kAddressMs));
    for (;;) {
        const Read read = ReadOutput();
        if (read == Read::TooLong) {
            why = QStringLiteral("the match feed's first line is not an address: it is longer "
                                 "than %1 bytes")
                      .arg(kMaxLine);
            End();
            return false;
        }
        if (read == Read::Line) {
            url = line_.left(line_.indexOf('\n')).trimmed();
            if (url.startsWith("http://"))
                return true;
            why = QStringLiteral("the match feed said no address");
            End();
            return false;
        }
        if (read == Read::Ended) {
            // Its complaint was written before its output closed.
            why = WhyEnded();
            End();
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            why = QStringLiteral("the match feed gave no address within %1 seconds")
                      .arg(kAddressMs / 1000);
            End();
            return false;
        }
        pollfd fd{out_, POLLIN, 0};
        ::poll(&fd, 1, int(left.count()));
    }
}

void FeedChild::WatchForAddress()
{
    notifier_ = new QSocketNotifier(out_, QSocketNotifier::Read, this);
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    const auto answer = [this] {
        QByteArray url;
        QString why;
        notifier_->setEnabled(false);
        deadline_->stop();
        // Everything there is has been read: this does not wait.
        const bool ok = WaitForAddress(0, url, why);
        if (ok)
            emit Ready(url);
        else
            emit Failed(why);
    };
    connect(notifier_, &QSocketNotifier::activated, this, [this, answer] {
        if (ReadOutput() != Read::More)
            answer();
    });
    connect(deadline_, &QTimer::timeout, this, answer);
    deadline_->start(kAddressMs);
}

void FeedChild::WatchForEnd()
{
    if (pid_ <= 0 || endNotifier_)
        return;
    // The kernel's handle of the process is readable once it has ended; where
    // there is none, its output closes as it ends.
    pidFd_ = int(::syscall(SYS_pidfd_open, pid_, 0));
    endNotifier_ = new QSocketNotifier(pidFd_ >= 0 ? pidFd_ : out_, QSocketNotifier::Read, this);
    connect(endNotifier_, &QSocketNotifier::activated, this, [this] {
        if (pid_ <= 0)
            return;
        if (pidFd_ < 0) {
            char buffer[512];
            while (::read(out_, buffer, sizeof buffer) > 0) {
            }
        }
        int status = 0;
        pid_t got = 0;
        while ((got = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (got == 0) {
            if (pidFd_ < 0)
                endNotifier_->setEnabled(false); // its output closed, not the feed
            return;
        }
        Reaped(status);
    });
}

void FeedChild::Reaped(int status)
{
    pid_ = -1;
    QString why = LastComplaint();
    if (why.isEmpty() || WIFSIGNALED(status)) {
        why = WIFSIGNALED(status)
                  ? QStringLiteral("killed by signal %1 (%2)")
                        .arg(WTERMSIG(status))
                        .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))))
                  : QStringLiteral("it ended with status %1").arg(WEXITSTATUS(status));
    }
    End();
    emit Stopped(why);
}

void FeedChild::End()
{
    // It may be the notifier's own signal that ends the feed: the notifier
    // goes with this object.
    if (notifier_)
        notifier_->setEnabled(false);
    if (endNotifier_) {
        endNotifier_->setEnabled(false);
        endNotifier_->deleteLater(); // it may be telling us now
        endNotifier_ = nullptr;
    }
    if (deadline_)
        deadline_->stop();
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    CloseFd(out_);
    CloseFd(err_);
    CloseFd(pidFd_);
    line_.clear();
}

pid_t FeedChild::Spawn(const QString& program, const QList<QByteArray>& args, const QString& key,
                       int outFd, int errFd, QString& why)
{
    if (program.isEmpty()) {
        why = QStringLiteral("the match feed program stumpwatch-feed is not installed");
        return -1;
    }
    QList<QByteArray> all{QFile::encodeName(program)};
    all << args;
    std::vector<char*> argv;
    for (QByteArray& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    if (errFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    ChildEnvironment environment(key);
    pid_t pid = -1;
    const int started =
        ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.envp());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        why = QStringLiteral("cannot start %1: %2").arg(program, qt_error_string(started));
        return -1;
    }
    return pid;
}

int FeedChild::RunToEnd(const QString& program, const QList<QByteArray>& args, const QString& key,
                        QString& why)
{
    const pid_t pid = Spawn(program, args, key, -1, -1, why);
    if (pid < 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) {
        why = QStringLiteral("the match feed ended without finishing");
        return -1;
    }
    return WEXITSTATUS(status);
}
