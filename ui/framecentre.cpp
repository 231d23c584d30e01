// SPDX-License-Identifier: MIT
#include "framecentre.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <thread>

#ifdef STUMPWATCH_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>
#endif

namespace {

#ifdef STUMPWATCH_HAVE_XCB

// A window manager answers at once; one that says it answers and does not
// only delays the start by this much.
constexpr auto kExtentsWait = std::chrono::milliseconds(250);

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool Supports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t wanted)
{
    const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED");
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i) {
        if (atoms[i] == wanted)
            return true;
    }
    return false;
}

// _NET_FRAME_EXTENTS of `window` (left, right, top, bottom), once set.
bool FrameExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents, QMargins& out)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return false;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    out = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    return true;
}

bool RequestFrameExtents(QWidget* window, QMargins& out)
{
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    // Makes the native window, still unmapped, with the type and hints the
    // window manager decorates by.
    const auto id = xcb_window_t(TopLevelWindowId(window));
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    if (!geometry)
        return false;
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE ||
        !Supports(c, geometry->root, request))
        return false;
    if (FrameExtents(c, id, extents, out))
        return true;

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(c, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    // Qt reads the connection's events on a thread of its own, so the
    // answer is looked for rather than waited for.
    const auto deadline = std::chrono::steady_clock::now() + kExtentsWait;
    while (!FrameExtents(c, id, extents, out)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

#endif

// The frame the window manager has put around `native`, as it tells it:
// Qt's own reckoning can be taken while the frame is still being built.
bool ReadFrameExtents(QWindow* native, QMargins& out)
{
#ifdef STUMPWATCH_HAVE_XCB
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    const xcb_atom_t extents = c ? Atom(c, "_NET_FRAME_EXTENTS") : xcb_atom_t(XCB_ATOM_NONE);
    if (extents == XCB_ATOM_NONE || !FrameExtents(c, xcb_window_t(native->winId()), extents, out))
        return false;
    // X counts device pixels.
    const qreal ratio = native->devicePixelRatio();
    out = QMargins(qRound(out.left() / ratio), qRound(out.top() / ratio),
                   qRound(out.right() / ratio), qRound(out.bottom() / ratio));
    return true;
#else
    Q_UNUSED(native);
    Q_UNUSED(out);
    return false;
#endif
}

// A window manager that cannot be asked for the frame (KWin) decorates the
// window as it maps it: once the real frame is known, the window is moved
// by half the difference, so that the frame's centre is where the caller,
// counting on `expected`, meant it to be.
class FrameSettler : public QObject {
public:
    FrameSettler(QWidget* window, const QMargins& expected)
        : QObject(window), window(window), expected(expected)
    {
        // The native window sees the map, and the frame is there by then.
        window->windowHandle()->installEventFilter(this);
        // A window that stays without a frame (none is drawn for it) has
        // nothing to settle.
        QTimer::singleShot(kSettleWait, this, &QObject::deleteLater);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWindow* native = window ? window->windowHandle() : nullptr;
        if (watched == native && native->isExposed() &&
            (event->type() == QEvent::Expose || event->type() == QEvent::Move)) {
            QMargins real;
            if (ReadFrameExtents(native, real) && !real.isNull()) {
                const QPoint shift(
                    (real.left() - real.right() - expected.left() + expected.right()) / 2,
                    (real.top() - real.bottom() - expected.top() + expected.bottom()) / 2);
                native->removeEventFilter(this);
                if (!shift.isNull())
                    window->setGeometry(window->geometry().translated(shift));
                deleteLater();
            }
        }
        return false;
    }

private:
    static constexpr auto kSettleWait = std::chrono::seconds(10);
    QPointer<QWidget> window;
    QMargins expected;
};

} // namespace

QMargins ExpectedFrameMargins(QWidget* window)
{
    if (window->windowHandle() && window->windowHandle()->isVisible())
        return window->windowHandle()->frameMargins();
#ifdef STUMPWATCH_HAVE_XCB
    QMargins margins;
    if (QGuiApplication::platformName() == QLatin1String("xcb") &&
        RequestFrameExtents(window, margins)) {
        // X counts device pixels.
        const qreal ratio = window->devicePixelRatioF();
        return QMargins(qRound(margins.left() / ratio), qRound(margins.top() / ratio),
                        qRound(margins.right() / ratio), qRound(margins.bottom() / ratio));
    }
#endif
    const QMargins guess =
        window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (QGuiApplication::platformName() == QLatin1String("xcb") && window->windowHandle())
        new FrameSettler(window, guess); // owned by the window
    return guess;
}

void CentreFrameIn(QWidget* window, const QRect& area)
{
    const QMargins margins = ExpectedFrameMargins(window);
    const QSize frame = window->size().grownBy(margins);
    const QPoint frameTopLeft(area.x() + (area.width() - frame.width()) / 2,
                              area.y() + (area.height() - frame.height()) / 2);
    // The client's place: the frame is built around it.
    window->setGeometry(
        QRect(frameTopLeft + QPoint(margins.left(), margins.top()), window->size()));
}

void CentreFrameOverOwner(QWidget* window)
{
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QScreen* screen =
        owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    if (!owner || !owner->isVisible() || owner->isMinimized()) {
        CentreFrameIn(window, area);
        return;
    }
    // Our frame is taken to be the owner's. move() places the frame; it is
    // kept inside the work area.
    const QRect frame = owner->frameGeometry();
    const QSize frameSize = window->size() + frame.size() - owner->size();
    QRect target(frame.center() - QRect(QPoint(), frameSize).center(), frameSize);
    target.moveRight(std::min(target.right(), area.right()));
    target.moveBottom(std::min(target.bottom(), area.bottom()));
    target.moveLeft(std::max(target.left(), area.left()));
    target.moveTop(std::max(target.top(), area.top()));
    window->move(target.topLeft());
}

WId TopLevelWindowId(QWidget* window)
{
    if (!window->internalWinId())
        window->createWinId();
    return window->internalWinId();
}
