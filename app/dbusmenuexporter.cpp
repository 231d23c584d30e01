// SPDX-License-Identifier: MIT
#include "dbusmenuexporter.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <utility>

// Answers a desktop panel's com.canonical.dbusmenu calls from a live QMenu tree and tells the
// panel when that tree changes. Calls arrive at the adaptor, which passes them to the exporter and
// turns an unknown id into a D-Bus error. The exporter numbers an action when it first meets it,
// and records the properties and child lists it hands out. An event filter on the menus it has
// reached collects changes; a zero-interval timer then runs Flush, which compares the current
// state with those records and signals the differences. The stream operators define the wire form
// of the structures passed along.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is named so that an entry without children still goes out as an empty "av".
    // D-Bus signatures cannot recurse, so each child is wrapped in a variant.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayoutItem& child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    // The caller may pass an item that already holds entries; without this the children read would
    // be added to the old ones.
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // The variant holds a still packed structure; the cast unpacks it by calling this operator
        // again, one level down.
        item.children.append(qdbus_cast<DBusMenuLayoutItem>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys)
{
    argument.beginStructure();
    argument << keys.id << keys.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys)
{
    argument.beginStructure();
    argument >> keys.id >> keys.names;
    argument.endStructure();
    return argument;
}

// Works through the text once, reading '&' together with the character after it. "A&_B&" gives
// "A", then "__" for the pair "&_", then "B", and the last '&' is dropped: "A__B".
QString DBusMenuLabel(const QString& text)
{
    QString label;
    label.reserve(text.size() + 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('_')) {
            label += QStringLiteral("__");
        } else if (c != QLatin1Char('&')) {
            label += c;
        } else if (i + 1 < text.size()) {
            // Steps past the marked character too, so that the second '&' of "&&" is not taken for
            // the start of another mnemonic.
            const QChar next = text.at(++i);
            if (next == QLatin1Char('&'))
                label += next;
            else if (next == QLatin1Char('_'))
                label += QStringLiteral("__"); // no mnemonic on an underscore
            else
                label += QLatin1Char('_') + next;
        }
        // A '&' that ends the text marks nothing, and Qt does not show it.
    }
    return label;
}

