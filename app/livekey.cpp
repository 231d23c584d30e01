// SPDX-License-Identifier: MIT
#include "livekey.h"

#include <QPointer>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace LiveKey {

namespace {

// The entry's name in the keyring, as a keyring manager lists it.
const QString kService = QStringLiteral("StumpWatch");
const QString kEntry = QStringLiteral("CricketData.org API key");

// Given in this run (the key dialog), or kept here when the keyring failed.
QString& RunCopy()
{
    static QString key;
    return key;
}

template <typename Job> Job* NewJob()
{
    auto* job = new Job(kService);
    job->setKey(kEntry);
    job->setAutoDelete(true);
    // Never a file of QtKeychain's own in the key's place.
    job->setInsecureFallback(false);
    return job;
}

QString Problem(const QKeychain::Job* job)
{
    const QString text = job->errorString().simplified();
    return text.isEmpty() ? QStringLiteral("the desktop's keyring did not answer") : text;
}

// Calls `done` later from the event loop, as a job would, unless `context`
// is gone by then.
void Later(QObject* context, std::function<void()> done)
{
    QTimer::singleShot(0, context, std::move(done));
}

} // namespace

void Read(QObject* context, std::function<void(const Found&)> done)
{
    QString given = RunCopy();
    if (given.isEmpty())
        given = qEnvironmentVariable(kEnvironment).trimmed();
    if (!given.isEmpty()) {
        Later(context, [done, given] { done({given, {}}); });
        return;
    }
    auto* job = NewJob<QKeychain::ReadPasswordJob>();
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job* finished) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
        Found found;
        if (read->error() == QKeychain::NoError)
            found.key = read->textData().trimmed();
        else if (read->error() != QKeychain::EntryNotFound)
            found.keyringFailed = Problem(read);
        done(found);
    });
    job->start();
}

void Store(QObject* context, const QString& key, std::function<void(const Stored&)> done)
{
    RunCopy() = key;
    auto* job = NewJob<QKeychain::WritePasswordJob>();
    job->setTextData(key);
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job* finished) {
        Stored stored;
        stored.inKeyring = finished->error() == QKeychain::NoError;
        if (!stored.inKeyring)
            stored.keyringFailed = Problem(finished);
        done(stored);
    });
    job->start();
}

void Forget(QObject* context, std::function<void(const QString& failed)> done)
{
    RunCopy().clear();
    auto* job = NewJob<QKeychain::DeletePasswordJob>();
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job* finished) {
        const auto error = finished->error();
        done(error == QKeychain::NoError || error == QKeychain::EntryNotFound ? QString()
                                                                              : Problem(finished));
    });
    job->start();
}

void ForgetRunCopy()
{
    RunCopy().clear();
}

QString WithoutKey(QString text, const QString& key)
{
    if (!key.isEmpty())
        text.replace(key, QStringLiteral("(key)"));
    return text;
}

} // namespace LiveKey
