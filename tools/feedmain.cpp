// SPDX-License-Identifier: MIT
// stumpwatch-feed: a limited-overs match played ball by ball and served on
// 127.0.0.1 as the score feed StumpWatch reads, a real match replayed from
// Cricsheet's ball-by-ball data, a recorded match replayed, or a live match
// followed on CricketData.org.

#include "cricsheetreader.h"
#include "cricsheetsource.h"
#include "feedserver.h"
#include "livesource.h"
#include "providerclient.h"
#include "replaysource.h"
#include "simsource.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// What the user typed, as typed: a character that would act on the terminal
// or turn the line around is escaped.
std::string Escaped(const std::string& text)
{
    QString shown;
    for (const char32_t c : QString::fromUtf8(text).toUcs4()) {
        if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            shown += QString::asprintf("\\x%02x", unsigned(c));
        else if (c == 0x61c || c == 0x200e || c == 0x200f || (c >= 0x2028 && c <= 0x202e) ||
                 (c >= 0x2066 && c <= 0x2069))
            shown += QString::asprintf("\\u%04x", unsigned(c));
        else
            shown += QString::fromUcs4(&c, 1);
    }
    return shown.toStdString();
}

// A fault of the command line (or of a file it names): one line, status 2.
[[noreturn]] void Fail(const std::string& message)
{
    std::cerr << "stumpwatch-feed: " << Escaped(message) << std::endl;
    std::exit(2);
}

// A failure of the provider or its answer, rather than of the command line.
[[noreturn]] void Failed(const std::string& message)
{
    std::cerr << "stumpwatch-feed: " << StatusLine(message) << std::endl;
    std::exit(1);
}

// The key from CRICKETDATA_API_KEY, or from the first line of standard
// input: never from the command line, where every user of the machine could
// read it.
std::string ProviderKey(bool fromStdin)
{
    std::string key;
    if (fromStdin) {
        char c = 0;
        while (std::cin.get(c) && c != '\n') {
            if (key.size() > 4096)
                Fail("--key-stdin: the first line of standard input is too long to be a key");
            key += c;
        }
        if (key.empty() && !std::cin)
            Fail("--key-stdin: no key on standard input");
    } else {
        const char* value = std::getenv(kCricketDataKeyVariable);
        if (!value || !*value) {
            Fail(std::string("no CricketData.org key: set ") + kCricketDataKeyVariable +
                 " or give it on standard input with --key-stdin");
        }
        key = value;
    }
    std::string error;
    if (!CheckProviderKey(key, error))
        Fail(error);
    return key;
}

std::string ProviderBase()
{
    const char* value = std::getenv(kCricketDataUrlVariable);
    if (!value || !*value)
        return kCricketDataBase;
    std::string error;
    std::string base = CheckProviderBase(value, error);
    if (base.empty())
        Fail(error);
    return base;
}

// A text as one field of a tab-separated line.
std::string Field(std::string text)
{
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    }
    return text;
}

// "Riverside 120/3 (17.4 ov)" from the last innings total, else the status.
std::string ScoreOrStatus(const CdMatch& match)
{
    if (match.score.empty())
        return match.status;
    const CdTotal& total = match.score.back();
    // "Riverside Inning 1" names the side that batted.
    std::string team = total.inning;
    const QString inning = QString::fromStdString(team).simplified();
    const qsizetype at = inning.lastIndexOf(" inning", -1, Qt::CaseInsensitive);
    if (at > 0)
        team = inning.left(at).toStdString();
    return (team.empty() ? "" : team + " ") + std::to_string(total.runs) + "/" +
           std::to_string(total.wickets) + " (" + total.overs + " ov)";
}

