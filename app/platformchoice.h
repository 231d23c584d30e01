// SPDX-License-Identifier: MIT
#pragma once

// On a Wayland session that also offers an X display, and unless the user
// chose a platform, run on xcb: Wayland lets no client place its windows,
// and the alert pop-ups must appear at the lower right of the screen.
// Call before the QApplication is constructed.
void PreferXcbOnWayland();
