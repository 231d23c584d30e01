// SPDX-License-Identifier: MIT
// Do Not Disturb as each desktop's real parts say it, on the private session
// bus that tst_donotdisturb.py sets up: dunst, xfce4-notifyd's setting in
// xfconfd, GNOME's key in dconf, and a stand-in for Plasma's notification
// server. Each run of this program is one step of tst_donotdisturb.py,
// which starts the servers the step needs; the quiet is switched here the
// way each desktop's own tools switch it.
#include "donotdisturb.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <sys/types.h>
#include <utility>

namespace {

constexpr int kWaitMs = 60000;
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kXfconf = QStringLiteral("org.xfce.Xfconf");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

QDBusMessage Call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    call.setAutoStartService(false);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, kWaitMs);
}

// Runs a program to its end, taking events meanwhile; its output on failure.
QString Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    if (!process.waitForStarted(kWaitMs))
        return program + QStringLiteral(" did not start");
    if (!finished.wait(kWaitMs))
        return program + QStringLiteral(" did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAll());
    return {};
}

// One desktop's Do Not Disturb, switched as that desktop's own tools switch
// it; Plasma's by asking its server to inhibit, as a program does.
class Desktop {
public:
    explicit Desktop(QString kind) : kind(std::move(kind)) {}

    // Empty, or what went wrong.
    QString SetQuiet(bool on)
    {
        if (kind != QLatin1String("plasma"))
            return Run(QStringLiteral(SYSTEM_PYTHON),
                       {QStringLiteral(NOTIFY_SERVERS), QStringLiteral("set"), kind,
                        on ? QStringLiteral("on") : QStringLiteral("off")});
        if (on) {
            const QDBusMessage reply =
                Call(kNotifications, kNotificationsPath, kNotifications, QStringLiteral("Inhibit"),
                     {QStringLiteral("stumpwatch-tests"), QStringLiteral("a test"), QVariantMap()});
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                return reply.errorMessage();
            cookies.append(reply.arguments().constFirst().toUInt());
            return {};
        }
        while (!cookies.isEmpty()) {
            const QDBusMessage reply = Call(kNotifications, kNotificationsPath, kNotifications,
                                            QStringLiteral("UnInhibit"), {cookies.takeLast()});
            if (reply.type() != QDBusMessage::ReplyMessage)
                return reply.errorMessage();
        }
        return {};
    }

    // Once this returns, every signal the source's server sent before has
    // been handed on to its receivers here: the server answers in order, in
    // the thread that emits its signals, and Qt queues a signal's delivery
    // before it hands on the answer that came after it. GNOME's source has
    // no server (its settings are files).
    bool Settle() const
    {
        QDBusMessage reply;
        if (kind == QLatin1String("xfce4-notifyd"))
            reply = Call(kXfconf, QStringLiteral("/org/xfce/Xfconf"), kXfconf,
                         QStringLiteral("GetProperty"),
                         {QStringLiteral("xfce4-notifyd"), QStringLiteral("/do-not-disturb")});
        else if (kind == QLatin1String("dunst"))
            reply = Call(kNotifications, kNotificationsPath, kProperties, QStringLiteral("Get"),
                         {QStringLiteral("org.dunstproject.cmd0"), QStringLiteral("paused")});
        else if (kind == QLatin1String("plasma"))
            reply = Call(kNotifications, kNotificationsPath, kProperties, QStringLiteral("Get"),
                         {kNotifications, QStringLiteral("Inhibited")});
        else
            return false;
        QCoreApplication::sendPostedEvents();
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // The quiet signalled by another than the source's server: heard on the
    // bus, and not to be taken. Not for GNOME, which has no D-Bus signals.
    bool Impersonate() const
    {
        QDBusMessage fake;
        if (kind == QLatin1String("xfce4-notifyd")) {
            fake = QDBusMessage::createSignal(QStringLiteral("/org/xfce/Xfconf"), kXfconf,
                                              QStringLiteral("PropertyChanged"));
            fake << QStringLiteral("xfce4-notifyd") << QStringLiteral("/do-not-disturb")
                 << QVariant::fromValue(QDBusVariant(true));
        } else if (kind == QLatin1String("dunst") || kind == QLatin1String("plasma")) {
            const bool dunst = kind == QLatin1String("dunst");
            fake = QDBusMessage::createSignal(kNotificationsPath, kProperties,
                                              QStringLiteral("PropertiesChanged"));
            fake << (dunst ? QStringLiteral("org.dunstproject.cmd0") : kNotifications)
                 << QVariantMap{{dunst ? QStringLiteral("paused") : QStringLiteral("Inhibited"),
                                 true}}
                 << QStringList();
        } else {
            return false;
        }
        if (!QDBusConnection::sessionBus().send(fake))
            return false;
        // The bus hands this connection its messages in order: once it has
        // answered this, the signal has come back here too.
        const QDBusMessage id =
            Call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
        QCoreApplication::sendPostedEvents();
        return id.type() == QDBusMessage::ReplyMessage;
    }

private:
    QString kind;
    QList<uint> cookies;
};

// The process that owns `name` on the bus, 0 for none.
pid_t OwnerPid(const QString& name)
{
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(name);
    return pid.isValid() ? static_cast<pid_t>(pid.value()) : 0;
}

bool Said(const QSignalSpy& changes, int index, bool active)
{
    return changes.size() > index && changes.at(index).at(0).toBool() == active;
}

} // namespace

