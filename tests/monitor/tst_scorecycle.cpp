// SPDX-License-Identifier: MIT
#include "fakehost.h"
#include "fixture.h"
#include "scorecycle.h"
#include "settingkeys.h"
#include "visualorder.h"

#include <QTest>
#include <deque>

namespace {

// A card with one status text and, optionally, a result.
QByteArray StatusCard(const char* status, const char* winner = "", const char* bowler = "B1")
{
    // The status, winner and bowler go into the XML unescaped, so callers pass plain text. Wickets
    // won by is 6 in every card; the winner decides whether that becomes a result. The page ends
    // in "</scorecard>", which samePageAgain relies on to tell a good page from a broken one.
    return QByteArray("<scorecard><currentinnings>2</currentinnings>"
                      "<resulttype winningteam=\"") +
           winner + "\" wonbywickets=\"6\" message=\"" + status +
           "\"/><otherdetail venue=\"City Ground\"/><teamA runs=\"10\" wickets=\"1\">North</teamA>"
           "<bowler name=\"" +
           bowler + "\"/></scorecard>";
}

// Feeds the cycle one scripted answer per download.
class ScriptedFeed {
public:
    void Page(const QByteArray& page, const QByteArray& charset = {})
    {
        steps_.push_back(FetchedPage{page, charset, {}});
    }
    void Failure(const QString& error) { steps_.push_back(FetchResult::Failed(error)); }
    void Step(FetchResult result) { steps_.push_back(std::move(result)); }

    // The returned function holds a pointer to this feed, so the feed must outlive the cycle that
    // takes it. The tests declare the feed before the cycle, which destroys the cycle first.
    PageFetch Source()
    {
        return [this] {
            ++calls;
            // Running out of answers ends the whole test program, so a cycle that downloads more
            // often than scripted cannot pass unnoticed.
            if (steps_.empty())
                qFatal("script exhausted");
            // Copied out before the pop, which destroys the queued element.
            FetchResult step = steps_.front();
            steps_.pop_front();
            return step;
        };
    }

    // Counts every download asked for, failed ones included, so a test can tell a poll that
    // fetched and kept quiet from one that never fetched.
    int calls = 0;

private:
    std::deque<FetchResult> steps_;
};

} // namespace

// Each test scripts a feed, builds a cycle on a fake host and calls Run() once per scripted
// answer, then reads what the host was given. Qt Test runs the private slots in order, and a slot
// named with _data supplies the rows for the slot of the same name.
class TestScoreCycle : public QObject {
    Q_OBJECT

private slots:
    void startUp();
    void firstGoodCycle();
    void workedExample();
    void failedCyclesBetweenGoodOnes();
    void parseFailureKeepsBoard();
    void liveFeedStateToldWhenItChanges();
    void missingElements();
    void notAScoreCard_data();
    void notAScoreCard();
    void charsetGoesToTheParser();
    void cleanedBeforeReading_data();
    void cleanedBeforeReading();
    void samePageAgain_data();
    void samePageAgain();
    void unchangedPollDeliversNothing_data();
    void unchangedPollDeliversNothing();
    void resultThenStatus();
    void maskChangeApplies();
    void stopAfterDownload();
    void feedTextKeepsOwnTextReading_data();
    void feedTextKeepsOwnTextReading();
};

// Construction alone tells the first caption; the download waits for Run(). Later tests depend on
// this: captions()[0] is the start's caption and the first poll's caption is at index 1.
void TestScoreCycle::startUp()
{
    FakeHost host;
    ScriptedFeed feed;
    ScoreCycle cycle(host, feed.Source(), TestTemplates(RectL{0, 0, 220, 90}));
    QCOMPARE(host.captions(), QStringList{"Connecting..."});
    QCOMPARE(feed.calls, 0);
    // The Six family gets its own height: a rectangle ending at 90 goes in and the Six template
    // ends at 110.
    QCOMPARE(cycle.templates()[AlertFamily::Six].rect, (RectL{0, 0, 220, 110}));
    QVERIFY(!cycle.havePrevious());
    QCOMPARE(cycle.previous(), MatchScore{});
}

