// SPDX-License-Identifier: MIT
// The real program on a real X server with a real window manager: private
// Xvfb servers, one for each of the window managers of Openbox, Xfce, GNOME
// and Plasma, pointer clicks and key presses through XTEST (xdotool), window
// state read back with xdotool, xwininfo and xprop. Focus, stacking and
// window-manager frames cannot be seen on the offscreen platform, and each
// window manager has rules of its own about them.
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
#include <map>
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

// The plain card until the test says the match is over; from `bowler` 1 on,
// a bowler of that number is on, so that each new number raises an alert.
class SwitchSource : public FeedSource {
public:
    std::string Document() const override
    {
        std::string card = over ? kResultCard : kPlainCard;
        if (const int n = bowler; n > 0)
            card.insert(card.find("<teamA"), "<bowler name=\"Bowler " + std::to_string(n) +
                                                 "\" overs=\"1.0\" maidens=\"0\" runs=\"4\" "
                                                 "wickets=\"0\" wides=\"0\" noballs=\"0\"/>");
        return card;
    }
    bool Advance() override { return true; }
    std::atomic<bool> over = false;
    std::atomic<int> bowler = 0;
};

// How each window manager is started, with a session bus of its own (xfwm4
// keeps its settings behind one).
struct WindowManager {
    const char* name;
    QStringList command;
};
const WindowManager kWindowManagers[] = {
    {"openbox", {QStringLiteral("openbox")}},
    {"xfwm4", {QStringLiteral("xfwm4")}},
    {"mutter",
     {QStringLiteral("mutter"), QStringLiteral("--x11"), QStringLiteral("--replace"),
      QStringLiteral("--sm-disable")}},
    {"kwin_x11", {QStringLiteral("kwin_x11"), QStringLiteral("--replace")}},
};

// The types a pop-up may carry first; anything else is another kind of
// window.
bool IsPopUpType(const QString& type)
{
    return type == QLatin1String("NOTIFICATION") || type == QLatin1String("UTILITY");
}

QList<qulonglong> WindowIds(const QString& text)
{
    QList<qulonglong> ids;
    for (const QString& id :
         text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qulonglong value = id.toULongLong(&ok, 0);
        if (ok)
            ids << value;
    }
    return ids;
}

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

// One X server with one window manager, kept for every row run under it.
struct Desktop {
    QString display;
    std::unique_ptr<QProcess> xvfb;
    std::unique_ptr<QProcess> windowManager;
};

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firstStartWindowsAreCentredByTheirFrame();
    void saveFailedBoxIsCentredByItsFrame();
    void alertsComeAndGoWhileAnotherProgramKeepsTheFocus();
    void resultPopUpIsPutAwayByClickAndEscape_data();
    void resultPopUpIsPutAwayByClickAndEscape();
    void followsABundledMatchAndLeavesNoFeed_data();
    void followsABundledMatchAndLeavesNoFeed();
    void followsALiveMatchFromTheMenu();

private:
    // Runs an X client to its end; its standard output, or null on failure.
    QString X(const QString& program, const QStringList& args) const;
    QProcessEnvironment Env() const;
    void StartStumpWatch(const QStringList& args = {});
    // The program's match feed: its child of that name.
    qint64 FeedChildOf(qint64 pid) const;
    void StartDesktop(const WindowManager& wm);
    void WriteSettings(const QByteArray& text);
    // Another program, xmessage, given the focus; its window, 0 on failure.
    qulonglong StartOtherProgram();
    // The first _NET_WM_WINDOW_TYPE named ("NORMAL", "DIALOG", ...), without
    // the prefix: the one meant, the others being fallbacks.
    QString WindowType(qulonglong window) const;
    // The program's visible top-level window of the given type, 0 when
    // there is none.
    qulonglong FindWindow(const QString& type) const;
    // Its visible pop-up, 0 when there is none.
    qulonglong FindPopUp() const;
    // The window manager's stacking order, bottom first.
    QList<qulonglong> Stacking() const;
    std::optional<WindowInfo> Info(qulonglong window) const;
    // The whole frame: the client plus the window manager's decoration.
    std::optional<QRect> Frame(qulonglong window) const;
    QRect WorkArea() const;
    qulonglong ActiveWindow() const;
    void VerifyCentred(qulonglong window);

    QTemporaryDir home;
    std::map<QString, Desktop> desktops; // by window manager
    QString display;                     // the one the current row runs on
    std::unique_ptr<QProcess> stumpwatch;
    std::unique_ptr<QProcess> otherProgram;
    SwitchSource source;
    std::unique_ptr<FeedServer> feed;
    // For one row: variables added to the programs' environment, and the
    // test's own card feed left out of it.
    QMap<QString, QString> extraEnv;
    bool withoutFeed = false;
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
    if (feed && !withoutFeed)
        env.insert(QStringLiteral("STUMPWATCH_FEED_URL"), QString::fromStdString(feed->Url()));
    for (auto i = extraEnv.cbegin(); i != extraEnv.cend(); ++i)
        env.insert(i.key(), i.value());
    return env;
}

