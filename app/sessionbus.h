// SPDX-License-Identifier: MIT
#pragma once

// Whether this session has a bus to talk to: DBUS_SESSION_BUS_ADDRESS names
// one whose socket is there, or the user's bus socket is in
// XDG_RUNTIME_DIR, where systemd's and dbus-user-session's bus is. Without
// either, nothing asks Qt for the session bus: libdbus would start a bus of
// its own for the X display (dbus-launch), a daemon that outlives the
// program, and Qt would start its D-Bus thread for nothing. An empty
// DBUS_SESSION_BUS_ADDRESS means none.
bool SessionBusExpected();
