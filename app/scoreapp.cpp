// SPDX-License-Identifier: MIT
#include "scoreapp.h"

#include "bundledmatches.h"
#include "commandline.h"
#include "feedchild.h"
#include "follower.h"
#include "livekey.h"
#include "memorypolicy.h"
#include "platformchoice.h"
#include "scoredlg.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <iostream>

namespace {

// The application: it lives exactly as long as its main window is open.
class CScoreApp : public QApplication {
public:
    CScoreApp(int& argc, char** argv) : QApplication(argc, argv) {}

    bool InitInstance(Follower::Chosen chosen)
    {
        setOrganizationName(QStringLiteral("StumpWatch"));
        CScoreDlg dlg;
        dlg.FollowAtStart(std::move(chosen));
        dlg.DoModal();
        return false;
    }
};

// A keyring that asks the user to unlock it waits for them; one that is
// not there answers at once.
constexpr int kKeyringWaitMs = 300000;

// The provider's key for --live and --list-live: the environment's, else
// the keyring's. The keyring's jobs need an event loop, and these options
// must answer on a console without a display, before any QApplication: a
// QCoreApplication of their own serves, and is gone before the window's
// application is made. False, with what to do in `why`, without a key.
bool CommandLineKey(const char* program, QString& key, QString& why)
{
    key = qEnvironmentVariable(LiveKey::kEnvironment).trimmed();
    if (key.isEmpty()) {
        int argc = 1;
        char* argv[] = {const_cast<char*>(program), nullptr};
        QCoreApplication core(argc, argv);
        QEventLoop loop;
        LiveKey::Found found;
        LiveKey::Read(&loop, [&](const LiveKey::Found& read) {
            found = read;
            loop.quit();
        });
        QTimer::singleShot(kKeyringWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        key = found.key;
    }
    if (!key.isEmpty())
        return true;
    why = QStringLiteral("no live scores key: set the environment variable %1, or choose \"Live "
                         "scores key...\" in the Follow menu's Live matches (a key is free at "
                         "https://cricketdata.org)")
              .arg(QLatin1String(LiveKey::kEnvironment));
    return false;
}

} // namespace

int StumpWatchMain(int& argc, char** argv)
{
    const QString programFolder = ProgramFolder();
    const QString matchesFolder = MatchesFolder(programFolder);
    CommandLine line;
    if (const auto status = ReadCommandLine(argc, argv, matchesFolder, std::cout, std::cerr, line))
        return *status;

    const QString feedProgram = FeedChild::FindProgram(programFolder);
    QString key;
    if (line.listLive || !line.live.isEmpty()) {
        QString why;
        if (!CommandLineKey(argv[0], key, why)) {
            std::cerr << "stumpwatch: " << why.toStdString() << std::endl;
            return 2;
        }
    }
    if (line.listLive) {
        // What the feed prints, where it prints it.
        QString why;
        const int status = FeedChild::RunToEnd(feedProgram, {"--cricketdata-list"}, key, why);
        if (status < 0) {
            std::cerr << "stumpwatch: --list-live: " << why.toStdString() << std::endl;
            return 2;
        }
        return status;
    }

    // A match on the command line starts its feed before any window, so
    // that a feed that will not start is told on the console.
    Follower::Chosen chosen;
    if (!line.live.isEmpty()) {
        auto feed = std::make_unique<FeedChild>();
        QString why;
        FeedChild::Match match;
        match.liveId = line.live;
        if (!feed->Start(feedProgram, match, why, key) ||
            !feed->WaitForAddress(FeedChild::kAddressMs, chosen.url, why)) {
            std::cerr << "stumpwatch: --live " << line.live.toStdString() << ": "
                      << LiveKey::WithoutKey(why, key).toStdString() << std::endl;
            return 2;
        }
        chosen.child = std::move(feed);
        chosen.setting = QStringLiteral("cricketdata:") + line.live;
    } else if (!line.feed.isEmpty()) {
        chosen.url = line.feed;
        chosen.setting = QString::fromUtf8(line.feed);
    } else if (!line.match.isEmpty()) {
        auto feed = std::make_unique<FeedChild>();
        QString why;
        if (!feed->Start(feedProgram, {line.matchFile, line.ballSecs, {}}, why) ||
            !feed->WaitForAddress(FeedChild::kAddressMs, chosen.url, why)) {
            std::cerr << "stumpwatch: --match " << line.match.toStdString() << ": "
                      << why.toStdString() << std::endl;
            return 2;
        }
        chosen.child = std::move(feed);
        const QFileInfo file(line.matchFile);
        chosen.setting = line.matchFile.isEmpty()               ? QStringLiteral("sim")
                         : file.absolutePath() == matchesFolder ? file.fileName()
                                                                : QString();
    }

    ReleaseLargeBlocksOnFree();
    PreferXcbOnWayland();
    CScoreApp app(argc, argv);
    app.InitInstance(std::move(chosen));
    return 0;
}
