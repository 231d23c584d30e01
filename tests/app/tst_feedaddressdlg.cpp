// SPDX-License-Identifier: MIT
// The Feed address dialog: what it takes, what it refuses, and a stored
// password that it never shows but keeps.
#include "feedaddressdlg.h"
#include "settingkeys.h"
#include "settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

const QString kFeed = QStringLiteral("127.0.0.1:8080/cricketcard/aspfiles/coke.asp");

// An http address of exactly `length` characters.
QString AddressOfLength(qsizetype length)
{
    QString url = QStringLiteral("http://") + kFeed + QStringLiteral("?pad=");
    return url + QString(length - url.size(), QLatin1Char('x'));
}

} // namespace

class TestFeedAddressDlg : public QObject {
    Q_OBJECT

private slots:
    void lengthBound_data();
    void lengthBound();
    void passwordMasked_data();
    void passwordMasked();
};

void TestFeedAddressDlg::lengthBound_data()
{
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the longest taken") << CFeedAddressDlg::kMaxLength << true;
    QTest::newRow("one more") << CFeedAddressDlg::kMaxLength + 1 << false;
    QTest::newRow("5,000 characters") << qsizetype(5000) << false;
}

// What OK takes is what the Follow setting keeps; a longer address is
// refused in the dialog, not taken and then lost at the save.
void TestFeedAddressDlg::lengthBound()
{
    QFETCH(qsizetype, length);
    QFETCH(bool, taken);
    const QString url = AddressOfLength(length);
    QCOMPARE(url.size(), length);
    QVERIFY(WriteProfileString(SETTING_FOLLOW, QStringLiteral("sim")) == ProfileStatus::Ok);

    CFeedAddressDlg dialog({});
    dialog.Edit()->setText(url);
    dialog.accept();
    QCOMPARE(dialog.result() == QDialog::Accepted, taken);
    if (!taken) {
        QVERIFY(dialog.Address().isEmpty());
        const QString problem = dialog.Problem()->text();
        QVERIFY2(problem.contains(QStringLiteral("%1 characters").arg(length)) &&
                     problem.contains(QStringLiteral("at most 2000.")),
                 qPrintable(problem));
        return;
    }
    QCOMPARE(dialog.Address(), url.toUtf8());
    QVERIFY(WriteProfileString(SETTING_FOLLOW, QString::fromUtf8(dialog.Address())) ==
            ProfileStatus::Ok);
    QCOMPARE(GetProfileString(SETTING_FOLLOW, QString()), url);
}

void TestFeedAddressDlg::passwordMasked_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed"); // empty: left as shown
    QTest::addColumn<QString>("taken");

    const QString withPassword = QStringLiteral("http://bob:s3cret@") + kFeed;
    const QString masked = QStringLiteral("http://bob:********@") + kFeed;
    QTest::newRow("kept as it was") << withPassword << masked << QString() << withPassword;
    QTest::newRow("another path, the same password")
        << withPassword << masked << QStringLiteral("http://bob:********@127.0.0.1:9090/other")
        << QStringLiteral("http://bob:s3cret@127.0.0.1:9090/other");
    QTest::newRow("a new password")
        << withPassword << masked << QStringLiteral("http://bob:n3w@") + kFeed
        << QStringLiteral("http://bob:n3w@") + kFeed;
    QTest::newRow("credentials taken out")
        << withPassword << masked << QStringLiteral("http://") + kFeed
        << QStringLiteral("http://") + kFeed;
    QTest::newRow("an @ and a colon in the password")
        << QStringLiteral("http://bob:p%40ss:w@") + kFeed << masked << QString()
        << QStringLiteral("http://bob:p%40ss:w@") + kFeed;
    QTest::newRow("an @ in the query is no password")
        << QStringLiteral("http://") + kFeed + QStringLiteral("?who=a:b@c")
        << QStringLiteral("http://") + kFeed + QStringLiteral("?who=a:b@c") << QString()
        << QStringLiteral("http://") + kFeed + QStringLiteral("?who=a:b@c");
    QTest::newRow("a user without a password")
        << QStringLiteral("http://bob@") + kFeed << QStringLiteral("http://bob@") + kFeed
        << QString() << QStringLiteral("http://bob@") + kFeed;
}

void TestFeedAddressDlg::passwordMasked()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, taken);

    CFeedAddressDlg dialog(stored.toUtf8());
    QCOMPARE(dialog.Edit()->text(), shown);
    QCOMPARE(dialog.Edit()->displayText(), shown);
    QVERIFY(!dialog.Edit()->text().contains(QStringLiteral("s3cret")));
    QVERIFY(!dialog.Edit()->text().contains(QStringLiteral("p%40ss")));
    if (!typed.isEmpty())
        dialog.Edit()->setText(typed);
    dialog.accept();
    QVERIFY2(dialog.result() == QDialog::Accepted, qPrintable(dialog.Problem()->text()));
    QCOMPARE(QString::fromUtf8(dialog.Address()), taken);
}

QTEST_MAIN(TestFeedAddressDlg)
#include "tst_feedaddressdlg.moc"
