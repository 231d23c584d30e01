// SPDX-License-Identifier: MIT
#include "livelist.h"

#include "feedtext.h"
#include "livekey.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimer>

namespace {

constexpr qsizetype kMaxIdLength = 64;
// A day's list is a few dozen lines; far more is not a list.
constexpr qsizetype kMaxOutput = 1024 * 1024;
constexpr size_t kMaxMatches = 200;
const QLatin1String kFeedPrefix("stumpwatch-feed: ");

QString LastLine(const QByteArray& text)
{
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return QString::fromUtf8(lines.last().trimmed());
}

} // namespace

bool IsLiveMatchId(QStringView id)
{
    if (id.isEmpty() || id.size() > kMaxIdLength)
        return false;
    for (const QChar c : id) {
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
        if (fields.size() < 4 || !IsLiveMatchId(fields[0]))
            continue;
        const auto clean = [&key](const QString& field) {
            return LiveKey::WithoutKey(FeedText(field.trimmed()), key);
        };
        list.matches.push_back({fields[0], clean(fields[1]), clean(fields[2]), clean(fields[3])});
        if (list.matches.size() == kMaxMatches)
            break;
    }
    return list;
}

QString CallsLeftText(const LiveList& list)
{
    if (list.used < 0 || list.limit <= 0)
        return QString();
    const int left = std::max(0, list.limit - list.used);
    return QStringLiteral("%1 of today's %2 calls left").arg(left).arg(list.limit);
}

LiveListRun::LiveListRun(QObject* parent) : QObject(parent) {}

LiveListRun::~LiveListRun()
{
    if (process_) {
        process_->disconnect(this);
        process_->kill();
        process_->waitForFinished(5000);
    }
}

void LiveListRun::Start(const QString& program, const QString& key)
{
    if (process_)
        return;
    if (program.isEmpty()) {
        LiveList list;
        list.failure = QStringLiteral("the match feed program stumpwatch-feed is not installed");
        QTimer::singleShot(0, this, [this, list] { emit Finished(list); });
        return;
    }
    key_ = key;
    out_.clear();
    process_ = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(LiveKey::kEnvironment), key);
    process_->setProcessEnvironment(environment);
    process_->setStandardInputFile(QProcess::nullDevice());
    QProcess* process = process_;
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        out_ += process->readAllStandardOutput();
        if (out_.size() > kMaxOutput) {
            process->disconnect(this);
            process->kill();
            process->waitForFinished(5000);
            LiveList list;
            list.failure = QStringLiteral("the match feed's list is far too long");
            Done(list);
        }
    });
    connect(process, &QProcess::finished, this,
            [this, process](int exitCode, QProcess::ExitStatus status) {
                out_ += process->readAllStandardOutput();
                Done(ReadLiveList(out_, process->readAllStandardError(), exitCode,
                                  status != QProcess::NormalExit, key_));
            });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        LiveList list;
        list.failure =
            QStringLiteral("cannot start the match feed: %1").arg(process->errorString());
        Done(list);
    });
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this, process] {
        process->disconnect(this);
        process->kill();
        process->waitForFinished(5000);
        LiveList list;
        list.failure = QStringLiteral("the match feed did not answer in time");
        Done(list);
    });
    deadline_->start(kDeadlineMs);
    process->start(program, {QStringLiteral("--cricketdata-list")});
}

void LiveListRun::Done(const LiveList& list)
{
    if (!process_)
        return;
    process_->disconnect(this);
    process_->deleteLater();
    process_ = nullptr;
    // It may be the timer's own signal that ends the run.
    deadline_->stop();
    deadline_->deleteLater();
    deadline_ = nullptr;
    key_.clear();
    out_.clear();
    emit Finished(list);
}
