// SPDX-License-Identifier: MIT
#pragma once

#include "follower.h"
#include "monitorhost.h"
#include "notifydlg.h"
#include "pagesource.h"
#include "settings.h"

#include <QDialog>
#include <QIcon>
#include <atomic>
#include <cstdint>
#include <memory>

class AlertRouter;
class CScoreBoard;
class QAction;
class QLabel;
class QMenu;
class ScoreMonitor;
class ScoreTray;

// The main window (template 102): the scoreboard, the caption as the
// program's one-line output, the settings the monitor reads, and the
// monitor itself. The program runs as long as this dialog is open.
class CScoreDlg : public QDialog, public MonitorHost {
    Q_OBJECT

public:
    enum { IDD = 102 };

    // Without a page source the monitor polls the score feed over HTTP.
    explicit CScoreDlg(QWidget* parent = nullptr, PageSource source = {});
    ~CScoreDlg() override;

    // Initialises the window (which may ask for the settings first), shows
    // it and returns when it closes.
    int DoModal();

    // MonitorHost: called on the monitor thread. Deliver posts the outcome
    // to this window, which shows it (ShowOutcome), and returns at once.
    void Deliver(PollOutcome outcome) override;
    int32_t IntervalSecs() const override;
    int32_t AlertMask() const override;

    // Enter and the window menu's own item open the Options dialog.
    void accept() override;
    // Escape, the close box and Alt+F4: the monitor is stopped and joined
    // before the window goes.
    void reject() override;

    QMenu* SystemMenu() const { return systemMenu; }
    // What the window follows, and its Follow menu.
    Follower* Following() const { return follower; }
    // Before the window initialises: what the command line chose to follow.
    void FollowAtStart(Follower::Chosen chosen) { commandLineChoice = std::move(chosen); }
    CScoreBoard* ScoreBoard() const { return scoreBoard; }
    // The icon in the panel; null until the window initialises.
    ScoreTray* Tray() const { return tray; }
    // Where alerts go; null until the window initialises.
    AlertRouter* Alerts() const { return alerts; }
    // "Alerts as desktop notifications", in both menus.
    QAction* DesktopAlertsAction() const { return desktopAlerts; }

    std::atomic<int32_t> intervalSecs{0};
    std::atomic<int32_t> alertMask{0};

protected:
    virtual void DoDataExchange();
    virtual bool OnInitDialog();
    virtual void OnOK();
    void OnSysCommand(unsigned id);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Stops and joins the monitor. The monitor thread calls this object's
    // virtual functions, which a destructor changes under it: a subclass
    // calls this first in its own destructor.
    void StopMonitor();

private:
    void BuildSystemMenu();
    void ShowSystemMenu(const QPoint& globalPos);
    void ReportSettings(ProfileStatus status);
    void CreateTray();
    void CreateAlerts();
    void ChooseAlertStyle(bool desktop);
    // On the interface thread: the caption, target line, board, panel icon
    // and alerts, all worked out from the one outcome.
    void ShowOutcome(const PollOutcome& outcome);

    CScoreBoard* scoreBoard = nullptr;
    QLabel* targetText = nullptr;
    QMenu* systemMenu = nullptr;
    ScoreTray* tray = nullptr;
    AlertRouter* alerts = nullptr;
    QAction* desktopAlerts = nullptr;
    QIcon appIcon;
    PageSource pageSource;
    Follower* follower = nullptr;
    Follower::Chosen commandLineChoice;
    // The last save failed, and the user has been told.
    bool saveFailureTold = false;
    // The monitor waits until there is something to poll (Follower::WaitingText).
    bool monitorStarted = false;
    // Last member: destroyed (stopped and joined) before everything else.
    std::unique_ptr<ScoreMonitor> monitor;
};
