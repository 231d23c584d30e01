// SPDX-License-Identifier: MIT
#include "platformchoice.h"

#include <QByteArray>
#include <QtGlobal>

// Picks Qt's platform through an environment variable.
void PreferXcbOnWayland()
{
    // Set but empty counts as unset in all three tests.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
}
