#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads StumpWatch's icon in the panel over D-Bus, as a panel does.

Starts a private X server with openbox, a private session bus, a
StatusNotifierWatcher (status-notifier-watcher) and, as the panel, registers
this process as the StatusNotifierHost. Then it runs the real program on xcb
against a feed on 127.0.0.1 and, through the program's StatusNotifierItem,
reads what it says of itself (its description, its properties and icon),
its menu and the entries of Follow before the window is touched, the label
and tooltip (nothing yet, the current score, then the next, then a failed
poll) with the label's signals, ticks and unticks the menu's check box,
restarts the watcher and sees the item come back alone, clicks the icon to
bring back the minimised window, opens the program's own menu at a point
and quits through the panel's.

  tst_tray.py --app build/stumpwatch
  tst_tray.py --skip "reason"     prints the reason and exits 77 (skipped)
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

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

# The label each card gives, and the guide that keeps its room in the panel.
# The label is plain text: the markup in a name stays as it came.
LABELS = [
    ("Riverside 181/3 (36.5 ov, target 186)", "Riverside 888/88 (88.8 ov, target 888)"),
    ("<b>River side</b> 183/4 (37.1 ov, target 186)",
     "<b>River side</b> 888/88 (88.8 ov, target 888)"),
]

ITEM = "org.kde.StatusNotifierItem"
WATCHER = "org.kde.StatusNotifierWatcher"
MENU = "com.canonical.dbusmenu"
ALERTS = "Alerts as desktop notifications"

