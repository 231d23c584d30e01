// SPDX-License-Identifier: MIT
// The monitor, with the real HTTP fetcher, follows simulated and real matches
// served on loopback; its alerts must tell what the simulator says happened,
// or what the match's own ball-by-ball record says.
#include "cricsheetreader.h"
#include "cricsheetsource.h"
#include "feedserver.h"
#include "matchalerts.h"
#include "pagesource.h"
#include "scorecycle.h"
#include "scoremonitor.h"
#include "settingkeys.h"
#include "simsource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace {

using Kind = MatchEvent::Kind;
constexpr int32_t kEveryAlert = NOTIFY_BOWLER | NOTIFY_BATSMAN | NOTIFY_SIX | NOTIFY_FOUR |
                                NOTIFY_NOBALL | NOTIFY_WIDE | NOTIFY_RUNS | NOTIFY_CENTURY;

// Keeps the alerts of each poll apart.
class CycleHost : public MonitorHost {
public:
    explicit CycleHost(int32_t mask = kEveryAlert) : mask_(mask) {}
    // Polls through `fetch` open a list each: a poll that changed nothing
    // delivers nothing.
    PageFetch Counted(PageFetch fetch)
    {
        return [this, fetch = std::move(fetch)] {
            {
                std::lock_guard lock(mutex_);
                cycles_.emplace_back();
            }
            return fetch();
        };
    }
    void Deliver(PollOutcome outcome) override
    {
        if (!outcome.card || outcome.connecting)
            return;
        std::lock_guard lock(mutex_);
        scores_.push_back(*outcome.card);
        for (NotifyItem& item : outcome.alerts)
            cycles_.back().push_back(std::move(item));
    }
    int32_t IntervalSecs() const override { return 1; }
    int32_t AlertMask() const override { return mask_; }

    std::vector<std::vector<NotifyItem>> Cycles() const
    {
        std::lock_guard lock(mutex_);
        return cycles_;
    }
    std::vector<MatchScore> Scores() const
    {
        std::lock_guard lock(mutex_);
        return scores_;
    }

private:
    const int32_t mask_;
    mutable std::mutex mutex_;
    std::vector<MatchScore> scores_;
    std::vector<std::vector<NotifyItem>> cycles_;
};

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

int FirstSeed(int overs, const std::function<bool(const MatchSim&)>& wanted)
{
    for (int seed = 1; seed < 500; ++seed) {
        MatchSim sim(
            MatchConfig{.overs = overs, .seed = uint64_t(seed), .breakSteps = 2, .dated = {}});
        while (sim.Advance()) {
        }
        if (wanted(sim))
            return seed;
    }
    return 0;
}

bool Has(const MatchSim& sim, Kind kind)
{
    for (const MatchEvent& e : sim.Events()) {
        if (e.kind == kind)
            return true;
    }
    return false;
}

QByteArray Url(const FeedServer& server)
{
    return QByteArray::fromStdString(server.Url());
}

// What a reader of every document of a real match must be told, worked out
// from the file's own ball-by-ball record rather than from the feed's cards.
struct RealMatchAlerts {
    QStringList innings; // announcements, in order
    QStringList bowlers; // in order of coming on
    QStringList fours;   // the hitter, in order
    QStringList sixes;
    QStringList centuries;     // "name hundreds", in order
    QStringList outs;          // the batter leaving the crease, sorted
    std::set<QString> batters; // everyone who came to the crease
};

