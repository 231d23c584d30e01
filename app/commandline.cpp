// SPDX-License-Identifier: MIT
#include "commandline.h"

#include "bundledmatches.h"
#include "feedurl.h"
#include "livelist.h"
#include "scorefetch.h"

#include <ostream>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kMatchValue = "sim, a bundled match (--list-matches) or a file";

void PrintHelp(std::ostream& out)
{
    const QByteArray env = qgetenv("STUMPWATCH_FEED_URL");
    out << "Usage: stumpwatch [options]\n"
           "Follows one live cricket match: polls a score feed over HTTP, draws a\n"
           "scoreboard, shows the score in the window title and raises pop-ups for\n"
           "the events chosen in the Options dialog.\n"
           "\n"
           "Options:\n"
           "  --feed URL         Follow the score feed at URL (an http address).\n"
           "  --match NAME|FILE  Start the bundled match feed (stumpwatch-feed) and follow\n"
           "                     it: \"sim\" for the simulated match, a bundled real match\n"
           "                     by file name, or a Cricsheet JSON file. The feed ends\n"
           "                     with StumpWatch.\n"
           "  --ball-secs S      With --match: seconds per ball (default 2).\n"
           "  --list-matches     Prints the bundled matches: file name, teams, match\n"
           "                     type, venue and date.\n"
           "  --live MATCH_ID    Follow a live match of CricketData.org through the match\n"
           "                     feed (stumpwatch-feed --cricketdata); see --list-live.\n"
           "  --list-live        Prints the live matches of CricketData.org, one a line:\n"
           "                     id, teams, match type and score; then how many of the\n"
           "                     day's calls the key has used. Exits with the feed's\n"
           "                     status.\n"
           "  -h, --help         Displays help on commandline options.\n"
           "  -v, --version      Displays version information.\n"
           "Other arguments are the standard options of Qt programs, such as\n"
           "-platform NAME.\n"
           "\n"
           "Without --feed, --match or --live, StumpWatch follows the address in the\n"
           "environment variable STUMPWATCH_FEED_URL, else the choice made in the Follow\n"
           "menu of its window (right-click), else its built-in address if it has one;\n"
           "without any, it waits for a choice in the Follow menu.\n"
           "\n"
           "Live matches need a CricketData.org key of your own (free at\n"
           "https://cricketdata.org): give it with \"Live scores key...\" in the Follow\n"
           "menu's Live matches, which keeps it in the desktop's keyring, or in the\n"
           "environment variable CRICKETDATA_API_KEY. It is never written to the settings\n"
           "file or put on a command line.\n"
           "\n"
           "Example: follow the Wellington Test of 2023, a ball a second:\n"
           "  stumpwatch --match 1322356.json --ball-secs 1\n"
           "\n";
    if (!env.isEmpty())
        out << "Score feed (STUMPWATCH_FEED_URL): " << UrlWithoutCredentials(env).toStdString()
            << "\n";
    else
        out << "Built-in score feed: " << UrlWithoutCredentials(ScoreFeedUrl()).toStdString()
            << "\n";
}

int Bad(std::ostream& err, const std::string& message)
{
    err << "stumpwatch: " << message << std::endl;
    return 2;
}

} // namespace

std::optional<int> ReadCommandLine(int& argc, char** argv, const QString& matchesFolder,
                                   std::ostream& out, std::ostream& err, CommandLine& line)
{
    // --version and --help answer whatever else is there, the first one found.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--version" || arg == "-v") {
            out << "stumpwatch " STUMPWATCH_VERSION "\n";
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            PrintHelp(out);
            return 0;
        }
    }

    bool list = false;
    bool haveBallSecs = false;
    QString ballSecsText;
    std::vector<char*> left{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // "--name value" or "--name=value".
        const auto value = [&](std::string_view name, QString& into) -> std::optional<int> {
            if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                arg[name.size()] == '=')
                into = QString::fromLocal8Bit(arg.substr(name.size() + 1));
            else if (i + 1 < argc)
                into = QString::fromLocal8Bit(argv[++i]);
            if (into.isEmpty())
                return Bad(err, std::string(name) + " needs a value");
            return std::nullopt;
        };
        const auto is = [&arg](std::string_view name) {
            return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                                   arg[name.size()] == '=');
        };
        QString text;
        if (is("--feed")) {
            if (auto status = value("--feed", text))
                return status;
            line.feed = text.toLocal8Bit();
        } else if (is("--match")) {
            if (auto status = value("--match", text))
                return status;
            line.match = text;
        } else if (is("--ball-secs")) {
            if (auto status = value("--ball-secs", ballSecsText))
                return status;
            haveBallSecs = true;
        } else if (is("--live")) {
            if (auto status = value("--live", text))
                return status;
            line.live = text;
        } else if (arg == "--list-matches") {
            list = true;
        } else if (arg == "--list-live") {
            line.listLive = true;
        } else {
            left.push_back(argv[i]);
        }
    }

    if (list) {
        const std::vector<MatchInfo> matches = BundledMatches(matchesFolder);
        if (matches.empty())
            return Bad(err, "no bundled matches found");
        for (const QString& text : MatchListLines(matches))
            out << text.toStdString() << "\n";
        return 0;
    }
    if (line.listLive)
        return std::nullopt;
    if (int(!line.feed.isEmpty()) + int(!line.match.isEmpty()) + int(!line.live.isEmpty()) > 1)
        return Bad(err, std::string(!line.feed.isEmpty() ? "--feed" : "--match") + " and " +
                            (!line.live.isEmpty() ? "--live" : "--match") +
                            " do not go together: follow one or the other");
    if (!line.live.isEmpty() && !IsLiveMatchId(line.live))
        return Bad(err, "--live: not a match id (letters, digits and '-', as --list-live "
                        "prints them)");
    if (!line.feed.isEmpty()) {
        QString why;
        if (!CheckFollowAddress(line.feed, why))
            return Bad(err, "--feed " + UrlWithoutCredentials(line.feed).toStdString() + ": " +
                                why.toStdString());
    }
    if (haveBallSecs) {
        bool ok = false;
        line.ballSecs = ballSecsText.toDouble(&ok);
        if (line.match.isEmpty())
            return Bad(err, "--ball-secs goes with --match");
        if (!ok || line.ballSecs < 0 || line.ballSecs > 3600)
            return Bad(err, "--ball-secs takes a number of seconds from 0 to 3600");
    }
    if (!line.match.isEmpty() && line.match != QLatin1String("sim")) {
        line.matchFile = FindMatch(line.match, matchesFolder);
        if (line.matchFile.isEmpty())
            return Bad(err, "--match " + line.match.toStdString() + ": no such match (" +
                                std::string(kMatchValue) + ")");
        MatchInfo info;
        QString why;
        if (!ReadMatchInfo(line.matchFile, info, why))
            return Bad(err, "--match: " + why.toStdString());
    }

    // Qt sees only what is left.
    for (size_t i = 0; i < left.size(); ++i)
        argv[i] = left[i];
    argc = int(left.size());
    argv[argc] = nullptr;
    return std::nullopt;
}
