// SPDX-License-Identifier: MIT
#include "notifydlg.h"

#include "accessibility.h"
#include "framecentre.h"
#include "notifypicture.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#ifdef STUMPWATCH_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace {

constexpr int kSlidePixels = 10;
constexpr int kSlideOvershoot = 20; // the slide ends once the top is this far above h
constexpr int kRightMargin = 3;

#ifdef STUMPWATCH_HAVE_XCB
xcb_connection_t* X11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The atoms the pop-ups use, asked for once per run and all in one round
// trip: each pop-up used to wait on the X server three times for them.
struct PopupAtoms {
    xcb_atom_t notification = XCB_ATOM_NONE;
    xcb_atom_t utility = XCB_ATOM_NONE;
    xcb_atom_t windowType = XCB_ATOM_NONE;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
};

const PopupAtoms& Atoms(xcb_connection_t* c)
{
    static xcb_connection_t* askedOf = nullptr;
    static PopupAtoms atoms;
    if (askedOf == c)
        return atoms;
    const char* const names[] = {"_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_UTILITY",
                                 "_NET_WM_WINDOW_TYPE", "_NET_ACTIVE_WINDOW"};
    xcb_atom_t* const into[] = {&atoms.notification, &atoms.utility, &atoms.windowType,
                                &atoms.activeWindow};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(names[i])), names[i]);
    for (std::size_t i = 0; i < std::size(names); ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
        *into[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    askedOf = c;
    return atoms;
}

// What the window is not told while it slides (from its making until a
// little after its last step): each step's move comes back from the window
// manager as a ConfigureNotify, Qt's size hints, written again at each move,
// as a PropertyNotify, and mapping the window brings a dozen of each. For
// each move Qt asks the X server for the frame margins and waits for the
// answer, and every event wakes Qt's X reader thread and then the
// interface thread: 150 to 200 wake-ups a slide. Qt set every position
// itself and has no use for the answers; it still hears of exposures, the
// pointer, the keyboard and the focus.
constexpr uint32_t kUntoldWhileSliding =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
#endif
// The window manager answers the last step within a few milliseconds; an
// answer that comes later only costs Qt its round trip again.
constexpr int kQuietAfterSlideMs = 50;

// Tells the window manager what the window is: a notification, which
// window managers keep on screen whichever program is active (KWin hides
// the utility windows of an inactive program), with the utility type Qt
// gives a tool window as the fallback.
void TypeAsNotification(QWidget* window)
{
#ifdef STUMPWATCH_HAVE_XCB
    xcb_connection_t* c = X11Connection();
    if (!c)
        return;
    const PopupAtoms& atoms = Atoms(c);
    const xcb_atom_t types[] = {atoms.notification, atoms.utility};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(TopLevelWindowId(window)),
                        atoms.windowType, XCB_ATOM_ATOM, 32, 2, types);
    xcb_flush(c);
#else
    Q_UNUSED(window);
#endif
}

// Asks the window manager to activate `window` for the user's click at
// `time`. Sent as a pager or task bar sends it: the user chose this
// window, and KWin refuses an application's own request while another
// program is active. False where there is no X window manager to ask.
bool ActivateForClick(QWidget* window, unsigned long time)
{
#ifdef STUMPWATCH_HAVE_XCB
    xcb_connection_t* c = X11Connection();
    if (!c)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(TopLevelWindowId(window));
    message.type = Atoms(c).activeWindow;
    message.data.data32[0] = 2; // source: a pager, on the user's behalf
    message.data.data32[1] = uint32_t(time);
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(time);
    return false;
#endif
}

RectL PrimaryScreenRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect g = screen->geometry();
    return {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

// The pop-up raised last: while no other pop-up has been raised since, it
// is still above them all and need not be raised again. (Each raise is a
// restacking the window manager announces to every client.)
const CNotifyDlg* topPopup = nullptr;

} // namespace

CNotifyDlg::CNotifyDlg(const NotifyItem& item, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus),
      notifyItem(item), pictureCtrl(new CNotifyPicture(this))
{
    // Showing or sliding never takes the focus from the window the user is
    // in: asking not to be activated is not enough for every window manager
    // (xfwm4 has been seen to focus a new window that takes input), so until
    // it is clicked the window takes no keyboard at all. A click makes it
    // take the keyboard and activates it, so that Enter or Escape can put it
    // away.
    setAttribute(Qt::WA_ShowWithoutActivating);
    InstallAccessibility();
    slideTimer.setTimerType(Qt::PreciseTimer);
    slideTimer.setInterval(1);
    connect(&slideTimer, &QTimer::timeout, this, [this] { OnTimer(SLIDE_TIMER); });
    connect(&dismissTimer, &QTimer::timeout, this, [this] { OnTimer(DISMISS_TIMER); });
}

CNotifyDlg::~CNotifyDlg()
{
    if (topPopup == this)
        topPopup = nullptr;
}

CNotifyDlg* CNotifyDlg::ShowNotify(const NotifyItem& item, QWidget* owner)
{
    auto* dlg = new CNotifyDlg(item, owner); // owned by `owner`, frees itself when dismissed
    dlg->Create();
    return dlg;
}

