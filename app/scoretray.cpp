// SPDX-License-Identifier: MIT
#include "scoretray.h"

#include "boardtext.h"
#include "cardtext.h"
#include "feedtext.h"
#include "statusnotifieritem.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>

// The target is the number the board's status line calls the target.
QString ShortScore(const MatchScore& score)
{
    QString text = QString::asprintf("%d/%d (%s ov", score.teamA.runs, score.teamA.wickets,
                                     qPrintable(DecimalText(score.teamA.overs)));
    if (TargetRuns(score) > 0)
        text += QString::asprintf(", target %d", TargetRuns(score));
    text += QLatin1Char(')');
    return score.teamA.team.isEmpty() ? text : FeedText(score.teamA.team) + QLatin1Char(' ') + text;
}

namespace {

// A number of at least `digits` digits, all of them eights: about the widest
// a number of that length is drawn.
int Widest(int value, int digits)
{
    const qsizetype length = std::max<qsizetype>(digits, QString::number(value).size());
    return QString(std::min<qsizetype>(length, 9), QLatin1Char('8')).toInt();
}

} // namespace

QString ShortScoreGuide(const MatchScore& score)
{
    MatchScore widest = score;
    widest.teamA.runs = Widest(score.teamA.runs, 3);
    widest.teamA.wickets = Widest(score.teamA.wickets, 2);
    widest.teamA.overs = float(Widest(int(score.teamA.overs), 2)) + 0.8f;
    if (TargetRuns(score) > 0)
        widest.teamB.runs = Widest(TargetRuns(score), 3);
    return ShortScore(widest);
}

namespace {

// A tooltip is shown as rich text when it looks like markup (the XEmbed
// tray's tooltip decides so from its first line). A word joiner after each
// '<' and '&' keeps any feed text from looking like a tag or an entity, and
// shows nothing.
QString Defused(QString text)
{
    text.replace(QLatin1Char('<'), QStringLiteral("<\u2060"));
    text.replace(QLatin1Char('&'), QStringLiteral("&\u2060"));
    return text;
}

// "Last update 12 min ago", "Last update 2 h 5 min ago".
QString AgeLine(std::chrono::seconds age)
{
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(age).count();
    const QString ago = minutes < 60
                            ? QStringLiteral("%1 min").arg(std::max<qint64>(minutes, 1))
                            : QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
    return QStringLiteral("Last update %1 ago").arg(ago);
}

} // namespace

QString TrayToolTip(const std::optional<MatchScore>& score, const QString& failure,
                    const LiveState& live, LiveState::Clock::time_point now)
{
    QStringList lines;
    if (score) {
        lines << ShortScore(*score);
        const QString status = StatusLine(*score);
        if (!status.isEmpty())
            lines << status;
    } else {
        lines << QStringLiteral("StumpWatch: no score yet");
    }
    if (!live.status.isEmpty())
        lines << FeedText(live.status);
    if (live.updated && live.intervalSecs > 0) {
        // A card that has not changed for a while must not look current
        // when the feed has not heard from its provider.
        const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - *live.updated);
        if (age > std::chrono::seconds(2 * live.intervalSecs))
            lines << AgeLine(age);
    }
    if (!failure.isEmpty())
        lines << QStringLiteral("Last poll failed: ") + failure.simplified();
    if (!live.source.isEmpty())
        lines << QStringLiteral("Live data: ") + FeedText(live.source);
    return Defused(lines.join(QLatin1Char('\n')));
}

