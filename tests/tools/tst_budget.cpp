// SPDX-License-Identifier: MIT
#include "callbudget.h"

#include <QtTest>

using namespace std::chrono;

namespace {

// "2030-01-01 14:00" as a wall time, in GMT.
WallTime At(const QString& text)
{
    // ParseGmt() wants seconds, which the table leaves out: "2030-01-01 14:00" is read as
    // "2030-01-01 14:00:00".
    const std::optional<WallTime> t = ParseGmt(text.toStdString() + ":00");
    // A mistyped time ends the whole run. QVERIFY is no use here, as it leaves with a bare return
    // and this function has a value to give back.
    if (!t)
        qFatal("bad time in the table");
    return *t;
}

} // namespace

// Each planning row hands PlanNextCall() its own "now", so the results do not depend on the clock.
// plan() reads its times through ParseGmt(), which gmtTimes() tests, so a fault there can fail
// both.
class TestBudget : public QObject {
    Q_OBJECT

private slots:
    void plan_data();
    void plan();
    void gmtTimes_data();
    void gmtTimes();
};

void TestBudget::plan_data()
{
    // Row values must have exactly these types, in this order; hence 15.0 and not 15, and the
    // int() around each kind.
    QTest::addColumn<QString>("now");
    QTest::addColumn<int>("hitsToday");
    QTest::addColumn<int>("hitsLimit");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("start"); // empty: not known
    QTest::addColumn<double>("minSecs");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<int>("kind");     // BudgetPlan::Kind
    QTest::addColumn<QString>("next"); // empty: never
    QTest::addColumn<double>("interval");

    using K = BudgetPlan::Kind;
    const QString d = "2030-01-01 ";
    // One call is always kept back, so 1 left means none to spend. The wait is from 14:00 to
    // midnight: 10 hours, 36000 seconds.
    QTest::newRow("1 left of 100: none today")
        << d + "14:00" << 99 << 100 << "t20" << d + "12:00" << 15.0 << false << int(K::UsedUp)
        << "2030-01-02 00:00" << 36000.0;
    QTest::newRow("all used") << d + "14:00" << 100 << 100 << "t20" << d + "12:00" << 15.0 << false
                              << int(K::UsedUp) << "2030-01-02 00:00" << 36000.0;
    QTest::newRow("more used than allowed")
        << d + "23:00" << 130 << 100 << "odi" << d + "20:00" << 15.0 << false << int(K::UsedUp)
        << "2030-01-02 00:00" << 3600.0;
    // Spread evenly, 3 hours over 99989 calls would be about 0.1 seconds apart, so the 15 seconds
    // win.
    QTest::newRow("large allowance: every provider-secs")
        << d + "13:00" << 10 << 100000 << "t20" << d + "12:00" << 15.0 << false << int(K::Spaced)
        << "" << 15.0;
    QTest::newRow("unlimited plan, fast tests")
        << d + "13:00" << 10 << 10000000 << "t20" << d + "12:00" << 0.05 << false << int(K::Spaced)
        << "" << 0.05;
    // 2 hours of the T20's 4 left, 40 calls of which one is kept back.
    QTest::newRow("mid-day T20, 40 left") << d + "14:00" << 60 << 100 << "t20" << d + "12:00"
                                          << 15.0 << false << int(K::Spaced) << "" << 7200.0 / 39;
    QTest::newRow("ODI from the toss, whole day")
        << d + "09:00" << 0 << 100 << "odi" << d + "09:00" << 15.0 << false << int(K::Spaced) << ""
        << 8 * 3600.0 / 99;
    // The ODI would go on to 04:00; the allowance renews at 00:00.
    QTest::newRow("renewal sooner than the day's end")
        << d + "22:00" << 50 << 100 << "odi" << d + "20:00" << 15.0 << false << int(K::Spaced) << ""
        << 7200.0 / 49;
    // Day 3 of a Test that starts at 10:00 each day: play to 17:00.
    QTest::newRow("Test, third day") << "2030-01-03 12:00" << 0 << 100 << "test" << d + "10:00"
                                     << 15.0 << false << int(K::Spaced) << "" << 5 * 3600.0 / 99;
    // The T20's 4 hours ended at 16:00. One more hour is shared out instead: 49 left, less one,
    // gives 75 seconds.
    QTest::newRow("day of play overrun: an hour at a time")
        << d + "17:00" << 51 << 100 << "t20" << d + "12:00" << 15.0 << false << int(K::Spaced) << ""
        << 3600.0 / 48;
    QTest::newRow("start not known: counted from now")
        << d + "12:00" << 0 << 100 << "t20"
        << "" << 15.0 << false << int(K::Spaced) << "" << 4 * 3600.0 / 99;
    QTest::newRow("spacing never below provider-secs")
        << d + "14:00" << 60 << 2000 << "t20" << d + "12:00" << 30.0 << false << int(K::Spaced)
        << "" << 30.0;
    // Without counters the pace is four times minSecs: 60 for 15 here, 1200 for 300 in the next
    // row.
    QTest::newRow("counters not known") << d + "14:00" << -1 << -1 << "t20" << d + "12:00" << 15.0
                                        << false << int(K::Unknown) << "" << 60.0;
    QTest::newRow("counters not known, a slower pace")
        << d + "14:00" << -1 << -1 << "t20" << d + "12:00" << 300.0 << false << int(K::Unknown)
        << "" << 1200.0;
    QTest::newRow("ended: never") << d + "14:00" << 10 << 100 << "t20" << d + "12:00" << 15.0
                                  << true << int(K::Ended) << "" << 0.0;
}