RealMatchAlerts FromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QString toss = root["info"].toObject()["toss"].toObject()["winner"].toString();
    const QJsonArray innings = root["innings"].toArray();
    const QStringList ordinals{"1st", "2nd", "3rd", "4th"};
    RealMatchAlerts want;
    int regular = 0, superOvers = 0;
    QString bowlerOn;
    for (qsizetype i = 0; i < innings.size(); ++i) {
        const QJsonObject inn = innings[i].toObject();
        const QString name = inn["super_over"].toBool() ? QString("Super Over %1").arg(++superOvers)
                                                        : ordinals.value(regular++);
        want.innings << name + " Innings  , Toss won by : " + toss +
                            " , Batting : " + inn["team"].toString();
        std::map<QString, int> runs;
        QJsonObject last;
        for (const QJsonValue over : inn["overs"].toArray()) {
            for (const QJsonValue d : over.toObject()["deliveries"].toArray()) {
                const QJsonObject ball = d.toObject();
                const QString batter = ball["batter"].toString();
                const QString bowler = ball["bowler"].toString();
                want.batters.insert(batter);
                want.batters.insert(ball["non_striker"].toString());
                if (bowler != bowlerOn)
                    want.bowlers << bowler;
                bowlerOn = bowler;
                const QJsonObject r = ball["runs"].toObject();
                const int hit = r["batter"].toInt();
                if (!r["non_boundary"].toBool() && hit == 4)
                    want.fours << batter;
                if (!r["non_boundary"].toBool() && hit == 6)
                    want.sixes << batter;
                const int before = runs[batter];
                runs[batter] += hit;
                if (runs[batter] / 100 > before / 100)
                    want.centuries << QString("%1 %2").arg(batter).arg(runs[batter] / 100);
                for (const QJsonValue w : ball["wickets"].toArray())
                    want.outs << w.toObject()["player_out"].toString();
                last = ball;
            }
        }
        // Between innings the not-out batters walk off; after the last one
        // they stay on the card.
        if (i + 1 < innings.size()) {
            for (const char* end : {"batter", "non_striker"}) {
                const QString name = last[end].toString();
                bool out = false;
                for (const QJsonValue w : last["wickets"].toArray())
                    out = out || w.toObject()["player_out"].toString() == name;
                if (!out)
                    want.outs << name;
            }
        }
    }
    want.outs.sort();
    return want;
}

} // namespace

class TestFeedEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void everyDocumentAnnounced_data();
    void everyDocumentAnnounced();
    void monitorThreadFollowsToResult();
    void followsRealMatch_data();
    void followsRealMatch();
};

void TestFeedEndToEnd::everyDocumentAnnounced_data()
{
    QTest::addColumn<int>("overs");
    QTest::addColumn<int>("seed");
    const auto chaseWon = [](const MatchSim& s) { return s.Books()[1].runs > s.Books()[0].runs; };
    const auto defended = [](const MatchSim& s) { return s.Books()[1].runs < s.Books()[0].runs; };
    const auto tied = [](const MatchSim& s) { return s.Books()[1].runs == s.Books()[0].runs; };
    const auto allOut = [](const MatchSim& s) { return s.Books()[0].wickets == 10; };
    const auto century = [](const MatchSim& s) { return Has(s, Kind::Century); };
    QTest::newRow("chase won") << 3 << FirstSeed(3, chaseWon);
    QTest::newRow("total defended") << 3 << FirstSeed(3, defended);
    QTest::newRow("tie") << 2 << FirstSeed(2, tied);
    QTest::newRow("all out first") << 10 << FirstSeed(10, allOut);
    QTest::newRow("century") << 50 << FirstSeed(50, century);
}

// One document per poll: each poll must raise exactly the alerts for what
// happened in that document, and the result once.
void TestFeedEndToEnd::everyDocumentAnnounced()
{
    QFETCH(int, overs);
    QFETCH(int, seed);
    QVERIFY2(seed > 0, "no seed plays such a match");

    SimSource source(
        MatchConfig{.overs = overs, .seed = uint64_t(seed), .breakSteps = 2, .dated = {}});
    FeedServer server(source, Pacing{.secondsPerStep = 0, .perRequest = true});
    std::string error;
    QVERIFY2(server.Listen(0, error), error.c_str());
    server.Start();

    CycleHost host;
    FetchOptions options;
    options.url = Url(server);
    PageSource page = FeedPageSource(options);
    ScoreCycle cycle(host, host.Counted(page.fetch), BuildNotifyTemplates(RectL{0, 0, 210, 82}));
    const int after = 3; // polls after the end, to see that the result stays said once
    do {
        QVERIFY(cycle.Run());
    } while (!source.Sim().Finished());
    for (int i = 0; i < after; ++i)
        QVERIFY(cycle.Run());
    server.Stop();

    const std::vector<QStringList> expected = ExpectedAlerts(source.Sim());
    const auto cycles = host.Cycles();
    QCOMPARE(cycles.size(), expected.size() + after);
    int results = 0;
    for (size_t i = 0; i < cycles.size(); ++i) {
        QStringList texts;
        for (const NotifyItem& item : cycles[i]) {
            texts << item.text;
            if (item.seconds == 0)
                ++results;
        }
        texts.sort();
        const QStringList want = i < expected.size() ? expected[i] : QStringList();
        if (texts != want) {
            qWarning() << "document" << i << "raised" << texts << "but the match says" << want;
            QFAIL("alerts disagree with the match");
        }
    }
    const bool winner = !source.Sim().Card().winningTeam.empty();
    QCOMPARE(results, winner ? 1 : 0);
    QCOMPARE(host.Scores().back().result.status, Q(source.Sim().Card().message));
}