void TestScoreCycle::firstGoodCycle()
{
    // The card already names a bowler and two batsmen, and a status: only
    // the status is announced.
    FakeHost host;
    ScriptedFeed feed;
    feed.Page(Fixture("example-card.xml"));
    ScoreCycle cycle(host, feed.Source(), TestTemplates());
    QVERIFY(cycle.Run());

    QCOMPARE(feed.calls, 1);
    QCOMPARE(host.scores().size(), 1u);
    QCOMPARE(host.scores()[0].batsman1.name, QStringLiteral("Batter One"));
    QCOMPARE(host.captions().last(),
             QStringLiteral("Match at City Ground  . Batting - Team North , Tot : 187/4  "));
    QCOMPARE(host.targets(), QStringList{"Target : 245"});
    QCOMPARE(host.notifyTexts(), QStringList{"In progress"});
    // A status text goes out through the Match family's template; a result has a family of its
    // own, as resultThenStatus shows.
    QCOMPARE(host.notifies()[0].rect, cycle.templates()[AlertFamily::Match].rect);
    QVERIFY(cycle.havePrevious());
    // The card just delivered becomes the one that the next poll is compared with.
    QCOMPARE(cycle.previous(), host.scores()[0]);
}

void TestScoreCycle::workedExample()
{
    FakeHost host;
    ScriptedFeed feed;
    feed.Page(Fixture("worked-example-1.xml"));
    feed.Page(Fixture("worked-example-2.xml"));
    ScoreCycle cycle(host, feed.Source(), TestTemplates());
    QVERIFY(cycle.Run());
    // The first card announces nothing, so all five texts below come from comparing the second
    // card with it.
    QVERIFY(host.notifies().empty());
    QVERIFY(cycle.Run());

    const NotifyTemplates& t = cycle.templates();
    const std::vector<NotifyItem> posted = host.notifies();
    QCOMPARE(host.notifyTexts(), (QStringList{"P2 Out", "P1 ' FOUR ' ", "B1 gives no ball",
                                              "P1 - 6 runs  ", "P1 hits century "}));
    // The family expected for each alert, in posting order. The fourth text, "P1 - 6 runs  ",
    // belongs to Batsman and not to Six.
    const NotifyItem* families[] = {&t[AlertFamily::Batsman], &t[AlertFamily::Four],
                                    &t[AlertFamily::Bowler], &t[AlertFamily::Batsman],
                                    &t[AlertFamily::Batsman]};
    // The index stays within the five entries of families because the text comparison above has
    // already returned from the test if the number of alerts differs.
    for (size_t i = 0; i < posted.size(); ++i) {
        QCOMPARE(posted[i].textColour, families[i]->textColour);
        QCOMPARE(posted[i].rect, families[i]->rect);
        QCOMPARE(posted[i].picture.size(), families[i]->picture.size());
    }
    // The template keeps its family's latest text.
    QCOMPARE(t[AlertFamily::Batsman].text, QStringLiteral("P1 hits century "));
    // No alert used the Six family, so its template still has the text it began with.
    QCOMPARE(t[AlertFamily::Six].text, QStringLiteral("No Comments"));
    QCOMPARE(host.captions().last(),
             QStringLiteral("Match at City Ground  . Batting - Team North , Tot : 219/4  "));
    // The target is told with each delivered card, even when its value has not changed.
    QCOMPARE(host.targets(), (QStringList{"Target : 0", "Target : 0"}));
}

void TestScoreCycle::failedCyclesBetweenGoodOnes()
{
    FakeHost host;
    ScriptedFeed feed;
    feed.Page(Fixture("worked-example-1.xml"));
    feed.Failure(QStringLiteral("Connection refused"));
    feed.Page("<scorecard><bowler name=\"X\">");
    feed.Page(Fixture("worked-example-2.xml"));
    ScoreCycle cycle(host, feed.Source(), TestTemplates());
    // Run() returns true for the refused connection and the broken page as well: a failed poll is
    // told to the host and does not end the polling.
    for (int i = 0; i < 4; ++i)
        QVERIFY(cycle.Run());

    QCOMPARE(feed.calls, 4);
    // Index 0 is "Connecting...", so mid(1, 3) is the first card's caption followed by the two
    // failures. The mid(2, 2) below leaves just the failures.
    QCOMPARE(host.captions().mid(1, 3),
             (QStringList{"Match at City Ground  . Batting - Team North , Tot : 212/3  ",
                          "Could not get score  error Connection refused", "XML Parser error"}));
    // The failures are told as failures too, with the caption's text.
    QCOMPARE(host.failures(), host.captions().mid(2, 2));
    // Compared with the first card, not with the broken ones: one change.
    QCOMPARE(host.notifyTexts(), (QStringList{"P2 Out", "P1 ' FOUR ' ", "B1 gives no ball",
                                              "P1 - 6 runs  ", "P1 hits century "}));
    // Four polls, two of them good: a failure delivers neither a score nor a target.
    QCOMPARE(host.scores().size(), 2u);
    QCOMPARE(host.targets().size(), 2);
}

