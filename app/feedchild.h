// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <sys/types.h>

class QSocketNotifier;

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
    };

    explicit FeedChild(QObject* parent = nullptr);
    ~FeedChild() override;

    // Starts `program` for the match. False, with `why` in a line, when it
    // cannot be started at all.
    bool Start(const QString& program, const Match& match, QString& why);
    // Waits at most `ms` for the address the feed prints on its first line.
    bool WaitForAddress(int ms, QByteArray& url, QString& why);
    // Tells the address, or why there is none, by signal from the event
    // loop, once.
    void WatchForAddress();

    pid_t Pid() const { return pid_; }

    // The feed program beside this one, else the one on the PATH.
    static QString FindProgram(const QString& programFolder);

signals:
    void Ready(const QByteArray& url);
    void Failed(const QString& why);

private:
    enum class Read { More, Line, Ended };
    Read ReadOutput();
    QString WhyEnded() const;
    void End();

    pid_t pid_ = -1;
    int out_ = -1; // the feed's standard output
    int err_ = -1; // its standard error, kept in memory
    QByteArray line_;
    QSocketNotifier* notifier_ = nullptr; // a child of this object
};
