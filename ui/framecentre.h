// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>
#include <QRect>
#include <QtGui/qwindowdefs.h>

class QWidget;

// The decoration the window manager will put around `window`, a top-level
// widget not shown yet. On X it is asked for before the window is mapped
// (_NET_REQUEST_FRAME_EXTENTS), since the frame is only there after the
// window manager has taken the window; elsewhere, or when the window
// manager does not answer, it is what Qt knows (nothing before the first
// show). On X, when the window manager does not answer (KWin), a window
// placed by this guess is moved once its real frame is known, so that the
// frame's centre stays where the guess put it.
QMargins ExpectedFrameMargins(QWidget* window);

// Places `window`, a top-level widget not shown yet, so that its whole
// frame, decoration included, is centred in `area`, as a dialog is centred
// on the desktop. Centring the client area alone leaves the frame low by
// half the title bar.
void CentreFrameIn(QWidget* window, const QRect& area);

// Places `window`, a top-level widget about to be shown, centred by its
// frame over its owner while the owner is on screen, and in the work area of
// the owner's screen while the owner is hidden (at the first start) or
// minimised. Qt's own centring uses a hidden owner's place, the screen's
// corner, and allows for a frame it guesses, which leaves a dialog well
// above centre.
void CentreFrameOverOwner(QWidget* window);

// The native window of `window`, a top-level widget, made now when it does
// not exist yet. QWidget::winId() would also mark the widget native, and a
// native widget makes every child of its parent native too: the main
// window's scoreboard and hidden buttons would become X windows of their
// own, under the owner of every pop-up and dialog.
WId TopLevelWindowId(QWidget* window);