void TestScoreCycle::liveFeedStateToldWhenItChanges()
{
    FakeHost host;
    ScriptedFeed feed;
    const QString why = QStringLiteral("The provider refused the key; next try at 14:05");
    // The -1 stands in the age field and gives a state with updated unset. The 3 in the next note
    // gives one with updated set.
    const FeedNote waiting{QStringLiteral("CricketData.org"), why, -1, 15};
    const FeedNote fresh{QStringLiteral("CricketData.org"), {}, 3, 15};
    feed.Step(FetchResult::Failed(why).WithNote(waiting));
    feed.Step(FetchResult(FetchedPage{Fixture("worked-example-1.xml"), {}, {}}).WithNote(fresh));
    // The same answer polled again: older by the poll's time, the same state.
    FeedNote again = fresh;
    // The age differs while source, status and interval stay equal. A comparison that took in the
    // raw age would report a new state on every poll.
    again.ageSecs += 1;
    feed.Step(FetchResult(FetchedPage{Fixture("worked-example-1.xml"), {}, {}}).WithNote(again));
    // The feed itself is gone: its last word stands.
    feed.Failure(QStringLiteral("Connection refused"));
    ScoreCycle cycle(host, feed.Source(), TestTemplates());
    for (int i = 0; i < 4; ++i)
        QVERIFY(cycle.Run());

    // The feed's own line is the failure the caption tells, before any card.
    QCOMPARE(host.captions().at(1), "Could not get score  error " + why);
    const std::vector<LiveState> states = host.liveStates();
    // Five occasions, three states: the start, the refused key and the fresh card each give one.
    // The repeated answer and the final failure, which carries no note, add none.
    QCOMPARE(states.size(), 3u);
    QVERIFY(states[0].source.isEmpty()); // a new match forgets the last feed's word
    QCOMPARE(states[1].status, why);
    QVERIFY(!states[1].updated);
    QVERIFY(states[2].status.isEmpty());
    QVERIFY(states[2].updated);
    QCOMPARE(states[2].intervalSecs, 15);
}

void TestScoreCycle::parseFailureKeepsBoard()
{
    FakeHost host;
    ScriptedFeed feed;
    feed.Page(Fixture("example-card.xml"));
    feed.Page("<html>Service unavailable");
    ScoreCycle cycle(host, feed.Source(), TestTemplates());
    QVERIFY(cycle.Run());
    // A copy taken before the bad page, so the comparison below would show any change that the
    // second Run() made to the kept card.
    const MatchScore good = cycle.previous();
    QVERIFY(cycle.Run());

    QCOMPARE(host.captions().last(), QStringLiteral("XML Parser error"));
    QCOMPARE(host.scores().size(), 1u); // the board keeps the last good card
    QCOMPARE(cycle.previous(), good);
    QCOMPARE(host.targets().size(), 1);
}

// An empty currentinnings is enough to make the page a score card, unlike the bare root in
// notAScoreCard_data. All the fields then keep their defaults, and the caption is built from empty
// names and zeros.
void TestScoreCycle::missingElements()
{
    FakeHost host;
    ScriptedFeed feed;
    feed.Page("<scorecard><currentinnings/></scorecard>");
    ScoreCycle cycle(host, feed.Source(), TestTemplates());
    QVERIFY(cycle.Run());
    QCOMPARE(host.captions().last(), QStringLiteral("Match at   . Batting -  , Tot : 0/0  "));
    QCOMPARE(host.targets(), QStringList{"Target : 0"});
    QCOMPARE(host.scores().size(), 1u);
    // This card equals the default that previous() gives before any card has come, yet it is
    // delivered: the first card counts as new whatever it holds.
    QCOMPARE(host.scores()[0], MatchScore{});
    QVERIFY(host.notifies().empty());
}

