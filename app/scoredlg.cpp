// SPDX-License-Identifier: MIT
#include "scoredlg.h"

#include "alertrouter.h"
#include "cardtext.h"
#include "dialogtemplate.h"
#include "framecentre.h"
#include "handover.h"
#include "optionsdlg.h"
#include "resource.h"
#include "savefailedbox.h"
#include "scoreboard.h"
#include "scoremonitor.h"
#include "scoretray.h"
#include "settingkeys.h"
#include "settings.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <utility>

// Q_INIT_RESOURCE must be used outside any namespace; the icon lives in a
// static library, so its resources are registered by hand.
static void InitAppResources()
{
    Q_INIT_RESOURCE(app);
}

namespace {

using Kind = DialogControl::Kind;

constexpr int kTargetText = 1002;
constexpr int kScoreBoard = 1007;

// Template 102. The two buttons only carry the OK and Cancel commands.
constexpr DialogControl kTemplate[] = {
    {IDOK, Kind::PushButton, "Options", 232, 62, 65, 13, DialogControl::Hidden},
    {IDCANCEL, Kind::PushButton, "Cancel", 248, 31, 50, 14, DialogControl::Hidden},
    {kTargetText, Kind::Text, "", 205, 0, 83, 27, DialogControl::Hidden},
    {kScoreBoard, Kind::Text, nullptr, 0, 0, 298, 96},
};

// A poll's outcome on its way from the monitor to the interface thread,
// shown there in the order posted.
using PollOutcomeEvent = HandOverEvent<PollOutcome>;

QEvent::Type PollOutcomeType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QIcon LoadAppIcon()
{
    InitAppResources();
    // Read as PNG by name: the resource names carry no suffix, and
    // QIcon::addFile would start the MIME database and try every image
    // plugin to find the format, at a cost in start-up time and memory.
    // Without format detection the reader asks no plugin at all (PNG is
    // built in); with it, it loads every image plugin to ask each whether
    // it reads PNG.
    QIcon icon;
    for (const int size : {32, 16}) {
        QImageReader reader(QStringLiteral(":/ICON/%1/%2").arg(IDR_MAINFRAME).arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

} // namespace

CScoreDlg::CScoreDlg(QWidget* parent, PageSource source)
    : QDialog(parent), appIcon(LoadAppIcon()), pageSource(std::move(source)),
      follower(new Follower(this, Follower::InstalledPlaces()))
{
    // A window of its own with a task-bar entry: caption, window menu,
    // minimise and close boxes, no maximise box, no sizing border.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("StumpWatch"));
    setFont(DialogFont());
    setFixedSize(DluToPixelsX(298), DluToPixelsY(97));
    setFocusPolicy(Qt::StrongFocus);
}

CScoreDlg::~CScoreDlg()
{
    StopMonitor();
}

int CScoreDlg::DoModal()
{
    OnInitDialog();
    // A loop of its own rather than exec(): the window has no owner to
    // block, and it should not be announced as a modal window.
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    // Centred in the work area by its frame. Qt's own centring allows for
    // a frame it guesses (40 pixels of title) and leaves the window well
    // above centre.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && !testAttribute(Qt::WA_Moved))
        CentreFrameIn(this, screen->availableGeometry());
    show();
    loop.exec(QEventLoop::DialogExec);
    return result();
}

void CScoreDlg::DoDataExchange()
{
    // The scoreboard takes the place of the template's control 1007.
    QWidget* placeholder = GetDlgItem(this, kScoreBoard);
    scoreBoard = new CScoreBoard(this);
    scoreBoard->setProperty("controlId", kScoreBoard);
    scoreBoard->setGeometry(placeholder->geometry());
    delete placeholder;
    targetText = qobject_cast<QLabel*>(GetDlgItem(this, kTargetText));
}

bool CScoreDlg::OnInitDialog()
{
    CreateDialogControls(this, kTemplate);
    DoDataExchange();

    BuildSystemMenu();
    setWindowIcon(appIcon);

    // Whatever can be read is used, and nothing stops the start: a line
    // that is not understood is passed over (and kept by the next save).
    alertMask = GetProfileInt(SETTING_NOTIFY, SETTING_ABSENT);
    intervalSecs = GetProfileInt(SETTING_SECS, SETTING_ABSENT);
    // Asked again only in that case, to tell a stored 9999 from none.
    const bool secsStored =
        intervalSecs != SETTING_ABSENT || GetProfileInt(SETTING_SECS, INT32_MIN) != INT32_MIN;

    // First start: nothing stored. Ask before the window shows; on Cancel
    // run with the bowler and batsman alerts and store nothing.
    if (alertMask == SETTING_ABSENT && intervalSecs == SETTING_ABSENT) {
        alertMask = Setting(SETTING_NOTIFY).cancelDefault;
        COptionsDlg options(this);
        if (options.DoModal() == QDialog::Accepted) {
            intervalSecs = options.intervalSecs;
            alertMask = options.alertMask;
            ReportSettings(options.saveStatus);
        }
    }
    // No interval stored (a cancelled first start, or a line that is not a
    // number): the dialog's default, not a poll every 2.8 hours. Nothing is
    // stored, so the next start still asks.
    if (!secsStored && intervalSecs == SETTING_ABSENT)
        intervalSecs = DEFAULT_INTERVAL_SECS;

    // What to follow: the command line's choice, the environment, the
    // stored choice or the built-in address. A match chosen in the Follow
    // menu later starts the monitor afresh.
    follower->Start(std::move(commandLineChoice));
    follower->onNewMatch = [this] {
        if (!monitor)
            return;
        if (monitorStarted) {
            monitor->NewMatch();
        } else {
            monitorStarted = true;
            monitor->Start();
        }
    };
    follower->onSaved = [this](ProfileStatus status) { ReportSettings(status); };

    CreateAlerts();
    CreateTray();
    // The Follow menu is read once the window has painted, so that the
    // panel's menu holds it from the start without the start waiting for
    // the bundled matches to be read.
    scoreBoard->installEventFilter(this);

    // Last: the monitor reads the settings from its first cycle on.
    monitor = std::make_unique<ScoreMonitor>(
        *this, pageSource.fetch ? pageSource : FeedPageSource({}, follower->Address()),
        PopupTemplates());
    // With nothing to follow yet, the caption says how to choose, and the
    // monitor starts with the choice: no address that serves nothing is
    // polled meanwhile.
    const QString waiting = pageSource.fetch ? QString() : follower->WaitingText();
    if (waiting.isEmpty()) {
        monitorStarted = true;
        monitor->Start();
    } else {
        setWindowTitle(waiting);
    }
    return true;
}

void CScoreDlg::CreateAlerts()
{
    const AlertStyle style =
        AlertStyleFor(GetProfileString(SETTING_ALERTS, QString()), QGuiApplication::platformName());
    alerts = new AlertRouter(this, style);
    connect(alerts, &AlertRouter::windowWanted, this, [this] {
        if (tray)
            tray->ShowWindow();
    });
    desktopAlerts->setChecked(style == AlertStyle::Desktop);
    connect(desktopAlerts, &QAction::triggered, this, &CScoreDlg::ChooseAlertStyle);
}

void CScoreDlg::ChooseAlertStyle(bool desktop)
{
    alerts->SetStyle(desktop ? AlertStyle::Desktop : AlertStyle::Popups);
    ReportSettings(WriteProfileString(
        SETTING_ALERTS, QString::fromLatin1(desktop ? ALERTS_DESKTOP : ALERTS_POPUPS)));
}

void CScoreDlg::CreateTray()
{
    tray = new ScoreTray(this, appIcon);
    tray->SetFollowMenu(follower->Menu());
    tray->AddMenuAction(desktopAlerts);
    connect(tray, &ScoreTray::optionsRequested, this, [this] {
        tray->ShowWindow();
        // One Options dialog at a time: an open one is only brought forward.
        if (!QApplication::activeModalWidget())
            OnOK();
    });
    connect(tray, &ScoreTray::quitRequested, this, [this] {
        // As closing the window does, with any open dialog cancelled first.
        while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
            if (QApplication::activeModalWidget() == dialog)
                break;
        }
        reject();
    });
}

void CScoreDlg::BuildSystemMenu()
{
    systemMenu = new QMenu(this);
    const auto add = [this](const QString& text, unsigned id) {
        QAction* action = systemMenu->addAction(text);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { OnSysCommand(id); });
        return action;
    };
    add(QStringLiteral("&Restore"), SC_RESTORE);
    add(QStringLiteral("&Move"), SC_MOVE);
    add(QStringLiteral("&Size"), SC_SIZE)->setEnabled(false);
    add(QStringLiteral("Mi&nimize"), SC_MINIMIZE);
    add(QStringLiteral("Ma&ximize"), SC_MAXIMIZE)->setEnabled(false);
    systemMenu->addSeparator();
    add(QStringLiteral("&Close\tAlt+F4"), SC_CLOSE);

    const QString about = LoadResString(IDS_ABOUTBOX);
    systemMenu->addSeparator();
    if (!about.isEmpty())
        add(about, IDM_OPTIONS);
    follower->AddMenu(systemMenu);
    desktopAlerts = systemMenu->addAction(QStringLiteral("Alerts as &desktop notifications"));
    desktopAlerts->setCheckable(true);
}

void CScoreDlg::ShowSystemMenu(const QPoint& globalPos)
{
    if (!systemMenu)
        return;
    for (QAction* action : systemMenu->actions()) {
        if (action->data().toUInt() == SC_RESTORE)
            action->setEnabled(isMinimized());
        else if (action->data().toUInt() == SC_MINIMIZE)
            action->setEnabled(!isMinimized());
    }
    systemMenu->exec(globalPos);
}

void CScoreDlg::OnSysCommand(unsigned id)
{
    switch (id & 0xFFF0) {
    case IDM_OPTIONS:
        OnOK();
        break;
    case SC_CLOSE:
        close();
        break;
    case SC_MINIMIZE:
        showMinimized();
        break;
    case SC_RESTORE:
        showNormal();
        break;
    case SC_MOVE:
        if (windowHandle())
            windowHandle()->startSystemMove();
        break;
    default:
        break;
    }
}

void CScoreDlg::accept()
{
    OnOK();
}

void CScoreDlg::OnOK()
{
    COptionsDlg options(this);
    if (options.DoModal() == QDialog::Accepted) {
        alertMask = options.alertMask;
        intervalSecs = options.intervalSecs;
        ReportSettings(options.saveStatus);
    }
}

void CScoreDlg::ReportSettings(ProfileStatus status)
{
    // A failed save is told once, after the OK that met it: saves that go
    // on failing the same way are not told again until one has worked.
    const bool told = saveFailureTold;
    saveFailureTold = status == ProfileStatus::NotSaved;
    if (status == ProfileStatus::Ok || told)
        return;

    ShowSaveFailedBox(this);
}

void CScoreDlg::reject()
{
    StopMonitor();
    QDialog::reject();
}

void CScoreDlg::StopMonitor()
{
    if (monitor)
        monitor->Stop();
    // The match feed has no one to serve any more.
    if (follower)
        follower->End();
}

void CScoreDlg::keyPressEvent(QKeyEvent* event)
{
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers == Qt::NoModifier) {
            accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        // A held key repeats, and the repeats come here once a pop-up that
        // the first press put away has given the focus back: only a fresh
        // press ends the program.
        if (!event->isAutoRepeat())
            reject();
        return;
    case Qt::Key_F10:
        if (modifiers == Qt::ShiftModifier) {
            ShowSystemMenu(mapToGlobal(QPoint(0, 0)));
            return;
        }
        break;
    case Qt::Key_F1:
        // There is no help to show.
        return;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void CScoreDlg::contextMenuEvent(QContextMenuEvent* event)
{
    ShowSystemMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                               : mapToGlobal(QPoint(0, 0)));
}

bool CScoreDlg::event(QEvent* event)
{
    HandOverArrived(event);
    if (event->type() == PollOutcomeType()) {
        ShowOutcome(static_cast<PollOutcomeEvent*>(event)->payload);
        return true;
    }
    return QDialog::event(event);
}

bool CScoreDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scoreBoard && event->type() == QEvent::Paint) {
        scoreBoard->removeEventFilter(this);
        QTimer::singleShot(0, follower, &Follower::FillMenu);
    }
    return QDialog::eventFilter(watched, event);
}

