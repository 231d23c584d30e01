// SPDX-License-Identifier: MIT
// StumpWatch's own options: what they choose to follow, and the console
// answers and refusals that come before any window.
#include "bundledmatches.h"
#include "childprocess.h"
#include "commandline.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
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
    void listsTheBundledMatches();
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
    for (const char* option : {"--feed URL", "--match NAME|FILE", "--ball-secs S", "--list-matches",
                               "stumpwatch --match 1322356.json"})
        QVERIFY2(out.contains(QLatin1String(option)), option);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