void TestScoreCycle::notAScoreCard_data()
{
    QTest::addColumn<QByteArray>("page");

    // Well-formed XML, so the parser accepts it and the page has to be turned down for its
    // content. The broken HTML in parseFailureKeepsBoard ends in "XML Parser error" instead.
    QTest::newRow("XHTML maintenance page")
        << QByteArray("<?xml version='1.0'?>\n<html xmlns='http://www.w3.org/1999/xhtml'><head>"
                      "<title>Down for maintenance</title></head><body><p>Back soon</p></body>"
                      "</html>");
    QTest::newRow("an empty root") << QByteArray("<scorecard/>");
    // A name inside a comment is not an element, and x:batsman is in another namespace, so neither
    // makes the page a card.
    QTest::newRow("card names only in a comment or with a prefix")
        << QByteArray("<c xmlns:x='u'><!-- <bowler name='B'/> --><x:batsman name='P'/></c>");
}

void TestScoreCycle::notAScoreCard()
{
    QFETCH(QByteArray, page);

    // Between two polls of the same card: the page changes nothing, and the
    // card coming back is no change either.
    FakeHost host;
    ScriptedFeed feed;
    feed.Page(Fixture("worked-example-1.xml"));
    feed.Page(page);
    feed.Page(Fixture("worked-example-1.xml"));
    ScoreCycle cycle(host, feed.Source(), TestTemplates());
    QVERIFY(cycle.Run());
    const MatchScore good = cycle.previous();
    const size_t alerts = host.notifies().size();
    QVERIFY(cycle.Run());
    QCOMPARE(host.captions().last(), QStringLiteral("Could not get score  error Not a score card"));
    QCOMPARE(host.scores().size(), 1u);
    QCOMPARE(cycle.previous(), good);
    QCOMPARE(host.notifies().size(), alerts);
    QCOMPARE(host.targets().size(), 1);
    QVERIFY(cycle.Run());
    // The entry at index 1 is the first poll's caption. The card's return must replace the error
    // text even though the card itself is unchanged.
    QCOMPARE(host.captions().last(), host.captions()[1]);
    QCOMPARE(host.notifies().size(), alerts);
}

void TestScoreCycle::charsetGoesToTheParser()
{
    // The same undeclared 8-bit bytes, once named Greek by the response and
    // once with no charset at all (Windows-1252).
    FakeHost host;
    ScriptedFeed feed;
    const QByteArray card = "<scorecard><bowler name=\"\xc1\"/></scorecard>";
    feed.Page(card, "ISO-8859-7");
    // Same bytes, different charset: this must not be taken for the page fetched before. If it
    // were, the second card would count as unchanged and the host would hold one score instead of
    // two.
    feed.Page(card);
    ScoreCycle cycle(host, feed.Source(), TestTemplates());
    QVERIFY(cycle.Run());
    QVERIFY(cycle.Run());
    QCOMPARE(host.scores().size(), 2u);
    // Byte 0xC1 is capital alpha, U+0391, in ISO-8859-7 and A with acute, U+00C1, in Windows-1252.
    QCOMPARE(host.scores()[0].bowler.name, QString(QChar(0x0391)));
    QCOMPARE(host.scores()[1].bowler.name, QString(QChar(0x00C1)));
}

void TestScoreCycle::cleanedBeforeReading_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("read");

    // Just the ampersand goes. The spaces on both sides of it stay, which leaves two in a row.
    QTest::newRow("a bare ampersand") << QByteArray("Smith & Jones") << "Smith  Jones";
    // The cleaning works on raw bytes before entities are decoded, so "&amp;" loses its first
    // character and the rest is read as plain text.
    QTest::newRow("an entity loses its ampersand") << QByteArray("R&amp;D") << "Ramp;D";
    QTest::newRow("line breaks") << QByteArray("A<br>B<BR>C") << "ABC";
    // The null string marks a page that must fail to parse: <Br> is kept as a start tag, and
    // </teamA> then closes the wrong element.
    QTest::newRow("other breaks stay markup") << QByteArray("A<Br>B") << QString();
}

