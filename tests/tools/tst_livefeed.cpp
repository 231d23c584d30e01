// SPDX-License-Identifier: MIT
// The real stumpwatch-feed following a match on a made-up CricketData.org
// (tests/common/fakeprovider.h): the cards it serves, the live state in its
// headers, the provider's failures, the key kept secret, the list of matches.
#include "childprocess.h"
#include "fakeprovider.h"
#include "scorexml.h"

#include <QFile>
#include <QtTest>
#include <fcntl.h>
#include <httplib.h>

using fakecd::Batter;
using fakecd::Bowler;
using fakecd::Innings;
using fakecd::Total;

namespace {

// Runs the feed program as a child process against a fake provider held by the test, and checks it
// from outside by HTTP answers, standard error and exit status. FeedRun owns a feed that stays up,
// with its process and pipes; Fetch asks it for the card and Summary flattens that card into one
// line to compare. PlayedMatch pairs provider answers with the lines they must give. StartFeed
// points the environment at the fake before the process starts, and the checks then poll, as the
// feed calls the provider at its own pace. Runs that end by themselves go through RunProgram
// instead.
constexpr const char* kCardPath = "/cricketcard/aspfiles/coke.asp";
constexpr const char* kMatchId = "0c5f3d2e-7a1b-4c9d-8e6f-1a2b3c4d5e6f";
// What the feed waits for at most, the 20 s deadline of a call with ample room.
constexpr int kPatienceMs = 200000;

QByteArray FeedProgram()
{
    return QFile::encodeName(QStringLiteral(STUMPWATCH_FEED_PROGRAM));
}

// The feed program running, its address read from its first line.
class FeedRun {
public:
    // The descriptors are -1 until Start has both pipes, so a run that failed early closes nothing
    // it never opened.
    ~FeedRun()
    {
        KillProgram(pid_);
        for (const int fd : {out_, err_}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    // Spawns the feed with its two outputs on pipes and waits for the first line, an address, to
    // learn the port. False means no pipe, no process, no line, or an address with another path or
    // no port.
    bool Start(const QList<QByteArray>& args)
    {
        int out[2], err[2];
        // Close-on-exec keeps these descriptors from leaking into programs started later; a write
        // end left open in another process would hold back end of file here.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return false;
        pid_ = spawn_detail::Spawn(FeedProgram(), args, out[1], err[1]);
        ::close(out[1]);
        ::close(err[1]);
        // The write ends are closed on this side by now, so if the feed exits without a full line,
        // read() returns 0 and Start fails instead of waiting on.
        out_ = out[0];
        // Standard error alone becomes non-blocking: Err() drains it while the feed still runs,
        // and a blocking read would hang once the pipe was empty.
        err_ = err[0];
        ::fcntl(err_, F_SETFL, O_NONBLOCK);
        QByteArray line;
        // Reads one byte at a time so as to stop exactly at the newline. The 60 s limit holds for
        // each byte, not for the whole line.
        while (pid_ > 0 && !line.endsWith('\n')) {
            pollfd p{out_, POLLIN, 0};
            char c = 0;
            if (::poll(&p, 1, 60000) != 1 || ::read(out_, &c, 1) != 1)
                return false;
            line += c;
        }
        const QUrl url(QString::fromUtf8(line.trimmed()));
        // QUrl::port() is -1 when the address names no port, which the check below turns into a
        // failure.
        port_ = url.port();
        return url.path() == kCardPath && port_ > 0;
    }

    pid_t Pid() const { return pid_; }
    int Port() const { return port_; }

    // All the feed wrote on standard error so far.
    QByteArray Err()
    {
        char buffer[4096];
        ssize_t n = 0;
        // Stops at -1 when nothing is waiting and at 0 when the feed has closed its end; neither
        // is told apart, as the text so far is the answer in both cases.
        while ((n = ::read(err_, buffer, sizeof buffer)) > 0)
            err_text_.append(buffer, n);
        return err_text_;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int port_ = 0;
    // A pipe hands out each byte once, so the text is gathered here and a later Err() still
    // returns the earlier lines.
    QByteArray err_text_;
};

struct Served {
    int status = 0; // 0: no answer
    QByteArray body;
    // One value for each name, the last one winning. Lookups mind upper and lower case, so tests
    // spell the names as the feed sends them.
    QMap<QByteArray, QByteArray> headers;
};

// Gets the card over a new connection. With no answer the status stays 0 and the headers empty, so
// a polling check just fails that round and tries again.
Served Fetch(int port)
{
    httplib::Client client("127.0.0.1", port);
    Served served;
    const auto res = client.Get(kCardPath);
    if (!res)
        return served;
    served.status = res->status;
    served.body = QByteArray::fromStdString(res->body);
    for (const auto& [name, value] : res->headers)
        served.headers.insert(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    return served;
}

// The card's fields the provider's state decides, in one line.
QString Summary(const QByteArray& xml)
{
    // A body that does not parse comes back as text with the parser's error, so the failed
    // comparison shows why.
    MatchScore s;
    QString error;
    if (!ParseScoreXml(xml, &s, error))
        return "not a card: " + error;
    // Overs get one decimal, so the provider's "2" reads "2.0" in the expected lines.
    const auto team = [](const ScoreRecord& r) {
        return QString("%1 %2/%3 %4")
            .arg(r.team)
            .arg(r.runs)
            .arg(r.wickets)
            .arg(r.overs, 0, 'f', 1);
    };
    QStringList batters;
    for (const ScoreRecord* b : {&s.batsman1, &s.batsman2}) {
        // An empty name means no batter in that place. With both empty the column is blank, as at
        // the innings break.
        if (!b->name.isEmpty())
            batters << QString("%1 %2 (%3)").arg(b->name).arg(b->runs).arg(b->balls);
    }
    const QString bowler = s.bowler.name.isEmpty() ? QString()
                                                   : QString("%1 %2 %3/%4 wd%5 nb%6")
                                                         .arg(s.bowler.name)
                                                         .arg(s.bowler.overs, 0, 'f', 1)
                                                         .arg(s.bowler.runs)
                                                         .arg(s.bowler.wickets)
                                                         .arg(s.bowler.wides)
                                                         .arg(s.bowler.noballs);
    // The nine strings go in with a single arg() call, which replaces them in one pass, so a
    // percent sign in a provider's text is not taken for a place marker. With no winner, %7 and %8
    // are empty and leave the three blanks after "won" seen in the expected lines.
    return QString("%1 %2 | %3 | %4 | %5 | %6 | won %7 %8 | %9")
        .arg(s.currentInnings, team(s.teamA), team(s.teamB), batters.join(", "), bowler,
             s.details.status, s.result.team, s.result.detail, s.result.status);
}

struct State {
    const char* what;
    // The provider's answer, handed to FakeProvider::SetMatch.
    QJsonObject data;
    QString card; // Summary of the card the feed must serve
};

// A short T20, two overs a side, told one answer at a time.
QList<State> PlayedMatch()
{
    // Shared by all the states and changed on the way down. Match() is given the facts as they
    // stand at that moment, so the status has to be set before the state that needs it is built.
    fakecd::MatchFacts f;
    f.status = "Northfield opt to bat";
    const QString n1 = "Northfield Inning 1", e1 = "Eastmoor Inning 1";
    // Builds a state of the first innings from runs, wickets, overs and the rows of batters and
    // bowlers. It holds `f` by reference, so it uses the status current at the call.
    const auto first = [&](int r, int w, const char* o, QJsonArray bat, QJsonArray bowl) {
        return fakecd::Match(f, {Total(n1, r, w, o)}, {Innings(n1, bat, bowl)});
    };
    QList<State> states;
    states << State{
        "a four",
        first(4, 0, "0.1",
              {Batter("Ash Carver", "batting", 4, 1, 1), Batter("Ben Dole", "batting", 0, 0)},
              {Bowler("Dev Gale", "0.1", 4, 0)}),
        "1st Northfield 4/0 0.1 | Eastmoor 0/0 0.0 | Ash Carver 4 (1), Ben Dole 0 (0) "
        "| Dev Gale 0.1 4/0 wd0 nb0 | Live | won   | Northfield opt to bat"};
    states << State{
        "a six",
        first(10, 0, "0.2",
              {Batter("Ash Carver", "batting", 10, 2, 1, 1), Batter("Ben Dole", "batting", 0, 0)},
              {Bowler("Dev Gale", "0.2", 10, 0)}),
        "1st Northfield 10/0 0.2 | Eastmoor 0/0 0.0 | Ash Carver 10 (2), Ben Dole 0 "
        "(0) | Dev Gale 0.2 10/0 wd0 nb0 | Live | won   | Northfield opt to bat"};
    // The total goes from 10 to 11 and the bowler's runs with it, but the overs stay at 0.2 and no
    // batter's count of balls moves.
    states << State{
        "a wide",
        first(11, 0, "0.2",
              {Batter("Ash Carver", "batting", 10, 2, 1, 1), Batter("Ben Dole", "batting", 0, 0)},
              {Bowler("Dev Gale", "0.2", 11, 0, 0, 0, 1)}),
        "1st Northfield 11/0 0.2 | Eastmoor 0/0 0.0 | Ash Carver 10 (2), Ben Dole 0 "
        "(0) | Dev Gale 0.2 11/0 wd1 nb0 | Live | won   | Northfield opt to bat"};
    // One for the no ball and one off the bat take 11 to 13. The overs stay at 0.2, yet Ben Dole
    // has faced a ball: 1 (1).
    states << State{
        "a no ball, a run off the bat",
        first(13, 0, "0.2",
              {Batter("Ash Carver", "batting", 10, 2, 1, 1), Batter("Ben Dole", "batting", 1, 1)},
              {Bowler("Dev Gale", "0.2", 13, 0, 0, 1, 1)}),
        "1st Northfield 13/0 0.2 | Eastmoor 0/0 0.0 | Ash Carver 10 (2), Ben Dole 1 "
        "(1) | Dev Gale 0.2 13/0 wd1 nb1 | Live | won   | Northfield opt to bat"};
    // The batter who is out is still listed first by the provider; the card must pass over him and
    // name the two who are "batting".
    states << State{"a wicket and the new batter",
                    first(13, 1, "0.3",
                          {Batter("Ash Carver", "c Eli Hart b Dev Gale", 10, 3, 1, 1),
                           Batter("Ben Dole", "batting", 1, 1), Batter("Cy Fenn", "batting", 0, 0)},
                          {Bowler("Dev Gale", "0.3", 13, 1, 0, 1, 1)}),
                    "1st Northfield 13/1 0.3 | Eastmoor 0/0 0.0 | Ben Dole 1 (1), Cy Fenn 0 (0) | "
                    "Dev Gale 0.3 13/1 wd1 nb1 | Live | won   | Northfield opt to bat"};
    // Two bowlers are listed now, and the card must show the second, who is bowling. The figures
    // add up: 10 + 2 + 2 off the bat, a wide and a no ball make 16.
    states << State{
        "the over ends, a new bowler",
        first(16, 1, "1.1",
              {Batter("Ash Carver", "c Eli Hart b Dev Gale", 10, 3, 1, 1),
               Batter("Ben Dole", "batting", 2, 2), Batter("Cy Fenn", "batting", 2, 3)},
              {Bowler("Dev Gale", "1", 15, 1, 0, 1, 1), Bowler("Eli Hart", "0.1", 1, 0)}),
        "1st Northfield 16/1 1.1 | Eastmoor 0/0 0.0 | Ben Dole 2 (2), Cy Fenn 2 (3) | "
        "Eli Hart 0.1 1/0 wd0 nb0 | Live | won   | Northfield opt to bat"};
    // The finished first innings, used again in the three states that follow. 10 + 6 + 6 and two
    // extras make 24, as do the bowlers' 15 + 9.
    const QJsonObject firstInnings =
        Innings(n1,
                {Batter("Ash Carver", "c Eli Hart b Dev Gale", 10, 3, 1, 1),
                 Batter("Ben Dole", "not out", 6, 4, 1), Batter("Cy Fenn", "not out", 6, 6, 1)},
                {Bowler("Dev Gale", "1", 15, 1, 0, 1, 1), Bowler("Eli Hart", "1", 9, 0)});
    f.status = "Innings Break";
    // The card has its own state, "Innings break", beside the provider's status word for word. No
    // batters are named here, though two are "not out".
    states << State{"the innings break", fakecd::Match(f, {Total(n1, 24, 1, "2")}, {firstInnings}),
                    "1st Northfield 24/1 2.0 | Eastmoor 0/0 0.0 |  | Eli Hart 1.0 9/0 wd0 nb0 | "
                    "Innings break | won   | Innings Break"};
    f.status = "Eastmoor need 19 runs in 22 balls";
    // With two innings under way the side batting now comes first on the card, ahead of the side
    // that batted first. 24 + 1 - 6 gives the 19 still needed.
    states << State{
        "the chase",
        fakecd::Match(f, {Total(n1, 24, 1, "2"), Total(e1, 6, 0, "0.2")},
                      {firstInnings, Innings(e1,
                                             {Batter("Fay Irwin", "batting", 6, 2, 0, 1),
                                              Batter("Gus Joyce", "batting", 0, 0)},
                                             {Bowler("Ivo Lane", "0.2", 6, 0)})}),
        "2nd Eastmoor 6/0 0.2 | Northfield 24/1 2.0 | Fay Irwin 6 (2), Gus Joyce 0 (0) "
        "| Ivo Lane 0.2 6/0 wd0 nb0 | Live | won   | Eastmoor need 19 runs in 22 balls"};
    f.status = "Eastmoor won by 9 wkts";
    f.ended = true;
    f.matchWinner = "Eastmoor";
    // Once the match is over, the batters "not out" are named again, unlike at the break. The
    // winning margin, 9, stands apart from the status text: 10 wickets less the one lost.
    states << State{
        "the result",
        fakecd::Match(
            f, {Total(n1, 24, 1, "2"), Total(e1, 25, 1, "1.4")},
            {firstInnings,
             Innings(e1,
                     {Batter("Fay Irwin", "c Cy Fenn b Jem Moss", 10, 5, 1, 1),
                      Batter("Gus Joyce", "not out", 9, 4, 1),
                      Batter("Hal Kemp", "not out", 6, 1, 0, 1)},
                     {Bowler("Ivo Lane", "1", 12, 0), Bowler("Jem Moss", "0.4", 13, 1)})}),
        "2nd Eastmoor 25/1 1.4 | Northfield 24/1 2.0 | Gus Joyce 9 (4), Hal Kemp 6 (1) "
        "| Jem Moss 0.4 13/1 wd0 nb0 | Match over | won Eastmoor 9 | Eastmoor won by 9 "
        "wkts"};
    return states;
}

// The feed against `fake`, with the key in the environment.
bool StartFeed(FeedRun& feed, const FakeProvider& fake)
{
    // Has to come before Start, as the feed gets its environment when it is spawned. Both
    // variables stay set in the test process for the tests that run later.
    qputenv("STUMPWATCH_CRICKETDATA_URL", fake.BaseUrl());
    qputenv("CRICKETDATA_API_KEY", FakeProvider::kKey);
    // Port 0 lets the system pick a free port, which is why Start has to read it from the feed's
    // first line. 0.05 s is the shortest pace the feed accepts.
    return feed.Start({"--cricketdata", kMatchId, "--provider-secs", "0.05", "--port", "0"});
}

// Neither the feed's output nor its command line shows the key.
void CheckKeyUnseen(FeedRun& feed)
{
    // A failed QVERIFY leaves this helper but not its caller, although the test is marked failed;
    // both callers run it last.
    QVERIFY(!feed.Err().contains(FakeProvider::kKey));
    QFile cmdline(QString("/proc/%1/cmdline").arg(feed.Pid()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QByteArray args = cmdline.readAll();
    // Proves that the command line was really read: the file is empty for a process that has
    // ended, and the next check would then pass for nothing.
    QVERIFY(args.contains("--cricketdata"));
    QVERIFY(!args.contains(FakeProvider::kKey));
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is no test itself;
// it fills the table whose rows are fed to the slot of the same name.
class TestLiveFeed : public QObject {
    Q_OBJECT

private slots:
    void playedMatch();
    void faults_data();
    void faults();
    void refusals_data();
    void refusals();
    void listsLiveMatches();
};

// Every card agrees with the provider's state as it moves on, ball by ball;
// before the first good answer the feed answers 503 with what is wrong.
void TestLiveFeed::playedMatch()
{
    const QList<State> states = PlayedMatch();
    FakeProvider fake;
    fake.SetMatch(states.first().data);
    // Set before the feed starts, so its very first call fails and there is no card to fall back
    // on.
    fake.SetFault(FakeProvider::Fault::Http500);
    FeedRun feed;
    QVERIFY(StartFeed(feed, fake));

    Served served;
    // The answer is assigned inside the condition, so the checks below look at the same answer
    // that ended the wait.
    QTRY_VERIFY_WITH_TIMEOUT(
        (served = Fetch(feed.Port())).headers.value("X-Feed-Status").contains("HTTP status 500"),
        kPatienceMs);
    QCOMPARE(served.status, 503);
    QCOMPARE(served.body, served.headers.value("X-Feed-Status"));
    QVERIFY(served.body.contains("trying again at"));
    // No card has been fetched yet, so there is no age to give.
    QVERIFY(!served.headers.contains("X-Feed-Age"));
    QCOMPARE(served.headers.value("X-Feed-Source"), "CricketData.org");
    // The header gives whole seconds, and the pace of 0.05 s shows as 1.
    QCOMPARE(served.headers.value("X-Feed-Interval"), "1");
    QVERIFY(fake.LastQuery().startsWith("apikey="));
    QVERIFY(fake.LastQuery().endsWith("&offset=0&id=" + QByteArray(kMatchId)));
    fake.SetFault(FakeProvider::Fault::None);

    for (const State& state : states) {
        const bool last = &state == &states.last();
        fake.SetMatch(state.data);
        // Read after SetMatch, so the calls counted beyond this number came after the change.
        const int calls = fake.Calls();
        // On the last state the feed stops after the call that brings the result, so waiting for a
        // second one would run out of time; its status tells instead that the card is in place.
        if (last) {
            QTRY_VERIFY_WITH_TIMEOUT(Fetch(feed.Port()).headers.value("X-Feed-Status") ==
                                         "The match is over; no more calls",
                                     kPatienceMs);
        } else {
            // The second call after the change was made after the first's
            // card was in place.
            QTRY_VERIFY_WITH_TIMEOUT(fake.Calls() >= calls + 2, kPatienceMs);
        }
        served = Fetch(feed.Port());
        QCOMPARE(served.status, 200);
        QCOMPARE(Summary(served.body), state.card);
        // An empty status means that nothing is wrong.
        if (!last)
            QCOMPARE(served.headers.value("X-Feed-Status"), "");
        QVERIFY(served.headers.contains("X-Feed-Age"));
        QCOMPARE(served.headers.value("X-Feed-Source"), "CricketData.org");
    }
    // Over: no more calls, however often the card is asked for.
    const int calls = fake.Calls();
    // The card is served from what the feed holds, so asking for it again still gives 200 without
    // costing a call to the provider.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(Fetch(feed.Port()).status, 200);
    QCOMPARE(fake.Calls(), calls);

    const QByteArray err = feed.Err();
    // The feed may have met this failure several times while the test was polling, but it is told
    // once.
    QCOMPARE(err.count("HTTP status 500"), 1);
    QCOMPARE(err.count("stumpwatch-feed: The match is over; no more calls\n"), 1);
    CheckKeyUnseen(feed);
}

// Each way the provider fails leaves the last good card in place and says
// what is wrong and when the feed tries again, once on standard error.
void TestLiveFeed::faults_data()
{
    QTest::addColumn<int>("fault"); // FakeProvider::Fault; -1: the provider goes away
    // -1 in both hit columns leaves the fake's own count alone.
    QTest::addColumn<int>("hitsToday");
    QTest::addColumn<int>("hitsLimit");
    // A part of the X-Feed-Status text, looked for on standard error too.
    QTest::addColumn<QString>("says");
    // What must come right after "; " in the status: a time to try again, or a wait for the
    // allowance.
    QTest::addColumn<QString>("when");

    using F = FakeProvider::Fault;
    const QString again = "trying again at ";
    const QString renews = "next call when the allowance renews";
    QTest::newRow("refused key") << int(F::RefusedKey) << -1 << -1
                                 << "CricketData.org refused the key: Invalid API Key" << again;
    QTest::newRow("calls used up")
        << int(F::None) << 100 << 100 << "CricketData.org: today's calls are used up (100 of 100)"
        << renews;
    // The call itself counts: 98 + 1 makes 99, which leaves 1 of 100.
    QTest::newRow("one call left")
        << int(F::None) << 98 << 100
        << "1 of today's 100 calls left, kept back; no more calls today" << renews;
    QTest::newRow("unknown match")
        << int(F::UnknownMatch) << -1 << -1 << QString("does not know match ") + kMatchId << again;
    // Only the start of the message is compared; the cause after the colon is left open.
    QTest::newRow("provider down")
        << -1 << -1 << -1 << "CricketData.org cannot be reached: " << again;
    QTest::newRow("slow") << int(F::Hang) << -1 << -1 << "no whole answer within 20 s" << again;
    QTest::newRow("HTTP error") << int(F::Http500) << -1 << -1 << "HTTP status 500" << again;
    QTest::newRow("cut short") << int(F::CutShort) << -1 << -1 << "transfer closed" << again;
    // Told apart from "cut short" by its message: there the transfer failed, here the answer was
    // no card. The two rows on types and fields give this same message.
    QTest::newRow("JSON cut short")
        << int(F::HalfJson) << -1 << -1 << "sent an answer that is not a score card" << again;
    QTest::newRow("huge") << int(F::Huge) << -1 << -1 << "larger than 4 MiB" << again;
    QTest::newRow("wrong types") << int(F::WrongTypes) << -1 << -1
                                 << "sent an answer that is not a score card" << again;
    QTest::newRow("missing fields")
        << int(F::MissingFields) << -1 << -1 << "sent an answer that is not a score card" << again;
}

void TestLiveFeed::faults()
{
    QFETCH(int, fault);
    QFETCH(int, hitsToday);
    QFETCH(int, hitsLimit);
    QFETCH(QString, says);
    QFETCH(QString, when);

    FakeProvider fake;
    // The wicket at 13/1, in mid-innings. A finished match would not do, as the feed would stop
    // calling and never meet the fault.
    fake.SetMatch(PlayedMatch().at(4).data);
    FeedRun feed;
    QVERIFY(StartFeed(feed, fake));
    Served good;
    // The fault may come only after a good card is in place; without one the feed would answer 503
    // and there would be nothing to keep.
    QTRY_VERIFY_WITH_TIMEOUT((good = Fetch(feed.Port())).status == 200, kPatienceMs);

    // -1 is no value of Fault, so it must not reach the cast below.
    if (fault < 0)
        fake.GoDown();
    else
        fake.SetFault(FakeProvider::Fault(fault));
    if (hitsLimit >= 0)
        fake.SetHits(hitsToday, hitsLimit);
    Served served;
    QTRY_VERIFY_WITH_TIMEOUT(
        (served = Fetch(feed.Port())).headers.value("X-Feed-Status").contains(says.toUtf8()),
        kPatienceMs);
    const QString status = QString::fromUtf8(served.headers.value("X-Feed-Status"));
    QCOMPARE(served.status, 200);
    QCOMPARE(served.body, good.body);
    QVERIFY2(status.contains("; " + when), qPrintable(status));
    // The limit is on bytes of UTF-8, not characters, as these are what the header carries.
    QVERIFY2(status.toUtf8().size() <= 300, qPrintable(status));
    QVERIFY(served.headers.contains("X-Feed-Age"));
    QVERIFY(served.headers.value("X-Feed-Interval").toInt() >= 1);
    // The calls to the provider begin their query with the key, so an error text quoting the whole
    // address would show up here.
    QVERIFY(!status.contains("apikey"));
    QVERIFY(!status.contains(FakeProvider::kKey));

    // A failure that comes back at every call is told once.
    const int calls = fake.Calls();
    // Waiting for more calls suits these rows alone. After the allowance rows no calls come, a
    // provider that is down counts none, and each slow one takes 20 s.
    const bool repeats = fault == int(FakeProvider::Fault::Http500) ||
                         fault == int(FakeProvider::Fault::HalfJson) ||
                         fault == int(FakeProvider::Fault::WrongTypes);
    if (repeats)
        QTRY_VERIFY_WITH_TIMEOUT(fake.Calls() >= calls + 3, kPatienceMs);
    const QByteArray err = feed.Err();
    QVERIFY2(err.count(says.toUtf8()) == 1, err.constData());
    // The newline in front shows that the message begins a line of its own, after an earlier one.
    QVERIFY(err.contains("\nstumpwatch-feed: "));
    CheckKeyUnseen(feed);
}

// What cannot work is refused at once: one line, status 2, no call made.
void TestLiveFeed::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("url"); // empty: not set
    QTest::addColumn<QByteArray>("key"); // empty: not set
    QTest::addColumn<QString>("says");

    const QStringList follow = {"--cricketdata", kMatchId};
    const QByteArray key = FakeProvider::kKey;
    QTest::newRow("plain http elsewhere")
        << follow << QByteArray("http://192.0.2.7/v1") << key << "must be an https address";
    // The address is this machine's own, so it is the scheme that gets it refused.
    QTest::newRow("not http") << follow << QByteArray("ftp://127.0.0.1/v1") << key
                              << "must be an https address";
    QTest::newRow("a key in the address")
        << follow << QByteArray("https://127.0.0.1/v1?apikey=secret") << key << "without a user";
    QTest::newRow("no key") << follow << QByteArray() << QByteArray() << "no CricketData.org key";
    // A blank inside is refused, while blanks around the key are trimmed, as listsLiveMatches
    // shows.
    QTest::newRow("a key with a blank inside")
        << follow << QByteArray() << QByteArray("6f1c2a9e 3b7d") << "characters no key has";
    QTest::newRow("with a Cricsheet match")
        << (follow + QStringList{"--cricsheet", "1322356.json"}) << QByteArray() << key
        << "does not go with --cricsheet";
    QTest::newRow("with a pace of balls") << (follow + QStringList{"--ball-secs", "1"})
                                          << QByteArray() << key << "does not go with --ball-secs";
    QTest::newRow("list and follow") << (follow + QStringList{"--cricketdata-list"}) << QByteArray()
                                     << key << "do not go together";
    QTest::newRow("provider-secs alone")
        << QStringList{"--provider-secs", "1"} << QByteArray() << key << "go with --cricketdata";
    // Just under the 0.05 that StartFeed uses, which is itself accepted.
    QTest::newRow("provider-secs too small") << (follow + QStringList{"--provider-secs", "0.01"})
                                             << QByteArray() << key << "from 0.05 to 3600";
    QTest::newRow("list with a port") << QStringList{"--cricketdata-list", "--port", "8080"}
                                      << QByteArray() << key << "serves nothing";
    QTest::newRow("no match id") << QStringList{"--cricketdata", " "} << QByteArray() << key
                                 << "takes a match id";
}

void TestLiveFeed::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, key);
    QFETCH(QString, says);

    // Both variables are set or removed for each row, as they outlive a row and StartFeed has left
    // its own values behind.
    url.isEmpty() ? qunsetenv("STUMPWATCH_CRICKETDATA_URL")
                  : qputenv("STUMPWATCH_CRICKETDATA_URL", url);
    key.isEmpty() ? qunsetenv("CRICKETDATA_API_KEY") : qputenv("CRICKETDATA_API_KEY", key);
    QList<QByteArray> argv;
    for (const QString& arg : args)
        argv << arg.toUtf8();
    const ProgramRun run = RunProgram(FeedProgram(), argv, std::chrono::seconds(60));
    QVERIFY(run.finished);
    // 2 is for what the user asked wrongly; a refusal by the provider gives 1, as in
    // listsLiveMatches.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.startsWith("stumpwatch-feed: "), run.err.constData());
    QVERIFY2(run.err.contains(says.toUtf8()), run.err.constData());
    // Every text contains the empty one, so the check would fail on the row without a key.
    if (!key.isEmpty())
        QVERIFY(!run.err.contains(key));
}

// --cricketdata-list: the live matches only, one a line, with the key read
// from standard input; a refused key fails in one line without the key.
void TestLiveFeed::listsLiveMatches()
{
    fakecd::MatchFacts live;
    live.id = "11111111-aaaa-4bbb-8ccc-000000000001";
    fakecd::MatchFacts notYet;
    notYet.id = "11111111-aaaa-4bbb-8ccc-000000000002";
    notYet.started = false;
    notYet.status = "Match starts at 14:00 GMT";
    // A copy of the live match, so the ended flag is what must keep it off the list.
    fakecd::MatchFacts over = live;
    over.id = "11111111-aaaa-4bbb-8ccc-000000000003";
    over.ended = true;
    over.status = "Eastmoor won by 4 runs";
    fakecd::MatchFacts rain;
    rain.id = "11111111-aaaa-4bbb-8ccc-000000000004";
    // The tab here and the newline in the status would break the list, which has tabs between its
    // columns and one match a line; both must come out as blanks.
    rain.teams = QStringList{"Westby\tRovers", "Southam"};
    rain.matchType = "odi";
    rain.status = "Rain\nstopped play";

    FakeProvider fake;
    fake.SetList({fakecd::Match(live, {Total("Northfield Inning 1", 120, 3, "17.4")}, {}),
                  fakecd::Match(notYet, {}, {}), fakecd::Match(over, {}, {}),
                  fakecd::Match(rain, {}, {})});
    // The list call adds one, hence the 42 of 100 expected below.
    fake.SetHits(41, 100);
    // localhost is this machine too.
    QByteArray base = fake.BaseUrl();
    base.replace("127.0.0.1", "localhost");
    qputenv("STUMPWATCH_CRICKETDATA_URL", base);
    // With no key in the environment, standard input is the one place left to get it from.
    qunsetenv("CRICKETDATA_API_KEY");
    // The blanks in front and the carriage return behind must be trimmed, or the fake would refuse
    // the key.
    qputenv("TEST_FAKE_KEY", QByteArray("  ") + FakeProvider::kKey + "\r");
    // The word after the script becomes $0, here the feed's path, so the path needs no quoting
    // inside the script. A pipeline's exit status is that of its last command, so exitCode is the
    // feed's.
    const ProgramRun run = RunProgram(
        "/bin/sh",
        {"-c", R"(printf '%s\n' "$TEST_FAKE_KEY" | exec "$0" --cricketdata-list --key-stdin)",
         FeedProgram()},
        std::chrono::seconds(60));
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The last column is the score when there is an innings, or else the status, as for the match
    // stopped by rain.
    QCOMPARE(QString::fromUtf8(run.out),
             "11111111-aaaa-4bbb-8ccc-000000000001\tNorthfield v Eastmoor\tt20\t"
             "Northfield 120/3 (17.4 ov)\n"
             "11111111-aaaa-4bbb-8ccc-000000000004\tWestby Rovers v Southam\todi\t"
             "Rain stopped play\n");
    QCOMPARE(run.err, "stumpwatch-feed: CricketData.org: 42 of 100 calls used today\n");
    QCOMPARE(fake.Calls(), 1);

    // A key the fake does not know; the address set above is still in place.
    qputenv("CRICKETDATA_API_KEY", "00000000-0000-0000-0000-000000000000");
    const ProgramRun refused =
        RunProgram(FeedProgram(), {"--cricketdata-list"}, std::chrono::seconds(60));
    QVERIFY(refused.finished);
    QCOMPARE(refused.exitCode, 1);
    QVERIFY(refused.out.isEmpty());
    QCOMPARE(refused.err.count('\n'), 1);
    QVERIFY2(refused.err.contains("Invalid API Key"), refused.err.constData());
    // The address is quoted from the offset on, with the key left out of the query.
    QVERIFY2(refused.err.contains(base + "/currentMatches?offset=0"), refused.err.constData());
    // Looks for the start of the key alone, so a shortened key would be caught too.
    QVERIFY(!refused.err.contains("00000000-0000"));
}

// The class with Q_OBJECT is defined in a .cpp file, so the code moc makes for it has to be
// included below, or the program would not link.
QTEST_MAIN(TestLiveFeed)
#include "tst_livefeed.moc"
