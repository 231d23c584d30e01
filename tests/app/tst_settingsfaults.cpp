// SPDX-License-Identifier: MIT
#include "dialogtemplate.h"
#include "optionsdlg.h"
#include "scoredlg.h"
#include "settingkeys.h"
#include "settingsfile.h"
#include "testscoredlg.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <grp.h>
#include <optional>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A feed that is never there: the monitor runs, reads no file.
PageSource Offline()
{
    PageSource source;
    source.fetch = [] { return FetchResult::Failed(QStringLiteral("offline")); };
    return source;
}

// What is wrong with the settings file or its folder before the start.
enum Fault {
    NoFault,
    NoConfigFolder,     // not even $XDG_CONFIG_HOME is there
    NoSettingsFolder,   // $XDG_CONFIG_HOME/StumpWatch is not there
    FolderInPlace,      // a folder where the file should be
    UnreadableFile,     // the user may write it but not read it
    ReadOnlyFile,       // the user may read it but not write it
    ReadOnlyFolder,     // the file may be written, its folder not
    UnsearchableFolder, // the folder holding the file cannot be entered
    FolderNotCreatable, // no settings folder, and none may be made
    DiskFull,           // writes are cut short while OK saves
    LinkToFile,         // the file is a link to a file elsewhere
    LinkToNothing,      // the file is a link to a file not there yet
    KeptEarlier,        // a file set aside before is there
};

// Where a link in place of the settings file leads, relative to its folder.
const QString kLinkTarget = QStringLiteral("../elsewhere/stumpwatch.conf");

bool NeedsUnprivilegedUser(Fault fault)
{
    return fault >= UnreadableFile && fault <= FolderNotCreatable;
}

constexpr uid_t kNobody = 65534;

// Root may read and write whatever the permissions say, so the permission
// faults are met as an ordinary user: the process's real and effective
// user and group become "nobody" for a while. The saved ids stay root's,
// which allows the way back.
class AsNobody {
public:
    AsNobody()
    {
        if (geteuid() != 0)
            return; // permissions already apply
        const int count = getgroups(0, nullptr);
        groups.resize(count > 0 ? count : 0);
        if (count > 0 && getgroups(count, groups.data()) != count)
            return;
        const gid_t nogroup = kNobody;
        if (setgroups(1, &nogroup) != 0 || setresgid(kNobody, kNobody, 0) != 0 ||
            setresuid(kNobody, kNobody, 0) != 0)
            qFatal("could not become nobody");
        dropped = true;
    }
    ~AsNobody()
    {
        if (!dropped)
            return;
        // Back to root first: only root may set its groups.
        if (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0 ||
            setgroups(groups.size(), groups.data()) != 0)
            qFatal("could not return to root");
        // Changing users made the process undumpable: no core file, no
        // sanitizer attaching to it. Root may undo that.
        prctl(PR_SET_DUMPABLE, 1);
    }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;

private:
    std::vector<gid_t> groups;
    bool dropped = false;
};

// Gives `path` to the unprivileged user (when the test runs as root) with
// the permissions `mode`.
bool Restrict(const QString& path, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    if (geteuid() == 0 && chown(name.constData(), kNobody, kNobody) != 0)
        return false;
    return chmod(name.constData(), mode) == 0;
}

// Answers each modal window that opens while the event loop runs: a
// message box with its OK button, the Options dialog by ticking "When
// score six" and OK (with writes cut short meanwhile when `cutWrites`).
// Records "Options", or what the message box said ("not saved").
class Answerer {
public:
    explicit Answerer(bool cut) : cutWrites(cut)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* widget = QApplication::activeModalWidget();
            if (!widget || !widget->isVisible())
                return;
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                seen << Kind(box->text());
                texts << box->text();
                boxCentres << box->geometry().center();
                box->button(QMessageBox::Ok)->click();
            } else if (qobject_cast<COptionsDlg*>(widget)) {
                seen << QStringLiteral("Options");
                QWidget* six = GetDlgItem(widget, 1011);
                QTest::mouseClick(six, Qt::LeftButton, {}, QPoint(5, six->height() / 2));
                SaveWithLimit(cutWrites, [widget] {
                    QTest::mouseClick(GetDlgItem(widget, IDOK), Qt::LeftButton);
                });
            } else {
                seen << QString::fromLatin1(widget->metaObject()->className());
                widget->close();
            }
        });
        timer.start();
    }
    bool cutWrites;
    QStringList seen;
    QStringList texts;
    QList<QPoint> boxCentres;

private:
    static QString Kind(const QString& text)
    {
        if (text.contains(QStringLiteral("could not save")))
            return QStringLiteral("not saved");
        return text;
    }

    // Writes past 400 bytes fail (for root too) while `action` runs: room
    // for the lock file, none for the padded settings.
    static void SaveWithLimit(bool cutWrites, const std::function<void()>& action)
    {
        if (!cutWrites) {
            action();
            return;
        }
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit small = previous;
        small.rlim_cur = 400;
        setrlimit(RLIMIT_FSIZE, &small);
        action();
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

    QTimer timer;
};

