#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the running StumpWatch through AT-SPI, as a screen reader does.

Starts a private X server (Xvfb), a private session bus and accessibility
bus (at-spi2-core), a feed on 127.0.0.1 that serves a fixed card, and the
real program on xcb with accessibility switched on. Then, as an AT-SPI
client, it finds the program by its process id, reads the scoreboard's
lines, has the feed serve the next card and reads them again ("187/4 " and
the batsmen's names), and waits for the result pop-up: an alert whose name
is the alert's text, announced by an event as it comes up.

Every wait polls with a generous deadline; nothing is decided by a sleep.
Every process it starts runs in a process group of its own and is ended at
the close, whatever happened.

  tst_atspi.py --app build/stumpwatch
  tst_atspi.py --skip "reason"     prints the reason and exits 77 (skipped)
"""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from xsession import (Failure, Feed, enter_session, glib_pump,  # noqa: E402
                      running_program, stored_settings, test_main, wait_for)

CARDS = [
    # The chase, one run short.
    """<?xml version="1.0" encoding="UTF-8"?>
<scorecard>
  <currentinnings>2nd</currentinnings>
  <resulttype winningteam="" wonbywickets="" message=""/>
  <otherdetail tosswonby="Hillcrest" matchstatus="Live" venue="Hillcrest Park" dated="16/12/2026"/>
  <teamA runs="181" wickets="3" overs="36.5">Riverside</teamA>
  <teamB runs="186" wickets="7" overs="50.0">Hillcrest</teamB>
  <batsman name="Owen Pritchard" runs="92" balls="88" four="9" six="2" outstatus="not out" cb="1"/>
  <batsman name="Luke Brennan" runs="31" balls="40" four="2" six="0" outstatus="not out" cb="0"/>
  <bowler name="Zane Fouche" overs="7.5" maidens="0" runs="41" wickets="1" wides="1" noballs="0"/>
</scorecard>
""",
    # A wicket, then the winning hit.
    """<?xml version="1.0" encoding="UTF-8"?>
<scorecard>
  <currentinnings>2nd</currentinnings>
  <resulttype winningteam="Riverside" wonbywickets="6" message="Won with 76 balls to spare"/>
  <otherdetail tosswonby="Hillcrest" matchstatus="Result" venue="Hillcrest Park" dated="16/12/2026"/>
  <teamA runs="187" wickets="4" overs="37.2">Riverside</teamA>
  <teamB runs="186" wickets="7" overs="50.0">Hillcrest</teamB>
  <batsman name="Owen Pritchard" runs="98" balls="92" four="10" six="2" outstatus="not out" cb="1"/>
  <batsman name="Dev Mistry" runs="0" balls="1" four="0" six="0" outstatus="not out" cb="0"/>
  <bowler name="Zane Fouche" overs="8.2" maidens="0" runs="47" wickets="2" wides="1" noballs="0"/>
</scorecard>
""",
]

# What the board reads, line by line, for each card.
BOARD_LINES = [
    [
        "181/3 ",
        "Ovrs: 36.5",
        "Riverside is Batting now [Target : 186]",
        "2nd Innings  [Live]",
        "Batsman: Owen Pritchard, Runs: 92, Balls: 88, Four's: 9, Six's: 2",
        "Batsman: Luke Brennan, Runs: 31, Balls: 40, Four's: 2, Six's: 0",
        "Bowler: Zane Fouche, Overs: 7.5, Runs: 41, Mdn: 0, Wkts: 1",
    ],
    [
        "187/4 ",
        "Ovrs: 37.2",
        "Riverside won by 6 wickets. Won with 76 balls to spare",
        "2nd Innings  [Result]",
        "Batsman: Owen Pritchard, Runs: 98, Balls: 92, Four's: 10, Six's: 2",
        "Batsman: Dev Mistry, Runs: 0, Balls: 1, Four's: 0, Six's: 0",
        "Bowler: Zane Fouche, Overs: 8.2, Runs: 47, Mdn: 0, Wkts: 2",
    ],
]

# The result pop-up stays until the program ends, so it cannot be missed.
RESULT_ALERT = "Riverside won by 6 wickets  Won with 76 balls to spare"


def log(text):
    print(f"tst_atspi: {text}", flush=True)


def find_bus_launcher():
    for candidate in ("/usr/libexec/at-spi-bus-launcher",
                      "/usr/lib/at-spi2-core/at-spi-bus-launcher",
                      shutil.which("at-spi-bus-launcher") or ""):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    raise Failure("at-spi-bus-launcher is missing: run scripts/bootstrap (at-spi2-core)")


def run(app, work, procs):
    # This process is the screen reader: it talks to the same buses. The
    # accessibility bus puts its socket in the runtime folder: ours.
    display, bus = enter_session(procs, work)
    log(f"display {display}, session bus {bus}")
    procs.start([find_bus_launcher(), "--launch-immediately"], stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, Gio, GLib

    pump = glib_pump()  # delivers the events that have come in

    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def a11y_bus_up():
        reply = session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "NameHasOwner",
                                  GLib.Variant("(s)", ("org.a11y.Bus",)),
                                  GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    wait_for("the accessibility bus", a11y_bus_up, pump)

    # The registry is started on the accessibility bus when first asked
    # for; started here, once, before anybody else asks.
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 30000,
                                None).unpack()[0]
    a11y = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def registry_up():
        a11y.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "StartServiceByName", GLib.Variant("(su)", ("org.a11y.atspi.Registry", 0)),
                       GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 30000, None)
        return a11y.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "NameHasOwner",
                              GLib.Variant("(s)", ("org.a11y.atspi.Registry",)),
                              GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, 5000,
                              None).unpack()[0]

    wait_for("the accessibility registry", registry_up, pump)
    a11y.close_sync(None)
    Atspi.init()
    if Atspi.get_desktop(0) is None:
        raise Failure("no desktop from the accessibility registry")

    # Listening before the program starts: it asks at start-up which events
    # anybody wants.
    events = []

    def on_event(event):
        try:
            source = event.source
            events.append((event.type, event.detail1, source.get_role(), source.get_name()))
        except Exception:  # the source may be gone already
            pass

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:property-change:accessible-name")
    listener.register("object:state-changed:showing")

    feed = Feed(CARDS[0])
    try:
        config = stored_settings(work, app)

        env = dict(os.environ)
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "XDG_CONFIG_HOME": config,
            "XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"],
            "STUMPWATCH_FEED_URL": feed.url(),
            "LC_ALL": "C.UTF-8",
        })
        env.pop("QT_QPA_PLATFORMTHEME", None)
        with running_program(procs, app, env, work, log) as proc:
            check_program(Atspi, proc, feed, events, pump)
        listener.deregister("object:property-change:accessible-name")
        listener.deregister("object:state-changed:showing")
    finally:
        feed.close()


def descendants(node, depth=0):
    yield node
    if depth > 20:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from descendants(child, depth + 1)


def check_program(Atspi, proc, feed, events, pump):
    def application():
        if proc.poll() is not None:
            raise Failure(f"StumpWatch ended (exit {proc.returncode})")
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            candidate = desktop.get_child_at_index(i)
            if candidate is not None and candidate.get_process_id() == proc.pid:
                return candidate
        return None

    app = wait_for("StumpWatch on the accessibility bus", application, pump)
    log(f"found the application '{app.get_name()}'")

    def board():
        for node in descendants(application()):
            if node.get_role() == Atspi.Role.PANEL and node.get_name() == "Scoreboard":
                return node
        return None

    def lines_of(node):
        return [node.get_child_at_index(i).get_name() for i in range(node.get_child_count())]

    def wait_until_board_reads(what, expected):
        def check():
            node = board()
            return node is not None and lines_of(node) == expected
        try:
            wait_for(what, check, pump)
        except Failure:
            node = board()
            log(f"the board reads {lines_of(node) if node else None}")
            raise

    wait_until_board_reads("the first card on the board", BOARD_LINES[0])
    log("the board reads the first card")

    feed.card = CARDS[1].encode()
    wait_until_board_reads("the second card on the board", BOARD_LINES[1])
    node = board()
    score = node.get_child_at_index(0)
    if score.get_role() != Atspi.Role.LABEL:
        raise Failure(f"the score line is a {score.get_role_name()}, not a label")
    log(f"the board reads '{score.get_name()}', '{lines_of(node)[4]}', '{lines_of(node)[5]}'")

    def result_alert():
        for top in descendants(application()):
            if top.get_role() == Atspi.Role.ALERT and top.get_name() == RESULT_ALERT:
                return top
        return None

    wait_for("the result pop-up", result_alert, pump)
    log(f"the pop-up reads '{RESULT_ALERT}'")

    # A screen reader is told: of each board line that changed, and of the
    # alert as it shows.
    wait_for("the score line's name-change event",
             lambda: any(e[0] == "object:property-change:accessible-name"
                         and e[2] == Atspi.Role.LABEL and e[3] == BOARD_LINES[1][0]
                         for e in events), pump)
    wait_for("the pop-up's showing event",
             lambda: any(e[0] == "object:state-changed:showing" and e[1] == 1
                         and e[2] == Atspi.Role.ALERT and e[3] == RESULT_ALERT
                         for e in events), pump)
    log("the name change and the alert were announced")



if __name__ == "__main__":
    sys.exit(test_main("tst_atspi", run))