void TestBudget::plan()
{
    QFETCH(QString, now);
    QFETCH(int, hitsToday);
    QFETCH(int, hitsLimit);
    QFETCH(QString, type);
    QFETCH(QString, start);
    QFETCH(double, minSecs);
    QFETCH(bool, ended);
    QFETCH(int, kind);
    QFETCH(QString, next);
    QFETCH(double, interval);

    BudgetInput input;
    input.now = At(now);
    input.hitsToday = hitsToday;
    input.hitsLimit = hitsLimit;
    input.matchType = type.toStdString();
    // Left unset for an empty cell, which is how PlanNextCall() is told that the start is not
    // known.
    if (!start.isEmpty())
        input.start = At(start);
    input.minSecs = minSecs;
    input.ended = ended;
    const BudgetPlan plan = PlanNextCall(input);

    QCOMPARE(int(plan.kind), kind);
    QVERIFY2(std::abs(plan.intervalSecs - interval) < 0.01,
             qPrintable(QString::number(plan.intervalSecs)));
    // An ended match has no next call, so the checks below, which read plan.next, must not be
    // reached.
    if (kind == int(BudgetPlan::Kind::Ended)) {
        QVERIFY(!plan.next);
        return;
    }
    QVERIFY(plan.next);
    if (!next.isEmpty()) {
        QVERIFY(*plan.next == At(next));
    } else {
        // The next call is the interval from now, to the millisecond.
        const double after = duration<double>(*plan.next - input.now).count();
        QVERIFY2(std::abs(after - interval) < 0.002, qPrintable(QString::number(after)));
    }
    // Unknown counters (-1) are not checked. The call kept back still counts as left: 99 of 100
    // used gives 1, though the kind is UsedUp; 130 of 100 gives 0, not -30.
    if (hitsLimit > 0)
        QCOMPARE(plan.left, std::max(hitsLimit - hitsToday, 0));
}

void TestBudget::gmtTimes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("epoch"); // -1: not a time

    QTest::newRow("as the provider sends it") << "2030-01-01T12:30:05" << qint64(1893501005);
    QTest::newRow("with a Z") << "2030-01-01T12:30:05Z" << qint64(1893501005);
    // The same epoch as above, since gmtTimes() compares whole seconds.
    QTest::newRow("a blank, fractions") << "2030-01-01 12:30:05.250" << qint64(1893501005);
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("no such month") << "2030-13-01T12:30:05" << qint64(-1);
    QTest::newRow("a date alone") << "2030-01-01" << qint64(-1);
    // An offset is refused; ignoring it would give a time five and a half hours off.
    QTest::newRow("more after it") << "2030-01-01T12:30:05+05:30" << qint64(-1);
}

void TestBudget::gmtTimes()
{
    QFETCH(QString, text);
    QFETCH(qint64, epoch);
    const std::optional<WallTime> t = ParseGmt(text.toStdString());
    // Checked before the value, so that a refused text passes only where the table says -1.
    QCOMPARE(t.has_value(), epoch >= 0);
    if (t)
        QCOMPARE(qint64(duration_cast<seconds>(t->time_since_epoch()).count()), epoch);
}

QTEST_APPLESS_MAIN(TestBudget)
#include "tst_budget.moc"