// What the panel did to an entry, (isvu): "clicked", "hovered", "opened"...
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
// Has to stand at global scope and ahead of RegisterTypes, which is why the struct is outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(DBusMenuEvent)

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event)
{
    argument.beginStructure();
    // The order is the wire signature, i s v u, and has to match the reading operator and the
    // introspection text.
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

namespace {

const QString kChildrenDisplay = QStringLiteral("children-display");

// QtDBus can marshal these types once they are registered, lists as well as single structures. The
// static's initialiser runs once however many exporters are created.
void RegisterTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<QList<DBusMenuItem>>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<QList<DBusMenuItemKeys>>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<QList<DBusMenuEvent>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// Picks the named properties; a name the entry does not have is left out without an error. An
// empty list of names means no filter.
QVariantMap Filtered(const QVariantMap& properties, const QStringList& names)
{
    if (names.isEmpty())
        return properties;
    QVariantMap kept;
    for (const QString& name : names) {
        const auto found = properties.constFind(name);
        if (found != properties.constEnd())
            kept.insert(name, *found);
    }
    return kept;
}

// The properties of an entry; those at their defaults (a standard entry,
// enabled, visible) are left out, as the protocol asks.
QVariantMap ActionProperties(const QAction* action)
{
    QVariantMap properties;
    // Comes before the separator's early return, so that a hidden separator is also told as
    // hidden.
    if (!action->isVisible())
        properties.insert(QStringLiteral("visible"), false);
    if (action->isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return properties;
    }
    properties.insert(QStringLiteral("label"), DBusMenuLabel(action->text()));
    // Qt counts a hidden action as disabled too; it is only hidden.
    if (!action->isEnabled() && action->isVisible())
        properties.insert(QStringLiteral("enabled"), false);
    if (action->isCheckable()) {
        const QActionGroup* group = action->actionGroup();
        // Both exclusive policies count as radio, the one that allows no choice at all included. A
        // checkable action without a group is a checkmark.
        const bool radio = group && group->exclusionPolicy() != QActionGroup::ExclusionPolicy::None;
        properties.insert(QStringLiteral("toggle-type"),
                          radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
        // Sent for 0 as well: when an entry is unchecked, Flush then finds a changed value, not a
        // property that has gone.
        properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
    }
    // Icons travel by theme name; one built from a pixmap has no name and is not sent.
    if (!action->icon().name().isEmpty())
        properties.insert(QStringLiteral("icon-name"), action->icon().name());
    if (action->menu())
        properties.insert(kChildrenDisplay, QStringLiteral("submenu"));
    return properties;
}

// What QtDBus calls. It hands the caller's message to an adaptor's parent,
// so the parent is the one that can answer with an error.
class DBusMenuObject : public QObject, public QDBusContext {
    Q_OBJECT

public:
    using QObject::QObject;
};

// The interface itself; the exporter does the work, so that it can be
// driven without a bus. Its description is written out for the argument
// names a panel shows; QtDBus would call the answers arg_0.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"com.canonical.dbusmenu\">\n"
                "    <property name=\"Version\" type=\"u\" access=\"read\"/>\n"
                "    <property name=\"TextDirection\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"IconThemePath\" type=\"as\" access=\"read\"/>\n"
                "    <method name=\"GetLayout\">\n"
                "      <arg type=\"i\" name=\"parentId\" direction=\"in\"/>\n"
                "      <arg type=\"i\" name=\"recursionDepth\" direction=\"in\"/>\n"
                "      <arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>\n"
                "      <arg type=\"u\" name=\"revision\" direction=\"out\"/>\n"
                "      <arg type=\"(ia{sv}av)\" name=\"layout\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"GetGroupProperties\">\n"
                "      <arg type=\"ai\" name=\"ids\" direction=\"in\"/>\n"
                "      <arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>\n"
                "      <arg type=\"a(ia{sv})\" name=\"properties\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"GetProperty\">\n"
                "      <arg type=\"i\" name=\"id\" direction=\"in\"/>\n"
                "      <arg type=\"s\" name=\"name\" direction=\"in\"/>\n"
                "      <arg type=\"v\" name=\"value\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"Event\">\n"
                "      <arg type=\"i\" name=\"id\" direction=\"in\"/>\n"
                "      <arg type=\"s\" name=\"eventId\" direction=\"in\"/>\n"
                "      <arg type=\"v\" name=\"data\" direction=\"in\"/>\n"
                "      <arg type=\"u\" name=\"timestamp\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"EventGroup\">\n"
                "      <arg type=\"a(isvu)\" name=\"events\" direction=\"in\"/>\n"
                "      <arg type=\"ai\" name=\"idErrors\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"AboutToShow\">\n"
                "      <arg type=\"i\" name=\"id\" direction=\"in\"/>\n"
                "      <arg type=\"b\" name=\"needUpdate\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <method name=\"AboutToShowGroup\">\n"
                "      <arg type=\"ai\" name=\"ids\" direction=\"in\"/>\n"
                "      <arg type=\"ai\" name=\"updatesNeeded\" direction=\"out\"/>\n"
                "      <arg type=\"ai\" name=\"idErrors\" direction=\"out\"/>\n"
                "    </method>\n"
                "    <signal name=\"ItemsPropertiesUpdated\">\n"
                "      <arg type=\"a(ia{sv})\" name=\"updatedProps\"/>\n"
                "      <arg type=\"a(ias)\" name=\"removedProps\"/>\n"
                "    </signal>\n"
                "    <signal name=\"LayoutUpdated\">\n"
                "      <arg type=\"u\" name=\"revision\"/>\n"
                "      <arg type=\"i\" name=\"parent\"/>\n"
                "    </signal>\n"
                "    <signal name=\"ItemActivationRequested\">\n"
                "      <arg type=\"i\" name=\"id\"/>\n"
                "      <arg type=\"u\" name=\"timestamp\"/>\n"
                "    </signal>\n"
                "  </interface>\n")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    // The adaptor is a child of the bus object, which is how QtDBus finds it. Signals connected to
    // signals here go out on the bus, as QtDBus relays an exported adaptor's signals.
    DBusMenuAdaptor(DBusMenuObject* object, DBusMenuExporter* exporter)
        : QDBusAbstractAdaptor(object), object(object), exporter(exporter)
    {
        connect(exporter, &DBusMenuExporter::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
        connect(exporter, &DBusMenuExporter::itemsPropertiesUpdated, this,
                &DBusMenuAdaptor::ItemsPropertiesUpdated);
    }

    uint version() const { return 3; }
    QString textDirection() const
    {
        return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                     : QStringLiteral("ltr");
    }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    // QtDBus sends the return value as the first answer and the non-const reference as the second,
    // so revision comes before layout as the introspection text says. For an unknown id the error
    // reply takes the place of both.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   DBusMenuLayoutItem& layout)
    {
        if (auto found = exporter->Layout(parentId, recursionDepth, propertyNames))
            layout = std::move(*found);
        else
            UnknownId(parentId);
        return exporter->Revision();
    }

    QList<DBusMenuItem> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames)
    {
        QList<DBusMenuItem> items;
        for (const int id : ids) {
            // An id that names no entry is missing from the answer; the others are still answered.
            if (auto properties = exporter->Properties(id, propertyNames))
                items.append(DBusMenuItem{id, std::move(*properties)});
        }
        return items;
    }

    QDBusVariant GetProperty(int id, const QString& name)
    {
        // Asked for one name, the map holds one property or none, so an empty map means that the
        // entry exists but the property is not set on it.
        const auto properties = exporter->Properties(id, {name});
        if (!properties)
            UnknownId(id);
        else if (properties->isEmpty())
            Fail(QStringLiteral("No property %1").arg(name));
        // The 0 is a filler for an unknown id: the function must return something, though the
        // caller gets the error instead.
        return QDBusVariant(properties ? properties->value(name) : QVariant(0));
    }

    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp)
    {
        Q_UNUSED(data);
        Q_UNUSED(timestamp);
        if (!exporter->Event(id, eventId))
            UnknownId(id);
    }

    QList<int> EventGroup(const QList<DBusMenuEvent>& events)
    {
        QList<int> idErrors;
        for (const DBusMenuEvent& event : events) {
            if (!exporter->Event(event.id, event.eventId))
                idErrors.append(event.id);
        }
        // One bad id among good ones is just listed: events for 4 and an unknown 99 answer [99].
        // An error is sent when every event failed, and an empty group is no error.
        if (!events.isEmpty() && idErrors.size() == events.size())
            UnknownId(idErrors.first());
        return idErrors;
    }

    bool AboutToShow(int id)
    {
        const auto needUpdate = exporter->AboutToShow(id);
        if (!needUpdate)
            UnknownId(id);
        return needUpdate.value_or(false);
    }

    // Sorts the ids into three: out of date, unknown, and up to date, which appear in neither
    // list. As in EventGroup, the call fails as a whole when no id was known.
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
    {
        QList<int> updatesNeeded;
        for (const int id : ids) {
            const auto needUpdate = exporter->AboutToShow(id);
            if (!needUpdate)
                idErrors.append(id);
            else if (*needUpdate)
                updatesNeeded.append(id);
        }
        if (!ids.isEmpty() && idErrors.size() == ids.size())
            UnknownId(idErrors.first());
        return updatesNeeded;
    }

signals:
    void ItemsPropertiesUpdated(const QList<DBusMenuItem>& updatedProps,
                                const QList<DBusMenuItemKeys>& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    void UnknownId(int id) { Fail(QStringLiteral("No menu entry %1").arg(id)); }
    void Fail(const QString& text)
    {
        // The reply goes to the message being handled, which exists during a D-Bus call. A direct
        // call from the program gets just the return value.
        if (object->calledFromDBus())
            object->sendErrorReply(QDBusError::InvalidArgs, text);
    }

    DBusMenuObject* const object;
    DBusMenuExporter* const exporter;
};

} // namespace