// The real monitor thread, polling at its own pace, against a match that
// moves on with time: it reaches the result and says it once.
void TestFeedEndToEnd::monitorThreadFollowsToResult()
{
    SimSource source(MatchConfig{.overs = 1, .seed = 4, .breakSteps = 1, .dated = {}});
    FeedServer server(source, Pacing{.secondsPerStep = 0.05, .perRequest = false});
    std::string error;
    QVERIFY2(server.Listen(0, error), error.c_str());
    server.Start();

    CycleHost host;
    FetchOptions options;
    options.url = Url(server);
    PageSource page = FeedPageSource(options);
    page.fetch = host.Counted(page.fetch);
    ScoreMonitor monitor(host, page, BuildNotifyTemplates(RectL{0, 0, 210, 82}));
    monitor.Start();
    const auto resultSeen = [&host] {
        const auto scores = host.Scores();
        return !scores.empty() && !scores.back().details.status.compare("Match over");
    };
    QTRY_VERIFY_WITH_TIMEOUT(resultSeen(), 60000);
    const size_t polls = host.Cycles().size();
    QTRY_VERIFY_WITH_TIMEOUT(host.Cycles().size() >= polls + 2, 60000);
    monitor.Stop();
    server.Stop();

    // Whatever the polls caught must be something that happened.
    std::set<QString> bowlers, batsmen, fours, sixes;
    for (const MatchEvent& e : source.Sim().Events()) {
        bowlers.insert(Q(e.bowler));
        batsmen.insert(Q(e.batsman));
        if (e.kind == Kind::Ball && e.batRuns == 4)
            fours.insert(Q(e.batsman));
        if (e.kind == Kind::Ball && e.batRuns == 6)
            sixes.insert(Q(e.batsman));
    }
    int results = 0;
    for (const auto& cycle : host.Cycles()) {
        for (const NotifyItem& item : cycle) {
            const QString& t = item.text;
            if (t.startsWith("current bowler "))
                QVERIFY2(bowlers.count(t.mid(15)), qPrintable(t));
            else if (t.endsWith(" ' FOUR ' "))
                QVERIFY2(fours.count(t.chopped(10)), qPrintable(t));
            else if (t.contains(" ' SIXER"))
                QVERIFY2(sixes.count(t.left(t.indexOf(" ' SIXER"))), qPrintable(t));
            else if (t.endsWith(" Out") || t.endsWith(" Out "))
                QVERIFY2(batsmen.count(t.left(t.lastIndexOf(" Out"))), qPrintable(t));
            results += item.seconds == 0;
        }
    }
    QCOMPARE(results, source.Sim().Card().winningTeam.empty() ? 0 : 1);
}