const QByteArray kStored = "[StumpWatch]\nNotify=3\nSecs=10\n";

QByteArray Padded()
{
    // Larger than the 400 bytes that DiskFull lets through.
    QByteArray text = kStored + "\n[Padding]\n";
    for (int i = 0; i < 40; ++i)
        text += "key" + QByteArray::number(i) + "=" + QByteArray(20, 'x') + "\n";
    return text;
}

} // namespace

class TestSettingsFaults : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void faultsNeverLoseAStoredValue_data();
    void faultsNeverLoseAStoredValue();
    void aBadLineNeverStopsASaveAndAFailedSaveIsToldOnce();
};

void TestSettingsFaults::init()
{
    QVERIFY(QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME")));
    RemoveSettingsFile();
}

void TestSettingsFaults::cleanup()
{
    // Give back what a case took away, for root and for the next case.
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString folder = QFileInfo(SettingsFile()).path();
    for (const QString& path : {home, folder, SettingsFile()}) {
        const QByteArray name = QFile::encodeName(path);
        if (chown(name.constData(), geteuid(), getegid()) == 0)
            chmod(name.constData(), QFileInfo(path).isDir() ? 0755 : 0644);
    }
}

void TestSettingsFaults::faultsNeverLoseAStoredValue_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("readNotify"); // GetProfileInt(.., 9999) at the start
    QTest::addColumn<int>("readSecs");
    QTest::addColumn<QStringList>("windows"); // the modal windows in turn
    QTest::addColumn<int>("runMask");         // the run's values after OK
    QTest::addColumn<int>("runSecs");
    QTest::addColumn<QByteArray>("after");    // null: no file
    QTest::addColumn<QByteArrayList>("kept"); // as <name>.conf.bad, .bad.1, ...

    const QByteArray none;
    const QByteArrayList nothingKept;
    const QStringList options = {"Options"};
    const QStringList notSaved = {"Options", "not saved"};
    // The Options dialog shows its defaults at a first start (207, 5) or
    // the stored values (3, 10); the answer ticks six either way.
    const QByteArray firstOk = "[StumpWatch]\nNotify=203\nSecs=5\n";

    QTest::newRow("first start") << none << int(NoFault) << 9999 << 9999 << options << 203 << 5
                                 << firstOk << nothingKept;
    QTest::newRow("other sections are kept")
        << QByteArray("[Other]\nkeep=1\n\n" + kStored) << int(NoFault) << 3 << 10 << options << 7
        << 10 << QByteArray("[Other]\nkeep=1\n\n[StumpWatch]\nNotify=7\nSecs=10\n") << nothingKept;
    QTest::newRow("no settings folder") << none << int(NoSettingsFolder) << 9999 << 9999 << options
                                        << 203 << 5 << firstOk << nothingKept;
    QTest::newRow("no config folder") << none << int(NoConfigFolder) << 9999 << 9999 << options
                                      << 203 << 5 << firstOk << nothingKept;
    QTest::newRow("one value stored")
        << QByteArray("[StumpWatch]\nNotify=3\n[Other]\nkeep=1\n") << int(NoFault) << 3 << 9999
        << options << 7 << 5 << QByteArray("[StumpWatch]\nNotify=7\nSecs=5\n[Other]\nkeep=1\n")
        << nothingKept;

    // Lines not understood: no box, and they stay as they are.
    QTest::newRow("one line not understood")
        << QByteArray(kStored + "not a setting\n[Other]\nkeep=1\n") << int(NoFault) << 3 << 10
        << options << 7 << 10
        << QByteArray("[StumpWatch]\nNotify=7\nSecs=10\nnot a setting\n[Other]\nkeep=1\n")
        << nothingKept;
    const QByteArray cutHeader = "[StumpWatch\nNotify=3\nSecs=10\n[Other]\nkeep=1\n";
    QTest::newRow("section header cut short")
        << cutHeader << int(NoFault) << 9999 << 9999 << options << 203 << 5
        << QByteArray(cutHeader + "\n" + firstOk) << nothingKept;
    QTest::newRow("a line not UTF-8")
        << QByteArray("[StumpWatch]\nNotify=3\nName=\xff\xfe\nSecs=10\n") << int(NoFault) << 3 << 10
        << options << 7 << 10 << QByteArray("[StumpWatch]\nNotify=7\nName=\xff\xfe\nSecs=10\n")
        << nothingKept;
    QTest::newRow("Windows line ends")
        << QByteArray("[StumpWatch]\r\nNotify=3\r\nSecs=10\r\n") << int(NoFault) << 3 << 10
        << options << 7 << 10 << QByteArray("[StumpWatch]\r\nNotify=7\r\nSecs=10\r\n")
        << nothingKept;
    // Not text at all: kept beside the new file.
    const QByteArray garbage("\x00\xff\x13[[[=\x01\n\xfe", 10);
    QTest::newRow("binary garbage") << garbage << int(NoFault) << 9999 << 9999 << options << 203
                                    << 5 << firstOk << QByteArrayList{garbage};
    const QByteArray zeros(64, '\0'); // what a crash can leave behind
    QTest::newRow("zeros") << zeros << int(NoFault) << 9999 << 9999 << options << 203 << 5
                           << firstOk << QByteArrayList{zeros};
    QTest::newRow("a file kept earlier is not replaced")
        << garbage << int(KeptEarlier) << 9999 << 9999 << options << 203 << 5 << firstOk
        << QByteArrayList{"kept earlier", garbage};

    // A link stays a link; only a text file at its end is written.
    QTest::newRow("link to a settings file")
        << kStored << int(LinkToFile) << 3 << 10 << options << 7 << 10
        << QByteArray("[StumpWatch]\nNotify=7\nSecs=10\n") << nothingKept;
    QTest::newRow("link to a file not there yet") << none << int(LinkToNothing) << 9999 << 9999
                                                  << options << 203 << 5 << firstOk << nothingKept;
    QTest::newRow("link to a file that is not text")
        << garbage << int(LinkToFile) << 9999 << 9999 << notSaved << 203 << 5 << garbage
        << nothingKept;

    // Saves that really fail: told after OK.
    QTest::newRow("folder in place of the file") << none << int(FolderInPlace) << 9999 << 9999
                                                 << notSaved << 203 << 5 << none << nothingKept;
    QTest::newRow("file cannot be read") << kStored << int(UnreadableFile) << 9999 << 9999
                                         << notSaved << 203 << 5 << kStored << nothingKept;
    QTest::newRow("folder cannot be entered") << kStored << int(UnsearchableFolder) << 9999 << 9999
                                              << notSaved << 203 << 5 << kStored << nothingKept;
    QTest::newRow("read-only file")
        << kStored << int(ReadOnlyFile) << 3 << 10 << notSaved << 7 << 10 << kStored << nothingKept;
    QTest::newRow("read-only folder") << kStored << int(ReadOnlyFolder) << 3 << 10 << notSaved << 7
                                      << 10 << kStored << nothingKept;
    QTest::newRow("folder cannot be made") << none << int(FolderNotCreatable) << 9999 << 9999
                                           << notSaved << 203 << 5 << none << nothingKept;
    QTest::newRow("disk full") << Padded() << int(DiskFull) << 3 << 10 << notSaved << 7 << 10
                               << Padded() << nothingKept;
}

