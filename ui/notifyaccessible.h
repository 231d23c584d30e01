// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

class CNotifyDlg;

// A pop-up for assistive technology: an alert that carries the alert's
// text as its name. The picture and the text are drawn by one child
// control, which adds nothing to read, so the alert has no children.
class CNotifyAccessible : public QAccessibleWidget {
public:
    explicit CNotifyAccessible(CNotifyDlg* dialog);

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
};
