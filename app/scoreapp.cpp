// SPDX-License-Identifier: MIT
#include "scoreapp.h"

#include "bundledmatches.h"
#include "commandline.h"
#include "feedchild.h"
#include "follower.h"
#include "memorypolicy.h"
#include "platformchoice.h"
#include "scoredlg.h"

#include <QApplication>
#include <QFileInfo>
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

} // namespace

int StumpWatchMain(int& argc, char** argv)
{
    const QString programFolder = ProgramFolder();
    const QString matchesFolder = MatchesFolder(programFolder);
    CommandLine line;
    if (const auto status = ReadCommandLine(argc, argv, matchesFolder, std::cout, std::cerr, line))
        return *status;

    // A match on the command line starts its feed before any window, so
    // that a feed that will not start is told on the console.
    Follower::Chosen chosen;
    if (!line.feed.isEmpty()) {
        chosen.url = line.feed;
        chosen.setting = QString::fromUtf8(line.feed);
    } else if (!line.match.isEmpty()) {
        auto feed = std::make_unique<FeedChild>();
        QString why;
        if (!feed->Start(FeedChild::FindProgram(programFolder), {line.matchFile, line.ballSecs},
                         why) ||
            !feed->WaitForAddress(30000, chosen.url, why)) {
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
