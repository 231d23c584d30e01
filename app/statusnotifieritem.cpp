// SPDX-License-Identifier: MIT
#include "statusnotifieritem.h"

#include "dbusmenuexporter.h"
#include "sessionbus.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QtEndian>

// Offers an icon, with its tooltip, label and menu, to the desktop panel over D-Bus, and tracks
// whether a StatusNotifierWatcher has taken it. The streaming operators and SniPixmaps put icon
// data into the form the adaptor's properties return, while the adaptor reads from the item and
// passes its change signals on to the bus. The constructor connects, publishes the objects, claims
// a service name and only then looks for a watcher. From there Offer and Send lead to Registered
// or Refused, with the offers counter telling a current answer from a stale one.
QDBusArgument& operator<<(QDBusArgument& argument, const SniIconPixmap& pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniIconPixmap& pixmap)
{
    // A D-Bus structure carries no field names, so the fields must be read in exactly the order
    // the writing operator puts them.
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip)
{
    // The pixmap list goes out through the SniIconPixmap operator, as an array of structures
    // nested in this one.
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

// A null icon gives an empty list, and a size that yields no image is left out.
QList<SniIconPixmap> SniPixmaps(const QIcon& icon)
{
    QList<SniIconPixmap> pixmaps;
    if (icon.isNull())
        return pixmaps;
    for (const int size : {16, 22, 32}) {
        // The ratio of 1.0 makes the size count in real pixels, whatever the screen's scaling.
        QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
        if (image.isNull())
            continue;
        // An icon may have nothing as large as was asked for. One matching side is enough: 32x20
        // stays as it is for size 32, while 24x12 becomes 32x16.
        if (image.width() != size && image.height() != size)
            image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The loop below reads each scan line as QRgb values, which holds only for a 32-bit format
        // such as this one.
        image = image.convertToFormat(QImage::Format_ARGB32);
        SniIconPixmap pixmap{image.width(), image.height(), {}};
        // Four bytes a pixel, so 22x22 takes 1936 bytes.
        pixmap.bytes.resize(qsizetype(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<uchar*>(pixmap.bytes.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            // The output pointer runs on from row to row, so the rows are packed without padding.
            // Big-endian order puts alpha first on any machine: 0x80FF0000 is written as 80 FF 00
            // 00.
            for (int x = 0; x < image.width(); ++x, out += 4)
                qToBigEndian<quint32>(line[x], out);
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
// Used both to publish the menu and as the adaptor's Menu property; the two must agree or the
// panel looks for the menu in the wrong place.
const QString kMenuPath = QStringLiteral("/MenuBar");

// The property, slot and signal names are the D-Bus interface itself, so renaming one changes what
// panels see. The getters return constants or ask the item, so there is no second copy to keep in
// step.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QList<SniIconPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ none)
    Q_PROPERTY(QList<SniIconPixmap> OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ none)
    Q_PROPERTY(QList<SniIconPixmap> AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ none)
    Q_PROPERTY(QString IconThemePath READ none)
    Q_PROPERTY(SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)

public:
    // Having the item as parent is what lets ExportAdaptors find this object, and it also ties the
    // adaptor's lifetime to the item's.
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item)
        : QDBusAbstractAdaptor(item), item(item)
    {
        connect(item, &StatusNotifierItem::toolTipChanged, this,
                &StatusNotifierItemAdaptor::NewToolTip);
        connect(item, &StatusNotifierItem::labelChanged, this,
                &StatusNotifierItemAdaptor::XAyatanaNewLabel);
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("stumpwatch"); }
    QString title() const { return QStringLiteral("StumpWatch"); }
    QString status() const { return QStringLiteral("Active"); }
    QString iconName() const { return QStringLiteral("stumpwatch"); }
    QList<SniIconPixmap> iconPixmap() const { return item->Pixmaps(); }
    QString none() const { return {}; }
    QList<SniIconPixmap> noPixmaps() const { return {}; }
    SniToolTip toolTip() const { return {QString(), {}, title(), item->ToolTipText()}; }
    // False tells the panel that a click should activate the item rather than just open its menu.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(kMenuPath); }
    QString label() const { return item->Label(); }
    QString labelGuide() const { return item->LabelGuide(); }
    uint orderingIndex() const { return 0; }

public slots:
    void Activate(int x, int y)
    {
        Q_UNUSED(x);
        Q_UNUSED(y);
        emit item->activated();
    }

    void SecondaryActivate(int x, int y)
    {
        Q_UNUSED(x);
        Q_UNUSED(y);
        emit item->activated();
    }

    // For a panel that shows no dbusmenu of its own.
    void ContextMenu(int x, int y) { item->Menu()->popup(QPoint(x, y)); }

    // Accepted and ignored, so a panel that forwards the wheel gets an ordinary reply instead of
    // an unknown-method error.
    void Scroll(int delta, const QString& orientation)
    {
        Q_UNUSED(delta);
        Q_UNUSED(orientation);
    }

signals:
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    StatusNotifierItem* const item;
};

// QtDBus can marshal these types only once they are registered, so this runs before the object is
// exported. The local static makes repeated calls do nothing.
void RegisterTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<SniIconPixmap>();
        qDBusRegisterMetaType<QList<SniIconPixmap>>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

StatusNotifierItem::StatusNotifierItem(QMenu* menu, const QIcon& icon, QObject* parent)
    : QObject(parent), menu(menu), pixmaps(SniPixmaps(icon)),
      exporter(new DBusMenuExporter(menu, this)),
      connectionName(QStringLiteral("stumpwatch-sni-%1").arg(quintptr(this), 0, 16))
{
    RegisterTypes();
    new StatusNotifierItemAdaptor(this);
    if (!SessionBusExpected())
        return;
    // Set before the connection is tried, so that the destructor also removes the named connection
    // when the constructor gives up early.
    onBus = true;
    // A connection of the item's own, named after its address, can be closed without disturbing
    // other D-Bus use in the program.
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    if (!bus.isConnected())
        return;
    // The objects first, so that a panel that looks at once finds them.
    if (!bus.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors) ||
        !exporter->Publish(connectionName, kMenuPath))
        return;
    // "-<pid>-<n>" as the protocol names items; a number already taken
    // (by Qt's own tray icon, say) is passed over.
    static int items = 0;
    // The counter is shared by all items and is not reset. In process 4321 the first name tried
    // ends in -4321-1, and if that is taken, -4321-2 follows.
    for (int tries = 0; tries < 8 && serviceName.isEmpty(); ++tries) {
        const QString name = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(++items);
        if (bus.registerService(name))
            serviceName = name;
    }
    if (serviceName.isEmpty())
        return;
    watcher =
        new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty()) {
                    // Makes any outstanding answer or waiting retry stale, so it cannot change the
                    // state after the watcher has gone.
                    ++offers;
                    SetState(State::NoWatcher);
                } else {
                    // A new watcher knows nothing of the old one's items.
                    Offer();
                }
            });
    // The subscription reports only changes, so a watcher already running is looked for here.
    // Asking after subscribing means one that starts in between is not missed; if both notice it,
    // the second offer supersedes the first.
    if (bus.interface()->isServiceRegistered(kWatcher))
        Offer();
}

