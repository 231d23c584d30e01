// SPDX-License-Identifier: MIT
#include "desktopnotifier.h"

#include "sessionbus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <limits>
#include <optional>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

// The body goes out as text even to a server that reads markup in it: team
// names come from the feed.
QString EscapeMarkup(QString text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

// The "image-data" hint, (iiibiiay). Rows are packed without padding, so the
// data is exactly rowstride x height bytes: dunst, for one, drops an image
// whose length is not what its shape says.
QDBusArgument ImageData(const QImage& picture)
{
    const bool alpha = picture.hasAlphaChannel();
    const QImage image =
        picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int channels = alpha ? 4 : 3;
    const int rowstride = image.width() * channels;
    QByteArray data;
    data.reserve(rowstride * image.height());
    for (int y = 0; y < image.height(); ++y)
        data.append(reinterpret_cast<const char*>(image.constScanLine(y)), rowstride);
    QDBusArgument argument;
    argument.beginStructure();
    argument << image.width() << image.height() << rowstride << alpha << 8 << channels << data;
    argument.endStructure();
    return argument;
}

// Whether a server with these capabilities reads markup in the body. dunst
// does unless its settings say "markup = no", yet says "body-markup" only
// when they name a markup mode; it is known by a capability of its own.
bool ReadsMarkup(const QStringList& capabilities)
{
    return capabilities.contains(QStringLiteral("body-markup")) ||
           capabilities.contains(QStringLiteral("x-dunst-stack-tag"));
}

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent)
    : QObject(parent), busExpected(SessionBusExpected())
{
    if (!busExpected)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return; // every alert fails, with no bus to go on
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(OnClosed(uint, uint)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(OnActionInvoked(uint, QString)));
    // Another server's ids and capabilities are not this one's.
    auto* watcher =
        new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &DesktopNotifier::ServerChanged);
}

// The replies still to come have no one to go to: their watchers are children.
DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::Keep(std::deque<Waiting>& list, Waiting waiting)
{
    // A server that does not answer for long gets no more than this many
    // alerts kept back in one list; the oldest goes to the painted pop-ups.
    constexpr std::size_t kMostKept = 8;
    if (list.size() >= kMostKept) {
        NotifyItem oldest = std::move(list.front().item);
        list.pop_front();
        QTimer::singleShot(0, this, [this, oldest] {
            Fail(oldest, QStringLiteral("the notification server does not answer"));
        });
    }
    list.push_back(std::move(waiting));
}

void DesktopNotifier::Notify(const NotifyItem& item, const QString& score)
{
    if (!busExpected || !QDBusConnection::sessionBus().isConnected()) {
        // Later, as a reply would be: the caller is not re-entered.
        QTimer::singleShot(0, this,
                           [this, item] { Fail(item, QStringLiteral("there is no session bus")); });
        return;
    }
    // The first alert waits for the server to say whether it reads markup
    // in the body: one round trip, and the body is right from the start.
    if (bodyMarkup == BodyMarkup::Unknown)
        AskCapabilities();
    if (bodyMarkup == BodyMarkup::Asking) {
        Keep(held, Waiting{item, score});
        return;
    }
    FamilyState* state = StateOf(item);
    if (state && state->sending) {
        Keep(state->waiting, Waiting{item, score});
        return;
    }
    Send(item, score);
}

DesktopNotifier::FamilyState* DesktopNotifier::StateOf(const NotifyItem& item)
{
    if (!item.family)
        return nullptr;
    return &families[std::size_t(*item.family)];
}

void DesktopNotifier::Send(const NotifyItem& item, const QString& score)
{
    FamilyState* state = StateOf(item);
    const bool stays = item.seconds <= 0;
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("stumpwatch"));
    // A lasting one (the result) stays in the server's list, even once its
    // action has been chosen; a passing one keeps out of it, as the painted
    // pop-up would be gone by then.
    hints.insert(stays ? QStringLiteral("resident") : QStringLiteral("transient"), true);
    if (!item.picture.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(ImageData(item.picture)));
    const qint64 timeout =
        stays ? 0
              : std::min<qint64>(qint64(item.seconds) * 1000, std::numeric_limits<int32_t>::max());
    // Escaped unless the server is known to take the body as it is.
    const QString body = bodyMarkup == BodyMarkup::No ? score : EscapeMarkup(score);

    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QStringLiteral("StumpWatch") << uint(state ? state->id : 0)
         << QStringLiteral("stumpwatch") << item.text << body
         << QStringList{kDefaultAction, QStringLiteral("Show StumpWatch")} << hints
         << int32_t(timeout);
    auto* reply = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    if (state)
        state->sending = true;
    connect(reply, &QDBusPendingCallWatcher::finished, this,
            [this, item](QDBusPendingCallWatcher* finished) { Sent(finished, item); });
}

void DesktopNotifier::AskCapabilities()
{
    bodyMarkup = BodyMarkup::Asking;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("GetCapabilities"));
    auto* reply = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this,
            [this, asked = servers](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QStringList> answer = *finished;
                if (!answer.isError())
                    Answered(ReadsMarkup(answer.value()) ? BodyMarkup::Yes : BodyMarkup::No);
                else if (asked == servers)
                    Answered(BodyMarkup::Unanswered); // asked again once a server starts
                else
                    Answered(BodyMarkup::Unknown); // the server changed: ask the new one
            });
}

void DesktopNotifier::Answered(BodyMarkup answer)
{
    bodyMarkup = answer;
    std::deque<Waiting> kept;
    kept.swap(held);
    QPointer<DesktopNotifier> self(this);
    for (Waiting& waiting : kept) {
        Notify(waiting.item, waiting.score);
        if (!self)
            return;
    }
}

void DesktopNotifier::Sent(QDBusPendingCallWatcher* call, const NotifyItem& item)
{
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    FamilyState* state = StateOf(item);
    std::optional<Waiting> next;
    if (state) {
        state->sending = false;
        if (!state->waiting.empty()) {
            next = std::move(state->waiting.front());
            state->waiting.pop_front();
        }
    }
    if (!reply.isError()) {
        const uint id = reply.value();
        if (state) {
            if (state->id != 0 && state->id != id)
                ours.remove(state->id);
            state->id = id;
        }
        ours.insert(id);
    } else {
        QPointer<DesktopNotifier> self(this);
        Fail(item, reply.error().name());
        if (!self)
            return;
    }
    if (next)
        Notify(next->item, next->score);
}

void DesktopNotifier::Fail(const NotifyItem& item, const QString& why)
{
    // Once a run: a desktop without a notification server is not news.
    static bool told = false;
    if (!told) {
        told = true;
        qInfo("No desktop notifications (%s): alerts are shown as StumpWatch's own pop-ups",
              qUtf8Printable(why));
    }
    emit failed(item);
}

void DesktopNotifier::ServerChanged()
{
    ++servers;
    for (FamilyState& state : families)
        state.id = 0;
    ours.clear();
    // A question on its way stays asked: the server that has just started
    // (perhaps for it) answers it.
    if (bodyMarkup != BodyMarkup::Asking)
        bodyMarkup = BodyMarkup::Unknown;
}

void DesktopNotifier::OnClosed(uint id, uint /*reason*/)
{
    if (!ours.remove(id))
        return;
    for (FamilyState& state : families) {
        if (state.id == id)
            state.id = 0;
    }
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& action)
{
    if (action == kDefaultAction && ours.contains(id))
        emit activated();
}