// --cricketdata-list: one call of currentMatches.
int ListLiveMatches(const std::string& base, const std::string& key)
{
    ProviderClient client(base, key);
    const ProviderReply reply = client.CurrentMatches();
    if (reply.outcome != ProviderReply::Outcome::Answer)
        Failed(std::string(kCricketDataName) + ": " + reply.error);
    CdAnswer answer;
    std::string error;
    const std::string shown = client.ShownUrl("currentMatches", "offset=0");
    if (!ReadCricketDataAnswer(reply.body, CdCall::CurrentMatches, answer, error)) {
        Failed(std::string(kCricketDataName) +
               " sent an answer that is not a list of matches: " + error + " (" + shown + ")");
    }
    if (!answer.success) {
        // The reason may echo the key it refused.
        const std::string reason =
            answer.reason.empty() ? "no reason given" : client.Scrubbed(answer.reason);
        const CdRefusal refusal = ClassifyRefusal(reason, answer.info);
        Failed(std::string(kCricketDataName) +
               (refusal == CdRefusal::UsedUp ? ": today's calls are used up: "
                : refusal == CdRefusal::Key  ? " refused the key: "
                                             : " refused the call: ") +
               reason + " (" + shown + ")");
    }
    for (const CdMatch& match : LiveMatches(answer.matches)) {
        std::cout << Field(match.id) << '\t' << Field(TeamsText(match)) << '\t'
                  << Field(match.matchType) << '\t' << Field(ScoreOrStatus(match)) << '\n';
    }
    std::cout << std::flush;
    const CdInfo& info = answer.info;
    if (info.hitsToday >= 0) {
        std::cerr << "stumpwatch-feed: " << kCricketDataName << ": " << info.hitsToday
                  << (info.hitsLimit > 0 ? " of " + std::to_string(info.hitsLimit) : "")
                  << " calls used today" << std::endl;
    }
    return 0;
}

