// SPDX-License-Identifier: MIT
#include "settings.h"
#include "settingsfile.h"

#include <QFile>
#include <QTest>

namespace {

// Lines around the entry that a save must keep byte for byte.
const QByteArray kBefore = "; mine\n[StumpWatch]\nNotify=3\nFollow=old\nSecs=10\n[Other]\nk=1\n";

} // namespace

// Each test puts raw bytes into the settings file, goes through the profile functions and then
// compares the file's bytes or the value read. Qt Test pairs a slot with the one of the same name
// ending in _data and runs it once for each row, so the two names must change together.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each row too, so a row that writes no file starts without one.
    void init() { RemoveSettingsFile(); }

    void savesKeepEveryOtherLine_data();
    void savesKeepEveryOtherLine();
    void textReadsBackAsWrittenOnItsOwnLine_data();
    void textReadsBackAsWrittenOnItsOwnLine();
    void handWrittenTextIsRead_data();
    void handWrittenTextIsRead();
    void textLongerThanItsBoundIsNotStored();
};

// Each row is one save of Notify 9 and Secs 15 over a different old file. A value already there is
// changed on its line; a missing one is added at the end of the section.
void TestSettings::savesKeepEveryOtherLine_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("aside"); // the old file kept as .bad; null: none

    // Null and empty are different here: a null array means no file is written, while
    // QByteArray("") writes a file of no bytes.
    const QByteArray none;
    const QByteArray fresh = "[StumpWatch]\nNotify=9\nSecs=15\n";
    QTest::newRow("no file") << none << fresh << none;
    QTest::newRow("empty file") << QByteArray("") << fresh << none;
    QTest::newRow("values replaced in place")
        << QByteArray("; mine\n[Other]\nkeep=1\n\n[StumpWatch]\nSecs=3\nNotify=1\n[Last]\nx=2\n")
        << QByteArray("; mine\n[Other]\nkeep=1\n\n[StumpWatch]\nSecs=15\nNotify=9\n[Last]\nx=2\n")
        << none;
    // The Notify line is understood despite its blanks and comes back without them. Secs goes in
    // after the last line that is not blank, so the empty line before [Other] still parts the
    // sections.
    QTest::newRow("lines not understood stay where they are")
        << QByteArray("[StumpWatch]\n  Notify = 3 \nnot a setting\n\xc0=\xff\n\n[Other]\nk=1\n")
        << QByteArray("[StumpWatch]\nNotify=9\nnot a setting\n\xc0=\xff\nSecs=15\n\n[Other]\nk=1\n")
        << none;
    // Without its closing bracket the header opens no section, so Notify=3 stays and a whole new
    // section follows after an empty line.
    QTest::newRow("a header cut short: its keys are left alone")
        << QByteArray("[StumpWatch\nNotify=3\n[Other]\nk=1\n")
        << QByteArray("[StumpWatch\nNotify=3\n[Other]\nk=1\n\n" + fresh) << none;
    // The last line has no line end. The save must supply one first, or the new section would run
    // on from Secs=2.
    QTest::newRow("the same names elsewhere are not ours")
        << QByteArray("Notify=1\n[Other]\nSecs=2")
        << QByteArray("Notify=1\n[Other]\nSecs=2\n\n" + fresh) << none;
    // All three copies of Notify take the new value, and the missing Secs goes into the later of
    // the two sections.
    QTest::newRow("every copy of a value")
        << QByteArray("[StumpWatch]\nNotify=1\nNotify=2\n[StumpWatch]\nNotify=3\n")
        << QByteArray("[StumpWatch]\nNotify=9\nNotify=9\n[StumpWatch]\nNotify=9\nSecs=15\n")
        << none;
    // The byte order mark stays, and the added Notify line ends in \r\n like the lines around it.
    QTest::newRow("Windows line ends")
        << QByteArray("\xef\xbb\xbf[Other]\r\nk=1\r\n[StumpWatch]\r\nSecs=3\r\n")
        << QByteArray("\xef\xbb\xbf[Other]\r\nk=1\r\n[StumpWatch]\r\nSecs=15\r\nNotify=9\r\n")
        << none;
    QTest::newRow("a last line of blanks without a line end stays")
        << QByteArray("[Other]\nk=1\n  ") << QByteArray("[Other]\nk=1\n  \n\n" + fresh) << none;
    // The length is given because the literal starts with a zero byte, where a constructor that
    // measures the text would stop.
    const QByteArray garbage("\x00\xff\x13[[[=\x01\n\xfe", 10);
    QTest::newRow("not text: kept aside") << garbage << fresh << garbage;
    const QByteArray zeros(64, '\0'); // what a crash can leave behind
    QTest::newRow("zeros: kept aside") << zeros << fresh << zeros;
    const QByteArray mixed = "[StumpWatch]\nNotify=3\n\x02\x03\n";
    QTest::newRow("text with binary bytes: kept aside") << mixed << fresh << mixed;
    // The x's alone make 1,048,576 bytes, and the 23 before them put the file over a megabyte.
    const QByteArray huge = "[StumpWatch]\nNotify=3\n;" + QByteArray(1 << 20, 'x');
    QTest::newRow("over a megabyte: kept aside") << huge << fresh << huge;
}