void TestFeedEndToEnd::followsRealMatch_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("news"); // every status message, in order
    QTest::addColumn<QString>("result");

    QTest::newRow("Test: declaration, follow-on, won by 1 run")
        << "1322356.json"
        << QStringList{"New Zealand won the toss and chose to field",
                       "England declared",
                       "Innings break",
                       "Follow-on enforced",
                       "Innings break",
                       "England need 258 runs to win"}
        << "New Zealand won  Won by 1 run";
    const QString usa = "United States of America";
    QTest::newRow("T20: tie and Super Over")
        << "1415711.json" << QStringList{usa + " won the toss and chose to field",
                                         "Innings break",
                                         usa + " need 160 runs in 20 overs",
                                         usa + " need 45 runs from 30 balls",
                                         usa + " need 34 runs from 24 balls",
                                         usa + " need 28 runs from 18 balls",
                                         usa + " need 21 runs from 12 balls",
                                         usa + " need 15 runs from 6 balls",
                                         "Match tied, Super Over to follow",
                                         "Innings break",
                                         "Pakistan need 19 runs from 6 balls"}
        << usa + " won  Won the Super Over after a tie";
}

// The real monitor and fetcher read every document of a real match, one
// per poll: each innings, bowler, wicket, four, six and century of the
// match's own record is told once, in order, with the news and the result.
void TestFeedEndToEnd::followsRealMatch()
{
    QFETCH(QString, file);
    QFETCH(QStringList, news);
    QFETCH(QString, result);

    const QString path = QStringLiteral(STUMPWATCH_MATCHES) + "/" + file;
    CricsheetMatch match;
    std::string error;
    QVERIFY2(CricsheetReader::ReadFile(path.toStdString(), match, error), error.c_str());
    CricsheetSource source(std::move(match));
    const size_t documents = source.Count();
    FeedServer server(source, Pacing{.secondsPerStep = 0, .perRequest = true});
    QVERIFY2(server.Listen(0, error), error.c_str());
    server.Start();

    // Runs, wides and no balls are left out: they only repeat the rest.
    CycleHost host(NOTIFY_BOWLER | NOTIFY_BATSMAN | NOTIFY_SIX | NOTIFY_FOUR | NOTIFY_CENTURY);
    FetchOptions options;
    options.url = Url(server);
    PageSource page = FeedPageSource(options);
    ScoreCycle cycle(host, host.Counted(page.fetch), BuildNotifyTemplates(RectL{0, 0, 210, 82}));
    const size_t after = 3; // polls after the end: the result is said once
    for (size_t i = 0; i < documents + after; ++i)
        QVERIFY(cycle.Run());
    server.Stop();
    QCOMPARE(host.Cycles().size(), documents + after);

    RealMatchAlerts got;
    QStringList statuses, results, pairs;
    for (const auto& poll : host.Cycles()) {
        for (const NotifyItem& item : poll) {
            const QString& t = item.text;
            if (item.seconds == 0)
                results << t;
            else if (t.startsWith("current bowler "))
                got.bowlers << t.mid(15);
            else if (t.contains(" Innings  , Toss won by : "))
                got.innings << t;
            else if (t.endsWith(" ' FOUR ' "))
                got.fours << t.chopped(10);
            else if (t.endsWith(" ' SIXER' ") || t.endsWith(" ' SIXER ' "))
                got.sixes << t.left(t.indexOf(" ' SIXER"));
            else if (t.startsWith("Current Players   "))
                pairs << t.mid(18).split(" , ");
            else if (t.endsWith(" hits century "))
                got.centuries << t.chopped(14) + " 1";
            else if (t.contains(" hits ") && t.endsWith(" century"))
                got.centuries << t.left(t.indexOf(" hits ")) + " " + t.section(' ', -2, -2);
            else if (t.endsWith(" Out ") || t.endsWith(" Out"))
                got.outs << t.left(t.lastIndexOf(" Out"));
            else
                statuses << t;
        }
    }
    got.outs.sort();
    for (const QString& name : pairs)
        got.batters.insert(name);

    const RealMatchAlerts want = FromFile(path);
    QCOMPARE(got.innings, want.innings);
    QCOMPARE(got.bowlers, want.bowlers);
    QCOMPARE(got.fours, want.fours);
    QCOMPARE(got.sixes, want.sixes);
    QCOMPARE(got.centuries, want.centuries);
    QCOMPARE(got.outs, want.outs);
    QVERIFY(got.batters == want.batters);
    QCOMPARE(statuses, news);
    QCOMPARE(results, QStringList{result});
}

QTEST_MAIN(TestFeedEndToEnd)
#include "tst_feedendtoend.moc"
