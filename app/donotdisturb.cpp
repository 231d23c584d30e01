// SPDX-License-Identifier: MIT
#include "donotdisturb.h"

#include "sessionbus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <utility>

// GLib's headers have a struct member called "signals", which Qt's keyword
// macro would turn into an access specifier.
#undef signals
#include <gio/gio.h>

namespace {

// The notification server: Plasma's Inhibited, dunst's paused.
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInhibited = QStringLiteral("Inhibited");
const QString kDunst = QStringLiteral("org.dunstproject.cmd0");
const QString kPaused = QStringLiteral("paused");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// xfce4-notifyd keeps its settings in xfconf.
const QString kXfconf = QStringLiteral("org.xfce.Xfconf");
const QString kXfconfPath = QStringLiteral("/org/xfce/Xfconf");
const QString kXfconfChannel = QStringLiteral("xfce4-notifyd");
const QString kXfconfProperty = QStringLiteral("/do-not-disturb");

constexpr char kGnomeSchema[] = "org.gnome.desktop.notifications";
constexpr char kGnomeKey[] = "show-banners";
constexpr char kGnomeChanged[] = "changed::show-banners";

// GNOME and the desktops built on it name it in XDG_CURRENT_DESKTOP, a list
// such as "ubuntu:GNOME" or "GNOME-Classic:GNOME".
bool RunningGnome()
{
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return desktops.contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
}

// dunst signals PropertiesChanged when "paused" is set over D-Bus (what
// dunstctl set-paused does), but not when SIGUSR1 and SIGUSR2 pause and
// resume it, which its manual still offers and many bars and key bindings
// send: then nothing at all goes over the bus. So while dunst is the server
// its "paused" is read again now and then: one small call, as often as the
// feed is polled by default, and only on desktops that run dunst.
constexpr int kDunstRecheckMs = 5000;

// The bool a D-Bus value holds, through the variants around it; none for a
// value of another type.
std::optional<bool> BoolIn(const QVariant& value)
{
    QVariant inner = value;
    while (inner.metaType() == QMetaType::fromType<QDBusVariant>())
        inner = qvariant_cast<QDBusVariant>(inner).variant();
    if (inner.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return inner.toBool();
}

// The bool an answer carries; none for an error or another type.
std::optional<bool> BoolAnswer(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return BoolIn(reply.arguments().constFirst());
}

// A call that never starts a service: dunst, xfce4-notifyd and xfconfd can
// all be started by the bus, and asking would start one on a desktop that
// has another notification server.
QDBusMessage Question(const QString& service, const QString& path, const QString& interface,
                      const QString& method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setAutoStartService(false);
    return call;
}

QDBusMessage ServerProperty(const QString& interface, const QString& name)
{
    QDBusMessage call =
        Question(kNotifications, kNotificationsPath, kProperties, QStringLiteral("Get"));
    call << interface << name;
    return call;
}

} // namespace

// Each source's last word, and what follows them. A source that is missing
// says nothing.
class DoNotDisturb::Sources : public QObject {
    Q_OBJECT

public:
    explicit Sources(DoNotDisturb* owner);
    ~Sources() override;

    bool Any() const { return gnome || inhibited || paused || xfce; }

private Q_SLOTS:
    void OnPropertiesChanged(const QDBusMessage& message);
    void OnXfconfChanged(const QDBusMessage& message);
    void OnXfconfRemoved(const QDBusMessage& message);

private:
    // A name on the bus: the owner whose signals count, and how often the
    // owner changed, so that an answer that comes after its sender left is
    // dropped.
    struct Peer {
        QString owner;
        unsigned generation = 0;
    };

    void OwnerChanged(const QString& name, const QString& newOwner);
    void ReadInhibited();
    void ReadPaused();
    void ReadXfconf();
    void Ask(const QDBusMessage& call, std::function<void(const QDBusMessage&)> done);
    // An answer from the service itself (an error too) names its owner.
    static void Learn(Peer& peer, const QDBusMessage& reply);
    static bool From(const Peer& peer, const QDBusMessage& message);
    static bool IsOurXfconfProperty(const QDBusMessage& message);
    // Last in every handler: it may tell the owner's listeners.
    void Set(bool& source, bool value);
    void FollowGnome();
    static void OnGnomeChanged(GSettings* settings, gchar* key, gpointer self);

    DoNotDisturb* const owner;
    QDBusConnection bus;
    Peer notifications;
    Peer xfconf;
    QTimer dunstRecheck;
    bool readingPaused = false;
    GSettings* gnomeSettings = nullptr;
    gulong gnomeHandler = 0;

