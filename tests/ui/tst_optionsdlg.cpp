// SPDX-License-Identifier: MIT
#include "clickcontrol.h"
#include "dialogtemplate.h"
#include "optionsdlg.h"
#include "settingkeys.h"
#include "settings.h"
#include "settingsfile.h"
#include "textfit.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

namespace {

// Ids of the boxes that start ticked when nothing is stored. 1015 is left out because it is hidden
// and starts clear, so a test that loops over this list has to look at 1015 separately.
constexpr int kVisibleBoxes[] = {1008, 1009, 1010, 1011, 1012, 1016};

// The id must belong to a check box: the cast gives null for another widget type, and callers use
// the result at once.
QCheckBox* Box(const QWidget* dialog, int id)
{
    return qobject_cast<QCheckBox*>(GetDlgItem(dialog, id));
}

// 1014 is the drop-down list of intervals. As with Box, callers rely on the cast succeeding, so
// the template has to keep this id a combo box.
QComboBox* Combo(const QWidget* dialog)
{
    return qobject_cast<QComboBox*>(GetDlgItem(dialog, 1014));
}

// Waits until the window is on screen before the caller clicks or types. A failed wait marks the
// test as failed but returns from this helper alone, so the calling test runs on.
void Show(QWidget* dialog)
{
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
}

// Finds the control by id and passes it to the one-argument Click, so a test can name a control by
// its template number.
void Click(const QWidget* dialog, int id)
{
    Click(GetDlgItem(dialog, id));
}

} // namespace

// Drives COptionsDlg with clicks and keys, then compares the dialog's own result fields with what
// reached the settings file. A test that needs stored values writes them before it constructs the
// dialog. The expected masks follow from one bit per box: 1, 2, 4, 8, 0x40 and 0x80 for the
// visible boxes and 0x200 for the hidden 1015.
class TestOptionsDlg : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so stored values
    // do not carry over from one row to the next.
    void init() { RemoveSettingsFile(); }

    void firstOpeningShowsDefaultsAndOkStoresThem();
    void storedIntervalSelectsOnlyItsOwnItem_data();
    void storedIntervalSelectsOnlyItsOwnItem();
    void okKeepsOnlyBitsWithABox_data();
    void okKeepsOnlyBitsWithABox();
    void userChoiceIsStoredAndReopeningShowsIt();
    void cancelStoresNothing_data();
    void cancelStoresNothing();
    void unreadableSettingsCountAsAbsent_data();
    void unreadableSettingsCountAsAbsent();
    void failedSaveKeepsTheOldFileAndIsReported();
    void templateLayoutAndTabOrder();
    void everyTextFitsItsControl();
    void controlsCarryTheirLabels();
};

void TestOptionsDlg::firstOpeningShowsDefaultsAndOkStoresThem()
{
    COptionsDlg dlg;
    Show(&dlg);
    for (int id : kVisibleBoxes)
        QVERIFY2(Box(&dlg, id)->isChecked(), qPrintable(QString::number(id)));
    // The hidden box starts clear, so its bit must not turn up in the mask that OK stores below.
    QVERIFY(!Box(&dlg, 1015)->isChecked());
    QVERIFY(Box(&dlg, 1015)->isHidden());
    QCOMPARE(Combo(&dlg)->currentText(), QStringLiteral("5"));
    QVERIFY(!QFile::exists(SettingsFile())); // opening writes nothing

    Click(&dlg, IDOK);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // 207 is 0xCF, the sum of the six ticked boxes' bits: 1 + 2 + 4 + 8 + 0x40 + 0x80. The hidden
    // 1015 would add 0x200.
    QCOMPARE(dlg.alertMask, 207);
    QCOMPARE(dlg.intervalSecs, 5);
    QCOMPARE(Stored("Notify"), 207);
    QCOMPARE(Stored("Secs"), 5);
    // Ties the test helper to Qt's own path rule: QSettings, given the organisation and this
    // program's name, must point at the same file as SettingsFile().
    QCOMPARE(
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "StumpWatch", "tst_optionsdlg")
            .fileName(),
        SettingsFile());
}