void TestDesktop::initTestCase_data()
{
    QTest::addColumn<QString>("wm");
    for (const WindowManager& wm : kWindowManagers)
        QTest::newRow(wm.name) << QString::fromLatin1(wm.name);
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
    QStringList tools = {QStringLiteral("Xvfb"),    QStringLiteral("dbus-run-session"),
                         QStringLiteral("xdotool"), QStringLiteral("xwininfo"),
                         QStringLiteral("xprop"),   QStringLiteral("xmessage")};
    for (const WindowManager& wm : kWindowManagers)
        tools << wm.command.first();
    for (const QString& tool : tools)
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: run scripts/bootstrap").arg(tool)));

    feed = std::make_unique<FeedServer>(source, Pacing{.secondsPerStep = 0, .perRequest = true});
    std::string error;
    QVERIFY2(feed->Listen(0, error), error.c_str());
    feed->Start();
}

// Each window manager gets its X server the first time a row needs it and
// keeps it to the end: some take seconds to start.
void TestDesktop::init()
{
    QFETCH_GLOBAL(QString, wm);
    if (!desktops.count(wm)) {
        for (const WindowManager& known : kWindowManagers) {
            if (wm == QLatin1String(known.name))
                StartDesktop(known);
        }
    }
    QVERIFY2(desktops.count(wm), "the window manager did not start");
    display = desktops[wm].display;
}

void TestDesktop::StartDesktop(const WindowManager& wm)
{
    Desktop desktop;
    // A display number of its own: Xvfb picks a free one and writes it on
    // standard output once it takes clients.
    desktop.xvfb = std::make_unique<QProcess>();
    desktop.xvfb->setProcessChannelMode(QProcess::SeparateChannels);
    desktop.xvfb->setStandardErrorFile(QProcess::nullDevice());
    desktop.xvfb->start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(desktop.xvfb->waitForStarted());
    QByteArray number;
    QVERIFY2(WaitFor([&] {
                 number += desktop.xvfb->readAllStandardOutput();
                 return number.endsWith('\n') || desktop.xvfb->state() != QProcess::Running;
             }),
             "Xvfb gave no display number");
    QVERIFY2(desktop.xvfb->state() == QProcess::Running, "Xvfb ended");
    desktop.display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    // Kept from here on, so that cleanupTestCase ends it whatever happens.
    Desktop& kept = desktops[QString::fromLatin1(wm.name)] = std::move(desktop);
    display = kept.display;

    kept.windowManager = std::make_unique<QProcess>();
    kept.windowManager->setProcessEnvironment(Env());
    kept.windowManager->setStandardOutputFile(QProcess::nullDevice());
    kept.windowManager->setStandardErrorFile(QProcess::nullDevice());
    kept.windowManager->start(QStringLiteral("dbus-run-session"),
                              QStringList{QStringLiteral("--")} + wm.command);
    QVERIFY(kept.windowManager->waitForStarted());
    // Ready once it has announced itself on the root window.
    QVERIFY2(WaitFor([&] {
                 return X(QStringLiteral("xprop"),
                          {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                     .contains(QStringLiteral("window id"));
             }),
             qPrintable(QStringLiteral("%1 did not start").arg(QLatin1String(wm.name))));
}

void TestDesktop::cleanup()
{
    for (auto* process : {stumpwatch.get(), otherProgram.get()}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(kDeadlineMs))
                process->kill();
            process->waitForFinished();
        }
    }
    stumpwatch.reset();
    otherProgram.reset();
    extraEnv.clear();
    withoutFeed = false;
    source.over = false;
    source.bowler = 0;
    QDir(home.filePath(QStringLiteral("config/StumpWatch"))).removeRecursively();
}

