// SPDX-License-Identifier: MIT
#pragma once

#include "livestate.h"
#include "matchscore.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

// The score in short form: "Riverside 181/3 (36.5 ov, target 186)", the
// panel's label and a desktop notification's body.
QString ShortScore(const MatchScore& score);

// The tooltip of the panel icon: the score in short form ("Riverside 181/3
// (36.5 ov, target 186)"), the board's status line, what a live feed says is
// wrong and how old its last update is once that is older than two of its
// calls, a line saying so when the last poll failed, and the live data's
// credit. `score` is empty until a card has arrived. Plain text that no
// tooltip will read as markup.
QString TrayToolTip(const std::optional<MatchScore>& score, const QString& failure,
                    const LiveState& live = {},
                    LiveState::Clock::time_point now = LiveState::Clock::now());

// The program's icon in the panel (a StatusNotifierItem or the XEmbed
// system tray, whichever the desktop has; nothing without one). A click
// shows and raises the main window; the icon's menu holds Follow, Options
// and Quit. Interface thread only.
class ScoreTray : public QObject {
    Q_OBJECT

public:
    ScoreTray(QWidget* window, const QIcon& icon);
    ~ScoreTray() override;

    // After each good poll: the score and status line. Clears a failure.
    void SetScore(const MatchScore& score);
    // After a failed poll, with the caption's text; the last score stays.
    void SetPollFailed(const QString& text);
    // What the live feed says of itself, when that changes.
    void SetLiveState(const LiveState& state);

    // The Follow submenu, whose entries the icon's menu shows too, ahead of
    // Options: the same actions, kept in step as entries come and go.
    void SetFollowMenu(QMenu* follow);

    QString ToolTip() const { return TrayToolTip(score, failure, live); }
    QMenu* Menu() const { return menu.get(); }
    QSystemTrayIcon* Icon() const { return icon.get(); }

    // What a click on the icon does.
    void ShowWindow();

signals:
    void optionsRequested();
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SyncFollowMenu();
    void Update();

    QWidget* const window;
    // The icon refers to the menu: it goes first.
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<QSystemTrayIcon> icon;
    QMenu* followMirror = nullptr; // in `menu`
    // Cleared when that menu is destroyed. Not a QPointer<QMenu>: a menu
    // announces its destruction when it is only a QWidget any more, and a
    // QPointer<QMenu> would cast it back to a QMenu.
    QMenu* followSource = nullptr;
    QMetaObject::Connection followGone;
    bool syncQueued = false;
    std::optional<MatchScore> score;
    QString failure;
    LiveState live;
    // While a live feed is followed: the age in the tooltip moves on
    // between polls, and goes on moving when the polls stop.
    QTimer* ageTimer = nullptr;
};
