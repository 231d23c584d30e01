// SPDX-License-Identifier: MIT
#include "notifypicture.h"

#include "gdipaint.h"

#include <QPaintEvent>
#include <QPainter>

// Paints a pop-up from an item it only points to, so the item has to stay alive while paints can
// come. Setting an item schedules a repaint, which draws the box, the picture, then the text in
// the width left over.
CNotifyPicture::CNotifyPicture(QWidget* parent) : QWidget(parent) {}

void CNotifyPicture::SetNotifyItem(const NotifyItem* item)
{
    notifyItem = item;
    update();
}

void CNotifyPicture::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    DrawNotification(painter);
}

void CNotifyPicture::DrawNotification(QPainter& painter)
{
    const QRect r = rect();
    const int w = r.width();
    const int h = r.height();

    DrawCell(painter, r, QPen(Qt::black, 1), QBrush(Qt::white));
    if (!notifyItem)
        return;

    // The picture, unscaled at (1, 1); one larger than the box is cut at
    // the box's right and bottom edges.
    int pw = 0;
    int ph = 0;
    const QImage& picture = notifyItem->picture.image();
    if (!picture.isNull()) {
        pw = picture.width();
        ph = picture.height();
        if (pw >= w)
            pw = w - 2;
        if (ph >= h)
            ph = h - 2;
        if (pw > 0 && ph > 0)
            painter.drawImage(QPoint(1, 1), picture, QRect(0, 0, pw, ph));
    }

    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    if (notifyItem->font)
        painter.setFont(*notifyItem->font);
    painter.setPen(ColorFromColorRef(notifyItem->textColour));
    // Without a picture pw is 0 and the text starts at x = 2; a 48-pixel one moves it to 50.
    // Adding 1 turns QRect's inclusive edges into exclusive ones: a 210 by 82 box gives right 208,
    // bottom 79.
    const QRect textRect =
        EdgeRect(r.left() + pw + 2, r.top() + 3, r.right() + 1 - 2, r.bottom() + 1 - 3);
    DrawWrappedText(painter, textRect, notifyItem->text);
    painter.restore();
}
