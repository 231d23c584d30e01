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
class StatusNotifierItem;

// The score in short form: "Riverside 181/3 (36.5 ov, target 186)", the
// panel's label and a desktop notification's body.
QString ShortScore(const MatchScore& score);

// The short score as wide as it gets in this innings, every number at its
// widest ("Riverside 888/88 (88.8 ov, target 888)"): the label's guide, so
// that the panel keeps the same room for it from ball to ball.
QString ShortScoreGuide(const MatchScore& score);

// The tooltip of the panel icon: the score in short form ("Riverside 181/3
// (36.5 ov, target 186)"), the board's status line, what a live feed says is
// wrong and how old its last update is once that is older than two of its
// calls, a line saying so when the last poll failed, and the live data's
// credit. `score` is empty until a card has arrived. Plain text that no
// tooltip will read as markup.
QString TrayToolTip(const std::optional<MatchScore>& score, const QString& failure,
                    const LiveState& live = {},
                    LiveState::Clock::time_point now = LiveState::Clock::now());

// The program's icon in the panel: a StatusNotifierItem of our own, with the
// short score as its label, while the desktop has a StatusNotifierWatcher;
// otherwise QSystemTrayIcon (the XEmbed tray on X; nothing without one).
// Never both: it changes over as the watcher comes and goes. A click shows
// and raises the main window; the icon's menu holds Follow, the window's
// entries added with AddMenuAction, Options and Quit. Interface thread only.
class ScoreTray : public QObject {
    Q_OBJECT

public:
    ScoreTray(QWidget* window, const QIcon& icon);
    ~ScoreTray() override;

    // After a good poll that changed what the window shows (an unchanged
    // card is not delivered again): the score and status line. Clears a
    // failure.
    void SetScore(const MatchScore& score);
    // After a failed poll, with the caption's text; the last score stays.
    void SetPollFailed(const QString& text);
    // What the live feed says of itself, when that changes.
    void SetLiveState(const LiveState& state);

    // The Follow submenu, whose entries the icon's menu shows too, ahead of
    // Options: the same actions, kept in step as entries come and go.
    void SetFollowMenu(QMenu* follow);
    // An entry of the window's (a checkable one, say) in the icon's menu
    // too, just before Options; the window keeps it.
    void AddMenuAction(QAction* action);

    QString ToolTip() const { return TrayToolTip(score, failure, live); }
    // The panel's label: the short score, empty until a card has come.
    QString Label() const { return score ? ShortScore(*score) : QString(); }
    QMenu* Menu() const { return menu.get(); }
    // Null until the XEmbed tray has been needed.
    QSystemTrayIcon* Icon() const { return icon.get(); }
    // Ours, offered to every StatusNotifierWatcher that comes.
    StatusNotifierItem* Item() const { return item.get(); }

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
    void ChooseIcon();

    QWidget* const window;
    const QIcon appIcon;
    // The icons refer to the menu: they go first.
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<StatusNotifierItem> item;
    // Made only once it is needed: Qt decides, once for the whole program
    // and at the first tray icon, whether its icons go to a
    // StatusNotifierWatcher; made while none is there, it is an XEmbed icon
    // from then on, as the fallback must be.
    std::unique_ptr<QSystemTrayIcon> icon;
    QAction* optionsAction = nullptr;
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
