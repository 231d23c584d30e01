// The real program on a real X server with a real window manager: a private
// Xvfb with openbox, pointer clicks and key presses through XTEST (xdotool),
// window state read back with xdotool, xwininfo and xprop. Focus, stacking
// and window-manager frames cannot be seen on the offscreen platform.
#include "feedserver.h"
#include "feedsource.h"
#include "sanitized.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Generous: a busy machine, a sanitizer build.
constexpr int kDeadlineMs = 60000;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// No innings, bowler or batsmen, so that no alert comes before the result.
constexpr char kPlainCard[] =
    "<scorecard><currentinnings></currentinnings>"
    "<resulttype winningteam=\"\" wonbywickets=\"\" message=\"\"/>"
    "<teamA runs=\"87\" wickets=\"3\" overs=\"11.4\">Riverside</teamA>"
    "<teamB runs=\"152\" wickets=\"7\" overs=\"20.0\">Hillcrest</teamB></scorecard>";
constexpr char kResultCard[] =
    "<scorecard><currentinnings></currentinnings>"
    "<resulttype winningteam=\"Riverside\" wonbywickets=\"6\" message=\"\"/>"
    "<teamA runs=\"153\" wickets=\"4\" overs=\"18.2\">Riverside</teamA>"
    "<teamB runs=\"152\" wickets=\"7\" overs=\"20.0\">Hillcrest</teamB></scorecard>";

// The plain card until the test says the match is over.
class SwitchSource : public FeedSource {
public:
    std::string Document() const override { return over ? kResultCard : kPlainCard; }
    bool Advance() override { return true; }
    std::atomic<bool> over = false;
};

bool WaitFor(const std::function<bool()>& done, int deadlineMs = kDeadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > deadlineMs)
            return false;
        QTest::qWait(50); // polling, not a check
    }
    return true;
}

struct WindowInfo {
    QRect client; // in root coordinates
    bool viewable = false;
};

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void firstStartWindowsAreCentredByTheirFrame();
    void saveFailedBoxIsCentredByItsFrame();
    void resultPopUpIsPutAwayByClickAndEscape();
    void followsABundledMatchAndLeavesNoFeed_data();
    void followsABundledMatchAndLeavesNoFeed();

private:
    // Runs an X client to its end; its standard output, or null on failure.
    QString X(const QString& program, const QStringList& args) const;
    QProcessEnvironment Env() const;
    void StartStumpWatch(const QStringList& args = {});
    // The program's match feed: its child of that name.
    qint64 FeedChildOf(qint64 pid) const;
    // The program's visible top-level window of the given _NET_WM_WINDOW_TYPE
    // ("NORMAL", "DIALOG", "UTILITY"), 0 when there is none.
    qulonglong FindWindow(const QString& type) const;
    std::optional<WindowInfo> Info(qulonglong window) const;
    // The whole frame: the client plus the window manager's decoration.
    std::optional<QRect> Frame(qulonglong window) const;
    QRect WorkArea() const;
    qulonglong ActiveWindow() const;
    void VerifyCentred(qulonglong window);

    QTemporaryDir home;
    QString display;
    std::unique_ptr<QProcess> xvfb;
    std::unique_ptr<QProcess> openbox;
    std::unique_ptr<QProcess> stumpwatch;
    SwitchSource source;
    std::unique_ptr<FeedServer> feed;
};

QString TestDesktop::X(const QString& program, const QStringList& args) const
{
    QProcess process;
    process.setProcessEnvironment(Env());
    process.start(program, args);
    if (!process.waitForFinished(kDeadlineMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QProcessEnvironment TestDesktop::Env() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), home.path());
    if (feed)
        env.insert(QStringLiteral("STUMPWATCH_FEED_URL"), QString::fromStdString(feed->Url()));
    return env;
}

