// SPDX-License-Identifier: MIT
#include "sessionbus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks SessionBusExpected() against a table of environments. For each row of expected_data(),
// expected() builds a fresh scratch folder, points both environment variables at it or unsets the
// address, and compares the answer. The variables belong to the whole process, so each run sets
// them anew.
class TestSessionBus : public QObject {
    Q_OBJECT

private slots:
    void expected_data();
    void expected();
};

void TestSessionBus::expected_data()
{
    QTest::addColumn<QString>("address"); // "-": not set; "%1": the scratch folder
    QTest::addColumn<bool>("runtimeBus");
    QTest::addColumn<bool>("expected");
    QTest::newRow("nothing") << "-" << false << false;
    QTest::newRow("the runtime folder's bus") << "-" << true << true;
    QTest::newRow("empty address") << "" << true << false;
    // runtimeBus is false, yet the file exists: expected() also creates it for an address that
    // contains "/runtime/bus".
    QTest::newRow("socket there") << "unix:path=%1/runtime/bus,guid=0123" << false << true;
    // The runtime folder's bus is there, so false shows that a set address rules it out.
    QTest::newRow("socket gone") << "unix:path=%1/gone" << true << false;
    QTest::newRow("second of two there")
        << "unix:path=%1/gone;unix:path=%1/runtime/bus" << false << true;
    QTest::newRow("abstract socket") << "unix:abstract=/tmp/dbus-x" << false << true;
    QTest::newRow("tcp") << "tcp:host=127.0.0.1,port=4" << false << true;
}

void TestSessionBus::expected()
{
    QFETCH(QString, address);
    QFETCH(bool, runtimeBus);
    QFETCH(bool, expected);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString runtime = scratch.path() + QStringLiteral("/runtime");
    QVERIFY(QDir().mkpath(runtime));
    QFile bus(runtime + QStringLiteral("/bus"));
    // Opening for writing creates the file; without runtimeBus the open is skipped and no file
    // appears.
    QVERIFY(!runtimeBus || bus.open(QIODevice::WriteOnly));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // arg() fills every "%1", so both paths of a two-address row land in the scratch folder.
    if (address == QLatin1String("-"))
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(address.arg(scratch.path())));
    // A bus socket that stands for one: a socket file is only a file here.
    if (address.contains(QLatin1String("/runtime/bus")))
        QVERIFY(bus.isOpen() || bus.open(QIODevice::WriteOnly));
    QCOMPARE(SessionBusExpected(), expected);
}

QTEST_GUILESS_MAIN(TestSessionBus)
#include "tst_sessionbus.moc"
