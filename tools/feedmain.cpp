// SPDX-License-Identifier: MIT
// stumpwatch-feed: a limited-overs match played ball by ball and served on
// 127.0.0.1 as the score feed StumpWatch reads, a real match replayed from
// Cricsheet's ball-by-ball data, or a recorded match replayed.

#include "cricsheetreader.h"
#include "cricsheetsource.h"
#include "feedserver.h"
#include "replaysource.h"
#include "simsource.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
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

[[noreturn]] void Fail(const std::string& message)
{
    std::cerr << "stumpwatch-feed: " << message << std::endl;
    std::exit(2);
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
        "output.");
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
    parser.addOptions({overs, ballSecs, perRequest, seed, port, replay, cricsheet, record, write,
                       verbose, parent});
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

    Pacing pacing;
    bool ok = false;
    pacing.secondsPerStep = parser.value(ballSecs).toDouble(&ok);
    if (!ok || pacing.secondsPerStep < 0 || pacing.secondsPerStep > 3600)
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
    if (parser.isSet(replay)) {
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
        const std::filesystem::path file =
            FindMatchFile(parser.value(cricsheet).toStdString(),
                          QCoreApplication::applicationDirPath().toStdString());
        CricsheetMatch match;
        if (!CricsheetReader::ReadFile(file, match, error))
            Fail(error);
        auto real = std::make_unique<CricsheetSource>(std::move(match));
        if (setUp(*real))
            return 0;
        const CricsheetMatch& m = real->Player().Match();
        about = m.teams[0] + " v " + m.teams[1] + (m.date.empty() ? "" : ", " + m.date) + ", " +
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

    FeedServer server(*source, pacing);
    if (!server.Listen(int(Number(parser, port.names().first(), 0, 65535)), error))
        Fail(error);

    // Scripts read the address from the first line.
    std::cout << server.Url() << std::endl;
    std::cerr << "stumpwatch-feed: " << about << ", "
              << (pacing.perRequest ? std::string("one step per request")
                                    : "a step every " + parser.value(ballSecs).toStdString() + " s")
              << std::endl;
    server.Run();
    return 0;
}