void TestDesktop::initTestCase()
{
    // What is looked at here is the window manager's doing. Under a
    // sanitizer Qt's X connection thread, which is not instrumented, would
    // need suppressions of its own, and the program's threads are covered
    // by the other tests on the offscreen platform.
    if (kSanitized)
        QSKIP("the desktop test runs in the plain build");
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("config")));
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: run scripts/bootstrap").arg(tool)));

    // A display number of its own: Xvfb picks a free one and writes it on
    // standard output once it takes clients.
    xvfb = std::make_unique<QProcess>();
    xvfb->setProcessChannelMode(QProcess::SeparateChannels);
    xvfb->setStandardErrorFile(QProcess::nullDevice());
    xvfb->start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"),
                 QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight),
                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(xvfb->waitForStarted());
    QByteArray number;
    QVERIFY2(WaitFor([&] {
                 number += xvfb->readAllStandardOutput();
                 return number.endsWith('\n') || xvfb->state() != QProcess::Running;
             }),
             "Xvfb gave no display number");
    QVERIFY2(xvfb->state() == QProcess::Running, "Xvfb ended");
    display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    openbox = std::make_unique<QProcess>();
    openbox->setProcessEnvironment(Env());
    openbox->setStandardOutputFile(QProcess::nullDevice());
    openbox->setStandardErrorFile(QProcess::nullDevice());
    openbox->start(QStringLiteral("openbox"), {});
    QVERIFY(openbox->waitForStarted());
    // Ready once it has announced itself on the root window.
    QVERIFY2(WaitFor([&] {
                 return X(QStringLiteral("xprop"),
                          {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                     .contains(QStringLiteral("window id"));
             }),
             "openbox did not start");

    feed = std::make_unique<FeedServer>(source, Pacing{.secondsPerStep = 0, .perRequest = true});
    std::string error;
    QVERIFY2(feed->Listen(0, error), error.c_str());
    feed->Start();
}

void TestDesktop::cleanup()
{
    if (stumpwatch && stumpwatch->state() != QProcess::NotRunning) {
        stumpwatch->terminate();
        if (!stumpwatch->waitForFinished(kDeadlineMs))
            stumpwatch->kill();
        stumpwatch->waitForFinished();
    }
    stumpwatch.reset();
}

void TestDesktop::cleanupTestCase()
{
    cleanup();
    if (feed)
        feed->Stop();
    for (auto* process : {openbox.get(), xvfb.get()}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(kDeadlineMs))
                process->kill();
            process->waitForFinished();
        }
    }
}

void TestDesktop::StartStumpWatch(const QStringList& args)
{
    stumpwatch = std::make_unique<QProcess>();
    stumpwatch->setProcessEnvironment(Env());
    stumpwatch->setProcessChannelMode(QProcess::ForwardedChannels);
    stumpwatch->start(QStringLiteral(STUMPWATCH_BIN), args);
    QVERIFY(stumpwatch->waitForStarted());
}

qint64 TestDesktop::FeedChildOf(qint64 pid) const
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& child : children.readAll().split(' ')) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child.trimmed())));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "stumpwatch-feed")
            return child.trimmed().toLongLong();
    }
    return 0;
}

