// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class QAction;
class QDBusArgument;
class QMenu;
class QTimer;

// An entry of a menu's layout as com.canonical.dbusmenu sends it,
// (ia{sv}av): its id, its properties and a submenu's entries.
struct DBusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

// An entry's properties, (ia{sv}).
struct DBusMenuItem {
    int id = 0;
    QVariantMap properties;
};

// The properties of an entry that went back to their defaults, (ias).
struct DBusMenuItemKeys {
    int id = 0;
    QStringList names;
};

Q_DECLARE_METATYPE(DBusMenuLayoutItem)
Q_DECLARE_METATYPE(DBusMenuItem)
Q_DECLARE_METATYPE(DBusMenuItemKeys)

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys);

// An entry's text as a dbusmenu label: Qt's mnemonic "&Options..." is
// "_Options...", "&&" a literal "&", and a literal "_" is doubled so that
// it stays text (a team's name may hold one).
QString DBusMenuLabel(const QString& text);

// A QMenu and its submenus as com.canonical.dbusmenu, for the panel to show
// the icon's menu itself, at the path the icon names (Publish). An entry
// keeps its id while its action lives; the root is 0.
// Changes to the menus are told to the panel once they have settled.
// Interface thread only.
class DBusMenuExporter : public QObject {
    Q_OBJECT

public:
    explicit DBusMenuExporter(QMenu* menu, QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    // On the D-Bus connection of that name (QDBusConnection::connectToBus).
    bool Publish(const QString& connection, const QString& path);

    uint Revision() const { return revision; }
    // The entry `id` with its submenus down to `depth` levels (-1: all),
    // with only the properties `names` says (empty: all); nothing for an
    // id that names no entry.
    std::optional<DBusMenuLayoutItem> Layout(int id, int depth, const QStringList& names = {});
    // An entry's properties, all of them when `names` is empty.
    std::optional<QVariantMap> Properties(int id, const QStringList& names = {});
    // The submenu `id` is about to open: its aboutToShow lets a menu filled
    // on demand fill itself. True when the panel's copy of it is out of date.
    std::optional<bool> AboutToShow(int id);
    // An event from the panel; a click triggers the action once the call
    // has returned. False for an id that names no entry.
    bool Event(int id, const QString& eventId);
    // The entry's id, or -1 for an action not exported.
    int IdOf(QAction* action) const { return ids.value(action, -1); }

signals:
    void layoutUpdated(uint revision, int parent);
    void itemsPropertiesUpdated(const QList<DBusMenuItem>& updated,
                                const QList<DBusMenuItemKeys>& removed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int Id(QAction* action);
    QMenu* MenuOf(int id) const;
    int MenuId(QObject* menu) const;
    void Watch(QMenu* menu);
    QVariantMap AllProperties(int id) const;
    DBusMenuLayoutItem LayoutOf(int id, QMenu* menu, int depth, const QStringList& names,
                                QList<QMenu*>& path);
    QList<int> ChildIds(QMenu* menu);
    void Flush();

    QMenu* const root;
    // What QtDBus calls: the interface's adaptor is its child.
    QObject* const busObject;
    int nextId = 1;
    uint revision = 1;
    QHash<QAction*, int> ids;
    QHash<int, QAction*> actions;
    // The menus whose events are watched; keys only, never dereferenced
    // once destroyed.
    QSet<QObject*> watched;
    // What the panel was last told: each entry's properties, each menu's
    // entries. A change is told only when it differs from these.
    QHash<int, QVariantMap> sentProperties;
    QHash<int, QList<int>> sentChildren;
    // Since the last flush: menus whose entries came or went, entries that
    // changed and the menus they changed in.
    QSet<int> changedMenus;
    QSet<QAction*> changedActions;
    QSet<int> changedIn;
    QTimer* flushTimer = nullptr;
};
