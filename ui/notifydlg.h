// SPDX-License-Identifier: MIT
#pragma once

#include "notifyitem.h"

#include <QTimer>
#include <QWidget>
#include <cstdint>

class CNotifyPicture;

// The base rectangle every pop-up's size derives from: each family adds its
// own extra width and height to it (BuildNotifyTemplates).
inline constexpr RectL kDefaultPopupRect{0, 0, 210, 82};

// The alert templates, one per family, at the pop-ups' own size.
inline NotifyTemplates PopupTemplates()
{
    return BuildNotifyTemplates(kDefaultPopupRect);
}

// One alert on screen: a borderless, top-most window that never takes the
// focus by itself (a click gives it the keyboard). It rises from below the
// bottom right corner of the primary screen, rests for the template's
// seconds and then deletes itself.
class CNotifyDlg : public QWidget {
    Q_OBJECT

public:
    static constexpr int DISMISS_TIMER = 1;
    static constexpr int SLIDE_TIMER = 2;

    // `owner` is the main window: the pop-up is deleted with it. Nothing is
    // shown and no timer runs until Create().
    explicit CNotifyDlg(const NotifyItem& item = NotifyItem(), QWidget* owner = nullptr);
    ~CNotifyDlg() override;

    // Allocates a pop-up for `item`, owned by `owner`, and starts it. The
    // pop-up frees itself; the pointer is only for callers that watch it.
    static CNotifyDlg* ShowNotify(const NotifyItem& item, QWidget* owner);

    // Sizes the window from the template, shows it at its first slide step
    // above the others and starts sliding.
    void Create();

    void OnTimer(int timerId);
    void SlideStep();
    void StartDismissTimer();

    const NotifyItem& Item() const { return notifyItem; }
    int32_t SlideOffset() const { return slideOffset; }
    bool IsSliding() const { return slideTimer.isActive(); }
    // Period of the pending dismissal in ms, 0 when none is pending.
    int DismissInterval() const { return dismissTimer.isActive() ? dismissTimer.interval() : 0; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Destroy();
    // Whether the window manager may give the window the keyboard; see the
    // constructor.
    void AcceptFocus(bool accept);
    // Above every other pop-up; `always` also when it is the last one raised.
    void RaiseAboveOthers(bool always);
    // On X the window is not told of its own moves while it slides (see
    // notifydlg.cpp): from its making until just after the slide, or until
    // it is hidden or clicked.
    void StartQuietSlide();
    void TellQtMapped();
    void EndQuietSlide();

    NotifyItem notifyItem;
    RectL itemRect;
    RectL desktopRect;
    int32_t slideOffset = 0;
    CNotifyPicture* pictureCtrl;
    QTimer slideTimer;
    QTimer dismissTimer;
    bool quietSlide = false;  // told less than Qt asks for, while it slides
    uint32_t qtEventMask = 0; // what Qt has the X server tell the window
};