DBusMenuExporter::DBusMenuExporter(QMenu* menu, QObject* parent)
    : QObject(parent), root(menu), busObject(new DBusMenuObject(this)), flushTimer(new QTimer(this))
{
    RegisterTypes();
    // With an interval of 0, Flush runs when control is next back in an event loop, after the code
    // that is changing the menu has finished its turn.
    flushTimer->setSingleShot(true);
    flushTimer->setInterval(0);
    connect(flushTimer, &QTimer::timeout, this, &DBusMenuExporter::Flush);
    // The root is watched from the start; submenus join when LayoutOf or AboutToShow reaches them.
    Watch(root);
    new DBusMenuAdaptor(static_cast<DBusMenuObject*>(busObject), this);
}

// Exports the adaptors alone, not the bus object's own members. False when no connection of that
// name is open or the path is already taken.
bool DBusMenuExporter::Publish(const QString& connection, const QString& path)
{
    return QDBusConnection(connection)
        .registerObject(path, busObject, QDBusConnection::ExportAdaptors);
}

DBusMenuExporter::~DBusMenuExporter()
{
    // Destroyed menus have left the set through the connection made in Watch, so the pointers
    // still here are valid.
    for (QObject* menu : std::as_const(watched))
        menu->removeEventFilter(this);
}

