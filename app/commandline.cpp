// SPDX-License-Identifier: MIT
#include "commandline.h"

#include "bundledmatches.h"
#include "feedurl.h"
#include "livelist.h"
#include "scorefetch.h"

#include <algorithm>
#include <iterator>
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
           "Other options are the standard options of Qt programs, with one dash,\n"
           "such as -platform NAME or -display DISPLAY; anything else is refused.\n"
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
    else if (STUMPWATCH_BUILT_IN_FEED)
        out << "Built-in score feed: " << UrlWithoutCredentials(ScoreFeedUrl()).toStdString()
            << "\n";
    else
        out << "No built-in score feed: choose a match in the Follow menu.\n";
}

// A character that would act on the terminal rather than be shown, or turn
// the line around: escaped, so that what the user typed reads as typed.
bool Unshowable(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x61c || c == 0x200e || c == 0x200f ||
           (c >= 0x2028 && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

int Bad(std::ostream& err, const std::string& message)
{
    QString shown;
    for (const char32_t c : QString::fromUtf8(message).toUcs4()) {
        if (!Unshowable(c))
            shown += QString::fromUcs4(&c, 1);
        else if (c < 0x100)
            shown += QString::asprintf("\\x%02x", unsigned(c));
        else
            shown += QString::asprintf("\\u%04x", unsigned(c));
    }
    err << "stumpwatch: " << shown.toStdString() << std::endl;
    return 2;
}

// Qt's own options, which QApplication takes out of the arguments: those
// whose value is the next argument, those that also take it after '=', and
// those without one. Qt reads them with one dash or two.
constexpr std::string_view kQtWithValue[] = {"platform",
                                             "platformpluginpath",
                                             "platformtheme",
                                             "plugin",
                                             "qwindowgeometry",
                                             "geometry",
                                             "qwindowtitle",
                                             "title",
                                             "qwindowicon",
                                             "icon",
                                             "session",
                                             "display",
                                             "name",
                                             "style",
                                             "stylesheet",
                                             "qmljsdebugger"};
constexpr std::string_view kQtWithEquals[] = {"style", "stylesheet", "qmljsdebugger"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "testability",
                                         "nograb",  "dograb",      "sync"};

// Our options, for the hint after a mistyped one.
constexpr std::string_view kOwn[] = {"--feed",         "--match",     "--ball-secs", "--live",
                                     "--list-matches", "--list-live", "--help",      "--version"};

// How many characters to add, drop or change to make `a` into `b`.
size_t Distance(std::string_view a, std::string_view b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "--fedd: unknown option (did you mean --feed?)".
std::string Unknown(std::string_view arg)
{
    const std::string_view name = arg.substr(0, arg.find('='));
    // The options it begins, else those a slip or two away.
    std::string near;
    for (const bool begun : {true, false}) {
        for (std::string_view own : kOwn) {
            if (begun ? name.size() > 2 && own.substr(0, name.size()) == name
                      : Distance(name, own) <= 2)
                near += (near.empty() ? "" : " or ") + std::string(own);
        }
        if (!near.empty())
            break;
    }
    return std::string(name) + ": unknown option (" +
           (near.empty() ? std::string("see --help") : "did you mean " + near + "?") + ")";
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
        const auto flag = [&](std::string_view name, bool& into) -> std::optional<int> {
            if (arg != name)
                return Bad(err, std::string(name) + " takes no value");
            into = true;
            return std::nullopt;
        };
        QString text;
        std::optional<int> status;
        if (is("--feed")) {
            status = value("--feed", text);
            line.feed = text.toLocal8Bit();
        } else if (is("--match")) {
            status = value("--match", text);
            line.match = text;
        } else if (is("--ball-secs")) {
            status = value("--ball-secs", ballSecsText);
            haveBallSecs = true;
        } else if (is("--live")) {
            status = value("--live", text);
            line.live = text;
        } else if (is("--list-matches")) {
            status = flag("--list-matches", list);
        } else if (is("--list-live")) {
            status = flag("--list-live", line.listLive);
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Qt's, handed on with its value; anything else is a mistake that
            // must not open a window following some other address.
            const std::string_view name = arg.substr(arg.substr(0, 2) == "--" ? 2 : 1);
            const auto in = [](const auto& names, std::string_view n) {
                return std::find(std::begin(names), std::end(names), n) != std::end(names);
            };
            const size_t equals = name.find('=');
            if (in(kQtFlags, name) ||
                (equals != std::string_view::npos && in(kQtWithEquals, name.substr(0, equals)))) {
                left.push_back(argv[i]);
            } else if (in(kQtWithValue, name)) {
                if (i + 1 >= argc)
                    return Bad(err, std::string(arg) + " needs a value");
                left.push_back(argv[i]);
                left.push_back(argv[++i]);
            } else {
                return Bad(err, Unknown(arg));
            }
        } else {
            return Bad(err, "unexpected argument " + std::string(arg) +
                                " (StumpWatch takes options only; see --help)");
        }
        if (status)
            return status;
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
        // Without libcurl no address can be checked: the loader has said why
        // on standard error, the window's caption says it again, and this
        // address is not blamed for it.
        if (!CheckFollowAddress(line.feed, why) && CurlUnavailable().isEmpty())
            return Bad(err, "--feed " + UrlWithoutCredentials(line.feed).toStdString() + ": " +
                                why.toStdString());
    }
    if (haveBallSecs) {
        bool ok = false;
        line.ballSecs = ballSecsText.toDouble(&ok);
        if (line.match.isEmpty())
            return Bad(err, "--ball-secs goes with --match");
        // Written so that "nan" fails too.
        if (!ok || !(line.ballSecs >= 0 && line.ballSecs <= 3600))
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
