// SPDX-License-Identifier: MIT
// StumpWatch's own options: what they choose to follow, and the console
// answers and refusals that come before any window.
#include "bundledmatches.h"
#include "childprocess.h"
#include "commandline.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sstream>
#include <vector>

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

QList<QByteArray> Args(const QString& line)
{
    QList<QByteArray> args;
    for (const QString& arg : QProcess::splitCommand(line))
        args << arg.toLocal8Bit();
    return args;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void chooses_data();
    void chooses();
    void refusesBeforeAnyWindow_data();
    void refusesBeforeAnyWindow();
    void feedRefusesWhatItCannotTake_data();
    void feedRefusesWhatItCannotTake();
    void listsTheBundledMatches();
    void listLivePrintsWhatTheFeedPrints_data();
    void listLivePrintsWhatTheFeedPrints();
    void helpHidesTheFeedsPassword();

private:
    QString matches = QStringLiteral(STUMPWATCH_MATCHES);
};

void TestCommandLine::initTestCase()
{
    // Whatever the console had: no display, so a window could not open.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("STUMPWATCH_FEED_URL");
    // No key and no keyring: a session bus that is not there.
    qunsetenv("CRICKETDATA_API_KEY");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
}

void TestCommandLine::chooses_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QString>("match");
    QTest::addColumn<QString>("file"); // in the matches folder
    QTest::addColumn<double>("ballSecs");
    QTest::addColumn<QStringList>("forQt");

    const QByteArray url = "http://127.0.0.1:8080/cricketcard/aspfiles/coke.asp";
    const QString u = QString::fromLatin1(url);
    const QString none;
    QTest::newRow("nothing") << none << QByteArray() << none << none << -1.0 << QStringList();
    QTest::newRow("--feed") << "--feed " + u << url << none << none << -1.0 << QStringList();
    QTest::newRow("--feed=, Qt's options kept")
        << "-platform offscreen --feed=" + u + " -style fusion" << url << none << none << -1.0
        << QStringList{"-platform", "offscreen", "-style", "fusion"};
    QTest::newRow("Qt's options with their values, one dash or two")
        << "-display :7 --feed " + u +
               " -geometry 300x200+10+10 -reverse -stylesheet=board.qss --platform offscreen "
               "-qwindowtitle Scores -session s1"
        << url << none << none << -1.0
        << QStringList{"-display",      ":7",        "-geometry",
                       "300x200+10+10", "-reverse",  "-stylesheet=board.qss",
                       "--platform",    "offscreen", "-qwindowtitle",
                       "Scores",        "-session",  "s1"};
    QTest::newRow("--match sim") << QStringLiteral("--match sim") << QByteArray()
                                 << QStringLiteral("sim") << none << -1.0 << QStringList();
    QTest::newRow("bundled match with its pace")
        << QStringLiteral("--match 1415734.json --ball-secs 0.5") << QByteArray()
        << QStringLiteral("1415734.json") << QStringLiteral("1415734.json") << 0.5 << QStringList();
    QTest::newRow("bundled match without .json")
        << QStringLiteral("--ball-secs=0 --match=1322356") << QByteArray()
        << QStringLiteral("1322356") << QStringLiteral("1322356.json") << 0.0 << QStringList();
}

void TestCommandLine::chooses()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, feed);
    QFETCH(QString, match);
    QFETCH(QString, file);
    QFETCH(double, ballSecs);
    QFETCH(QStringList, forQt);

    QList<QByteArray> args = Args(QStringLiteral("stumpwatch ") + line);
    std::vector<char*> argv;
    for (QByteArray& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int argc = int(args.size());
    std::ostringstream out;
    std::ostringstream err;
    CommandLine chosen;
    QCOMPARE(ReadCommandLine(argc, argv.data(), matches, out, err, chosen), std::nullopt);
    QCOMPARE(QString::fromStdString(err.str()), QString());
    QCOMPARE(chosen.feed, feed);
    QCOMPARE(chosen.match, match);
    QCOMPARE(chosen.matchFile, file.isEmpty() ? QString() : QDir(matches).filePath(file));
    QCOMPARE(chosen.ballSecs, ballSecs);
    QStringList left;
    for (int i = 1; i < argc; ++i)
        left << QString::fromLocal8Bit(argv[i]);
    QCOMPARE(left, forQt);
    QCOMPARE(argv[argc], nullptr);
}