namespace {

// Gone, or a zombie that nobody reaps in a container without an init.
bool Ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

qulonglong TestDesktop::FindWindow(const QString& type) const
{
    const QString pid = QString::number(stumpwatch->processId());
    const QString found =
        X(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--pid"), pid});
    for (const QString& id : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The first type named is the one meant; the others are fallbacks.
        const QString types = X(QStringLiteral("xprop"),
                                {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")});
        const QRegularExpressionMatch first =
            QRegularExpression(QStringLiteral("= _NET_WM_WINDOW_TYPE_(\\w+)")).match(types);
        if (first.hasMatch() && first.captured(1) == type)
            return id.toULongLong();
    }
    return 0;
}

std::optional<WindowInfo> TestDesktop::Info(qulonglong window) const
{
    const QString text =
        X(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    const auto field = [&text](const char* name) {
        const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
        const QRegularExpressionMatch match = re.match(text);
        return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
    };
    const auto x = field("Absolute upper-left X");
    const auto y = field("Absolute upper-left Y");
    const auto w = field("Width");
    const auto h = field("Height");
    if (!x || !y || !w || !h)
        return std::nullopt;
    return WindowInfo{QRect(*x, *y, *w, *h), text.contains(QStringLiteral("IsViewable"))};
}

std::optional<QRect> TestDesktop::Frame(qulonglong window) const
{
    const auto info = Info(window);
    const QString text = X(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                                     QStringLiteral("_NET_FRAME_EXTENTS")});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(text);
    if (!info || !m.hasMatch())
        return std::nullopt;
    const int left = m.captured(1).toInt(), right = m.captured(2).toInt();
    const int top = m.captured(3).toInt(), bottom = m.captured(4).toInt();
    return info->client.adjusted(-left, -top, right, bottom);
}

QRect TestDesktop::WorkArea() const
{
    const QString text =
        X(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(text);
    if (!m.hasMatch())
        return QRect(0, 0, kScreenWidth, kScreenHeight);
    return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                 m.captured(4).toInt());
}

qulonglong TestDesktop::ActiveWindow() const
{
    return X(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
        .trimmed()
        .toULongLong();
}

void TestDesktop::VerifyCentred(qulonglong window)
{
    const QRect area = WorkArea();
    // Twice the centres, to stay in whole pixels: within 2 px.
    const auto offCentre = [&](const QRect& frame) {
        return QPoint(2 * frame.x() + frame.width() - 2 * area.x() - area.width(),
                      2 * frame.y() + frame.height() - 2 * area.y() - area.height());
    };
    std::optional<QRect> frame;
    const bool centred = WaitFor([&] {
        frame = Frame(window);
        return frame && std::abs(offCentre(*frame).x()) <= 4 &&
               std::abs(offCentre(*frame).y()) <= 4;
    });
    QVERIFY2(centred, frame
                          ? qPrintable(QStringLiteral("frame %1,%2 %3x%4 in work area %5,%6 %7x%8")
                                           .arg(frame->x())
                                           .arg(frame->y())
                                           .arg(frame->width())
                                           .arg(frame->height())
                                           .arg(area.x())
                                           .arg(area.y())
                                           .arg(area.width())
                                           .arg(area.height()))
                          : "no frame extents");
    // A frame at all: the window manager did decorate it.
    QVERIFY(frame->size() != Info(window)->client.size());
}

void TestDesktop::firstStartWindowsAreCentredByTheirFrame()
{
    QDir(home.filePath(QStringLiteral("config/StumpWatch"))).removeRecursively();
    source.over = false;
    StartStumpWatch();

    // First start: the Options dialog before the main window.
    qulonglong options = 0;
    QVERIFY2(WaitFor([&] { return (options = FindWindow(QStringLiteral("DIALOG"))) != 0; }),
             "no Options dialog");
    VerifyCentred(options);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(WaitFor([&] { return ActiveWindow() == options; }));
    X(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});

    qulonglong main = 0;
    QVERIFY2(WaitFor([&] { return (main = FindWindow(QStringLiteral("NORMAL"))) != 0; }),
             "no main window");
    VerifyCentred(main);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QFile::exists(home.filePath(QStringLiteral("config/StumpWatch/stumpwatch.conf"))));

    // Escape in the main window ends the program.
    QVERIFY(WaitFor([&] { return ActiveWindow() == main; }));
    X(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    QVERIFY(stumpwatch->waitForFinished(kDeadlineMs));
    QCOMPARE(stumpwatch->exitStatus(), QProcess::NormalExit);
}

// A save that fails at first start is told before the main window shows:
// the box, with no owner on screen, is centred in the work area by its frame.
void TestDesktop::saveFailedBoxIsCentredByItsFrame()
{
    const QString settings = home.filePath(QStringLiteral("config/StumpWatch"));
    QDir(settings).removeRecursively();
    const auto tidy = qScopeGuard([&] { QDir(settings).removeRecursively(); });
    // A folder where the settings file goes: no save can work, even as root.
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("config/StumpWatch/stumpwatch.conf"))));
    source.over = false;
    StartStumpWatch();

    qulonglong options = 0;
    QVERIFY2(WaitFor([&] { return (options = FindWindow(QStringLiteral("DIALOG"))) != 0; }),
             "no Options dialog");
    QVERIFY(WaitFor([&] { return ActiveWindow() == options; }));
    X(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});