StatusNotifierItem::~StatusNotifierItem()
{
    // The panel drops the icon at once, not when the program has ended.
    delete watcher;
    if (!onBus)
        return;
    {
        // This handle must be gone before disconnectFromBus, because a connection stays open while
        // a QDBusConnection still refers to it.
        QDBusConnection bus(connectionName);
        if (bus.isConnected()) {
            if (!serviceName.isEmpty())
                bus.unregisterService(serviceName);
            bus.unregisterObject(kMenuPath);
            bus.unregisterObject(kItemPath);
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
}

void StatusNotifierItem::Offer()
{
    // Already in this state ScoreTray hides its fallback icon, so the two are not shown together
    // while the answer is awaited.
    SetState(State::Registering);
    Send(++offers, 0);
}

// The call is asynchronous, so the interface does not wait for the panel. Both the pending call
// and the retry timer are tied to this object, and nothing runs on a destroyed item.
void StatusNotifierItem::Send(unsigned offer, int attempt)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << serviceName;
    auto* pending =
        new QDBusPendingCallWatcher(QDBusConnection(connectionName).asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, offer, attempt](QDBusPendingCallWatcher* answer) {
                answer->deleteLater();
                // If offer 1 is unanswered when the watcher leaves, the counter goes to 2, and to
                // 3 when it returns; a late answer to 1 is then dropped.
                if (offer != offers)
                    return;
                if (!answer->isError()) {
                    SetState(State::Registered);
                    return;
                }
                // A watcher may own its name a moment before its object is
                // there (status-notifier-watcher's answer is UnknownObject):
                // asked again, a little later each time, it takes the item.
                // One that did not answer at all is not kept waiting for.
                constexpr int kAttempts = 6;
                // Attempts count from 0, so six calls are made at most, with waits of 250, 500,
                // 1000, 2000 and 4000 ms between them.
                if (attempt + 1 < kAttempts && answer->error().type() != QDBusError::NoReply &&
                    answer->error().type() != QDBusError::Timeout) {
                    QTimer::singleShot(250 << attempt, this, [this, offer, attempt] {
                        // Checked again because the watcher may have left or been replaced during
                        // the wait.
                        if (offer == offers)
                            Send(offer, attempt + 1);
                    });
                    return;
                }
                qInfo("The panel's StatusNotifierWatcher refused the icon (%s: %s)",
                      qPrintable(answer->error().name()), qPrintable(answer->error().message()));
                // Through stateChanged this makes ScoreTray turn to its QSystemTrayIcon.
                SetState(State::Refused);
            });
}

void StatusNotifierItem::SetState(State newState)
{
    if (state == newState)
        return;
    // Stored before the signal, since ScoreTray's slot asks for the current state.
    state = newState;
    emit stateChanged();
}

void StatusNotifierItem::SetToolTip(const QString& text)
{
    // ScoreTray sets the text again on every update, including its 30-second timer; only a real
    // change reaches the bus.
    if (text == toolTip)
        return;
    toolTip = text;
    emit toolTipChanged();
}

void StatusNotifierItem::SetLabel(const QString& newLabel, const QString& newGuide)
{
    // Label and guide are compared and announced together, so a change in either sends both.
    if (newLabel == label && newGuide == guide)
        return;
    label = newLabel;
    guide = newGuide;
    emit labelChanged(label, guide);
}

#include "statusnotifieritem.moc"
