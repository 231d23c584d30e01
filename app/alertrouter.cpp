// SPDX-License-Identifier: MIT
#include "alertrouter.h"

#include "desktopnotifier.h"
#include "donotdisturb.h"
#include "notifydlg.h"
#include "settingkeys.h"

#include <QWidget>

// Sends each alert to a painted pop-up or to the desktop notifier, or withholds it while quiet is
// on. Raise tests quiet first and the style second. SetQuiet passes a held result back through
// Raise, so it is shown in the style set by then.
AlertStyle AlertStyleFor(const QString& stored, const QString& platform)
{
    if (stored == QLatin1String(ALERTS_DESKTOP))
        return AlertStyle::Desktop;
    if (stored == QLatin1String(ALERTS_POPUPS))
        return AlertStyle::Popups;
    return platform.startsWith(QLatin1String("wayland")) ? AlertStyle::Desktop : AlertStyle::Popups;
}

AlertRouter::AlertRouter(QWidget* window, AlertStyle style)
    : QObject(window), window(window), style(style), doNotDisturb(new DoNotDisturb(this)),
      notifier(new DesktopNotifier(this))
{
    connect(doNotDisturb, &DoNotDisturb::activeChanged, this, &AlertRouter::SetQuiet);
    // Without this first reading, quiet would stay false until the first change came in.
    quiet = doNotDisturb->Active();
    connect(notifier, &DesktopNotifier::activated, this, &AlertRouter::windowWanted);
    // A server that is missing or fails: the painted pop-up, silently.
    connect(notifier, &DesktopNotifier::failed, this, &AlertRouter::ShowPopup);
}

AlertRouter::~AlertRouter() = default;

void AlertRouter::Raise(const NotifyItem& item)
{
    // One result is held at most: a second one during the same quiet replaces the first.
    if (quiet) {
        // A match that ends meanwhile is still news afterwards; the rest
        // would only be stale.
        if (item.family == AlertFamily::Result)
            heldResult = item;
        return;
    }
    if (style == AlertStyle::Desktop)
        notifier->Notify(item, score);
    else
        ShowPopup(item);
}

void AlertRouter::SetQuiet(bool on)
{
    if (quiet == on)
        return;
    // Must change before the held result is raised, or Raise would only hold it again.
    quiet = on;
    if (!quiet && heldResult) {
        const NotifyItem result = *heldResult;
        heldResult.reset();
        Raise(result);
    }
}

void AlertRouter::ShowPopup(const NotifyItem& item)
{
    CNotifyDlg::ShowNotify(item, window);
}