# What a panel calls and reads, as the protocols write them: the item's
# description must say the same, or a panel that goes by it fails.
ITEM_MEMBERS = {
    "methods": {"Activate": ("ii", ""), "SecondaryActivate": ("ii", ""),
                "ContextMenu": ("ii", ""), "Scroll": ("is", "")},
    "signals": {"NewTitle": "", "NewIcon": "", "NewToolTip": "", "NewStatus": "s",
                "XAyatanaNewLabel": "ss"},
    "properties": {"Category": "s", "Id": "s", "Title": "s", "Status": "s", "IconName": "s",
                   "IconPixmap": "a(iiay)", "ToolTip": "(sa(iiay)ss)", "ItemIsMenu": "b",
                   "Menu": "o", "XAyatanaLabel": "s", "XAyatanaLabelGuide": "s",
                   "XAyatanaOrderingIndex": "u"},
}
MENU_MEMBERS = {
    "methods": {"GetLayout": ("iias", "u(ia{sv}av)"), "GetGroupProperties": ("aias", "a(ia{sv})"),
                "GetProperty": ("is", "v"), "Event": ("isvu", ""), "EventGroup": ("a(isvu)", "ai"),
                "AboutToShow": ("i", "b"), "AboutToShowGroup": ("ai", "aiai")},
    "signals": {"ItemsPropertiesUpdated": "a(ia{sv})a(ias)", "LayoutUpdated": "ui"},
    "properties": {"Version": "u", "TextDirection": "s", "Status": "s", "IconThemePath": "as"},
}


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
    wait_for("openbox", lambda: "window id" in x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
             pump)

    # The panel: a host registered with the watcher, so that programs put
    # their icons there.
    host = f"org.kde.StatusNotifierHost-{os.getpid()}"
    call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
         "RequestName", GLib.Variant("(su)", (host, 4)), "(u)")
    watchers = []

    def start_watcher():
        watchers.append(procs.start(["status-notifier-watcher"], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        # It owns its name a moment before it answers on it.
        wait_for("the StatusNotifierWatcher to take the host",
                 lambda: call(WATCHER, "/StatusNotifierWatcher", WATCHER,
                              "RegisterStatusNotifierHost", GLib.Variant("(s)", (host,))) or True,
                 pump)

    def restart_watcher():
        os.killpg(watchers[-1].pid, signal.SIGTERM)
        watchers[-1].wait(timeout=DEADLINE)
        wait_for("the StatusNotifierWatcher gone", lambda: not has_owner(WATCHER), pump)
        start_watcher()

    start_watcher()

    # No card until the program has been looked at: the label is empty then.
    feed = Feed(STEPS[0][0])
    feed.status = 503
    try:
        config = stored_settings(work, app)
        env = dict(os.environ)
        env.update({"QT_QPA_PLATFORM": "xcb", "XDG_CONFIG_HOME": config,
                    "STUMPWATCH_FEED_URL": feed.url(), "LC_ALL": "C.UTF-8"})
        env.pop("QT_QPA_PLATFORMTHEME", None)
        with running_program(procs, app, env, work, log) as proc:
            check_item(proc, feed, session, call, prop, x, pump, restart_watcher)
    finally:
        feed.close()


def check_item(proc, feed, session, call, prop, x, pump, restart_watcher):
    from gi.repository import Gio, GLib

    def items():
        """The watcher's items of this program, as (name, path)."""
        if proc.poll() is not None:
            raise Failure(f"StumpWatch ended (exit {proc.returncode})")
        found = []
        for entry in prop(WATCHER, "/StatusNotifierWatcher", WATCHER,
                          "RegisteredStatusNotifierItems"):
            name, _, path = entry.partition("/")
            pid = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]
            if pid == proc.pid:
                found.append((name, "/" + (path or "StatusNotifierItem")))
        return found

    def only_item(what):
        found = wait_for(what, items, pump)
        # Ours alone: Qt's own tray icon stays out of the watcher's list.
        if len(found) != 1:
            raise Failure(f"the watcher holds {len(found)} items of StumpWatch: {found}")
        return found[0]

    name, path = only_item("StumpWatch's item with the watcher")
    log(f"the item is {name} {path}")

    check_description(name, path, session, call, prop)
    menu = prop(name, path, ITEM, "Menu")
    check_menu(name, menu, call)

    # The label's signals, as a panel follows them.
    labels = []
    session.signal_subscribe(name, ITEM, "XAyatanaNewLabel", path, None,
                             Gio.DBusSignalFlags.NONE,
                             lambda *args: labels.append(tuple(args[5].unpack())))

    def tooltip():
        return prop(name, path, ITEM, "ToolTip")

    def wait_for_tooltip(what, check):
        try:
            wait_for(what, lambda: check(tooltip()[3]), pump)
        except Failure:
            log(f"the tooltip reads {tooltip()!r}")
            raise

    wait_for_tooltip("the failed poll before any card",
                     lambda text: text.startswith("StumpWatch: no score yet\nLast poll failed: "))
    empty = prop(name, path, ITEM, "XAyatanaLabel")
    if empty != "":
        raise Failure(f"before any card the label reads {empty!r}")
    log("before any card the label is empty")
    feed.status = 200

    for (card, expected), (label, guide) in zip(STEPS, LABELS):
        feed.card = card.encode()
        wait_for_tooltip(f"the tooltip {expected!r}", lambda text: text == expected)
        if tooltip()[:3] != ("", [], "StumpWatch"):
            raise Failure(f"the tooltip's icon and title are {tooltip()[:3]!r}")
        log(f"the tooltip reads {expected!r}")
        shown = prop(name, path, ITEM, "XAyatanaLabel")
        if shown != label:
            raise Failure(f"the label reads {shown!r}, not {label!r}")
        wait_for(f"XAyatanaNewLabel {label!r}", lambda: (label, guide) in labels, pump)
        if prop(name, path, ITEM, "XAyatanaLabelGuide") != guide:
            raise Failure(f"the guide reads {prop(name, path, ITEM, 'XAyatanaLabelGuide')!r}")
        log(f"the label reads {label!r}, and XAyatanaNewLabel told it with {guide!r}")
    # A failed poll is told after the last score, which stays.
    feed.status = 503
    wait_for_tooltip("the failed poll in the tooltip",
                     lambda text: text.startswith(STEPS[-1][1] + "\nLast poll failed: "))
    log(f"after a failed poll it reads {tooltip()[3]!r}")
    if prop(name, path, ITEM, "XAyatanaLabel") != LABELS[-1][0]:
        raise Failure("the label changed with a failed poll")
    feed.status = 200
    wait_for_tooltip("the failure gone at the next card", lambda text: text == STEPS[-1][1])

    check_check_box(name, menu, session, call, pump)
    # Told only when it changed: neither the failed poll nor the same card
    # again told it.
    if labels != [(label, guide) for label, guide in LABELS]:
        raise Failure(f"XAyatanaNewLabel told {labels}")

    # A watcher that starts again knows no items: ours offers itself again,
    # alone, with its label.
    restart_watcher()
    again = only_item("StumpWatch's item with the new watcher")
    if again != (name, path):
        raise Failure(f"after the watcher's restart the item is {again}, not {(name, path)}")
    if prop(name, path, ITEM, "XAyatanaLabel") != LABELS[-1][0]:
        raise Failure("the label was lost with the watcher")
    log("the item came back alone to a new watcher")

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

    # A panel that shows no menu of its own asks for the program's.
    call(name, path, ITEM, "ContextMenu", GLib.Variant("(ii)", (200, 200)))
    popup = wait_for("the menu at the point", lambda: [
        w for w in x("xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)).split()
        if w != window], pump)
    x("xdotool", "key", "Escape")
    wait_for("the menu closed", lambda: popup[0] not in x(
        "xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)).split(), pump)
    log("ContextMenu opened the menu, and Escape closed it")

    # Quit ends the program as closing the window does.
    call(name, menu, MENU, "Event",
         GLib.Variant("(isvu)", (entries(name, menu, call)["Quit"][0], "clicked",
                                 GLib.Variant("s", ""), 0)))
    try:
        proc.wait(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        raise Failure("Quit in the menu did not end the program")
    if proc.returncode != 0:
        raise Failure(f"after Quit the program's exit status is {proc.returncode}")
    log("Quit in the menu ended the program")


def check_description(name, path, session, call, prop):
    """The item's and its menu's descriptions (Introspect) against what a
    panel calls and reads, every property read with GetAll against its
    type, and the icon's pixels."""
    from gi.repository import Gio, GLib

    def described(object_path, interface, members):
        xml = call(name, object_path, "org.freedesktop.DBus.Introspectable", "Introspect",
                   None, "(s)")[0]
        info = Gio.DBusNodeInfo.new_for_xml(xml).lookup_interface(interface)
        if info is None:
            raise Failure(f"{object_path} describes no {interface}")
        for method, (arguments, answers) in members["methods"].items():
            found = info.lookup_method(method)
            if found is None or ("".join(a.signature for a in found.in_args),
                                 "".join(a.signature for a in found.out_args)) != (arguments,
                                                                                  answers):
                raise Failure(f"{interface}.{method} is not described as ({arguments}) -> "
                              f"({answers})")
        for signal_name, arguments in members["signals"].items():
            found = info.lookup_signal(signal_name)
            if found is None or "".join(a.signature for a in found.args) != arguments:
                raise Failure(f"the signal {interface}.{signal_name} is not described as "
                              f"({arguments})")
        values = get_all(object_path, interface)
        for key, signature in members["properties"].items():
            found = info.lookup_property(key)
            if found is None or found.signature != signature:
                raise Failure(f"{interface}.{key} is not described as {signature}")
            if key not in values or values[key].get_type_string() != signature:
                raise Failure(f"GetAll gives {interface}.{key} as "
                              f"{values[key].get_type_string() if key in values else 'nothing'}")
        return values

    def get_all(object_path, interface):
        # As variants, not unpacked: their types are what is checked.
        reply = session.call_sync(name, object_path, "org.freedesktop.DBus.Properties", "GetAll",
                                  GLib.Variant("(s)", (interface,)), GLib.VariantType("(a{sv})"),
                                  Gio.DBusCallFlags.NONE, 10000, None)
        values = reply.get_child_value(0)
        return {values.get_child_value(i).get_child_value(0).get_string():
                values.get_child_value(i).get_child_value(1).get_variant()
                for i in range(values.n_children())}

    values = described(path, ITEM, ITEM_MEMBERS)
    expected = {"Category": "ApplicationStatus", "Id": "stumpwatch", "Title": "StumpWatch",
                "Status": "Active", "IconName": "stumpwatch", "ItemIsMenu": False}
    for key, value in expected.items():
        if values[key].unpack() != value:
            raise Failure(f"{key} is {values[key].unpack()!r}, not {value!r}")
    menu = values["Menu"].unpack()
    described(menu, MENU, MENU_MEMBERS)
    if prop(name, menu, MENU, "Version") != 3:
        raise Failure(f"the menu's Version is {prop(name, menu, MENU, 'Version')}")

    # A panel that finds items by walking the tree from "/" finds both.
    root = ElementTree.fromstring(call(name, "/", "org.freedesktop.DBus.Introspectable",
                                       "Introspect", None, "(s)")[0])
    children = {node.get("name") for node in root.findall("node")}
    if not {path.strip("/"), menu.strip("/")} <= children:
        raise Failure(f"the tree from / holds {sorted(children)}")

    # The icon without a theme: three sizes of ARGB pixels, opaque ones
    # among them (a byte order mixed up would make the alpha a colour).
    pixmaps = values["IconPixmap"].unpack()
    if [(w, h) for w, h, _ in pixmaps] != [(16, 16), (22, 22), (32, 32)]:
        raise Failure(f"the icon's pixmaps are {[(w, h) for w, h, _ in pixmaps]}")
    for w, h, data in pixmaps:
        if len(data) != w * h * 4:
            raise Failure(f"the {w} px pixmap has {len(data)} bytes")
        alphas = {data[i] for i in range(0, len(data), 4)}
        if 255 not in alphas or 0 not in alphas:
            raise Failure(f"the {w} px pixmap's alpha bytes are {sorted(alphas)[:8]}...")
    log("the item and its menu are described and read as the protocols say")


def layout(name, menu, call, parent=0, depth=-1):
    from gi.repository import GLib
    return call(name, menu, MENU, "GetLayout", GLib.Variant("(iias)", (parent, depth, [])),
                "(u(ia{sv}av))")[1]


def entries(name, menu, call, parent=0):
    """The visible entries of a menu of the layout, other than separators,
    by their label without mnemonics: id and properties."""
    _, _, children = layout(name, menu, call, parent, 1)
    found = {}
    for ident, props, _ in children:
        if props.get("visible", True) and props.get("type") != "separator":
            found[props.get("label", "").replace("_", "")] = (ident, props)
    return found


def check_menu(name, menu, call):
    """The menu before the window has been touched: Follow with its
    entries, the window's check box, Options, Quit."""
    from gi.repository import GLib

    top = entries(name, menu, call)
    if list(top) != ["Follow", ALERTS, "Options...", "Quit"]:
        raise Failure(f"the menu holds {list(top)}")
    log(f"the menu holds {list(top)}")
    follow, props = top["Follow"]
    if props.get("children-display") != "submenu":
        raise Failure(f"Follow is not a submenu: {props}")
    toggle = top[ALERTS][1]
    if toggle.get("toggle-type") != "checkmark" or toggle.get("toggle-state") not in (0, 1):
        raise Failure(f"{ALERTS} is not shown as a check box: {toggle}")

    # As a panel opens it: AboutToShow, then its entries.
    call(name, menu, MENU, "AboutToShow", GLib.Variant("(i)", (follow,)), "(b)")
    choices = entries(name, menu, call, follow)
    for entry in ("Simulated match", "Feed address..."):
        if entry not in choices or choices[entry][1].get("toggle-type") != "radio":
            raise Failure(f"Follow holds {choices}")
    if choices.get("Live matches", (0, {}))[1].get("children-display") != "submenu":
        raise Failure(f"Follow holds no Live matches submenu: {list(choices)}")
    log(f"Follow holds {list(choices)}")


def check_check_box(name, menu, session, call, pump):
    """A click on the window's check box ticks it, and the menu says so
    with a signal; a second click unticks it again."""
    from gi.repository import Gio, GLib

    updates = []
    session.signal_subscribe(name, MENU, "ItemsPropertiesUpdated", menu, None,
                             Gio.DBusSignalFlags.NONE,
                             lambda *args: updates.extend(args[5].unpack()[0]))
    ident, props = entries(name, menu, call)[ALERTS]
    before = props["toggle-state"]
    for state in (1 - before, before):
        call(name, menu, MENU, "Event",
             GLib.Variant("(isvu)", (ident, "clicked", GLib.Variant("s", ""), 0)))
        wait_for(f"ItemsPropertiesUpdated with toggle-state {state}",
                 lambda: (ident, {"toggle-state": state}) in updates, pump)
        shown = entries(name, menu, call)[ALERTS][1].get("toggle-state")
        if shown != state:
            raise Failure(f"after a click the layout shows toggle-state {shown}, not {state}")
        log(f"a click on {ALERTS!r} made it {state}, as the menu told")


if __name__ == "__main__":
    sys.exit(test_main("tst_tray", run))
