// SPDX-License-Identifier: MIT
// The provider's key in a real keyring (gnome-keyring-daemon on a private
// session bus, which tst_livekey.py sets up): stored by the key dialog once
// checked, read again by a new run of the program, and forgotten. Each test
// function is one run of the program, which tst_livekey.py starts in turn.
#include "livekey.h"
#include "livekeydlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int kWaitMs = 60000;
const QString kKey = QStringLiteral("good-key-4d1c-keyring-9e07");

LiveKey::Found ReadKey(QObject* context)
{
    LiveKey::Found found;
    bool read = false;
    LiveKey::Read(context, [&](const LiveKey::Found& f) {
        found = f;
        read = true;
    });
    if (!QTest::qWaitFor([&] { return read; }, kWaitMs))
        qWarning("the keyring did not answer");
    return found;
}

} // namespace

class TestLiveKey : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void storesACheckedKey();
    void readsItAfterARestart();
    void forgetsIt();
};

void TestLiveKey::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QFAIL("run by tst_livekey.py, on a private session bus with a keyring");
    qunsetenv(LiveKey::kEnvironment);
}

void TestLiveKey::storesACheckedKey()
{
    CLiveKeyDlg dialog(QStringLiteral(FAKE_FEED));
    dialog.show();
    QSignalSpy checked(&dialog, &CLiveKeyDlg::Checked);
    // A refused key first: it is not stored.
    dialog.Edit()->setText(QStringLiteral("refused-key-0b2a"));
    dialog.accept();
    QVERIFY(checked.wait(kWaitMs));
    QCOMPARE(checked.takeFirst().first().toBool(), false);
    LiveKey::ForgetRunCopy();
    LiveKey::Found found = ReadKey(this);
    QCOMPARE(found.keyringFailed, QString());
    QCOMPARE(found.key, QString());

    dialog.Edit()->setText(kKey);
    dialog.accept();
    QVERIFY(checked.wait(kWaitMs));
    QCOMPARE(checked.takeFirst().first().toBool(), true);
    QVERIFY2(dialog.Status()->text().endsWith(QStringLiteral("It is kept in the desktop's "
                                                             "keyring.")),
             qPrintable(dialog.Status()->text()));
    // From the keyring itself, not this run's copy.
    LiveKey::ForgetRunCopy();
    found = ReadKey(this);
    QCOMPARE(found.keyringFailed, QString());
    QCOMPARE(found.key, kKey);
}

void TestLiveKey::readsItAfterARestart()
{
    const LiveKey::Found found = ReadKey(this);
    QCOMPARE(found.keyringFailed, QString());
    QCOMPARE(found.key, kKey);
}

void TestLiveKey::forgetsIt()
{
    QString failed = QStringLiteral("not called");
    bool done = false;
    LiveKey::Forget(this, [&](const QString& f) {
        failed = f;
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, kWaitMs);
    QCOMPARE(failed, QString());
    const LiveKey::Found found = ReadKey(this);
    QCOMPARE(found.keyringFailed, QString());
    QCOMPARE(found.key, QString());
}

QTEST_MAIN(TestLiveKey)
#include "tst_livekey.moc"