void CNotifyDlg::Create()
{
    slideTimer.start();
    setGeometry(notifyItem.rect.left, notifyItem.rect.top, notifyItem.rect.width(),
                notifyItem.rect.height());
    pictureCtrl->SetNotifyItem(&notifyItem);
    desktopRect = PrimaryScreenRect();
    itemRect = notifyItem.rect;
    pictureCtrl->setGeometry(itemRect.left, itemRect.top, width(), height());
    TypeAsNotification(this);
    StartQuietSlide();
    SlideStep(); // shows and raises it
    show();
    TellQtMapped();
    RaiseAboveOthers(false);
    // Announced as it comes up, whether or not it ever has the focus.
    if (QAccessible::isActive()) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void CNotifyDlg::SlideStep()
{
    slideOffset += kSlidePixels;
    const int w = itemRect.right - itemRect.left;
    const int h = itemRect.bottom - itemRect.top;
    const int x = desktopRect.right + itemRect.left - itemRect.right - kRightMargin;
    const int y = desktopRect.bottom - slideOffset;
    setGeometry(x, y, w, h);
    // A pop-up hidden by Enter or Escape while sliding comes back here.
    const bool hidden = !isVisible();
    if (hidden)
        show();
    RaiseAboveOthers(hidden);
}

void CNotifyDlg::RaiseAboveOthers(bool always)
{
    if (!always && topPopup == this)
        return;
    raise();
    topPopup = this;
}

void CNotifyDlg::StartQuietSlide()
{
#ifdef STUMPWATCH_HAVE_XCB
    xcb_connection_t* c = X11Connection();
    if (!c)
        return;
    const auto window = xcb_window_t(TopLevelWindowId(this));
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    if (!attributes)
        return;
    qtEventMask = attributes->your_event_mask;
    std::free(attributes);
    // The server keeps what it was shown of the window, so that the rows
    // that come up from below the screen's edge need no repaint: asked for,
    // not required (where a server does not keep it, each row that comes up
    // is exposed and repainted, as before).
    const uint32_t keep = XCB_BACKING_STORE_ALWAYS;
    xcb_change_window_attributes(c, window, XCB_CW_BACKING_STORE, &keep);
    const uint32_t sliding = qtEventMask & ~kUntoldWhileSliding;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &sliding);
    xcb_flush(c);
    quietSlide = true;
#endif
}

void CNotifyDlg::TellQtMapped()
{
#ifdef STUMPWATCH_HAVE_XCB
    xcb_connection_t* c = X11Connection();
    if (!quietSlide || !c)
        return;
    // Qt paints a window, whole, once it hears that it was mapped, and the
    // window no longer hears it itself: the map request just sent is told to
    // Qt by the program, as the server would. Sent with no event mask, the
    // event goes to the client that made the window, this one; it comes
    // back after the map request, and the paint lands in the window once
    // the window manager has mapped it (or its exposure repaints it).
    xcb_map_notify_event_t mapped{};
    mapped.response_type = XCB_MAP_NOTIFY;
    mapped.event = mapped.window = xcb_window_t(TopLevelWindowId(this));
    xcb_send_event(c, 0, mapped.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&mapped));
    xcb_flush(c);
#endif
}

void CNotifyDlg::EndQuietSlide()
{
#ifdef STUMPWATCH_HAVE_XCB
    if (!quietSlide)
        return;
    quietSlide = false;
    xcb_connection_t* c = X11Connection();
    if (!c)
        return;
    // Qt's own mask again, before anything else is asked of the window, so
    // that it hears of what follows (an unmap, a move by the user). What it
    // missed it has no use for: it set each position itself.
    xcb_change_window_attributes(c, xcb_window_t(TopLevelWindowId(this)), XCB_CW_EVENT_MASK,
                                 &qtEventMask);
    xcb_flush(c);
#endif
}

void CNotifyDlg::OnTimer(int timerId)
{
    switch (timerId) {
    case DISMISS_TIMER:
        dismissTimer.stop();
        Destroy();
        break;
    case SLIDE_TIMER:
        SlideStep();
        // Checked after the step: the step that passes the limit is taken.
        if (slideOffset > itemRect.height() + kSlideOvershoot) {
            slideTimer.stop();
            // The window manager's answer to the last step is let go by too.
            if (quietSlide)
                QTimer::singleShot(kQuietAfterSlideMs, this, &CNotifyDlg::EndQuietSlide);
            StartDismissTimer();
        }
        break;
    default:
        break;
    }
}

void CNotifyDlg::StartDismissTimer()
{
    const int32_t seconds = notifyItem.seconds;
    if (seconds <= 0)
        return;
    const int64_t ms = std::min<int64_t>(int64_t(seconds) * 1000, std::numeric_limits<int>::max());
    dismissTimer.start(int(ms));
}

void CNotifyDlg::Destroy()
{
    slideTimer.stop();
    dismissTimer.stop();
    EndQuietSlide();
    hide();
    deleteLater();
}

void CNotifyDlg::keyPressEvent(QKeyEvent* event)
{
    // Like a dialog's OK and Cancel: hidden, not destroyed; the timers go on.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Should the slide show it again, it comes back without the keyboard.
        AcceptFocus(false);
        EndQuietSlide();
        hide();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CNotifyDlg::mousePressEvent(QMouseEvent* event)
{
    // Window managers raise the window they activate.
    topPopup = this;
    // The window is the user's now: Qt hears all of it again.
    EndQuietSlide();
    AcceptFocus(true);
    if (!ActivateForClick(this, event->timestamp())) {
        if (QWindow* window = windowHandle())
            window->requestActivate();
    }
    event->accept();
}

void CNotifyDlg::AcceptFocus(bool accept)
{
    QWindow* window = windowHandle();
    if (!window || window->flags().testFlag(Qt::WindowDoesNotAcceptFocus) != accept)
        return;
    // On the native window alone: changing the widget's flags would hide it.
    window->setFlag(Qt::WindowDoesNotAcceptFocus, !accept);
    // Qt writes the window type again with the flags.
    TypeAsNotification(this);
}