class TestDoNotDisturb : public QObject {
    Q_OBJECT

private slots:
    void init();
    void startsNoService();
    void followsTheSource_data();
    void followsTheSource();
    void anySourceIsEnough();
    void rereadsDunstPausedBySignal();
    void readsAServerThatComesLater();
    void notQuiet();
    void quietWithoutABus();
};

void TestDoNotDisturb::init()
{
    if (QTest::currentTestFunction() != QByteArrayLiteral("quietWithoutABus") &&
        qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QFAIL("run by tst_donotdisturb.py, on a private session bus");
}

void TestDoNotDisturb::startsNoService()
{
    // Run before any server: the bus answers for them, and must start none
    // of those it could (tst_donotdisturb.py reads its log).
    DoNotDisturb quiet;
    QSignalSpy changes(&quiet, &DoNotDisturb::activeChanged);
    // The bus handles one connection's messages in order: once it has
    // answered this, it has had every question above.
    const QDBusMessage id =
        Call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    QCOMPARE(id.type(), QDBusMessage::ReplyMessage);
    QCoreApplication::sendPostedEvents();
    QVERIFY(!quiet.Active());
    QCOMPARE(changes.size(), 0);
}

void TestDoNotDisturb::followsTheSource_data()
{
    QTest::addColumn<QString>("kind");
    // The name whose owner's end takes the quiet with it; none for GNOME,
    // whose settings are files.
    QTest::addColumn<QString>("server");
    QTest::newRow("dunst") << QStringLiteral("dunst") << kNotifications;
    QTest::newRow("xfce4-notifyd") << QStringLiteral("xfce4-notifyd") << kXfconf;
    QTest::newRow("gnome") << QStringLiteral("gnome") << QString();
    QTest::newRow("plasma") << QStringLiteral("plasma") << kNotifications;
}

void TestDoNotDisturb::followsTheSource()
{
    QFETCH(QString, kind);
    QFETCH(QString, server);
    Desktop desktop(kind);
    DoNotDisturb quiet;
    QSignalSpy changes(&quiet, &DoNotDisturb::activeChanged);

    QCOMPARE(desktop.SetQuiet(true), QString());
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, kWaitMs);
    QVERIFY(Said(changes, 0, true));
    QVERIFY(quiet.Active());
    // Asked again: no news.
    QCOMPARE(desktop.SetQuiet(true), QString());
    if (!server.isEmpty()) {
        QVERIFY(desktop.Settle());
        QCOMPARE(changes.size(), 1);
    }
    {
        // One made meanwhile reads it at its start.
        DoNotDisturb later;
        QTRY_VERIFY_WITH_TIMEOUT(later.Active(), kWaitMs);
    }

    QCOMPARE(desktop.SetQuiet(false), QString());
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 2, kWaitMs);
    QVERIFY(Said(changes, 1, false));
    QVERIFY(!quiet.Active());
    if (server.isEmpty())
        return;
    QVERIFY(desktop.Impersonate());
    QCOMPARE(changes.size(), 2);

    // A server that goes while quiet takes the quiet with it.
    QCOMPARE(desktop.SetQuiet(true), QString());
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 3, kWaitMs);
    QVERIFY(Said(changes, 2, true));
    const pid_t pid = OwnerPid(server);
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 4, kWaitMs);
    QVERIFY(Said(changes, 3, false));
    QVERIFY(!quiet.Active());
}