void TestScoreCycle::cleanedBeforeReading()
{
    // The page comes as the server sent it; what the cleaning leaves is read.
    QFETCH(QByteArray, name);
    QFETCH(QString, read);

    // The same page again is recognised as fetched: its card is taken
    // again, not read again.
    FakeHost host;
    ScriptedFeed feed;
    const QByteArray page =
        "<scorecard><teamA runs=\"1\">" + name + "</teamA><bowler name='B'/></scorecard>";
    feed.Page(page);
    feed.Page(page);
    ScoreCycle cycle(host, feed.Source(), TestTemplates());
    QVERIFY(cycle.Run());
    // Tests for null and not for empty, so a row could still expect an empty name from a page that
    // parses.
    if (read.isNull()) {
        QCOMPARE(host.captions().last(), QStringLiteral("XML Parser error"));
        QVERIFY(host.scores().empty());
        return;
    }
    QCOMPARE(host.scores().size(), 1u);
    QCOMPARE(host.scores()[0].teamA.team, read);
    QVERIFY(cycle.lastParseBytes() > 0);
    const int delivered = host.callCount();
    QVERIFY(cycle.Run());
    // Zero parsed bytes shows that the second poll reused the earlier card. The host's call count
    // alone could not show this, since a page parsed again to an equal card delivers nothing
    // either.
    QCOMPARE(cycle.lastParseBytes(), 0);
    // The same card: nothing for the window.
    QCOMPARE(host.callCount(), delivered);
    QCOMPARE(cycle.previous(), host.scores()[0]);
}

void TestScoreCycle::samePageAgain_data()
{
    // Each step is a page, or "!" for a failed download.
    QTest::addColumn<QList<QByteArray>>("steps");
    QTest::addColumn<QString>("lastCaption");
    QTest::addColumn<QStringList>("alerts");
    // The good pages delivered: a card already shown is not.
    QTest::addColumn<int>("shown");

    // Both cards have North batting at 10/1. The caption carries neither status nor winner, so one
    // expected caption serves all the rows.
    const QByteArray live = StatusCard("Live");
    const QByteArray won = StatusCard("North won", "North");
    const QString liveCaption =
        QStringLiteral("Match at City Ground  . Batting - North , Tot : 10/1  ");
    QTest::newRow("twice") << QList<QByteArray>{live, live} << liveCaption << QStringList{"Live"}
                           << 1;
    // The caption told of the failure: the card's caption is told again.
    QTest::newRow("after a failed download")
        << QList<QByteArray>{live, "!", live} << liveCaption << QStringList{"Live"} << 2;
    QTest::newRow("after a bad page") << QList<QByteArray>{live, "<scorecard><bowler", live}
                                      << liveCaption << QStringList{"Live"} << 2;
    // The alert is the winner, the margin and then the status message, with two spaces between.
    // Here the message is itself "North won".
    QTest::newRow("result announced once") << QList<QByteArray>{won, won, won} << liveCaption
                                           << QStringList{"North won by 6 wickets  North won"} << 1;
    // Each card is compared with the one just before it, not with all those seen. Going back to
    // the first page is therefore a change, and "Live" is announced a second time.
    QTest::newRow("back to an earlier card")
        << QList<QByteArray>{live, won, live} << liveCaption
        << QStringList{"Live", "North won by 6 wickets  North won", "Live"} << 3;
}

void TestScoreCycle::samePageAgain()
{
    QFETCH(QList<QByteArray>, steps);
    QFETCH(QString, lastCaption);
    QFETCH(QStringList, alerts);
    QFETCH(int, shown);

    FakeHost host;
    ScriptedFeed feed;
    for (const QByteArray& step : steps) {
        if (step == "!")
            feed.Failure(QStringLiteral("Connection refused"));
        else
            feed.Page(step);
    }
    ScoreCycle cycle(host, feed.Source(), TestTemplates());
    int good = 0;
    MatchScore lastCard;
    for (const QByteArray& step : steps) {
        QVERIFY(cycle.Run());
        // A failed download or a page cut short gives no card to compare, so the loop moves on.
        // This check goes by the page's ending, so a new bad page in the data must not end in
        // "</scorecard>".
        if (step == "!" || !step.endsWith("</scorecard>"))
            continue;
        ++good;
        // Each good page gives the card a parse of that page alone gives.
        FakeHost fresh;
        // A separate host, feed and cycle see this page alone, which gives the expected card
        // without any history from earlier polls.
        ScriptedFeed once;
        once.Page(step);
        ScoreCycle alone(fresh, once.Source(), TestTemplates());
        QVERIFY(alone.Run());
        lastCard = fresh.scores().back();
        // Holds for polls that deliver nothing too: the newest score on the host is then the equal
        // card from an earlier poll.
        QCOMPARE(host.scores().back(), lastCard);
    }
    // Not every good page is shown. In the row "twice" there are two good pages and one delivery;
    // after a failed download both are delivered.
    QVERIFY(good >= shown);
    QCOMPARE(int(host.scores().size()), shown);
    QCOMPARE(host.targets().size(), shown);
    QCOMPARE(cycle.previous(), lastCard);
    QCOMPARE(host.captions().last(), lastCaption);
    QCOMPARE(host.notifyTexts(), alerts);
}

