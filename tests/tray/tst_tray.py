#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads StumpWatch's icon in the panel over D-Bus, as a panel does.

Starts a private X server with openbox, a private session bus, a
StatusNotifierWatcher (status-notifier-watcher) and, as the panel, registers
this process as the StatusNotifierHost. Then it runs the real program on xcb
against a feed on 127.0.0.1 and, through the program's StatusNotifierItem,
reads the tooltip (the current score, then the next, then a failed poll),
the menu, clicks the icon to bring back the minimised window and quits
through the menu.

  tst_tray.py --app build/stumpwatch
  tst_tray.py --skip "reason"     prints the reason and exits 77 (skipped)
"""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from xsession import (DEADLINE, Failure, Feed, enter_session, glib_pump,  # noqa: E402
                      running_program, stored_settings, test_main, wait_for)

CARD = """<?xml version="1.0" encoding="UTF-8"?>
<scorecard>
  <currentinnings>2nd</currentinnings>
  <resulttype winningteam="{winner}" wonbywickets="{margin}" message="{message}"/>
  <otherdetail tosswonby="Hillcrest" matchstatus="Live" venue="Hillcrest Park" dated="16/12/2026"/>
  <teamA runs="{runs}" wickets="{wickets}" overs="{overs}">{team}</teamA>
  <teamB runs="186" wickets="7" overs="50.0">Hillcrest</teamB>
</scorecard>
"""

# Card, then the tooltip it gives. The second card's team name is markup,
# which the tooltip keeps as text (a word joiner after each '<').
STEPS = [
    (CARD.format(winner="", margin="", message="", runs=181, wickets=3, overs="36.5",
                 team="Riverside"),
     "Riverside 181/3 (36.5 ov, target 186)\nRiverside is Batting now [Target : 186]"),
    (CARD.format(winner="", margin="", message="", runs=183, wickets=4, overs="37.1",
                 team="<![CDATA[<b>River side</b>]]>"),
     "<\u2060b>River side<\u2060/b> 183/4 (37.1 ov, target 186)\n"
     "<\u2060b>River side<\u2060/b> is Batting now [Target : 186]"),
]

ITEM = "org.kde.StatusNotifierItem"
WATCHER = "org.kde.StatusNotifierWatcher"
MENU = "com.canonical.dbusmenu"


def log(text):
    print(f"tst_tray: {text}", flush=True)


def run(app, work, procs):
    for tool in ("status-notifier-watcher", "openbox", "xdotool", "xprop"):
        if not shutil.which(tool):
            raise Failure(f"{tool} is missing: run scripts/bootstrap")
    display, bus = enter_session(procs, work)
    log(f"display {display}, session bus {bus}")

    from gi.repository import Gio, GLib

    pump = glib_pump()

    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def call(name, path, interface, method, args=None, reply=None):
        return session.call_sync(name, path, interface, method, args,
                                 GLib.VariantType(reply) if reply else None,
                                 Gio.DBusCallFlags.NONE, 10000, None).unpack()

    def prop(name, path, interface, key):
        return call(name, path, "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", (interface, key)), "(v)")[0]

    def has_owner(name):
        return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]

    def x(*args):
        return subprocess.run(args, capture_output=True, text=True).stdout

    procs.start(["openbox"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
    procs.start(["status-notifier-watcher"], stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("the StatusNotifierWatcher", lambda: has_owner(WATCHER), pump)
    wait_for("openbox", lambda: "window id" in x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
             pump)

    # The panel: a host registered with the watcher, so that programs put
    # their icons there.
    host = f"org.kde.StatusNotifierHost-{os.getpid()}"
    call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
         "RequestName", GLib.Variant("(su)", (host, 4)), "(u)")
    call(WATCHER, "/StatusNotifierWatcher", WATCHER, "RegisterStatusNotifierHost",
         GLib.Variant("(s)", (host,)))

    feed = Feed(STEPS[0][0])
    try:
        config = stored_settings(work, app)
        env = dict(os.environ)
        env.update({"QT_QPA_PLATFORM": "xcb", "XDG_CONFIG_HOME": config,
                    "STUMPWATCH_FEED_URL": feed.url(), "LC_ALL": "C.UTF-8"})
        env.pop("QT_QPA_PLATFORMTHEME", None)
        with running_program(procs, app, env, work, log) as proc:
            check_item(proc, feed, call, prop, x, pump)
    finally:
        feed.close()


def check_item(proc, feed, call, prop, x, pump):
    from gi.repository import GLib

    def item():
        if proc.poll() is not None:
            raise Failure(f"StumpWatch ended (exit {proc.returncode})")
        for entry in prop(WATCHER, "/StatusNotifierWatcher", WATCHER,
                          "RegisteredStatusNotifierItems"):
            name, _, path = entry.partition("/")
            pid = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]
            if pid == proc.pid:
                return name, "/" + (path or "StatusNotifierItem")
        return None

    name, path = wait_for("StumpWatch's item with the watcher", item, pump)
    log(f"the item is {name} {path}")

    def tooltip():
        return prop(name, path, ITEM, "ToolTip")[3]

    def wait_for_tooltip(what, check):
        try:
            wait_for(what, lambda: check(tooltip()), pump)
        except Failure:
            log(f"the tooltip reads {tooltip()!r}")
            raise

    for card, expected in STEPS:
        feed.card = card.encode()
        wait_for_tooltip(f"the tooltip {expected!r}", lambda text: text == expected)
        log(f"the tooltip reads {expected!r}")

    # A failed poll is told after the last score, which stays.
    feed.status = 503
    wait_for_tooltip("the failed poll in the tooltip",
                     lambda text: text.startswith(STEPS[-1][1] + "\nLast poll failed: "))
    log(f"after a failed poll it reads {tooltip()!r}")
    feed.status = 200
    wait_for_tooltip("the failure gone at the next card", lambda text: text == STEPS[-1][1])

    # The menu, as the panel shows it.
    menu = prop(name, path, ITEM, "Menu")
    _, (_, _, children) = call(name, menu, MENU, "GetLayout",
                               GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    entries = {}
    for child in children:
        ident, props, _ = child
        if props.get("visible", True) and props.get("type") != "separator":
            entries[props.get("label", "").replace("_", "")] = ident
    if list(entries) != ["Options...", "Quit"]:
        raise Failure(f"the menu holds {list(entries)}")
    log(f"the menu holds {list(entries)}")

    # A click on the icon brings back the minimised window.
    window = wait_for("the main window", lambda: x("xdotool", "search", "--onlyvisible",
                                                   "--pid", str(proc.pid)).split(), pump)[0]

    def state():
        match = re.search(r"window state: (\w+)", x("xprop", "-id", window, "WM_STATE"))
        return match.group(1) if match else None

    x("xdotool", "windowminimize", window)
    wait_for("the window minimised", lambda: state() == "Iconic", pump)
    call(name, path, ITEM, "Activate", GLib.Variant("(ii)", (0, 0)))
    wait_for("the window back after a click", lambda: state() == "Normal", pump)
    log("a click brought back the minimised window")

    # Quit ends the program as closing the window does.
    call(name, menu, MENU, "Event",
         GLib.Variant("(isvu)", (entries["Quit"], "clicked", GLib.Variant("s", ""), 0)))
    try:
        proc.wait(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        raise Failure("Quit in the menu did not end the program")
    if proc.returncode != 0:
        raise Failure(f"after Quit the program's exit status is {proc.returncode}")
    log("Quit in the menu ended the program")



if __name__ == "__main__":
    sys.exit(test_main("tst_tray", run))