void TestDoNotDisturb::anySourceIsEnough()
{
    // dunst is the server, and xfconfd runs beside it with xfce4-notifyd's
    // setting off.
    Desktop dunst(QStringLiteral("dunst"));
    Desktop xfce(QStringLiteral("xfce4-notifyd"));
    DoNotDisturb quiet;
    QSignalSpy changes(&quiet, &DoNotDisturb::activeChanged);

    QCOMPARE(dunst.SetQuiet(true), QString());
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, kWaitMs);
    QCOMPARE(xfce.SetQuiet(true), QString());
    QVERIFY(xfce.Settle());
    QCOMPARE(dunst.SetQuiet(false), QString());
    QVERIFY(dunst.Settle());
    QCOMPARE(changes.size(), 1);
    QVERIFY(quiet.Active());
    // The setting removed, as xfconf-query --reset does: not quiet.
    QCOMPARE(Run(QStringLiteral("xfconf-query"),
                 {QStringLiteral("-c"), QStringLiteral("xfce4-notifyd"), QStringLiteral("-p"),
                  QStringLiteral("/do-not-disturb"), QStringLiteral("-r")}),
             QString());
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 2, kWaitMs);
    QVERIFY(Said(changes, 1, false));
}

void TestDoNotDisturb::rereadsDunstPausedBySignal()
{
    // dunst pauses on SIGUSR1 and resumes on SIGUSR2 without a word on the
    // bus. The pause may still be read at the start; the resume can only be
    // seen by reading it again.
    const pid_t pid = OwnerPid(kNotifications);
    QVERIFY(pid > 0);
    DoNotDisturb quiet;
    QSignalSpy changes(&quiet, &DoNotDisturb::activeChanged);
    QCOMPARE(::kill(pid, SIGUSR1), 0);
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, kWaitMs);
    QVERIFY(Said(changes, 0, true));
    QCOMPARE(::kill(pid, SIGUSR2), 0);
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 2, kWaitMs);
    QVERIFY(Said(changes, 1, false));
}

void TestDoNotDisturb::readsAServerThatComesLater()
{
    // No server yet; then one that is inhibited from its start.
    QCOMPARE(OwnerPid(kNotifications), 0);
    DoNotDisturb quiet;
    QSignalSpy changes(&quiet, &DoNotDisturb::activeChanged);
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    server.start(QStringLiteral(SYSTEM_PYTHON),
                 {QStringLiteral(DND_WRAPPER), QStringLiteral("--fake-plasma"),
                  QStringLiteral("--inhibited")});
    QVERIFY(server.waitForStarted(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, kWaitMs);
    QVERIFY(Said(changes, 0, true));
    server.terminate();
    QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 2, kWaitMs);
    QVERIFY(Said(changes, 1, false));
    QVERIFY(server.state() == QProcess::NotRunning || server.waitForFinished(kWaitMs));
}

void TestDoNotDisturb::notQuiet()
{
    // Run where the only source that says quiet is not the desktop's own.
    DoNotDisturb quiet;
    QSignalSpy changes(&quiet, &DoNotDisturb::activeChanged);
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // A round trip to the bus: any answer that was on its way is in.
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    QCoreApplication::processEvents();
    QVERIFY(!quiet.Active());
    QCOMPARE(changes.size(), 0);
}

void TestDoNotDisturb::quietWithoutABus()
{
    // Run with no session bus (GNOME's key says quiet in the files): nothing
    // to follow, and nothing to say about it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    DoNotDisturb quiet;
    QSignalSpy changes(&quiet, &DoNotDisturb::activeChanged);
    QVERIFY(!QDBusConnection::sessionBus().isConnected());
    QCoreApplication::processEvents();
    QVERIFY(!quiet.Active());
    QCOMPARE(changes.size(), 0);
}

QTEST_GUILESS_MAIN(TestDoNotDisturb)
#include "tst_donotdisturb.moc"