// Returns the action's id, giving it the next number the first time. Numbers start at 1, as 0 is
// the root, and are not handed out again after an action dies.
int DBusMenuExporter::Id(QAction* action)
{
    const auto found = ids.constFind(action);
    if (found != ids.constEnd())
        return *found;
    const int id = nextId++;
    ids.insert(action, id);
    actions.insert(id, action);
    // Only the address is left by then: it is a key, never read.
    connect(action, &QObject::destroyed, this, [this, action, id] {
        // All the tables keyed by this action or its id are cleared together. A new action may be
        // allocated at the same address, and must not take over the old id or its records.
        ids.remove(action);
        actions.remove(id);
        sentProperties.remove(id);
        sentChildren.remove(id);
        changedActions.remove(action);
    });
    return id;
}

// Null for an unknown id and for an entry without a submenu; callers that must tell these apart
// check the id first.
QMenu* DBusMenuExporter::MenuOf(int id) const
{
    if (id == 0)
        return root;
    const QAction* action = actions.value(id);
    return action ? action->menu() : nullptr;
}

// The reverse of MenuOf: a submenu is known by the id of the action that opens it, and -1 means
// that this action has none yet. The cast holds because Watch installs the filter on QMenu
// objects.
int DBusMenuExporter::MenuId(QObject* menu) const
{
    if (menu == root)
        return 0;
    return ids.value(static_cast<QMenu*>(menu)->menuAction(), -1);
}

void DBusMenuExporter::Watch(QMenu* menu)
{
    // Called again for each layout request; without this check every request would add another
    // connection to destroyed().
    if (watched.contains(menu))
        return;
    watched.insert(menu);
    menu->installEventFilter(this);
    // Converted while the menu is whole, since by the time destroyed() is emitted its QMenu part
    // is gone.
    QObject* const key = menu;
    connect(menu, &QObject::destroyed, this, [this, key] { watched.remove(key); });
}

// Reads the current state and records nothing, so Flush and AboutToShow can compare it with what
// was sent.
QVariantMap DBusMenuExporter::AllProperties(int id) const
{
    if (id == 0)
        return {{kChildrenDisplay, QStringLiteral("submenu")}};
    const QAction* action = actions.value(id);
    return action ? ActionProperties(action) : QVariantMap();
}

std::optional<DBusMenuLayoutItem> DBusMenuExporter::Layout(int id, int depth,
                                                           const QStringList& names)
{
    if (id != 0 && !actions.contains(id))
        return std::nullopt;
    QList<QMenu*> path;
    return LayoutOf(id, MenuOf(id), depth, names, path);
}

// Builds the entry and its submenus recursively, recording what it hands out. `path` holds the
// menus open between the starting entry and this one, and is the same list at all levels.
DBusMenuLayoutItem DBusMenuExporter::LayoutOf(int id, QMenu* menu, int depth,
                                              const QStringList& names, QList<QMenu*>& path)
{
    DBusMenuLayoutItem item;
    item.id = id;
    // The root's one property never changes, so it needs no record to compare with later.
    const QVariantMap all = AllProperties(id);
    if (id != 0)
        sentProperties.insert(id, all);
    item.properties = Filtered(all, names);
    // A menu that holds one of its own parents is shown once.
    if (menu && depth != 0 && !path.contains(menu)) {
        Watch(menu);
        path.append(menu);
        QList<int> children;
        for (QAction* action : menu->actions()) {
            const int child = Id(action);
            children.append(child);
            // With depth 1 the children are built at depth 0 and list no entries of their own. A
            // negative depth is passed on as it is and never reaches 0, so nothing is cut off.
            item.children.append(
                LayoutOf(child, action->menu(), depth < 0 ? depth : depth - 1, names, path));
        }
        // An entry whose children were cut off by depth gets no record here, and Flush passes over
        // menus without one.
        sentChildren.insert(id, children);
        // Takes this menu off again, so that a menu reachable through two separate branches is
        // filled in both.
        path.removeLast();
    }
    return item;
}

std::optional<QVariantMap> DBusMenuExporter::Properties(int id, const QStringList& names)
{
    if (id != 0 && !actions.contains(id))
        return std::nullopt;
    const QVariantMap all = AllProperties(id);
    if (id != 0)
        sentProperties.insert(id, all);
    return Filtered(all, names);
}

// Numbers actions not met before, but does not record the list as sent.
QList<int> DBusMenuExporter::ChildIds(QMenu* menu)
{
    QList<int> children;
    for (QAction* action : menu->actions())
        children.append(Id(action));
    return children;
}

