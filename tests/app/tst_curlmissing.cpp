// SPDX-License-Identifier: MIT
// A libcurl that is missing, is not a library, or lacks functions the feed
// calls: named, with how to install it, once on standard error and wherever
// an address would otherwise be blamed. The probe's loader is built for the
// tests and loads the file STUMPWATCH_TEST_CURL_FILE names instead of the
// real libcurl, which nothing here touches.
#include "childprocess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);
const QString kInstall = QStringLiteral("install libcurl (Debian: sudo apt install libcurl4)");

} // namespace

class TestCurlMissing : public QObject {
    Q_OBJECT

private slots:
    void namedWhereverItIsMet_data();
    void namedWhereverItIsMet();
    void aWorkingLibcurlSaysNothing();

private:
    QTemporaryDir folder;
};

void TestCurlMissing::namedWhereverItIsMet_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("says");

    QVERIFY(folder.isValid());
    const QString text = folder.filePath(QStringLiteral("libcurl.so.4"));
    QFile notLibrary(text);
    QVERIFY(notLibrary.open(QIODevice::WriteOnly));
    QVERIFY(notLibrary.write("not a shared object\n") > 0);
    notLibrary.close();

    QTest::newRow("missing") << QFile::encodeName(
                                    folder.filePath(QStringLiteral("gone/libcurl.so.4")))
                             << QStringLiteral("cannot load libcurl.so.4 (");
    QTest::newRow("not a library")
        << QFile::encodeName(text) << QStringLiteral("cannot load libcurl.so.4 (");
    QTest::newRow("without its functions")
        << QByteArray(HALF_CURL)
        << QStringLiteral("libcurl.so.4 is not a libcurl StumpWatch can use (it has no curl_");
}

void TestCurlMissing::namedWhereverItIsMet()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, says);
    qputenv("STUMPWATCH_TEST_CURL_FILE", file);
    const ProgramRun run = RunProgram(CURL_PROBE, {}, kDeadline);
    qunsetenv("STUMPWATCH_TEST_CURL_FILE");
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);

    // Once on the console, however often it is met.
    const QString err = QString::fromLocal8Bit(run.err);
    QVERIFY2(err.startsWith(QStringLiteral("stumpwatch: ") + says) &&
                 err.endsWith(kInstall + QLatin1Char('\n')) && err.count(QLatin1Char('\n')) == 1,
             qPrintable(err));

    const QStringList lines = QString::fromLocal8Bit(run.out).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    // --feed is not refused for it: the window says why it cannot poll.
    QCOMPARE(lines[0], QStringLiteral("command line: goes on "));
    // A stored or typed address, and a poll (the caption), say it too.
    for (const QString& line : {lines[1], lines[2]}) {
        QVERIFY2(line.contains(says) && line.endsWith(kInstall), qPrintable(line));
        for (const char* blame : {"web address", "URL", "127.0.0.1"})
            QVERIFY2(!line.contains(QLatin1String(blame)), qPrintable(line));
    }
}

// The same probe with the real libcurl: the loader is silent, the address is
// good, and the poll fails only because nothing listens.
void TestCurlMissing::aWorkingLibcurlSaysNothing()
{
    qunsetenv("STUMPWATCH_TEST_CURL_FILE");
    const ProgramRun run = RunProgram(CURL_PROBE, {}, kDeadline);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    const QStringList lines = QString::fromLocal8Bit(run.out).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("command line: goes on "));
    QCOMPARE(lines[1], QStringLiteral("address: ok"));
    QVERIFY2(lines[2].startsWith(QStringLiteral("poll: ")) && !lines[2].contains("libcurl"),
             qPrintable(lines[2]));
}

QTEST_GUILESS_MAIN(TestCurlMissing)
#include "tst_curlmissing.moc"