// The stored interval may be a number the list does not offer. Then nothing is selected, and OK
// has to write the same number back unless the user picks an item, as in the last row, where 7
// becomes 20.
void TestOptionsDlg::storedIntervalSelectsOnlyItsOwnItem_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("selected"); // empty: no selection
    QTest::addColumn<QString>("pick");     // the item the user picks; empty: none
    QTest::addColumn<int>("okStores");
    // A prefix of an item is not the item.
    QTest::newRow("1 is not 10") << 1 << ""
                                 << "" << 1;
    QTest::newRow("2 is not 20") << 2 << ""
                                 << "" << 2;
    QTest::newRow("4 is not 40") << 4 << ""
                                 << "" << 4;
    QTest::newRow("6 is not 60") << 6 << ""
                                 << "" << 6;
    QTest::newRow("3") << 3 << "3"
                       << "" << 3;
    QTest::newRow("15") << 15 << "15"
                        << "" << 15;
    QTest::newRow("60") << 60 << "60"
                        << "" << 60;
    // Not in the list: kept by an untouched OK, not made 0.
    QTest::newRow("0") << 0 << ""
                       << "" << 0;
    QTest::newRow("7") << 7 << ""
                       << "" << 7;
    QTest::newRow("30") << 30 << ""
                        << "" << 30;
    QTest::newRow("100") << 100 << ""
                         << "" << 100;
    QTest::newRow("-5") << -5 << ""
                        << "" << -5;
    QTest::newRow("9999") << 9999 << ""
                          << "" << 9999;
    QTest::newRow("7, then 20 picked") << 7 << ""
                                       << "20" << 20;
}

// The mask is held at 3 in each row, so the last check also shows that handling the interval
// leaves the mask alone.
void TestOptionsDlg::storedIntervalSelectsOnlyItsOwnItem()
{
    QFETCH(int, stored);
    QFETCH(QString, selected);
    QFETCH(QString, pick);
    QFETCH(int, okStores);
    QVERIFY(Store(3, stored));

    COptionsDlg dlg;
    Show(&dlg);
    // An empty text could also come from a selected blank item, so the index is checked as well.
    QCOMPARE(Combo(&dlg)->currentIndex() == -1, selected.isEmpty());
    QCOMPARE(Combo(&dlg)->currentText(), selected);
    if (!pick.isEmpty()) {
        Combo(&dlg)->setFocus();
        QTest::keyClicks(Combo(&dlg), pick); // typing selects in a drop-down list
        QCOMPARE(Combo(&dlg)->currentText(), pick);
    }

    QTest::keyClick(&dlg, Qt::Key_Return); // the default button
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.intervalSecs, okStores);
    QCOMPARE(Stored("Secs"), okStores);
    QCOMPARE(Stored("Notify"), 3);
}

// Each row gives a stored mask, the boxes it ticks and what an untouched OK writes back. The seven
// boxes' bits add up to 0x2CF, so the expected result is the stored mask & 0x2CF.
void TestOptionsDlg::okKeepsOnlyBitsWithABox_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<int>("okStores");
    QTest::newRow("nothing") << 0 << QList<int>{} << 0;
    QTest::newRow("bowler and batsman") << 3 << QList<int>{1008, 1009} << 3;
    QTest::newRow("six and four cross over")
        << (NOTIFY_SIX | NOTIFY_CENTURY) << QList<int>{1011, 1012} << (NOTIFY_SIX | NOTIFY_CENTURY);
    // 0x010, 0x020, 0x100, 0x400 and the sign bit lie outside 0x2CF, so the bit for four is what
    // remains.
    QTest::newRow("no ball, wide, 0x100 and high bits cleared")
        << (0x010 | 0x020 | 0x100 | 0x400 | int(0x80000000) | NOTIFY_FOUR) << QList<int>{1010}
        << NOTIFY_FOUR;
    // The user cannot change the hidden 1015, but it still carries its bit: a stored 0x200 ticks
    // it, and OK writes the bit back.
    QTest::newRow("work window passes through") << 0x200 << QList<int>{1015} << 0x200;
    // -1 has all 32 bits set; 0xCF from the visible boxes plus 0x200 from 1015 gives 0x2CF.
    QTest::newRow("every bit") << -1 << QList<int>{1008, 1009, 1010, 1011, 1012, 1015, 1016}
                               << 0x2CF;
    // A stored 9999 is read as an ordinary mask, not as a missing value: 9999 is 0x270F, and &
    // 0x2CF leaves 0x20F. The defaults would have ticked 1012 and 1016 as well.
    QTest::newRow("SETTING_ABSENT as a mask")
        << 9999 << QList<int>{1008, 1009, 1010, 1011, 1015} << 0x20F;
}