void TestDesktop::cleanupTestCase()
{
    cleanup();
    if (feed)
        feed->Stop();
    // The window manager ends with its X server, and its bus with it.
    for (auto& [name, desktop] : desktops) {
        for (auto* process : {desktop.xvfb.get(), desktop.windowManager.get()}) {
            if (process && process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(kDeadlineMs))
                    process->kill();
                process->waitForFinished();
            }
        }
    }
}

void TestDesktop::WriteSettings(const QByteArray& text)
{
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("config/StumpWatch"))));
    QFile settings(home.filePath(QStringLiteral("config/StumpWatch/stumpwatch.conf")));
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(text);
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

qulonglong TestDesktop::StartOtherProgram()
{
    otherProgram = std::make_unique<QProcess>();
    otherProgram->setProcessEnvironment(Env());
    otherProgram->setStandardOutputFile(QProcess::nullDevice());
    otherProgram->setStandardErrorFile(QProcess::nullDevice());
    // Over the corner where the pop-ups come, in a colour of its own.
    otherProgram->start(QStringLiteral("xmessage"),
                        {QStringLiteral("-geometry"), QStringLiteral("640x400-0-0"),
                         QStringLiteral("-bg"), QStringLiteral("#4060a0"),
                         QStringLiteral("Another program, with the keyboard")});
    if (!otherProgram->waitForStarted())
        return 0;
    qulonglong window = 0;
    WaitFor([&] {
        window = WindowIds(X(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--class"), QStringLiteral("Xmessage")}))
                     .value(0);
        return window != 0;
    });
    if (!window)
        return 0;
    // As a pager or task bar would ask, which every window manager obeys.
    X(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(window)});
    return WaitFor([&] { return ActiveWindow() == window; }) ? window : 0;
}

QString TestDesktop::WindowType(qulonglong window) const
{
    const QString types =
        X(QStringLiteral("xprop"),
          {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_WINDOW_TYPE")});
    return QRegularExpression(QStringLiteral("= _NET_WM_WINDOW_TYPE_(\\w+)"))
        .match(types)
        .captured(1);
}

qulonglong TestDesktop::FindWindow(const QString& type) const
{
    const QString pid = QString::number(stumpwatch->processId());
    const QString found =
        X(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--pid"), pid});
    for (const qulonglong id : WindowIds(found)) {
        const QString first = WindowType(id);
        if (first == type || (type.isEmpty() && IsPopUpType(first)))
            return id;
    }
    return 0;
}

qulonglong TestDesktop::FindPopUp() const
{
    return FindWindow(QString());
}

QList<qulonglong> TestDesktop::Stacking() const
{
    const QString text = X(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    return WindowIds(text.section(QLatin1Char('#'), 1));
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

// Seven alerts, one after another, while the user works in another program
// that sits over the corner where they come: each is seen on screen, at its
// place and above everything else, and goes by itself, and the other program
// keeps the keyboard all along.
void TestDesktop::alertsComeAndGoWhileAnotherProgramKeepsTheFocus()
{
    constexpr int kAlerts = 7;
    WriteSettings("[StumpWatch]\nNotify=1\nSecs=1\n");
    StartStumpWatch();
    qulonglong main = 0;
    QVERIFY2(WaitFor([&] { return (main = FindWindow(QStringLiteral("NORMAL"))) != 0; }),
             "no main window");
    const qulonglong other = StartOtherProgram();
    QVERIFY2(other != 0, "the other program did not get the focus");

    struct PopUp {
        bool seen = false; // viewable, at rest and above the other windows
        bool gone = false;
    };
    std::map<qulonglong, PopUp> popUps;
    const QRect rest(kScreenWidth - 213, kScreenHeight - 110, 210, 82);
    const QString pid = QString::number(stumpwatch->processId());
    source.bowler = 1;
    const bool done = WaitFor(
        [&] {
            const qulonglong active = ActiveWindow();
            if (active != other) {
                QTest::qFail(qPrintable(QStringLiteral("the focus went from the other program "
                                                       "to %1 (%2) with %3 pop-up(s) come")
                                            .arg(active)
                                            .arg(WindowType(active))
                                            .arg(popUps.size())),
                             __FILE__, __LINE__);
                return true;
            }
            // Hidden windows too: a pop-up that never maps is still made.
            for (const qulonglong id :
                 WindowIds(X(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--pid"), pid}))) {
                if (!popUps.count(id) && IsPopUpType(WindowType(id)))
                    popUps[id] = PopUp();
            }
            const QList<qulonglong> stacking = Stacking();
            const auto below = std::max(stacking.indexOf(other), stacking.indexOf(main));
            for (auto& [id, popUp] : popUps) {
                if (popUp.gone)
                    continue;
                const auto info = Info(id);
                popUp.gone = !info;
                if (info && info->viewable && info->client == rest && stacking.indexOf(id) > below)
                    popUp.seen = true;
            }
            // The next alert once the last one's window is there.
            if (int(popUps.size()) == source.bowler && source.bowler < kAlerts)
                ++source.bowler;
            return int(popUps.size()) == kAlerts &&
                   std::all_of(popUps.begin(), popUps.end(),
                               [](const auto& p) { return p.second.gone; });
        },
        4 * kDeadlineMs);
    if (QTest::currentTestFailed())
        return;
    const auto seen =
        std::count_if(popUps.begin(), popUps.end(), [](const auto& p) { return p.second.seen; });
    QVERIFY2(done,
             qPrintable(QStringLiteral("%1 pop-up(s) came, %2 went")
                            .arg(popUps.size())
                            .arg(std::count_if(popUps.begin(), popUps.end(),
                                               [](const auto& p) { return p.second.gone; }))));
    QVERIFY2(seen == kAlerts,
             qPrintable(QStringLiteral("%1 of %2 pop-ups seen on screen, at their place and on top")
                            .arg(seen)
                            .arg(kAlerts)));
    QCOMPARE(ActiveWindow(), other);
    QCOMPARE(stumpwatch->state(), QProcess::Running);
}

void TestDesktop::resultPopUpIsPutAwayByClickAndEscape_data()
{
    QTest::addColumn<bool>("otherHasFocus");
    QTest::newRow("own window has the focus") << false;
    QTest::newRow("another program has the focus") << true;
}

void TestDesktop::resultPopUpIsPutAwayByClickAndEscape()
{
    QFETCH(bool, otherHasFocus);
    WriteSettings("[StumpWatch]\nNotify=207\nSecs=1\n");
    StartStumpWatch();

    qulonglong main = 0;
    QVERIFY2(WaitFor([&] { return (main = FindWindow(QStringLiteral("NORMAL"))) != 0; }),
             "no main window");
    QVERIFY2(WaitFor([&] { return ActiveWindow() == main; }),
             "the main window never had the focus");
    QCOMPARE(FindPopUp(), 0ULL);
    qulonglong focused = main;
    if (otherHasFocus) {
        focused = StartOtherProgram();
        QVERIFY2(focused != 0, "the other program did not get the focus");
    }

    // The match ends: the result pop-up (which stays until the program
    // ends) rises without taking the focus.
    source.over = true;
    qulonglong popup = 0;
    QVERIFY2(WaitFor([&] { return (popup = FindPopUp()) != 0; }), "no pop-up on screen");
    QCOMPARE(ActiveWindow(), focused);
    const QRect rest(kScreenWidth - 513, kScreenHeight - 110, 510, 82);
    std::optional<WindowInfo> info;
    QVERIFY2(WaitFor([&] { return (info = Info(popup)) && info->client == rest; }),
             "the pop-up did not come to rest at the lower right");
    QCOMPARE(ActiveWindow(), focused);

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
    // The feed's lifetime is the program's business, not the window
    // manager's: one of them is enough.
    QFETCH_GLOBAL(QString, wm);
    if (wm != QLatin1String(kWindowManagers[0].name))
        QSKIP("checked under the first window manager only");
    WriteSettings("[StumpWatch]\nNotify=0\nSecs=1\n");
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

// The whole road a new user takes to a match played today: the first start
// says how to choose one, Follow > Live matches lists what the provider (a
// stand-in on loopback) has live, and the match picked with the keyboard is
// in the caption soon after; the key is on no command line.
void TestDesktop::followsALiveMatchFromTheMenu()
{
    QFETCH_GLOBAL(QString, wm);
    if (wm != QLatin1String(kWindowManagers[0].name))
        QSKIP("checked under the first window manager only");
    QProcess provider;
    provider.start(QStringLiteral(STUMPWATCH_FAKE_PROVIDER),
                   {QStringLiteral(STUMPWATCH_FIXTURES "/live-match.json"),
                    QStringLiteral("--ball-secs"), QStringLiteral("0.5")});
    QVERIFY(provider.waitForStarted());
    QVERIFY(WaitFor([&] { return provider.canReadLine(); }));
    const QString base = QString::fromLatin1(provider.readLine().trimmed());
    const QString key = QStringLiteral("6f1c2a9e-3b7d-4e58-9c0a-d2e4f6a8b1c3");
    extraEnv.insert(QStringLiteral("STUMPWATCH_CRICKETDATA_URL"), base);
    extraEnv.insert(QStringLiteral("CRICKETDATA_API_KEY"), key);
    withoutFeed = true;
    WriteSettings("[StumpWatch]\nNotify=0\nSecs=1\n");
    StartStumpWatch();

    qulonglong main = 0;
    QVERIFY2(WaitFor([&] { return (main = FindWindow(QStringLiteral("NORMAL"))) != 0; }),
             "no main window");
    const auto title = [&] {
        return X(QStringLiteral("xprop"),
                 {QStringLiteral("-id"), QString::number(main), QStringLiteral("_NET_WM_NAME")});
    };
    QString shown;
    QVERIFY2(
        WaitFor([&] { return (shown = title()).contains(QStringLiteral("Follow, Live matches")); }),
        qPrintable(shown));

    QVERIFY(WaitFor([&] { return ActiveWindow() == main; }));
    // The window menu, Follow, Live matches, each key once the menu before
    // it is on screen: a key that reached the window itself would open
    // Options or end the program. Live matches says Loading... until the
    // list is in, and then its first entry is the match.
    const auto menusOpen = [&] {
        const QString found =
            X(QStringLiteral("xdotool"),
              {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
               QString::number(stumpwatch->processId())});
        // Qt's menus are the program's only override-redirect windows here
        // (no alert is on, and the pointer rests nowhere for a tooltip).
        int menus = 0;
        for (const qulonglong id : WindowIds(found))
            menus += X(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)})
                         .contains(QLatin1String("Override Redirect State: yes"));
        return menus;
    };
    int open = 0;
    for (const char* keys : {"shift+F10", "f", "l"}) {
        X(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)});
        ++open;
        QVERIFY2(WaitFor([&] { return menusOpen() == open; }), keys);
    }
    const QString settingsFile = home.filePath(QStringLiteral("config/StumpWatch/stumpwatch.conf"));
    const auto chosen = [&] {
        QFile file(settingsFile);
        return file.open(QIODevice::ReadOnly) &&
               file.readAll().contains("Follow=cricketdata:0b1c2d3e-live");
    };
    QVERIFY2(
        WaitFor([&] {
            if (chosen())
                return true;
            if (menusOpen() == 3) {
                X(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down")});
                X(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
            }
            return false;
        }),
        "the live match was not chosen");
    QVERIFY2(WaitFor([&] {
                 return (shown = title()).contains(QStringLiteral("Batting - Riverside , Tot : "));
             }),
             qPrintable(shown));

    qint64 feedPid = 0;
    QVERIFY(WaitFor([&] { return (feedPid = FeedChildOf(stumpwatch->processId())) != 0; }));
    for (const qint64 pid : {stumpwatch->processId(), feedPid}) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        QVERIFY(!cmdline.readAll().contains(key.toLatin1()));
    }
    QFile settings(settingsFile);
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains(key.toLatin1()));
    provider.kill();
    provider.waitForFinished();
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