void TestSettingsFaults::faultsNeverLoseAStoredValue()
{
    QFETCH(QByteArray, before);
    QFETCH(int, fault);
    QFETCH(int, readNotify);
    QFETCH(int, readSecs);
    QFETCH(QStringList, windows);
    QFETCH(int, runMask);
    QFETCH(int, runSecs);
    QFETCH(QByteArray, after);
    QFETCH(QByteArrayList, kept);

    const QString file = SettingsFile();
    const QString folder = QFileInfo(file).path();
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    const bool linked = fault == LinkToFile || fault == LinkToNothing;
    const QString target = folder + QLatin1Char('/') + kLinkTarget;
    QDir(QFileInfo(target).path()).removeRecursively();
    if (linked) {
        QVERIFY(QDir().mkpath(QFileInfo(target).path()) && QDir().mkpath(folder));
        QVERIFY(QFile::link(kLinkTarget, file));
    }
    if (!before.isNull())
        QVERIFY(WriteSettingsFile(before));
    switch (Fault(fault)) {
    case KeptEarlier: {
        QFile earlier(file + QStringLiteral(".bad"));
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("kept earlier") == 12);
        break;
    }
    case NoConfigFolder:
        QVERIFY(QDir(home).removeRecursively());
        break;
    case NoSettingsFolder:
        QVERIFY(QDir(folder).removeRecursively());
        break;
    case FolderInPlace:
        QVERIFY(QDir().mkpath(file));
        break;
    case FolderNotCreatable:
        QVERIFY(Restrict(home, 0555));
        break;
    case UnreadableFile:
        QVERIFY(Restrict(folder, 0755) && Restrict(file, 0200));
        break;
    case ReadOnlyFile:
        QVERIFY(Restrict(folder, 0755) && Restrict(file, 0444));
        break;
    case ReadOnlyFolder:
        QVERIFY(Restrict(file, 0644) && Restrict(folder, 0555));
        break;
    case UnsearchableFolder:
        QVERIFY(Restrict(file, 0644) && Restrict(folder, 0));
        break;
    default:
        break;
    }

    {
        std::optional<AsNobody> nobody;
        if (NeedsUnprivilegedUser(Fault(fault))) {
            nobody.emplace();
            if (access(QFile::encodeName(home).constData(), X_OK) != 0) {
                nobody.reset();
                QSKIP("an ordinary user cannot reach the test's config folder");
            }
        }
        QCOMPARE(GetProfileInt(SETTING_NOTIFY, 9999), readNotify);
        QCOMPARE(GetProfileInt(SETTING_SECS, 9999), readSecs);

        Answerer answers(fault == DiskFull);
        TestScoreDlg dlg(nullptr, Offline());
        dlg.OnInitDialog();
        if (!answers.seen.contains(QStringLiteral("Options")))
            dlg.accept(); // Enter: the Options dialog
        QCOMPARE(answers.seen, windows);
        QCOMPARE(dlg.AlertMask(), runMask);
        QCOMPARE(dlg.IntervalSecs(), runSecs);
        dlg.reject(); // closed: the monitor stops before the window goes
        for (const QString& text : answers.texts) {
            QVERIFY2(text.contains(QLatin1Char('\n') + file + QLatin1Char('\n')), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("until StumpWatch closes")), qPrintable(text));
        }
        // The main window is not shown: each box is centred on the screen.
        for (const QPoint& centre : answers.boxCentres)
            QVERIFY2((centre - QPoint(640, 512)).manhattanLength() <= 4,
                     qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));

        // A failed save leaves reading as it was, and nothing pending for a
        // later read to write.
        if (after == before) {
            QCOMPARE(GetProfileInt(SETTING_NOTIFY, 9999), readNotify);
            QCOMPARE(GetProfileInt(SETTING_SECS, 9999), readSecs);
        }
    }

    QCOMPARE(QFileInfo(file).isFile(), !after.isNull());
    if (!after.isNull())
        QCOMPARE(ReadSettingsFile(), after);
    if (fault == FolderInPlace)
        QVERIFY(QFileInfo(file).isDir());
    if (linked)
        QCOMPARE(QFileInfo(file).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    QStringList expected;
    if (!after.isNull() || linked)
        expected << QFileInfo(file).fileName();
    for (qsizetype i = 0; i < kept.size(); ++i) {
        QFile aside(file + QStringLiteral(".bad") + (i ? QStringLiteral(".%1").arg(i) : QString()));
        QVERIFY2(aside.open(QIODevice::ReadOnly), qPrintable(aside.fileName()));
        QCOMPARE(aside.readAll(), kept[i]);
        expected << QFileInfo(aside).fileName();
    }
    // No temporary or lock file left behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name),
             expected);
    if (linked)
        QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden),
                 after.isNull() ? QStringList() : QStringList{QFileInfo(target).fileName()});
}

