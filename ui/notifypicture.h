// SPDX-License-Identifier: MIT
#pragma once

#include "notifyitem.h"

#include <QWidget>

class QPainter;

// The whole content of a pop-up: a white box with a black frame, the
// template's picture at the top left and its text to the right of it.
class CNotifyPicture : public QWidget {
    Q_OBJECT

public:
    explicit CNotifyPicture(QWidget* parent = nullptr);

    // The template to draw; not owned, read at every paint. May be null.
    void SetNotifyItem(const NotifyItem* item);

    void DrawNotification(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const NotifyItem* notifyItem = nullptr;
};