void TestSettings::savesKeepEveryOtherLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, aside);
    if (!before.isNull())
        QVERIFY(WriteSettingsFile(before));
    // A .bad file left by an earlier row would fail the rows that expect none. The removal at the
    // end is not enough, since a failed check returns before reaching it.
    const QString bad = SettingsFile() + QStringLiteral(".bad");
    QFile::remove(bad);

    QCOMPARE(WriteProfileInts({{SETTING_NOTIFY, 9}, {SETTING_SECS, 15}}), ProfileStatus::Ok);
    QCOMPARE(ReadSettingsFile(), after);
    QCOMPARE(GetProfileInt(SETTING_NOTIFY, 0), 9);
    QCOMPARE(GetProfileInt(SETTING_SECS, 0), 15);
    QFile kept(bad);
    QCOMPARE(kept.exists(), !aside.isNull());
    if (!aside.isNull()) {
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), aside);
    }
    // A second save changes only the values.
    QCOMPARE(WriteProfileInts({{SETTING_NOTIFY, 10}, {SETTING_SECS, 15}}), ProfileStatus::Ok);
    QByteArray again = after;
    // This changes each copy in the expected bytes, so the row with three Notify lines expects
    // three tens.
    again.replace("Notify=9", "Notify=10");
    QCOMPARE(ReadSettingsFile(), again);
    QFile::remove(bad);
}

// Most text is stored as it is. Blanks at either end, a quote in front, control characters and
// lone surrogates put the value in quotes, and only there does a backslash start an escape.
void TestSettings::textReadsBackAsWrittenOnItsOwnLine_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line"); // as stored

    QTest::newRow("plain") << QStringLiteral("sim") << QByteArray("Follow=sim");
    // The stored empty value must read back as empty and not as the default, which is for a
    // missing entry.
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
    // Written raw, this text would open a section and set Notify to 0. The test also reads Notify
    // afterwards and expects the 3 from kBefore.
    QTest::newRow("a line break cannot add a line")
        << QStringLiteral("x\n[StumpWatch]\r\nNotify=0")
        << QByteArray("Follow=\"x\\n[StumpWatch]\\r\\nNotify=0\"");
    // The count of 7 keeps the zero character and the c after it, which a search for the
    // terminator would drop.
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
    // replace() works in place, so it is given a copy and kBefore stays as it is for the other
    // rows.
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
    // With no closing quote the value is not a quoted one, and the opening quote is read as part
    // of the text.
    QTest::newRow("a quote not closed")
        << QByteArray("[StumpWatch]\nFollow=\"open\n") << QStringLiteral("\"open");
    // An unknown letter, too few hex digits and a backslash right before the closing quote each
    // leave the backslash in the text.
    QTest::newRow("escapes not ours stand for themselves")
        << QByteArray("[StumpWatch]\nFollow=\"\\q\\u12\\uzzzz\\\"\n")
        << QStringLiteral("\\q\\u12\\uzzzz\\");
    QTest::newRow("not UTF-8") << QByteArray("[StumpWatch]\nFollow=caf\xe9\n")
                               << QStringLiteral("café");
    // Taking the bound from the setting keeps both rows right if it changes. One character over
    // gives the default, not a shortened text. Neither file ends in a line end, so an unfinished
    // last line is covered as well.
    const int bound = Setting(SETTING_FOLLOW).maxLength;
    QTest::newRow("as long as its bound")
        << "[StumpWatch]\nFollow=" + QByteArray(bound, 'x') << QString(bound, QLatin1Char('x'));
    QTest::newRow("longer than its bound")
        << "[StumpWatch]\nFollow=" + QByteArray(bound + 1, 'x') << fallback;
}

void TestSettings::handWrittenTextIsRead()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, read);
    QVERIFY(WriteSettingsFile(file));
    QCOMPARE(GetProfileString(SETTING_FOLLOW, QStringLiteral("default")), read);
}

// Text over the bound is refused whole: the call reports NotSaved and the file keeps its bytes,
// the old Follow included.
void TestSettings::textLongerThanItsBoundIsNotStored()
{
    QVERIFY(WriteSettingsFile(kBefore));
    const QString longer(Setting(SETTING_FOLLOW).maxLength + 1, QLatin1Char('x'));
    QCOMPARE(WriteProfileString(SETTING_FOLLOW, longer), ProfileStatus::NotSaved);
    QCOMPARE(ReadSettingsFile(), kBefore);
}

// The moc include below is needed because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
