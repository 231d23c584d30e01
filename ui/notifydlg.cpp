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

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}
#endif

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
    const xcb_atom_t types[] = {Atom(c, "_NET_WM_WINDOW_TYPE_NOTIFICATION"),
                                Atom(c, "_NET_WM_WINDOW_TYPE_UTILITY")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(TopLevelWindowId(window)),
                        Atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 2, types);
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
    message.type = Atom(c, "_NET_ACTIVE_WINDOW");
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
    SlideStep();
    show();
    raise();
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
    if (!isVisible())
        show();
    raise();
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
        hide();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CNotifyDlg::mousePressEvent(QMouseEvent* event)
{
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
