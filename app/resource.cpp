// SPDX-License-Identifier: MIT
#include "resource.h"

// Looks up fixed texts by number.
QString LoadResString(int id)
{
    switch (id) {
    case IDS_ABOUTBOX:
        // In a menu, the & makes O the item's mnemonic.
        return QStringLiteral("About StumpWatch and &Options");
    default:
        return {};
    }
}
