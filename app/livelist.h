// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringView>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;
class QTimer;

// The live matches the provider lists, as the match feed prints them
// (stumpwatch-feed --cricketdata-list): one a line, "id<TAB>teams<TAB>match
// type<TAB>score or status", then on standard error how many of the day's
// calls the key has used.
struct LiveMatch {
    QString id;
    QString teams;
    QString matchType;
    QString score;
};

struct LiveList {
    bool ok = false;
    std::vector<LiveMatch> matches;
    // Not ok: the feed's own line on what is wrong, or why it did not run.
    QString failure;
    // The day's calls, when the feed told them: used of limit.
    int used = -1;
    int limit = -1;
};

// A provider's match id as it may be stored and passed on: letters, digits
// and '-', at most 64 of them.
bool IsLiveMatchId(QStringView id);

// What the feed's output and exit status say. Feed text goes through
// FeedText; the key is blanked out of anything kept.
LiveList ReadLiveList(const QByteArray& out, const QByteArray& err, int exitCode, bool crashed,
                      const QString& key);

// "how many calls are left today", in words; empty when the feed did not say.
QString CallsLeftText(const LiveList& list);

// One run of the list: the feed with the key in its environment alone,
// never on its command line, on the event loop with a deadline.
class LiveListRun : public QObject {
    Q_OBJECT

public:
    // The feed makes one call, which has a deadline of its own; this one is
    // for a feed that hangs.
    static constexpr int kDeadlineMs = 90000;

    explicit LiveListRun(QObject* parent = nullptr);
    ~LiveListRun() override;

    void Start(const QString& program, const QString& key);
    bool Running() const { return pid_ > 0; }

signals:
    void Finished(const LiveList& list);

private:
    void Read();
    // The feed has closed its output: its status, once it has ended.
    void Reap();
    void Done(const LiveList& list);
    void Stop(); // ends and reaps the feed, closes what is open

    pid_t pid_ = -1;
    int out_ = -1; // the feed's standard output
    int err_ = -1; // its standard error, kept in memory
    QSocketNotifier* notifier_ = nullptr;
    QTimer* deadline_ = nullptr;
    QTimer* reap_ = nullptr;
    QByteArray out_text_;
    QString key_;
};