    qulonglong box = 0;
    QVERIFY2(WaitFor([&] {
                 box = FindWindow(QStringLiteral("DIALOG"));
                 return box != 0 && box != options;
             }),
             "no box telling of the failed save");
    VerifyCentred(box);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(WaitFor([&] { return ActiveWindow() == box; }));
    X(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY2(WaitFor([&] { return FindWindow(QStringLiteral("NORMAL")) != 0; }),
             "no main window after the box");
}

void TestDesktop::resultPopUpIsPutAwayByClickAndEscape()
{
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("config/StumpWatch"))));
    QFile settings(home.filePath(QStringLiteral("config/StumpWatch/stumpwatch.conf")));
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("[StumpWatch]\nNotify=207\nSecs=1\n");
    settings.close();
    source.over = false;
    StartStumpWatch();

    qulonglong main = 0;
    QVERIFY2(WaitFor([&] { return (main = FindWindow(QStringLiteral("NORMAL"))) != 0; }),
             "no main window");
    QVERIFY2(WaitFor([&] { return ActiveWindow() == main; }),
             "the main window never had the focus");
    QCOMPARE(FindWindow(QStringLiteral("UTILITY")), 0ULL);

    // The match ends: the result pop-up (which stays until the program
    // ends) rises without taking the focus.
    source.over = true;
    qulonglong popup = 0;
    QVERIFY2(WaitFor([&] { return (popup = FindWindow(QStringLiteral("UTILITY"))) != 0; }),
             "no pop-up");
    QCOMPARE(ActiveWindow(), main);
    const QRect rest(kScreenWidth - 513, kScreenHeight - 110, 510, 82);
    std::optional<WindowInfo> info;
    QVERIFY2(WaitFor([&] { return (info = Info(popup)) && info->client == rest; }),
             "the pop-up did not come to rest at the lower right");
    QCOMPARE(ActiveWindow(), main);

    // A click gives it the keyboard; Escape puts it away, and only it.
    const QPoint centre = rest.center();
    X(QStringLiteral("xdotool"),
      {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
       QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});
    QVERIFY2(WaitFor([&] { return ActiveWindow() == popup; }),
             "a click did not activate the pop-up");
    X(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    QVERIFY2(WaitFor([&] { return (info = Info(popup)) && !info->viewable; }),
             "Escape did not hide the pop-up");
    QCOMPARE(stumpwatch->state(), QProcess::Running);
    QVERIFY(Info(main) && Info(main)->viewable);

    // Still polling: its caption follows the feed.
    QVERIFY(WaitFor([&] {
        return X(QStringLiteral("xprop"),
                 {QStringLiteral("-id"), QString::number(main), QStringLiteral("WM_NAME")})
            .contains(QStringLiteral("Riverside"));
    }));
    QCOMPARE(stumpwatch->state(), QProcess::Running);
}

void TestDesktop::followsABundledMatchAndLeavesNoFeed_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("window closed") << false;
    QTest::newRow("StumpWatch killed") << true;
}

// From the command line: the real match feed starts as StumpWatch's child,
// the caption shows the match's score, and the feed ends with StumpWatch,
// even with one that is killed.
void TestDesktop::followsABundledMatchAndLeavesNoFeed()
{
    QFETCH(bool, killed);
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("config/StumpWatch"))));
    QFile settings(home.filePath(QStringLiteral("config/StumpWatch/stumpwatch.conf")));
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("[StumpWatch]\nNotify=0\nSecs=1\n");
    settings.close();
    StartStumpWatch({QStringLiteral("--match"), QStringLiteral("1415734.json"),
                     QStringLiteral("--ball-secs"), QStringLiteral("0.2")});

    qint64 feedPid = 0;
    QVERIFY2(WaitFor([&] { return (feedPid = FeedChildOf(stumpwatch->processId())) != 0; }),
             "no match feed");
    qulonglong main = 0;
    QVERIFY2(WaitFor([&] { return (main = FindWindow(QStringLiteral("NORMAL"))) != 0; }),
             "no main window");
    QString title;
    QVERIFY2(WaitFor([&] {
                 title = X(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(main),
                                                     QStringLiteral("_NET_WM_NAME")});
                 return title.contains(QStringLiteral("Batting - England , Tot : ")) &&
                        !title.contains(QStringLiteral("Tot : 0/0"));
             }),
             qPrintable(title));

    if (killed) {
        ::kill(pid_t(stumpwatch->processId()), SIGKILL);
    } else {
        QVERIFY(WaitFor([&] { return ActiveWindow() == main; }));
        X(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    }
    QVERIFY(stumpwatch->waitForFinished(kDeadlineMs));
    QVERIFY2(WaitFor([&] { return Ended(feedPid); }), "the match feed outlived StumpWatch");
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