void TestSettingsFaults::aBadLineNeverStopsASaveAndAFailedSaveIsToldOnce()
{
    QVERIFY(WriteSettingsFile(kStored));
    Answerer answers(false);
    TestScoreDlg dlg(nullptr, Offline());
    dlg.OnInitDialog();
    QCOMPARE(answers.seen, QStringList());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.move(100, 300); // away from the screen's centre

    // Broken while the program runs: the next OK saves all the same, below
    // what it could not read.
    const QByteArray broken = "[StumpWatch\nNotify=3\n[Other]\nkeep=1\n";
    QVERIFY(WriteSettingsFile(broken));
    dlg.accept();
    QCOMPARE(answers.seen, QStringList{"Options"});
    QCOMPARE(ReadSettingsFile(), QByteArray(broken + "\n[StumpWatch]\nNotify=203\nSecs=5\n"));

    // A save that fails is told once, however often it fails; once a save
    // has worked, the next failure is told again.
    QVERIFY(WriteSettingsFile(Padded()));
    answers.cutWrites = true;
    dlg.accept();
    dlg.accept();
    answers.cutWrites = false;
    dlg.accept();
    const QByteArray saved = ReadSettingsFile();
    QVERIFY(saved.startsWith("[StumpWatch]\nNotify=7\nSecs=10\n") && saved.contains("key39="));
    answers.cutWrites = true;
    dlg.accept();
    QCOMPARE(answers.seen, (QStringList{"Options", "Options", "not saved", "Options", "Options",
                                        "Options", "not saved"}));
    QCOMPARE(ReadSettingsFile(), saved);
    // Centred over the main window.
    QCOMPARE(answers.boxCentres.size(), 2);
    for (const QPoint& centre : answers.boxCentres)
        QVERIFY2((centre - dlg.geometry().center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
    dlg.reject();
}

QTEST_MAIN(TestSettingsFaults)
#include "tst_settingsfaults.moc"