void TestCommandLine::refusesBeforeAnyWindow_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown match")
        << QStringLiteral("--match nosuch") << QStringLiteral("--match nosuch: no such match");
    QTest::newRow("no such file") << QStringLiteral("--match /nonexistent/m.json")
                                  << QStringLiteral("no such match");
    QTest::newRow("not Cricsheet")
        << QStringLiteral("--match " STUMPWATCH_FIXTURES "/example-card.xml")
        << QStringLiteral("not a Cricsheet match file");
    QTest::newRow("a device") << QStringLiteral("--match /dev/zero")
                              << QStringLiteral("not a match file: /dev/zero");
    QTest::newRow("no match named")
        << QStringLiteral("--match") << QStringLiteral("--match needs a value");
    QTest::newRow("not http") << QStringLiteral("--feed ftp://127.0.0.1/x")
                              << QStringLiteral("Only http://");
    QTest::newRow("not an address")
        << QStringLiteral("--feed 127.0.0.1:8080") << QStringLiteral("not a web address");
    QTest::newRow("no address") << QStringLiteral("--feed=")
                                << QStringLiteral("--feed needs a value");
    QTest::newRow("bad address keeps its password")
        << QStringLiteral("--feed http://bob:s3cret@127.0.0.1:99999999/")
        << QStringLiteral("not a web address");
    QTest::newRow("both") << QStringLiteral("--feed http://127.0.0.1/ --match sim")
                          << QStringLiteral("do not go together");
    QTest::newRow("pace without a match")
        << QStringLiteral("--ball-secs 2") << QStringLiteral("--ball-secs goes with --match");
    QTest::newRow("pace not a number")
        << QStringLiteral("--match sim --ball-secs soon") << QStringLiteral("from 0 to 3600");
    QTest::newRow("pace too slow")
        << QStringLiteral("--match sim --ball-secs 4000") << QStringLiteral("from 0 to 3600");
    const QString noKey = QStringLiteral(
        "no live scores key: set the environment variable CRICKETDATA_API_KEY, or choose "
        "\"Live scores key...\" in the Follow menu");
    QTest::newRow("live match without a key") << QStringLiteral("--live a1b2-c3d4") << noKey;
    QTest::newRow("live list without a key") << QStringLiteral("--list-live") << noKey;
    QTest::newRow("live match not an id")
        << QStringLiteral("--live ../a1b2") << QStringLiteral("--live: not a match id");
    QTest::newRow("live and bundled match")
        << QStringLiteral("--live a1b2 --match sim") << QStringLiteral("do not go together");
    QTest::newRow("live match without its id")
        << QStringLiteral("--live=") << QStringLiteral("--live needs a value");
    // Whatever is not ours or Qt's opens no window following something else.
    QTest::newRow("pace not a number at all")
        << QStringLiteral("--match sim --ball-secs nan") << QStringLiteral("from 0 to 3600");
    QTest::newRow("pace without end")
        << QStringLiteral("--match sim --ball-secs inf") << QStringLiteral("from 0 to 3600");
    QTest::newRow("mistyped --feed")
        << QStringLiteral("--fedd http://127.0.0.1/")
        << QStringLiteral("--fedd: unknown option (did you mean --feed?)");
    QTest::newRow("mistyped --match")
        << QStringLiteral("--macth sim")
        << QStringLiteral("--macth: unknown option (did you mean --match?)");
    QTest::newRow("the start of two options")
        << QStringLiteral("--list")
        << QStringLiteral("--list: unknown option (did you mean --list-matches or --list-live?)");
    QTest::newRow("unknown with a value")
        << QStringLiteral("--colour=3") << QStringLiteral("--colour: unknown option (see --help)");
    QTest::newRow("one dash, not Qt's")
        << QStringLiteral("-platformx offscreen") << QStringLiteral("-platformx: unknown option");
    QTest::newRow("a stray argument") << QStringLiteral("--match sim 1322356.json")
                                      << QStringLiteral("unexpected argument 1322356.json");
    QTest::newRow("a flag with a value")
        << QStringLiteral("--list-matches=all") << QStringLiteral("--list-matches takes no value");
    QTest::newRow("Qt's option without its value")
        << QStringLiteral("--match sim -platform") << QStringLiteral("-platform needs a value");
    QTest::newRow("Qt's options do not hide a mistake")
        << QStringLiteral("-platform offscreen -style fusion --macth sim")
        << QStringLiteral("--macth: unknown option");
    // What the user typed comes back escaped, never as terminal commands.
    QTest::newRow("escape sequence in the match")
        << QStringLiteral("--match \x1b[2J\x1b]0;owned\x07x")
        << QStringLiteral("--match \\x1b[2J\\x1b]0;owned\\x07x: no such match");
    QTest::newRow("control character and bidi override in an option")
        << QStringLiteral("--speed\x01\u202e")
        << QStringLiteral("--speed\\x01\\u202e: unknown option");
}