    bool gnome = false;
    bool inhibited = false;
    bool paused = false;
    bool xfce = false;
};

DoNotDisturb::Sources::Sources(DoNotDisturb* owner)
    : owner(owner), bus(QDBusConnection::sessionBus())
{
    // Without a session bus there is no desktop session to ask (each of
    // these desktops runs on one), and dconf could not tell of a change.
    if (!bus.isConnected())
        return;
    FollowGnome();

    auto* watcher = new QDBusServiceWatcher(kNotifications, bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    watcher->addWatchedService(kXfconf);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString& name, const QString&, const QString& newOwner) {
                OwnerChanged(name, newOwner);
            });

    // From any sender, sorted here by the owners the watcher and the answers
    // name: naming the service would have Qt ask the bus for its owner and
    // wait for the answer.
    bus.connect(QString(), kNotificationsPath, kProperties, QStringLiteral("PropertiesChanged"),
                this, SLOT(OnPropertiesChanged(QDBusMessage)));
    const QStringList ours{kXfconfChannel, kXfconfProperty};
    bus.connect(QString(), kXfconfPath, kXfconf, QStringLiteral("PropertyChanged"), ours, QString(),
                this, SLOT(OnXfconfChanged(QDBusMessage)));
    bus.connect(QString(), kXfconfPath, kXfconf, QStringLiteral("PropertyRemoved"), ours, QString(),
                this, SLOT(OnXfconfRemoved(QDBusMessage)));

    dunstRecheck.setInterval(kDunstRecheckMs);
    connect(&dunstRecheck, &QTimer::timeout, this, &Sources::ReadPaused);

    ReadInhibited();
    ReadPaused();
    ReadXfconf();
}

DoNotDisturb::Sources::~Sources()
{
    // Qt drops the D-Bus connections and the calls in flight with this
    // object; GLib needs telling.
    if (gnomeSettings) {
        g_signal_handler_disconnect(gnomeSettings, gnomeHandler);
        g_object_unref(gnomeSettings);
    }
}

void DoNotDisturb::Sources::FollowGnome()
{
    // The key stays in the user's settings when another desktop runs, and
    // there it asks nothing: a GNOME session once left quiet must not
    // silence the alerts under Xfce.
    if (!RunningGnome())
        return;
    // A desktop without GNOME's schemas, or with a schema of another shape,
    // has no such key; GSettings would abort on a missing one.
    GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
    if (!schemas)
        return;
    GSettingsSchema* schema = g_settings_schema_source_lookup(schemas, kGnomeSchema, TRUE);
    if (!schema)
        return;
    bool usable = false;
    if (g_settings_schema_has_key(schema, kGnomeKey)) {
        GSettingsSchemaKey* key = g_settings_schema_get_key(schema, kGnomeKey);
        usable =
            g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_BOOLEAN);
        g_settings_schema_key_unref(key);
    }
    if (usable) {
        // Qt's event dispatcher here is GLib's: the change is emitted on this
        // thread's main context, which Qt's event loop runs.
        gnomeSettings = g_settings_new_full(schema, nullptr, nullptr);
        gnomeHandler =
            g_signal_connect(gnomeSettings, kGnomeChanged, G_CALLBACK(OnGnomeChanged), this);
        gnome = !g_settings_get_boolean(gnomeSettings, kGnomeKey);
    }
    g_settings_schema_unref(schema);
}

void DoNotDisturb::Sources::OnGnomeChanged(GSettings* settings, gchar*, gpointer self)
{
    auto* sources = static_cast<Sources*>(self);
    sources->Set(sources->gnome, !g_settings_get_boolean(settings, kGnomeKey));
}

void DoNotDisturb::Sources::OwnerChanged(const QString& name, const QString& newOwner)
{
    Peer& peer = name == kNotifications ? notifications : xfconf;
    peer.owner = newOwner;
    ++peer.generation;
    // What the one that left said no longer holds; a new one is asked.
    if (&peer == &notifications) {
        dunstRecheck.stop();
        readingPaused = false;
        inhibited = false;
        paused = false;
        if (!newOwner.isEmpty()) {
            ReadInhibited();
            ReadPaused();
        }
    } else {
        xfce = false;
        if (!newOwner.isEmpty())
            ReadXfconf();
    }
    owner->Recheck();
}

