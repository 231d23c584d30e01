#include "settings.h"
#include "settingsfile.h"

#include <QTest>

namespace {

// Lines around the entry that a save must keep byte for byte.
const QByteArray kBefore = "; mine\n[StumpWatch]\nNotify=3\nFollow=old\nSecs=10\n[Other]\nk=1\n";

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void init() { RemoveSettingsFile(); }

    void textReadsBackAsWrittenOnItsOwnLine_data();
    void textReadsBackAsWrittenOnItsOwnLine();
    void handWrittenTextIsRead_data();
    void handWrittenTextIsRead();
};

void TestSettings::textReadsBackAsWrittenOnItsOwnLine_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line"); // as stored

    QTest::newRow("plain") << QStringLiteral("sim") << QByteArray("Follow=sim");
    QTest::newRow("empty") << QString() << QByteArray("Follow=");
    QTest::newRow("INI punctuation")
        << QStringLiteral("http://h/a?b=c;d#e [x]") << QByteArray("Follow=http://h/a?b=c;d#e [x]");
    QTest::newRow("comment characters first")
        << QStringLiteral("; # =") << QByteArray("Follow=; # =");
    QTest::newRow("backslash inside") << QStringLiteral("a\\nb\\") << QByteArray("Follow=a\\nb\\");
    QTest::newRow("non-ASCII") << QStringLiteral("Zürich – 東京 🏏")
                               << QByteArray("Follow=Z\xc3\xbcrich \xe2\x80\x93 \xe6\x9d\xb1\xe4"
                                             "\xba\xac \xf0\x9f\x8f\x8f");
    QTest::newRow("blanks at both ends")
        << QStringLiteral("  two  ") << QByteArray("Follow=\"  two  \"");
    QTest::newRow("no-break space at the end")
        << QStringLiteral("x\u00a0") << QByteArray("Follow=\"x\xc2\xa0\"");
    QTest::newRow("quoted already")
        << QStringLiteral("\"q\" \\") << QByteArray("Follow=\"\\\"q\\\" \\\\\"");
    QTest::newRow("a line break cannot add a line")
        << QStringLiteral("x\n[StumpWatch]\r\nNotify=0")
        << QByteArray("Follow=\"x\\n[StumpWatch]\\r\\nNotify=0\"");
    QTest::newRow("control characters") << QString::fromUtf16(u"a\tb\u0001\u007f\u0000c", 7)
                                        << QByteArray("Follow=\"a\\tb\\u0001\\u007f\\u0000c\"");
    QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << QByteArray("Follow=\"\\ud800\"");
}

void TestSettings::textReadsBackAsWrittenOnItsOwnLine()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, line);

    // Into a file that has the entry, and into one that has none.
    QVERIFY(WriteSettingsFile(kBefore));
    QCOMPARE(WriteProfileString(SETTING_FOLLOW, value), ProfileStatus::Ok);
    QCOMPARE(ReadSettingsFile(), QByteArray(kBefore).replace("Follow=old", line));
    QCOMPARE(GetProfileString(SETTING_FOLLOW, QStringLiteral("default")), value);
    QCOMPARE(GetProfileInt(SETTING_NOTIFY, 0), 3);

    RemoveSettingsFile();
    QCOMPARE(WriteProfileString(SETTING_FOLLOW, value), ProfileStatus::Ok);
    QCOMPARE(ReadSettingsFile(), "[StumpWatch]\n" + line + "\n");
    QCOMPARE(GetProfileString(SETTING_FOLLOW, QStringLiteral("default")), value);
}

void TestSettings::handWrittenTextIsRead_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("read");

    const QString fallback = QStringLiteral("default");
    QTest::newRow("absent") << QByteArray("[StumpWatch]\nSecs=5\n") << fallback;
    QTest::newRow("in another section") << QByteArray("[Other]\nFollow=x\n") << fallback;
    QTest::newRow("blanks around")
        << QByteArray("[StumpWatch]\n  Follow =  sim \r\n") << QStringLiteral("sim");
    QTest::newRow("the last line counts")
        << QByteArray("[StumpWatch]\nFollow=a\nFollow=b\n") << QStringLiteral("b");
    QTest::newRow("a quote not closed")
        << QByteArray("[StumpWatch]\nFollow=\"open\n") << QStringLiteral("\"open");
    QTest::newRow("escapes not ours stand for themselves")
        << QByteArray("[StumpWatch]\nFollow=\"\\q\\u12\\uzzzz\\\"\n")
        << QStringLiteral("\\q\\u12\\uzzzz\\");
    QTest::newRow("not UTF-8") << QByteArray("[StumpWatch]\nFollow=caf\xe9\n")
                               << QStringLiteral("café");
}

void TestSettings::handWrittenTextIsRead()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, read);
    QVERIFY(WriteSettingsFile(file));
    QCOMPARE(GetProfileString(SETTING_FOLLOW, QStringLiteral("default")), read);
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