// The real program: one line on standard error, exit status 2, and no
// window (there is no display to open one on).
void TestCommandLine::refusesBeforeAnyWindow()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    const ProgramRun run = RunProgram(STUMPWATCH_BIN, Args(line), kDeadline);
    QVERIFY(run.finished);
    const QString err = QString::fromLocal8Bit(run.err);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(err.startsWith(QStringLiteral("stumpwatch: ")) && err.count(QLatin1Char('\n')) == 1 &&
                 err.endsWith(QLatin1Char('\n')) && err.contains(error),
             qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("s3cret")), qPrintable(err));
    QVERIFY2(!err.chopped(1).contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]"))),
             qPrintable(err));
    QCOMPARE(run.out, QByteArray());
}

void TestCommandLine::feedRefusesWhatItCannotTake_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");

    QTest::newRow("mistyped option")
        << QStringLiteral("--fedd x") << QStringLiteral("Unknown option 'fedd'.");
    QTest::newRow("the start of an option")
        << QStringLiteral("--list") << QStringLiteral("Unknown option 'list'.");
    QTest::newRow("Qt's options are not the feed's")
        << QStringLiteral("-platform offscreen") << QStringLiteral("Unknown options: p, l");
    QTest::newRow("pace not a number at all")
        << QStringLiteral("--ball-secs nan") << QStringLiteral("from 0 to 3600");
    QTest::newRow("pace without end")
        << QStringLiteral("--ball-secs inf") << QStringLiteral("from 0 to 3600");
    QTest::newRow("a flag with a value")
        << QStringLiteral("--verbose=yes") << QStringLiteral("Unexpected value after '--verbose'");
    QTest::newRow("no value") << QStringLiteral("--overs")
                              << QStringLiteral("Missing value after '--overs'");
    QTest::newRow("a stray argument")
        << QStringLiteral("--seed 4 stray") << QStringLiteral("unexpected argument stray");
    QTest::newRow("live pace not a number")
        << QStringLiteral("--cricketdata a1b2 --provider-secs nan")
        << QStringLiteral("--provider-secs takes a number of seconds from 0.05 to 3600");
    QTest::newRow("key from stdin alone")
        << QStringLiteral("--key-stdin") << QStringLiteral("go with --cricketdata");
    QTest::newRow("live list with a mistyped option")
        << QStringLiteral("--cricketdata-list --key-stdn")
        << QStringLiteral("Unknown option 'key-stdn'.");
    QTest::newRow("escape sequence in an option")
        << QStringLiteral("--x\x1b[2J") << QStringLiteral("Unknown option 'x\\x1b[2J'.");
}

// The match feed too: one line on standard error, exit status 2, before it
// serves anything (nothing on standard output, where its address would be).
void TestCommandLine::feedRefusesWhatItCannotTake()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    const ProgramRun run = RunProgram(STUMPWATCH_FEED_PROGRAM, Args(line), kDeadline);
    QVERIFY(run.finished);
    const QString err = QString::fromLocal8Bit(run.err);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(err.startsWith(QStringLiteral("stumpwatch-feed: ")) &&
                 err.count(QLatin1Char('\n')) == 1 && err.endsWith(QLatin1Char('\n')) &&
                 err.contains(error),
             qPrintable(err));
    QVERIFY2(!err.chopped(1).contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]"))),
             qPrintable(err));
    QCOMPARE(run.out, QByteArray());
}

