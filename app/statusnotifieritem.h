// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

class DBusMenuExporter;
class QDBusArgument;
class QDBusServiceWatcher;
class QMenu;

// One size of the icon, (iiay): ARGB32 pixels in network byte order.
struct SniIconPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};

// The tooltip, (sa(iiay)ss): icon name, icon, title and text.
struct SniToolTip {
    QString iconName;
    QList<SniIconPixmap> pixmaps;
    QString title;
    QString text;
};

Q_DECLARE_METATYPE(SniIconPixmap)
Q_DECLARE_METATYPE(SniToolTip)

QDBusArgument& operator<<(QDBusArgument& argument, const SniIconPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniIconPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip);

// The icon at 16, 22 and 32 pixels, for a panel that cannot find it by name
// (a program run from its build folder has no icon in the theme).
QList<SniIconPixmap> SniPixmaps(const QIcon& icon);

// The program's icon as a StatusNotifierItem of its own (org.kde.
// StatusNotifierItem with the Ayatana label, which Qt's own item cannot
// set), with `menu` exported as its com.canonical.dbusmenu. It is offered
// to the desktop's StatusNotifierWatcher, now and whenever one starts.
// It talks on a session bus connection of its own, so that nothing else in
// the program (Qt's own tray icon among them) shares its object paths.
// Interface thread only.
class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    enum class State {
        NoWatcher,   // no bus, or no watcher on it: the item shows nowhere
        Registering, // offered to the watcher, no answer yet
        Registered,  // the watcher has it: this is the icon
        Refused,     // the watcher answered with an error
    };

    StatusNotifierItem(QMenu* menu, const QIcon& icon, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    State CurrentState() const { return state; }
    // Empty without a session bus.
    QString ServiceName() const { return serviceName; }
    DBusMenuExporter* MenuExporter() const { return exporter; }

    void SetToolTip(const QString& text);
    // The text beside the icon and a text at least as wide as it will be,
    // so that the panel keeps room for it as it changes.
    void SetLabel(const QString& label, const QString& guide);

    QString ToolTipText() const { return toolTip; }
    QString Label() const { return label; }
    QString LabelGuide() const { return guide; }
    QList<SniIconPixmap> Pixmaps() const { return pixmaps; }
    QMenu* Menu() const { return menu; }

signals:
    // A click (primary or secondary) on the icon.
    void activated();
    void stateChanged();
    // For the interface: each only when its value has changed.
    void toolTipChanged();
    void labelChanged(const QString& label, const QString& guide);

private:
    void Offer();
    void Send(unsigned offer, int attempt);
    void SetState(State newState);

    QMenu* const menu;
    const QList<SniIconPixmap> pixmaps;
    DBusMenuExporter* const exporter;
    // The connection, kept open under this name until the item goes.
    QString connectionName;
    // Whether the connection was ever opened: without a session bus it never is.
    bool onBus = false;
    QString serviceName;
    QDBusServiceWatcher* watcher = nullptr;
    State state = State::NoWatcher;
    // Only the answer to the latest offer counts.
    unsigned offers = 0;
    QString toolTip;
    QString label;
    QString guide;
};
