// SPDX-License-Identifier: MIT
#include "accessibility.h"

#include "notifyaccessible.h"
#include "notifydlg.h"
#include "scoreboard.h"
#include "scoreboardaccessible.h"

#include <QAccessible>

namespace {

QAccessibleInterface* CreateAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("CScoreBoard"))
        return new CScoreBoardAccessible(static_cast<CScoreBoard*>(object));
    if (className == QLatin1String("CNotifyDlg"))
        return new CNotifyAccessible(static_cast<CNotifyDlg*>(object));
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    // Widgets are made on the interface thread only; once is enough.
    static const bool installed = (QAccessible::installFactory(CreateAccessible), true);
    (void)installed;
}