void TestOptionsDlg::okKeepsOnlyBitsWithABox()
{
    QFETCH(int, stored);
    QFETCH(QList<int>, ticked);
    QFETCH(int, okStores);
    QVERIFY(Store(stored, 10));

    COptionsDlg dlg;
    Show(&dlg);
    // Checks both directions: a listed box must be ticked and an unlisted one clear, the hidden
    // 1015 included.
    for (int id : {1008, 1009, 1010, 1011, 1012, 1015, 1016})
        QVERIFY2(Box(&dlg, id)->isChecked() == ticked.contains(id),
                 qPrintable(QString::number(id)));
    Click(&dlg, IDOK);
    QCOMPARE(dlg.alertMask, okStores);
    QCOMPARE(Stored("Notify"), okStores);
    QCOMPARE(Stored("Secs"), 10);
}

void TestOptionsDlg::userChoiceIsStoredAndReopeningShowsIt()
{
    {
        // The first dialog lives in its own block, so it is destroyed before the second one opens,
        // and the second has to get its state from the stored settings.
        COptionsDlg dlg;
        Show(&dlg);
        // Nothing is stored, so the mask starts at the default 207. Taking off 1 for 1008 and 0x40
        // for 1016 leaves 142, which is 0x8E; the two clicks on 1009 cancel out.
        Click(&dlg, 1008); // untick bowler
        Click(&dlg, 1016); // untick runs
        Click(&dlg, 1009); // untick batsman, through its narrow box
        Click(&dlg, 1009); // and tick it again
        QComboBox* combo = Combo(&dlg);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_End); // "60"
        QCOMPARE(combo->currentText(), QStringLiteral("60"));
        Click(&dlg, IDOK);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.alertMask, NOTIFY_BATSMAN | NOTIFY_FOUR | NOTIFY_SIX | NOTIFY_CENTURY);
        QCOMPARE(dlg.intervalSecs, 60);
    }
    QCOMPARE(Stored("Notify"), 0x8E);
    QCOMPARE(Stored("Secs"), 60);
    // The raw text is checked too: the mask is written in decimal, so 0x8E appears as 142.
    QVERIFY(ReadSettingsFile().contains("Notify=142"));

    COptionsDlg again;
    Show(&again);
    QVERIFY(!Box(&again, 1008)->isChecked());
    QVERIFY(Box(&again, 1009)->isChecked());
    QVERIFY(!Box(&again, 1016)->isChecked());
    QCOMPARE(Combo(&again)->currentText(), QStringLiteral("60"));
}

// Both ways of leaving are tried with and without stored values, because cancelling must neither
// change an existing file nor create one.
void TestOptionsDlg::cancelStoresNothing_data()
{
    QTest::addColumn<bool>("storedBefore");
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("nothing stored, Cancel button") << false << false;
    QTest::newRow("nothing stored, Escape") << false << true;
    QTest::newRow("values stored, Cancel button") << true << false;
    QTest::newRow("values stored, Escape") << true << true;
}

void TestOptionsDlg::cancelStoresNothing()
{
    QFETCH(bool, storedBefore);
    QFETCH(bool, byEscape);
    if (storedBefore)
        QVERIFY(Store(3, 10));
    // Kept as bytes, so a rewrite with equal values but another layout would be noticed too.
    const QByteArray before = ReadSettingsFile();

    COptionsDlg dlg;
    Show(&dlg);
    // Makes real changes before cancelling. Index 0 is the item 3, while the dialog shows 10 with
    // stored values and the default 5 without, so the interval differs in both cases.
    Click(&dlg, 1010);
    Combo(&dlg)->setCurrentIndex(0);
    if (byEscape)
        QTest::keyClick(&dlg, Qt::Key_Escape);
    else
        Click(&dlg, IDCANCEL);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(!dlg.isVisible());
    QCOMPARE(QFile::exists(SettingsFile()), storedBefore);
    QCOMPARE(ReadSettingsFile(), before);
}

