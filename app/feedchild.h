// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

// The bundled match feed (stumpwatch-feed) run as this program's own child
// on a free port of 127.0.0.1. It is told to end with its parent, so it never
// outlives the program, not even a killed one; the destructor ends it.
// Start it from the interface thread: the kernel ties the child's end to the
// thread that started it.
class FeedChild : public QObject {
    Q_OBJECT

public:
    // `ballSecs` below 0: the feed's own pace.
    struct Match {
        QString file; // a Cricsheet file; empty for the simulated match
        double ballSecs = -1;
        QString liveId; // a live match of the provider (--cricketdata), instead of a file
    };

    // How long a feed may take to print its address: reading a match takes
    // well under a second.
    static constexpr int kAddressMs = 10000;

    explicit FeedChild(QObject* parent = nullptr);
    ~FeedChild() override;

    // Starts `program` for the match. False, with `why` in a line, when it
    // cannot be started at all. A live match's provider key goes into the
    // feed's environment (CRICKETDATA_API_KEY) alone, never its command line.
    bool Start(const QString& program, const Match& match, QString& why,
               const QString& key = QString());
    // Waits at most `ms`, and never more than kAddressMs, for the address
    // the feed prints on its first line. A feed that has not given it by then
    // is ended.
    bool WaitForAddress(int ms, QByteArray& url, QString& why);
    // Tells the address, or why there is none, by signal from the event
    // loop, once; a feed silent for kAddressMs is ended.
    void WatchForAddress();
    // Once it serves: tells by Stopped, from the event loop, when the feed
    // ends of itself (or is killed), as soon as it does; it is reaped then.
    void WatchForEnd();

    // What it was started for.
    const Match& Started() const { return match_; }
    pid_t Pid() const { return pid_; }

    // The feed program beside this one, else the one on the PATH.
    static QString FindProgram(const QString& programFolder);

    // Runs `program` with `args`, its output and errors going where ours
    // go and `key` in its environment, and waits for its end: its exit
    // status, or -1 with `why` when it could not be run or did not end.
    static int RunToEnd(const QString& program, const QList<QByteArray>& args, const QString& key,
                        QString& why);
    // Starts `program` with `args`, standard input from /dev/null, standard
    // output and error on `outFd` and `errFd` (ours where -1), nothing else
    // of ours open, and `key` in its environment alone. With posix_spawn, not
    // fork: a process with threads forks badly. The pid, or -1 with `why`.
    static pid_t Spawn(const QString& program, const QList<QByteArray>& args, const QString& key,
                       int outFd, int errFd, QString& why);

signals:
    void Ready(const QByteArray& url);
    void Failed(const QString& why);
    // The feed ended after it had said where it serves: why, in a line
    // ("killed by signal 9", or its last complaint).
    void Stopped(const QString& why);

private:
    enum class Read { More, Line, TooLong, Ended };
    Read ReadOutput();
    QString LastComplaint() const;
    QString WhyEnded() const;
    void Reaped(int status);
    void End();

    Match match_;
    pid_t pid_ = -1;
    int out_ = -1;   // the feed's standard output
    int err_ = -1;   // its standard error, kept in memory
    int pidFd_ = -1; // tells when it ends, where the system has them
    QByteArray line_;
    QSocketNotifier* notifier_ = nullptr; // a child of this object
    QSocketNotifier* endNotifier_ = nullptr;
    QTimer* deadline_ = nullptr;
};