std::optional<bool> DBusMenuExporter::AboutToShow(int id)
{
    if (id != 0 && !actions.contains(id))
        return std::nullopt;
    QMenu* menu = MenuOf(id);
    if (!menu)
        return false;
    // Watched before the signal, so that entries added by its handlers are also seen by the event
    // filter.
    Watch(menu);
    emit menu->aboutToShow();
    const QList<int> children = ChildIds(menu);
    const auto sent = sentChildren.constFind(id);
    // A menu never sent counts as out of date. If [1, 2] was sent and a handler adds an action
    // that becomes 3, the lists differ and the answer is true.
    if (sent == sentChildren.constEnd() || *sent != children)
        return true;
    // Same entries in the same order, yet a label or check mark may have been updated while the
    // menu was getting ready.
    for (const int child : children) {
        if (sentProperties.value(child) != AllProperties(child))
            return true;
    }
    return false;
}

bool DBusMenuExporter::Event(int id, const QString& eventId)
{
    if (id != 0 && !actions.contains(id))
        return false;
    // Null for the root, whose events are accepted without effect. So are "hovered", "opened" and
    // clicks on separators or submenus.
    QAction* action = actions.value(id);
    if (action && eventId == QLatin1String("clicked") && !action->menu() &&
        !action->isSeparator()) {
        // After the reply: an action may open a modal dialog, whose event
        // loop would hold the reply back until it closes.
        QTimer::singleShot(0, action, [action] {
            // Looked up now and not when the click came in, as the action may have been disabled
            // in between. If it has been destroyed, the timer does not run this at all.
            if (action->isEnabled())
                action->trigger();
        });
    }
    return true;
}

bool DBusMenuExporter::eventFilter(QObject* object, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
        // The action itself may be on its way out: it is not touched.
        changedMenus.insert(MenuId(object));
        // Restarts a timer that is already running, so a run of changes made in one go ends in one
        // Flush.
        flushTimer->start();
        break;
    case QEvent::ActionChanged:
        changedActions.insert(static_cast<QActionEvent*>(event)->action());
        // The event comes from the menu that holds the action, so an action in two watched menus
        // marks both.
        changedIn.insert(MenuId(object));
        flushTimer->start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(object, event);
}

void DBusMenuExporter::Flush()
{
    QList<DBusMenuItem> updated;
    QList<DBusMenuItemKeys> removed;
    for (QAction* action : std::as_const(changedActions)) {
        // An action may change before it has an id; -1 is never a key in the records, so it is
        // skipped below.
        const int id = ids.value(action, -1);
        const auto sent = sentProperties.find(id);
        if (sent == sentProperties.end())
            continue; // the panel has not seen it yet
        const QVariantMap now = AllProperties(id);
        // Defaults are left out of the map, so a change can go either way. An entry that gets
        // disabled gains enabled=false and goes into `changed`; once enabled again it loses the
        // key, and "enabled" goes into `gone`.
        DBusMenuItem changed{id, {}};
        DBusMenuItemKeys gone{id, {}};
        for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
            if (sent->value(it.key()) != it.value())
                changed.properties.insert(it.key(), it.value());
        }
        for (auto it = sent->constBegin(); it != sent->constEnd(); ++it) {
            if (!now.contains(it.key()))
                gone.names.append(it.key());
        }
        if (!changed.properties.isEmpty())
            updated.append(changed);
        if (!gone.names.isEmpty())
            removed.append(gone);
        *sent = now;
    }

    // These menus count when some property really differs from what was sent. A label changed and
    // changed back before the flush adds none.
    QSet<int> parents;
    if (!updated.isEmpty() || !removed.isEmpty())
        parents = changedIn;
    for (const int id : std::as_const(changedMenus)) {
        // The panel holds no list of this menu's entries, so there is nothing of it to put right.
        const auto sent = sentChildren.constFind(id);
        if (sent == sentChildren.constEnd())
            continue;
        // An entry that has lost its submenu is compared as an empty list, so its former children
        // are noticed as gone.
        QMenu* menu = MenuOf(id);
        if ((menu ? ChildIds(menu) : QList<int>()) != *sent)
            parents.insert(id);
    }
    // MenuId gives -1 for a menu whose action has no id, which the panel could not look up.
    parents.remove(-1);
    // Emptied before the signals go out: a change made by one of their receivers is then kept for
    // the next flush.
    changedMenus.clear();
    changedActions.clear();
    changedIn.clear();

    if (!updated.isEmpty() || !removed.isEmpty())
        emit itemsPropertiesUpdated(updated, removed);
    if (!parents.isEmpty()) {
        // Raised before the signal, so that a GetLayout made in answer to it already returns the
        // new number. Changes of properties alone pass through here too, by way of `changedIn`.
        ++revision;
        // One changed menu is named by its id; with more, the root stands for them all: {3} gives
        // 3, {3, 7} gives 0.
        emit layoutUpdated(revision, parents.size() == 1 ? *parents.constBegin() : 0);
    }
}

#include "dbusmenuexporter.moc"