void CScoreDlg::Deliver(PollOutcome outcome)
{
    PostHandOver(this, new PollOutcomeEvent(PollOutcomeType(), std::move(outcome)));
}

void CScoreDlg::ShowOutcome(const PollOutcome& outcome)
{
    if (outcome.live && tray)
        tray->SetLiveState(*outcome.live);
    if (outcome.card) {
        if (scoreBoard)
            scoreBoard->SetSnapshot(*outcome.card);
        if (tray)
            tray->SetScore(*outcome.card);
        if (alerts)
            alerts->SetScore(ShortScore(*outcome.card));
    }
    // Qt reads "[*]" in a title as the modified mark and drops it; doubled,
    // it shows as written.
    QString title = OutcomeCaption(outcome);
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(title);
    if (outcome.failed() && tray)
        tray->SetPollFailed(outcome.failure);
    // A pop-up of its own, owned by this window, or the desktop's way.
    if (alerts) {
        for (const NotifyItem& item : outcome.alerts)
            alerts->Raise(item);
    }
    // A new match's empty board keeps the line as it was.
    if (outcome.card && !outcome.connecting && targetText)
        targetText->setText(TargetLine(*outcome.card));
}

int32_t CScoreDlg::IntervalSecs() const
{
    return intervalSecs;
}

int32_t CScoreDlg::AlertMask() const
{
    return alertMask;
}