// Each row gives file contents and the two numbers expected from them, with 9999 standing for
// absent. In a file that can be read as a whole the keys are judged one by one: a bad Notify does
// not take a good Secs with it.
void TestOptionsDlg::unreadableSettingsCountAsAbsent_data()
{
    QTest::addColumn<QByteArray>("contents"); // "<dir>": the file is a folder
    QTest::addColumn<int>("notify");          // what GetProfileInt(.., 9999) gives
    QTest::addColumn<int>("secs");
    QTest::newRow("not numbers") << QByteArray("[StumpWatch]\nNotify=abc\nSecs=5s\n") << 9999
                                 << 9999;
    QTest::newRow("empty values") << QByteArray("[StumpWatch]\nNotify=\nSecs=\n") << 9999 << 9999;
    // 4294967296 is 2 to the power 32. Cut down to 32 bits it would become 0, a valid mask, so it
    // has to count as absent instead.
    QTest::newRow("beyond 32 bits")
        << QByteArray("[StumpWatch]\nNotify=4294967296\nSecs=7\n") << 9999 << 7;
    // In Qt's INI format an unquoted comma separates list items, so this value is two strings and
    // not a number.
    QTest::newRow("a list") << QByteArray("[StumpWatch]\nNotify=1,2\nSecs=3\n") << 9999 << 3;
    QTest::newRow("wrong section") << QByteArray("[General]\nNotify=3\nSecs=3\n") << 9999 << 9999;
    // The length is passed because the data starts with a zero byte, where a constructor taking a
    // plain C string would stop.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\x13[[[=\x01\n\xfe", 10) << 9999 << 9999;
    QTest::newRow("negative is a number")
        << QByteArray("[StumpWatch]\nNotify=-1\nSecs=-20\n") << -1 << -20;
    QTest::newRow("unreadable file") << QByteArray("<dir>") << 9999 << 9999;
    // What can be read is read.
    QTest::newRow("one line without =")
        << QByteArray("[StumpWatch]\nNotify=3\nnonsense\nSecs=7\n") << 3 << 7;
    QTest::newRow("one line not UTF-8")
        << QByteArray("[StumpWatch]\nNotify=3\n\xc0=\xff\nSecs=7\n") << 3 << 7;
    QTest::newRow("Windows line ends and a comment")
        << QByteArray("; mine\r\n[StumpWatch]\r\nNotify=3\r\nSecs=7\r\n") << 3 << 7;
    // The first header lacks its closing bracket, so Notify belongs to no known section, and Secs
    // belongs to [Other].
    QTest::newRow("keys under a header cut short")
        << QByteArray("[StumpWatch\nNotify=3\n[Other]\nSecs=7\n") << 9999 << 9999;
    QTest::newRow("byte order mark")
        << QByteArray("\xef\xbb\xbf[StumpWatch]\nNotify=3\nSecs=7\n") << 3 << 7;
    // The keys come first and are well formed, but the 1048576 filler bytes after them push the
    // file over a megabyte, and then both keys count as absent.
    QTest::newRow("over a megabyte")
        << QByteArray("[StumpWatch]\nNotify=3\nSecs=7\n;" + QByteArray(1 << 20, 'x')) << 9999
        << 9999;
    // A broken header spoils just the keys below it: Notify is lost, while Secs under the intact
    // header is read.
    QTest::newRow("a good header after a bad one")
        << QByteArray("[Stump\nNotify=3\n[StumpWatch]\nSecs=7\n") << 9999 << 7;
    // Keys under a header that is not UTF-8, or not text, belong to that
    // section or to one not known, never to the one before it.
    QTest::newRow("keys under a header not UTF-8")
        << QByteArray("[StumpWatch]\nNotify=3\n[Caf\xe9]\nNotify=5\nSecs=0\n") << 3 << 9999;
    // 39 is the full byte count, 13 + 7 + 3 + 9 + 7, needed because of the zero byte inside the
    // header. The Secs=0 below that header must not replace the 7.
    QTest::newRow("keys under a header with a zero byte")
        << QByteArray("[StumpWatch]\nSecs=7\n\xef\xbb\xbf[Ot\0her]\nSecs=0\n", 39) << 9999 << 7;
}

