// SPDX-License-Identifier: MIT
// The same balls, told by a live provider or replayed from Cricsheet's
// record, must raise the same alerts: the live feed's cards are read by the
// same cycle and rules as the replay's.
#include "cardtext.h"
#include "cricketdata.h"
#include "cricsheetplayer.h"
#include "cricsheetreader.h"
#include "feedxml.h"
#include "livecard.h"
#include "livesteps.h"
#include "monitorhost.h"
#include "providerplay.h"
#include "scorecycle.h"
#include "settingkeys.h"

#include <QJsonDocument>
#include <QtTest>
#include <deque>
#include <set>

namespace {

constexpr int32_t kEveryAlert = NOTIFY_BOWLER | NOTIFY_BATSMAN | NOTIFY_SIX | NOTIFY_FOUR |
                                NOTIFY_NOBALL | NOTIFY_WIDE | NOTIFY_RUNS | NOTIFY_CENTURY;

class AlertHost : public MonitorHost {
public:
    void Deliver(PollOutcome outcome) override
    {
        captions << OutcomeCaption(outcome);
        if (outcome.card)
            messages.insert(outcome.card->result.status);
        for (const NotifyItem& item : outcome.alerts)
            alerts << item.text;
    }
    int32_t IntervalSecs() const override { return 1; }
    int32_t AlertMask() const override { return kEveryAlert; }

    QStringList captions;
    QStringList alerts;
    std::set<QString> messages;
};

// The alerts a sequence of cards raises, read as StumpWatch reads them.
AlertHost Run(const std::vector<std::string>& documents)
{
    AlertHost host;
    std::deque<std::string> left(documents.begin(), documents.end());
    ScoreCycle cycle(
        host,
        [&left] {
            const QByteArray page = QByteArray::fromStdString(left.front());
            left.pop_front();
            return FetchResult(FetchedPage{page, "utf-8", "text/xml"});
        },
        BuildNotifyTemplates(RectL{0, 0, 210, 82}));
    while (!left.empty())
        cycle.Run();
    return host;
}

// What only the wording of the two sources tells apart is left out: the
// status news (its own text in each) and the result's news after its
// double blank.
QStringList BallAlerts(const AlertHost& host)
{
    QStringList alerts;
    for (const QString& text : host.alerts) {
        if (host.messages.count(text))
            continue;
        const qsizetype news = text.indexOf(QLatin1String("  "));
        alerts << (text.contains(QLatin1String(" won")) && news > 0 ? text.left(news) : text);
    }
    return alerts;
}

} // namespace

class TestLiveAlerts : public QObject {
    Q_OBJECT

private slots:
    void sameBallsSameAlerts();
};

void TestLiveAlerts::sameBallsSameAlerts()
{
    CricsheetMatch match;
    std::string error;
    QVERIFY2(CricsheetReader::ReadFile(STUMPWATCH_FIXTURES "/live-match.json", match, error),
             error.c_str());

    std::vector<std::string> replayed;
    const CricsheetPlayer player(match);
    for (const FeedCard& card : player.Cards())
        replayed.push_back(WriteFeedXml(card));

    std::vector<std::string> live;
    LiveMemory memory;
    LiveSteps steps;
    int hits = 0;
    const ProviderPlay provider(match);
    for (const QJsonObject& data : provider.Answers()) {
        const QJsonObject answer{
            {"status", "success"},
            {"data", data},
            {"info", QJsonObject{{"hitsToday", ++hits}, {"hitsLimit", 2000}, {"hitsUsed", 1}}}};
        CdAnswer read;
        QVERIFY2(ReadCricketDataAnswer(QJsonDocument(answer).toJson(QJsonDocument::Compact),
                                       CdCall::MatchScorecard, read, error),
                 error.c_str());
        QVERIFY(read.success && read.match);
        for (const FeedCard& card : steps.Next(MakeLiveCard(*read.match, memory)))
            live.push_back(WriteFeedXml(card));
    }

    const AlertHost fromReplay = Run(replayed);
    const AlertHost fromLive = Run(live);
    QVERIFY(!BallAlerts(fromReplay).isEmpty());
    QCOMPARE(BallAlerts(fromLive), BallAlerts(fromReplay));

    // The news: the toss, the break, the chase's first word and the result,
    // not a status pop-up for every run of the chase.
    const QStringList news = [&fromLive] {
        QStringList texts;
        for (const QString& text : fromLive.alerts)
            if (fromLive.messages.count(text))
                texts << text;
        return texts;
    }();
    QVERIFY2(news.size() <= 4, qPrintable(news.join(QLatin1String(" | "))));
    QCOMPARE(fromLive.captions.last(),
             QStringLiteral("Match at Brookfield Oval  . Batting - Hillcrest , Tot : 23/1  "));
}

QTEST_MAIN(TestLiveAlerts)
#include "tst_livealerts.moc"