ScoreTray::ScoreTray(QWidget* window, const QIcon& appIcon)
    : QObject(window), window(window), appIcon(appIcon), menu(std::make_unique<QMenu>())
{
    followMirror = menu->addMenu(QStringLiteral("&Follow"));
    followMirror->menuAction()->setVisible(false);
    // Opening the copy is opening the menu: the source fills itself or
    // moves its marks as it does when it opens in the window.
    connect(followMirror, &QMenu::aboutToShow, this, [this] {
        if (followSource)
            emit followSource->aboutToShow();
        SyncFollowMenu();
    });
    optionsAction = menu->addAction(QStringLiteral("&Options..."));
    connect(optionsAction, &QAction::triggered, this, &ScoreTray::optionsRequested);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("&Quit")), &QAction::triggered, this,
            &ScoreTray::quitRequested);

    item = std::make_unique<StatusNotifierItem>(menu.get(), appIcon);
    connect(item.get(), &StatusNotifierItem::activated, this, &ScoreTray::ShowWindow);
    connect(item.get(), &StatusNotifierItem::stateChanged, this, &ScoreTray::ChooseIcon);
    Update();
    ChooseIcon();
}

ScoreTray::~ScoreTray()
{
    if (followSource)
        followSource->removeEventFilter(this);
}

void ScoreTray::SetScore(const MatchScore& newScore)
{
    score = newScore;
    failure.clear();
    Update();
}

void ScoreTray::SetPollFailed(const QString& text)
{
    failure = text;
    Update();
}

void ScoreTray::SetLiveState(const LiveState& state)
{
    live = state;
    if (live.updated && live.intervalSecs > 0) {
        if (!ageTimer) {
            ageTimer = new QTimer(this);
            connect(ageTimer, &QTimer::timeout, this, &ScoreTray::Update);
        }
        // Coarse: the age is told in minutes.
        ageTimer->start(std::chrono::seconds(30));
    } else if (ageTimer) {
        ageTimer->stop();
    }
    Update();
}

void ScoreTray::Update()
{
    const QString text = ToolTip();
    if (icon && icon->toolTip() != text)
        icon->setToolTip(text);
    item->SetToolTip(text);
    item->SetLabel(Label(), score ? ShortScoreGuide(*score) : QString());
}

void ScoreTray::ChooseIcon()
{
    // While our item is offered the watcher's panel shows it; an answer
    // that never comes is an error after D-Bus's call timeout.
    const auto state = item->CurrentState();
    if (state == StatusNotifierItem::State::Registered ||
        state == StatusNotifierItem::State::Registering) {
        if (icon)
            icon->hide();
        return;
    }
    if (!icon) {
        icon = std::make_unique<QSystemTrayIcon>(appIcon);
        icon->setContextMenu(menu.get());
        icon->setToolTip(ToolTip());
        connect(icon.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger ||
                        reason == QSystemTrayIcon::DoubleClick)
                        ShowWindow();
                });
    }
    // On X it is shown whether or not there is a tray yet: Qt puts the icon
    // into an XEmbed tray that comes later, and without one nothing shows.
    if (QSystemTrayIcon::isSystemTrayAvailable() ||
        QGuiApplication::platformName() == QLatin1String("xcb"))
        icon->show();
}

void ScoreTray::AddMenuAction(QAction* action)
{
    menu->insertAction(optionsAction, action);
}

void ScoreTray::SetFollowMenu(QMenu* follow)
{
    if (followSource) {
        followSource->removeEventFilter(this);
        disconnect(followGone);
    }
    followSource = follow;
    if (follow) {
        follow->installEventFilter(this);
        followGone = connect(follow, &QObject::destroyed, this, [this] {
            followSource = nullptr;
            SyncFollowMenu();
        });
    }
    SyncFollowMenu();
}

void ScoreTray::SyncFollowMenu()
{
    syncQueued = false;
    // Only the entries are shared: the source stays the window's own menu.
    followMirror->clear();
    if (followSource) {
        if (!followSource->title().isEmpty())
            followMirror->setTitle(followSource->title());
        followMirror->addActions(followSource->actions());
    }
    followMirror->menuAction()->setVisible(followSource && !followMirror->isEmpty());
}

bool ScoreTray::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == followSource &&
        (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved) &&
        !syncQueued) {
        // Once the source has finished changing.
        syncQueued = true;
        QTimer::singleShot(0, this, &ScoreTray::SyncFollowMenu);
    }
    return QObject::eventFilter(watched, event);
}

void ScoreTray::ShowWindow()
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    // An open dialog, such as Options, stays in front of its window.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}