void TestOptionsDlg::unreadableSettingsCountAsAbsent()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, notify);
    QFETCH(int, secs);
    // A folder in the file's place cannot be read as a file whoever runs the test, whereas
    // permission bits would not stop root.
    if (contents == "<dir>")
        QVERIFY(QDir().mkpath(SettingsFile()));
    else
        QVERIFY(WriteSettingsFile(contents));

    // 9999 is passed as the default, so getting it back means that the key was absent or could not
    // be used.
    QCOMPARE(GetProfileInt(SETTING_NOTIFY, 9999), notify);
    QCOMPARE(GetProfileInt(SETTING_SECS, 9999), secs);

    // The dialog shows its own default for what is absent.
    COptionsDlg dlg;
    Show(&dlg);
    // Absent means the default, which ticks 1012. Otherwise its bit decides: 3 leaves the box
    // clear and -1 ticks it.
    QCOMPARE(Box(&dlg, 1012)->isChecked(), notify == 9999 || (notify & NOTIFY_CENTURY) != 0);
    // Checked for the absent case alone, since a number such as -20 selects nothing in the list.
    if (secs == 9999)
        QCOMPARE(Combo(&dlg)->currentText(), QStringLiteral("5"));
}

// Makes the write itself fail, then checks that the old file survives byte for byte, that no extra
// file stays behind, and that the dialog reports the failure while still closing as accepted.
void TestOptionsDlg::failedSaveKeepsTheOldFileAndIsReported()
{
    // Pad the old file so that a save rewriting it in place would be cut
    // off by the file-size limit below and leave it half written.
    QByteArray old = "[StumpWatch]\nNotify=3\nSecs=10\n\n[Padding]\n";
    // Forty lines of 26 or 27 bytes bring the file to 1111 bytes, well past the limit of 400.
    for (int i = 0; i < 40; ++i)
        old += "key" + QByteArray::number(i) + "=" + QByteArray(20, 'x') + "\n";
    QVERIFY(WriteSettingsFile(old));

    COptionsDlg dlg;
    Show(&dlg);
    Click(&dlg, 1011); // tick six
    Combo(&dlg)->setCurrentIndex(Combo(&dlg)->findText(QStringLiteral("40")));

    // Writes past 400 bytes fail (for root too): room for the lock file,
    // none for the settings.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Lowers the soft limit and leaves the hard one alone, so the process may raise it again after
    // the click.
    small.rlim_cur = 400;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    Click(&dlg, IDOK);
    // Put back before the checks, since a failing check returns from the test and would leave the
    // limit in force for what runs next. The signal handler follows last: under the low limit,
    // SIGXFSZ with its default action would end the process.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The fields hold the user's choice although it did not reach the file: the stored 3 plus six,
    // and the picked 40.
    QCOMPARE(dlg.alertMask, NOTIFY_BOWLER | NOTIFY_BATSMAN | NOTIFY_SIX);
    QCOMPARE(dlg.intervalSecs, 40);
    QCOMPARE(dlg.saveStatus, ProfileStatus::NotSaved);
    QCOMPARE(ReadSettingsFile(), old);
    // Hidden files are listed too, so a leftover with a leading dot would be found.
    const QStringList leftovers =
        QDir(QFileInfo(SettingsFile()).path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(leftovers, QStringList{QFileInfo(SettingsFile()).fileName()});

    // Without the limit a save goes through and keeps the other keys.
    QCOMPARE(WriteProfileInts({{SETTING_NOTIFY, 9}, {SETTING_SECS, 15}}), ProfileStatus::Ok);
    QCOMPARE(Stored("Notify"), 9);
    QCOMPARE(Stored("Secs"), 15);
    // key39 is the last padding line, so finding it shows that the unrelated section was carried
    // over to its end.
    QVERIFY(ReadSettingsFile().contains("key39="));
}

void TestOptionsDlg::templateLayoutAndTabOrder()
{
    COptionsDlg dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Options"));
    // The pixel sizes agree with base units of 6 by 13: 231 * 6 / 4 is 346.5 and 181 * 13 / 8 is
    // 294.1.
    QCOMPARE(dlg.size(), QSize(347, 294)); // 231 x 181 dialog units
    QCOMPARE(QFontInfo(dlg.font()).family(), QStringLiteral("Liberation Sans"));

    QCOMPARE(GetDlgItem(&dlg, IDOK)->geometry(), QRect(84, 260, 75, 23));
    // 15 pixels have room for the tick box but not for its text; a separate label beside it shows
    // the words.
    QCOMPARE(GetDlgItem(&dlg, 1009)->geometry(), QRect(24, 124, 15, 23));
    QCOMPARE(GetDlgItem(&dlg, 1016)->geometry(), QRect(24, 218, 129, 13));
    const QRect combo = GetDlgItem(&dlg, 1014)->geometry();
    QCOMPARE(combo.topLeft(), QPoint(189, 125));
    QCOMPARE(combo.width(), 50);
    auto* ok = qobject_cast<QPushButton*>(GetDlgItem(&dlg, IDOK));
    QVERIFY(ok->isDefault());
    QVERIFY(!qobject_cast<QPushButton*>(GetDlgItem(&dlg, IDCANCEL))->isDefault());

    QStringList items;
    for (int i = 0; i < Combo(&dlg)->count(); ++i)
        items << Combo(&dlg)->itemText(i);
    QCOMPARE(items, (QStringList{"3", "5", "10", "15", "20", "40", "60"}));
    QVERIFY(!Combo(&dlg)->isEditable());

    Show(&dlg);
    QList<int> order;
    ok->setFocus();
    QWidget* at = ok;
    // Follows Tab from OK until the focus comes back there, noting each control's id. The limit of
    // 20 ends the loop if the focus runs in a circle that leaves OK out.
    do {
        order << at->property("controlId").toInt();
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
    } while (at && at != ok && order.size() < 20);
    // 1015 is missing from the order because a hidden control takes no focus.
    QCOMPARE(order, (QList<int>{IDOK, IDCANCEL, 1008, 1009, 1010, 1011, 1012, 1014, 1016}));
}

void TestOptionsDlg::everyTextFitsItsControl()
{
    COptionsDlg dlg;
    Show(&dlg);
    // 1009 is narrower than its own text on purpose; a label stands in.
    const QStringList clipped = ClippedTexts(&dlg, {1009});
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
}

void TestOptionsDlg::controlsCarryTheirLabels()
{
    COptionsDlg dlg;
    Show(&dlg);
    // Asks the accessibility interface, because the name a screen reader gets can differ from the
    // widget's text, as it does for 1009.
    const auto name = [&dlg](int id) {
        return QAccessible::queryAccessibleInterface(GetDlgItem(&dlg, id))->text(QAccessible::Name);
    };
    const auto labels = [&dlg](int id) {
        QStringList texts;
        const auto relations = QAccessible::queryAccessibleInterface(GetDlgItem(&dlg, id))
                                   ->relations(QAccessible::Label);
        for (const auto& relation : relations)
            texts << relation.first->text(QAccessible::Name);
        // Sorted so that the order in which the relations are reported does not matter. Capitals
        // sort before small letters, which puts "Update score each" ahead of "secs once".
        texts.sort();
        return texts;
    };

    // What is seen is what is read: 1009's own text is hidden, the text
    // beside it is its label.
    QCOMPARE(name(1009), QStringLiteral("When bats man changed or out"));
    QCOMPARE(labels(1009), QStringList{QStringLiteral("When bats man changed or out")});
    QCOMPARE(labels(1014),
             (QStringList{QStringLiteral("Update score each"), QStringLiteral("secs once")}));
    QCOMPARE(name(IDOK), QStringLiteral("OK"));
    QCOMPARE(name(1008), QStringLiteral("When bowler changes"));
    QCOMPARE(name(1016), QStringLiteral("when ever run changes"));

    // The texts themselves stay as they are.
    QCOMPARE(Box(&dlg, 1009)->text(), QStringLiteral("When Batsman changed or out"));
}

// Creates the application object that widgets need and runs the private slots as tests. The
// include after it is required because a class with Q_OBJECT is defined in a source file, not in a
// header.
QTEST_MAIN(TestOptionsDlg)
#include "tst_optionsdlg.moc"