void DoNotDisturb::Sources::ReadInhibited()
{
    const unsigned generation = notifications.generation;
    Ask(ServerProperty(kNotifications, kInhibited), [this, generation](const QDBusMessage& reply) {
        if (generation != notifications.generation)
            return;
        Learn(notifications, reply);
        Set(inhibited, BoolAnswer(reply).value_or(false));
    });
}

void DoNotDisturb::Sources::ReadPaused()
{
    if (readingPaused)
        return;
    readingPaused = true;
    const unsigned generation = notifications.generation;
    Ask(ServerProperty(kDunst, kPaused), [this, generation](const QDBusMessage& reply) {
        if (generation != notifications.generation)
            return;
        readingPaused = false;
        Learn(notifications, reply);
        const std::optional<bool> value = BoolAnswer(reply);
        if (value) {
            if (!dunstRecheck.isActive())
                dunstRecheck.start();
        } else {
            // Not dunst, or no server at all.
            dunstRecheck.stop();
        }
        Set(paused, value.value_or(false));
    });
}

void DoNotDisturb::Sources::ReadXfconf()
{
    QDBusMessage call = Question(kXfconf, kXfconfPath, kXfconf, QStringLiteral("GetProperty"));
    call << kXfconfChannel << kXfconfProperty;
    const unsigned generation = xfconf.generation;
    Ask(call, [this, generation](const QDBusMessage& reply) {
        if (generation != xfconf.generation)
            return;
        Learn(xfconf, reply);
        // A property never set is an error: not quiet.
        Set(xfce, BoolAnswer(reply).value_or(false));
    });
}

void DoNotDisturb::Sources::OnPropertiesChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (!From(notifications, message) || arguments.size() < 2)
        return;
    const QString interface = arguments.at(0).toString();
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments.at(1));
    const QStringList invalidated =
        arguments.size() > 2 ? qdbus_cast<QStringList>(arguments.at(2)) : QStringList();
    if (interface == kNotifications) {
        if (changed.contains(kInhibited))
            Set(inhibited, BoolIn(changed.value(kInhibited)).value_or(false));
        else if (invalidated.contains(kInhibited))
            ReadInhibited();
    } else if (interface == kDunst) {
        if (changed.contains(kPaused))
            Set(paused, BoolIn(changed.value(kPaused)).value_or(false));
        else if (invalidated.contains(kPaused))
            ReadPaused();
    }
}

void DoNotDisturb::Sources::OnXfconfChanged(const QDBusMessage& message)
{
    if (!From(xfconf, message) || !IsOurXfconfProperty(message) || message.arguments().size() < 3)
        return;
    Set(xfce, BoolIn(message.arguments().at(2)).value_or(false));
}

void DoNotDisturb::Sources::OnXfconfRemoved(const QDBusMessage& message)
{
    if (!From(xfconf, message) || !IsOurXfconfProperty(message))
        return;
    Set(xfce, false);
}

bool DoNotDisturb::Sources::IsOurXfconfProperty(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    return arguments.size() >= 2 && arguments.at(0).toString() == kXfconfChannel &&
           arguments.at(1).toString() == kXfconfProperty;
}

void DoNotDisturb::Sources::Ask(const QDBusMessage& call,
                                std::function<void(const QDBusMessage&)> done)
{
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                done(finished->reply());
            });
}

void DoNotDisturb::Sources::Learn(Peer& peer, const QDBusMessage& reply)
{
    // Errors from the bus itself come from org.freedesktop.DBus, and one
    // made here for a call that timed out from nobody.
    if (reply.service().startsWith(QLatin1Char(':')))
        peer.owner = reply.service();
}

bool DoNotDisturb::Sources::From(const Peer& peer, const QDBusMessage& message)
{
    return !peer.owner.isEmpty() && message.service() == peer.owner;
}

void DoNotDisturb::Sources::Set(bool& source, bool value)
{
    if (source == value)
        return;
    source = value;
    owner->Recheck();
}

DoNotDisturb::DoNotDisturb(QObject* parent)
    : QObject(parent), sources(SessionBusExpected() ? std::make_unique<Sources>(this) : nullptr)
{
    active = sources && sources->Any();
}

DoNotDisturb::~DoNotDisturb() = default;

bool DoNotDisturb::Active() const
{
    return active;
}

void DoNotDisturb::Recheck()
{
    if (!sources)
        return;
    const bool now = sources->Any();
    if (now == active)
        return;
    active = now;
    emit activeChanged(active);
}

#include "donotdisturb.moc"