long Number(const QCommandLineParser& parser, const QString& name, long low, long high)
{
    bool ok = false;
    const long value = parser.value(name).toLong(&ok);
    if (!ok || value < low || value > high) {
        Fail("--" + name.toStdString() + " takes a whole number from " + std::to_string(low) +
             " to " + std::to_string(high));
    }
    return value;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("stumpwatch-feed");
    QCoreApplication::setApplicationVersion(STUMPWATCH_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Plays a limited-overs cricket match ball by ball, or a real match from Cricsheet's "
        "ball-by-ball data (https://cricsheet.org/), and serves its score card on "
        "127.0.0.1 at " +
        QString(kFeedPath) +
        ", the feed StumpWatch reads. Prints the feed's address on the first line of its "
        "output. With --cricketdata it follows a live match on CricketData.org instead.\n\n"
        "Environment:\n"
        "  CRICKETDATA_API_KEY         the key of CricketData.org (or --key-stdin)\n"
        "  STUMPWATCH_CRICKETDATA_URL  another base address of its API, https (or http to\n"
        "                              127.0.0.1, ::1 or localhost); default " +
        QString(kCricketDataBase));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption overs("overs", "Overs per side, 1 to 50 (default 20).", "n", "20");
    const QCommandLineOption ballSecs(
        "ball-secs",
        "Seconds per ball, or per document when replaying (default 2). 0: one per request.", "secs",
        "2");
    const QCommandLineOption perRequest("per-request",
                                        "Move on one ball (or document) per request.");
    const QCommandLineOption seed("seed", "Random seed: the same seed plays the same match.", "n");
    const QCommandLineOption port("port", "Port on 127.0.0.1 (default 0: any free port).", "port",
                                  "0");
    const QCommandLineOption replay("replay", "Serve the .xml files of a folder in name order.",
                                    "dir");
    const QCommandLineOption cricsheet(
        "cricsheet",
        "Play the real match of a Cricsheet JSON file (a path, or the name of a bundled "
        "match such as 1322356.json).",
        "file");
    const QCommandLineOption record(
        "record", "Save every document of the match into a folder, for --replay.", "dir");
    const QCommandLineOption write("write",
                                   "Play the whole match at once, save every document into a "
                                   "folder, for --replay, and exit.",
                                   "dir");
    const QCommandLineOption verbose(
        "verbose", "Tell the match on standard error, each line after its document number.");
    const QCommandLineOption parent(
        "parent",
        "End when the process pid, this program's parent, ends (StumpWatch starts it so).", "pid");
    const QCommandLineOption cricketdata(
        "cricketdata",
        "Follow the live match of this id on CricketData.org (see --cricketdata-list), with the "
        "key in CRICKETDATA_API_KEY or --key-stdin. Each answer is served as the card; the "
        "calls are spaced so that the day's allowance lasts the day's play.",
        "id");
    const QCommandLineOption cricketdataList(
        "cricketdata-list",
        "Print the live matches of CricketData.org, one a line: id, teams, match type, score "
        "or status, separated by tabs; then the calls used today on standard error. Makes "
        "one call.");
    const QCommandLineOption keyStdin(
        "key-stdin", "Read the CricketData.org key from the first line of standard input "
                     "instead of CRICKETDATA_API_KEY.");
    const QCommandLineOption providerSecs(
        "provider-secs",
        "With --cricketdata: call CricketData.org at most once every this many seconds, 0.05 "
        "to 3600 (default 15).",
        "secs", "15");
    parser.addOptions({overs, ballSecs, perRequest, seed, port, replay, cricsheet, record, write,
                       verbose, parent, cricketdata, cricketdataList, keyStdin, providerSecs});
    // An unknown option or a missing value is a fault like any other (one
    // line, status 2); then process() answers --help and --version.
    if (!parser.parse(QCoreApplication::arguments()))
        Fail(parser.errorText().toStdString());
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        Fail("unexpected argument " + parser.positionalArguments().first().toStdString());
    if (parser.isSet(parent)) {
        // The kernel ends this program when its parent ends, even a killed
        // one; a parent already gone before that was asked for is seen here.
        const long parentPid = Number(parser, parent.names().first(), 1, INT32_MAX);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != pid_t(parentPid))
            Fail("--parent " + std::to_string(parentPid) + " is not this program's parent");
    }

    // A live match is what the provider says it is, at its own pace.
    const bool live = parser.isSet(cricketdata);
    const bool listing = parser.isSet(cricketdataList);
    if (live && listing)
        Fail("--cricketdata and --cricketdata-list do not go together");
    if (!live && !listing && (parser.isSet(keyStdin) || parser.isSet(providerSecs)))
        Fail("--key-stdin and --provider-secs go with --cricketdata or --cricketdata-list only");
    if (live || listing) {
        const std::string which = live ? "--cricketdata" : "--cricketdata-list";
        for (const QCommandLineOption* other : {&overs, &ballSecs, &perRequest, &seed, &replay,
                                                &cricsheet, &record, &write, &verbose}) {
            if (parser.isSet(*other))
                Fail(which + " does not go with --" + other->names().first().toStdString());
        }
    }
    if (listing) {
        if (parser.isSet(port) || parser.isSet(providerSecs))
            Fail(
                "--cricketdata-list serves nothing: it does not go with --port or --provider-secs");
        const std::string base = ProviderBase();
        return ListLiveMatches(base, ProviderKey(parser.isSet(keyStdin)));
    }
    LiveSource* liveSource = nullptr;

    Pacing pacing;
    bool ok = false;
    pacing.secondsPerStep = parser.value(ballSecs).toDouble(&ok);
    if (!ok || !(pacing.secondsPerStep >= 0 && pacing.secondsPerStep <= 3600)) // nan too
        Fail("--ball-secs takes a number of seconds from 0 to 3600");
    pacing.perRequest = parser.isSet(perRequest) || pacing.secondsPerStep == 0;

    std::unique_ptr<FeedSource> source;
    std::string error;
    std::string about;
    // --verbose, then --write (every document at once, and done) or --record,
    // alike for a simulated and a real match. True when the documents are
    // written.
    const auto setUp = [&](auto& played) {
        if (parser.isSet(verbose))
            played.SetCommentary(&std::cerr);
        if (parser.isSet(write)) {
            if (!played.RecordTo(parser.value(write).toStdString(), error))
                Fail(error);
            size_t documents = 1;
            while (played.Advance())
                ++documents;
            std::cout << documents << " documents in " << parser.value(write).toStdString()
                      << std::endl;
            return true;
        }
        if (parser.isSet(record) && !played.RecordTo(parser.value(record).toStdString(), error))
            Fail(error);
        return false;
    };
    if (live) {
        const std::string id = parser.value(cricketdata).toStdString();
        if (id.empty() || id.size() > 100 ||
            std::any_of(id.begin(), id.end(), [](char c) { return c <= 0x20 || c >= 0x7f; })) {
            Fail("--cricketdata takes a match id of CricketData.org, such as "
                 "01234567-89ab-cdef-0123-456789abcdef (--cricketdata-list lists them)");
        }
        LiveOptions options;
        options.minSecs = parser.value(providerSecs).toDouble(&ok);
        if (!ok || !(options.minSecs >= 0.05 && options.minSecs <= 3600))
            Fail("--provider-secs takes a number of seconds from 0.05 to 3600");
        options.base = ProviderBase();
        options.key = ProviderKey(parser.isSet(keyStdin));
        options.matchId = id;
        options.log = &std::cerr;
        auto followed = std::make_unique<LiveSource>(std::move(options));
        liveSource = followed.get();
        about = "match " + id + " live from " + kCricketDataName + ", a call at most every " +
                parser.value(providerSecs).toStdString() + " s (Live data: " + kCricketDataName +
                ")";
        source = std::move(followed);
    } else if (parser.isSet(replay)) {
        if (parser.isSet(record) || parser.isSet(write) || parser.isSet(seed) ||
            parser.isSet(overs) || parser.isSet(cricsheet))
            Fail("--replay does not go with --record, --write, --seed, --overs or --cricsheet");
        auto replaySource = std::make_unique<ReplaySource>();
        if (!replaySource->Load(parser.value(replay).toStdString(), error))
            Fail(error);
        about = "replaying " + std::to_string(replaySource->Count()) + " documents";
        source = std::move(replaySource);
    } else if (parser.isSet(cricsheet)) {
        if (parser.isSet(seed) || parser.isSet(overs))
            Fail("--cricsheet does not go with --seed or --overs: the match is what it was");
        const std::string name = parser.value(cricsheet).toStdString();
        const std::filesystem::path file =
            FindMatchFile(name, QCoreApplication::applicationDirPath().toStdString());
        if (file.empty())
            Fail(name + ": no bundled match of that name (a file here is given as ./" + name + ")");
        CricsheetMatch match;
        if (!CricsheetReader::ReadFile(file, match, error))
            Fail(error);
        auto real = std::make_unique<CricsheetSource>(std::move(match));
        if (setUp(*real))
            return 0;
        about = real->Teams()[0] + " v " + real->Teams()[1] +
                (real->Date().empty() ? "" : ", " + real->Date()) + ", " +
                std::to_string(real->Count()) + " documents (data: Cricsheet, " +
                "https://cricsheet.org/)";
        source = std::move(real);
    } else {
        MatchConfig config;
        config.overs = int(Number(parser, overs.names().first(), 1, 50));
        config.seed = parser.isSet(seed) ? uint64_t(Number(parser, seed.names().first(), 0,
                                                           std::numeric_limits<long>::max()))
                                         : uint64_t(std::random_device{}());
        config.dated = QDate::currentDate().toString("dd/MM/yyyy").toStdString();
        auto sim = std::make_unique<SimSource>(config);
        if (setUp(*sim))
            return 0;
        about = sim->Sim().SideName(0) + " v " + sim->Sim().SideName(1) + ", " +
                std::to_string(config.overs) + (config.overs == 1 ? " over" : " overs") +
                " a side, seed " + std::to_string(config.seed);
        source = std::move(sim);
    }

    // A live answer that comes in steps moves on one step per request.
    if (liveSource)
        pacing.perRequest = true;
    FeedServer server(*source, pacing);
    if (!server.Listen(int(Number(parser, port.names().first(), 0, 65535)), error))
        Fail(error);

    // Scripts read the address from the first line.
    std::cout << server.Url() << std::endl;
    if (liveSource) {
        std::cerr << "stumpwatch-feed: " << about << std::endl;
        liveSource->Start();
    } else {
        std::cerr << "stumpwatch-feed: " << about << ", "
                  << (pacing.perRequest
                          ? std::string("one step per request")
                          : "a step every " + parser.value(ballSecs).toStdString() + " s")
                  << std::endl;
    }
    server.Run();
    return 0;
}
