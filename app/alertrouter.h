// SPDX-License-Identifier: MIT
#pragma once

#include "notifyitem.h"

#include <QObject>
#include <QString>
#include <optional>

class DesktopNotifier;
class DoNotDisturb;
class QWidget;

// How the alerts reach the user.
enum class AlertStyle { Popups, Desktop };

// The style a stored "Alerts" value asks for: "desktop" or "popups". Any
// other value, or none, means the painted pop-ups, except natively on
// Wayland (`platform` "wayland..."), where the compositor places windows
// and a pop-up would land anywhere and take the keyboard.
AlertStyle AlertStyleFor(const QString& stored, const QString& platform);

// Where each alert goes: nowhere while the desktop says not to disturb, to
// the desktop's notification server when the user chose that (a painted
// pop-up when the server is missing or fails), else a painted pop-up owned
// by the main window. Interface thread only.
class AlertRouter : public QObject {
    Q_OBJECT

public:
    // The router makes its own DoNotDisturb and DesktopNotifier.
    AlertRouter(QWidget* window, AlertStyle style);
    ~AlertRouter() override;

    void Raise(const NotifyItem& item);

    void SetStyle(AlertStyle newStyle) { style = newStyle; }
    AlertStyle Style() const { return style; }
    // The score in short form that a desktop notification carries as its body.
    void SetScore(const QString& shortScore) { score = shortScore; }

    // While the desktop says not to disturb (DoNotDisturb follows it).
    // Alerts meanwhile are dropped, not replayed afterwards, except a
    // match's result, shown once the quiet ends.
    void SetQuiet(bool on);
    bool Quiet() const { return quiet; }

signals:
    // The user chose a desktop notification: the window is wanted.
    void windowWanted();

private:
    void ShowPopup(const NotifyItem& item);

    QWidget* const window;
    AlertStyle style;
    QString score;
    bool quiet = false;
    std::optional<NotifyItem> heldResult;
    DoNotDisturb* doNotDisturb = nullptr;
    DesktopNotifier* notifier = nullptr;
};
