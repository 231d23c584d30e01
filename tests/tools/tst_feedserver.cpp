// SPDX-License-Identifier: MIT
#include "feedserver.h"
#include "replaysource.h"
#include "simsource.h"

#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <httplib.h>

namespace {

// Binary mode keeps the bytes exactly as given. The stream is a temporary, so the file is flushed
// and closed before the function returns.
void WriteFile(const QString& path, const std::string& text)
{
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

class Reader {
public:
    explicit Reader(int port) : client_("127.0.0.1", port) {}
    std::string Get(const char* path = kFeedPath)
    {
        // A failed connection gives an empty result, so it must be tested before the status is
        // read. Both failures come back as text, which lets a comparison print what went wrong.
        auto res = client_.Get(path);
        if (!res)
            return "<no answer>";
        if (res->status != 200)
            return "<status " + std::to_string(res->status) + ">";
        return res->body;
    }

private:
    httplib::Client client_;
};

} // namespace

class TestFeedServer : public QObject {
    Q_OBJECT

private slots:
    void replaysOnePerRequest();
    void replayFolderErrors_data();
    void replayFolderErrors();
    void recordedMatchReplaysTheSame();
    void pacedMatchMovesWithTime();
};

void TestFeedServer::replaysOnePerRequest()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Written out of order, so the replay below passes only if documents are sorted by name, not
    // by creation.
    WriteFile(dir.filePath("00002.xml"), "<c>three</c>");
    WriteFile(dir.filePath("00000.xml"), "<c>one</c>");
    WriteFile(dir.filePath("00001.xml"), "<c>two</c>");
    // A hidden file, another extension and a folder whose name ends in .xml must all be passed
    // over; the count of 3 below depends on it.
    WriteFile(dir.filePath(".hidden.xml"), "<c>never</c>");
    WriteFile(dir.filePath("notes.txt"), "not a document");
    QVERIFY(QDir(dir.path()).mkdir("sub.xml"));

    ReplaySource source;
    std::string error;
    QVERIFY2(source.Load(dir.path().toStdString(), error), error.c_str());
    QCOMPARE(source.Count(), size_t(3));

    FeedServer server(source, Pacing{.secondsPerStep = 0, .perRequest = true});
    // Port 0 lets the system pick a free port, so Port() and Url() can be checked only after
    // Listen.
    QVERIFY2(server.Listen(0, error), error.c_str());
    QVERIFY(server.Port() > 0);
    QCOMPARE(QString::fromStdString(server.Url()),
             QString("http://127.0.0.1:%1/cricketcard/aspfiles/coke.asp").arg(server.Port()));
    server.Start();

    Reader reader(server.Port());
    QCOMPARE(reader.Get(), "<c>one</c>");
    QCOMPARE(reader.Get(), "<c>two</c>");
    // A request for another path must neither use up a document nor be counted: five requests are
    // made here, and Requests() is 4.
    QCOMPARE(reader.Get("/other"), "<status 404>");
    QCOMPARE(reader.Get(), "<c>three</c>");
    QCOMPARE(reader.Get(), "<c>three</c>"); // the end stays
    QCOMPARE(server.Requests(), 4);
    // Stopping a server that has already stopped must do no harm.
    server.Stop();
    server.Stop();
}

void TestFeedServer::replayFolderErrors_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing folder") << false;
    QTest::newRow("empty folder") << true;
}

void TestFeedServer::replayFolderErrors()
{
    QFETCH(bool, exists);
    QTemporaryDir dir;
    const QString path = exists ? dir.path() : dir.filePath("nothing-here");
    ReplaySource source;
    std::string error;
    QVERIFY(!source.Load(path.toStdString(), error));
    QVERIFY(error.find(path.toStdString()) != std::string::npos);
    QCOMPARE(source.Document(), std::string());
}

void TestFeedServer::recordedMatchReplaysTheSame()
{
    QTemporaryDir dir;
    SimSource sim(MatchConfig{.overs = 1, .seed = 5, .breakSteps = 1, .dated = "01/02/2003"});
    std::string error;
    // Recording starts before the first Advance, so the opening document is part of it, as it is
    // of the list below.
    QVERIFY2(sim.RecordTo(dir.filePath("match").toStdString(), error), error.c_str());
    std::vector<std::string> played{sim.Document()};
    while (sim.Advance())
        played.push_back(sim.Document());

    ReplaySource replay;
    QVERIFY2(replay.Load(dir.filePath("match").toStdString(), error), error.c_str());
    // The opening document counts too, so a match of n steps gives n + 1 documents.
    QCOMPARE(replay.Count(), played.size());
    for (const std::string& doc : played) {
        QCOMPARE(replay.Document(), doc);
        replay.Advance();
    }

    // The system does not let folders be made under /proc, even by a privileged user, so this must
    // fail.
    QVERIFY(!sim.RecordTo("/proc/no-such-place", error));
}

// A live match does not wait for readers: the score moves on with time.
void TestFeedServer::pacedMatchMovesWithTime()
{
    SimSource sim(MatchConfig{.overs = 2, .seed = 9, .breakSteps = 1, .dated = "01/02/2003"});
    // At 0.02 seconds a step the match makes up to 50 steps a second, however often it is read.
    FeedServer server(sim, Pacing{.secondsPerStep = 0.02, .perRequest = false});
    std::string error;
    QVERIFY2(server.Listen(0, error), error.c_str());
    server.Start();

    Reader reader(server.Port());
    const std::string first = reader.Get();
    QVERIFY(first.find("won the toss") != std::string::npos);
    QTRY_VERIFY_WITH_TIMEOUT(
        reader.Get().find("wonbywickets") != std::string::npos && sim.Sim().Finished(), 60000);
    const int step = sim.Sim().Step();
    QVERIFY(step > 20);
    // A finished match no longer changes, so the answer and the source's own document can be
    // compared directly.
    QCOMPARE(reader.Get(), sim.Document());
}

QTEST_GUILESS_MAIN(TestFeedServer)
#include "tst_feedserver.moc"