void TestScoreCycle::unchangedPollDeliversNothing_data()
{
    // Each step is a page, or "!" for a failed download; after each, the
    // deliveries so far, the start's included.
    QTest::addColumn<QList<QByteArray>>("steps");
    QTest::addColumn<QList<int>>("delivered");

    const QByteArray live = StatusCard("Live");
    // Another page, read again, that gives the same card.
    const QByteArray spaced = live + "\n";
    QTest::newRow("same card read again")
        << QList<QByteArray>{live, spaced, live} << QList<int>{2, 2, 2};
    // The start counts as one delivery and a card as one more, although it brings score, caption,
    // target and any alerts together. Hence 2 after the first poll and 3 after the new bowler.
    QTest::newRow("a new bowler") << QList<QByteArray>{live, StatusCard("Live", "", "B2")}
                                  << QList<int>{2, 3};
    // Each failure is told; the card after one brings its caption back.
    QTest::newRow("failures between")
        << QList<QByteArray>{live, "!", "!", spaced, live} << QList<int>{2, 3, 4, 5, 5};
}

void TestScoreCycle::unchangedPollDeliversNothing()
{
    QFETCH(QList<QByteArray>, steps);
    QFETCH(QList<int>, delivered);

    FakeHost host;
    ScriptedFeed feed;
    for (const QByteArray& step : steps) {
        if (step == "!")
            feed.Failure(QStringLiteral("Connection refused"));
        else
            feed.Page(step);
    }
    ScoreCycle cycle(host, feed.Source(), TestTemplates());
    // The start's delivery, made before any poll, is the base that the expected counts build on.
    QCOMPARE(host.callCount(), 1);
    QList<int> counts;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        QVERIFY(cycle.Run());
        counts << host.callCount();
    }
    QCOMPARE(counts, delivered);
    QCOMPARE(host.captions().last(),
             QStringLiteral("Match at City Ground  . Batting - North , Tot : 10/1  "));
}

// Four cards, three alerts. The second names a winner and gives the result, with its status inside
// that text. The third changes just the status, which is announced as such. The fourth changes
// just the winner, and an announced result is not announced again.
void TestScoreCycle::resultThenStatus()
{
    FakeHost host;
    ScriptedFeed feed;
    feed.Page(StatusCard("Live"));
    feed.Page(StatusCard("North won", "North"));
    feed.Page(StatusCard("Presentation", "North"));
    feed.Page(StatusCard("Presentation", "South"));
    ScoreCycle cycle(host, feed.Source(), TestTemplates());
    for (int i = 0; i < 4; ++i)
        QVERIFY(cycle.Run());

    const std::vector<NotifyItem> posted = host.notifies();
    QCOMPARE(host.notifyTexts(),
             (QStringList{"Live", "North won by 6 wickets  North won", "Presentation"}));
    // A status alert carries 7 seconds, while the result alert below carries 0, as its template
    // does.
    QCOMPARE(posted[0].seconds, 7);
    QCOMPARE(posted[1].rect, cycle.templates()[AlertFamily::Result].rect);
    QCOMPARE(posted[1].seconds, 0);
    QCOMPARE(cycle.templates()[AlertFamily::Result].seconds, 0);
    QCOMPARE(posted[2].rect, cycle.templates()[AlertFamily::Match].rect);
    QVERIFY(cycle.resultAnnounced());
}

