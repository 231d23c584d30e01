// SPDX-License-Identifier: MIT
#pragma once

#include <QCheckBox>
#include <QPoint>
#include <QTest>
#include <QWidget>

// Clicks `control` with the mouse where a user would: a check box on its
// square, anything else in its middle.
inline void Click(QWidget* control)
{
    QVERIFY(control);
    const QPoint at = qobject_cast<QCheckBox*>(control) ? QPoint(5, control->height() / 2)
                                                        : control->rect().center();
    QTest::mouseClick(control, Qt::LeftButton, {}, at);
}
