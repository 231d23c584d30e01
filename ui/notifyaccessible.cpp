// SPDX-License-Identifier: MIT
#include "notifyaccessible.h"

#include "notifydlg.h"

// Answers accessibility queries from the live dialog: the name is read afresh at each call, and
// the four child queries have to agree that there are none.
CNotifyAccessible::CNotifyAccessible(CNotifyDlg* dialog)
    : QAccessibleWidget(dialog, QAccessible::AlertMessage)
{
}

QString CNotifyAccessible::text(QAccessible::Text t) const
{
    // The cast holds because the constructor takes only a CNotifyDlg.
    if (t == QAccessible::Name)
        return static_cast<const CNotifyDlg*>(widget())->Item().text;
    return QAccessibleWidget::text(t);
}

int CNotifyAccessible::childCount() const
{
    return 0;
}

QAccessibleInterface* CNotifyAccessible::child(int /*index*/) const
{
    return nullptr;
}

int CNotifyAccessible::indexOfChild(const QAccessibleInterface* /*child*/) const
{
    return -1;
}

QAccessibleInterface* CNotifyAccessible::childAt(int /*x*/, int /*y*/) const
{
    return nullptr;
}