void TestScoreCycle::maskChangeApplies()
{
    FakeHost host;
    host.mask = 0;
    ScriptedFeed feed;
    feed.Page(StatusCard("", "", "B1"));
    feed.Page(StatusCard("", "", "B2"));
    feed.Page(StatusCard("", "", "B3"));
    ScoreCycle cycle(host, feed.Source(), TestTemplates());
    QVERIFY(cycle.Run());
    QVERIFY(cycle.Run());
    // The bowler did change from B1 to B2 here; the zero mask kept that quiet.
    QVERIFY(host.notifies().empty());
    host.mask = NOTIFY_BOWLER;
    QVERIFY(cycle.Run());
    // The new mask takes effect on the next poll of the same cycle. The change to B2 is not made
    // up for: a card polled under the old mask still becomes the one to compare with.
    QCOMPARE(host.notifyTexts(), QStringList{"current bowler B3"});
    QCOMPARE(host.notifies()[0].textColour, 0x00FF6400u);
}

void TestScoreCycle::stopAfterDownload()
{
    FakeHost host;
    ScriptedFeed feed;
    feed.Failure(QStringLiteral("cancelled"));
    ScoreCycle cycle(host, feed.Source(), TestTemplates());
    const int before = host.callCount();
    // The stop is honoured after the download returns: the feed is called once, its failure is not
    // told to the host, and Run() returns false so that the caller ends its loop.
    QVERIFY(!cycle.Run([] { return true; }));
    QCOMPARE(feed.calls, 1);
    QCOMPARE(host.callCount(), before);
}

void TestScoreCycle::feedTextKeepsOwnTextReading_data()
{
    QTest::addColumn<QString>("field");

    // Left open, the override would run on past the name and reverse the caption's own words after
    // it.
    QTest::newRow("override never closed") << "\u202eTeam North";
    QTest::newRow("embedding never closed") << "\u202bTeam North";
    QTest::newRow("isolate never closed") << "\u2067Team North";
    // The leading U+2069 would close an isolate placed around the field, which would let the
    // override after it reach the text outside.
    QTest::newRow("stray isolate end") << "\u2069\u202eTeam North";
    // No control characters here: the Hebrew letters are right-to-left by themselves and can draw
    // the digits and punctuation next to them into their own order.
    QTest::newRow("right-to-left name") << "\u05e6\u05e4\u05d5\u05df 12";
    // U+0085 and U+009B are control characters above the ASCII range, so removing just those below
    // 0x20 would not pass.
    QTest::newRow("tabs, breaks and controls") << "Team\tNorth\r\n\u0085\u009b";
}

void TestScoreCycle::feedTextKeepsOwnTextReading()
{
    // The field stands as the venue, the batting side and the winner.
    QFETCH(QString, field);
    // None of the fields has a character that this escapes, so no ampersand is added for the page
    // cleaning to strip.
    const QByteArray escaped = field.toHtmlEscaped().toUtf8();
    FakeHost host;
    ScriptedFeed feed;
    // With no currentinnings in the card, teamA is the batting side, which gives the 87/3 expected
    // in the caption.
    feed.Page("<scorecard><resulttype winningteam=\"" + escaped +
              "\" wonbywickets=\"6\" message=\"Match over\"/><otherdetail venue=\"" + escaped +
              "\"/><teamA runs=\"87\" wickets=\"3\">" + escaped +
              "</teamA><teamB runs=\"152\"/></scorecard>");
    ScoreCycle cycle(host, feed.Source(), TestTemplates());
    QVERIFY(cycle.Run());

    const QString caption = host.captions().last();
    // The pieces checked are the fixed words that follow a field, where an unclosed direction
    // control would do its damage.
    QVERIFY2(ReadsLeftToRight(caption, QStringLiteral("  . Batting - ")), qPrintable(caption));
    QVERIFY2(ReadsLeftToRight(caption, QStringLiteral(" , Tot : 87/3  ")), qPrintable(caption));
    // The status "Match over" gets no alert of its own, because the card names a winner and the
    // result's text already includes it.
    QCOMPARE(host.notifyTexts().size(), 1);
    const QString alert = host.notifyTexts().last();
    QVERIFY2(ReadsLeftToRight(alert, QStringLiteral(" won by 6 wickets  Match over")),
             qPrintable(alert));
    // Other_Control covers tabs, line breaks and the like. Direction marks are in the category
    // Other_Format, so the texts may contain them.
    for (const QString& text : {caption, alert}) {
        for (const QChar c : text)
            QVERIFY2(c.category() != QChar::Other_Control, qPrintable(text));
    }
}

QTEST_MAIN(TestScoreCycle)
#include "tst_scorecycle.moc"