void TestCommandLine::listsTheBundledMatches()
{
    // Found beside the program, as the match feed finds them.
    const ProgramRun run = RunProgram(STUMPWATCH_BIN, {"--list-matches"}, kDeadline);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    const QStringList files =
        QDir(matches).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    QCOMPARE(lines.size(), files.size());
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines.filter(QRegularExpression(
                              QStringLiteral("^1322356\\.json +England v New Zealand +Test +"
                                             "Basin Reserve, Wellington +2023-02-24$")))
                     .size() == 1,
             qPrintable(lines.join('\n')));
    for (const QString& file : files)
        QCOMPARE(
            lines.filter(QRegularExpression('^' + QRegularExpression::escape(file) + ' ')).size(),
            1);
}

void TestCommandLine::listLivePrintsWhatTheFeedPrints_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("listed") << QByteArray("good-key-31c8") << 0
                            << QByteArray("a1b2-c3d4\tRiverside v Hillcrest\tODI\tRiverside 181/3 "
                                          "(36.5 ov)\ne5f6\tNorthby & Southam\tT20\tSoutham opt "
                                          "to bowl\nnot/an id\tBad Row\tT20\tnothing\n")
                            << QByteArray("stumpwatch-feed: CricketData.org: 7 of 100 calls used "
                                          "today\n");
    QTest::newRow("refused") << QByteArray("refused-key-77") << 1 << QByteArray()
                             << QByteArray("stumpwatch-feed: CricketData.org refused the key: "
                                           "Invalid API Key\n");
}

// The feed beside the program (a stand-in here, beside a copy of it) gets
// the key in its environment alone; its output and status are the program's.
void TestCommandLine::listLivePrintsWhatTheFeedPrints()
{
    QFETCH(QByteArray, key);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("stumpwatch"));
    QVERIFY(QFile::copy(QStringLiteral(STUMPWATCH_BIN), program));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(
        QFile::copy(QStringLiteral(FAKE_FEED), folder.filePath(QStringLiteral("stumpwatch-feed"))));
    QVERIFY(QFile::setPermissions(folder.filePath(QStringLiteral("stumpwatch-feed")),
                                  QFile::ReadOwner | QFile::ExeOwner));
    const QString calls = folder.filePath(QStringLiteral("calls"));
    qputenv("FAKE_FEED_CALLS", QFile::encodeName(calls));
    qputenv("CRICKETDATA_API_KEY", key);
    const ProgramRun run = RunProgram(QFile::encodeName(program), {"--list-live"}, kDeadline);
    qunsetenv("CRICKETDATA_API_KEY");
    qunsetenv("FAKE_FEED_CALLS");
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, err);
    QFile args(calls);
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(args.readAll(), QByteArray("--cricketdata-list\n"));
}

void TestCommandLine::helpHidesTheFeedsPassword()
{
    qputenv("STUMPWATCH_FEED_URL",
            "http://bob:s3cret@127.0.0.1:8080/cricketcard/aspfiles/coke.asp");
    const ProgramRun run = RunProgram(STUMPWATCH_BIN, {"--help"}, kDeadline);
    qunsetenv("STUMPWATCH_FEED_URL");
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    const QString out = QString::fromLocal8Bit(run.out);
    QVERIFY2(out.contains(QStringLiteral("http://127.0.0.1:8080/cricketcard/aspfiles/coke.asp")),
             qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("s3cret")) && !out.contains(QStringLiteral("bob")),
             qPrintable(out));
    for (const char* option :
         {"--feed URL", "--match NAME|FILE", "--ball-secs S", "--list-matches", "--live MATCH_ID",
          "--list-live", "CRICKETDATA_API_KEY", "Live scores key...", "https://cricketdata.org",
          "stumpwatch --match 1322356.json"})
        QVERIFY2(out.contains(QLatin1String(option)), option);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
