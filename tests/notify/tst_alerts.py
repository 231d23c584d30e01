#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program's alerts under a real notification server: a private X
server with openbox, a private session bus, dunst or xfce4-notifyd, and the
program on xcb following a feed on 127.0.0.1 whose every card is one more
four.

- With the server's Do Not Disturb switched on by its own tool, seven alerts
  raise no pop-up while the caption follows every card; switched off, the
  next alert shows one.
- With Alerts=desktop (dunst), seven alerts reach the server as
  notifications with their text and picture (read off the bus as they go),
  no pop-up is painted, and the alerts of one family leave one notification.

  tst_alerts.py --app build/stumpwatch
  tst_alerts.py --skip "reason"     prints the reason and exits 77 (skipped)
"""

import itertools
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from xsession import (Failure, Feed, enter_session, glib_pump,  # noqa: E402
                      running_program, test_main, wait_for)
from notifyservers import (owner_pid, private_folders, set_do_not_disturb,  # noqa: E402
                           start_notify_server)

CARD = """<?xml version="1.0" encoding="UTF-8"?>
<scorecard>
  <currentinnings>2nd</currentinnings>
  <resulttype winningteam="" wonbywickets="" message=""/>
  <otherdetail tosswonby="Hillcrest" matchstatus="Live" venue="Hillcrest Park" dated="16/12/2026"/>
  <teamA runs="{runs}" wickets="1" overs="{overs}">Riverside</teamA>
  <teamB runs="186" wickets="7" overs="50.0">Hillcrest</teamB>
  <batsman name="Able Batter" runs="{bat}" balls="{balls}" four="{fours}" six="{sixes}" outstatus="not out" cb="1"/>
  <batsman name="Baker Batter" runs="3" balls="9" four="0" six="0" outstatus="not out" cb="0"/>
  <bowler name="Carter Bowler" overs="3.0" maidens="0" runs="20" wickets="1" wides="0" noballs="0"/>
</scorecard>
"""

SEVEN = 7
RUNS = itertools.count(1)


def card(step, sixes=0):
    """The card after `step` more fours (and `sixes` sixes) by Able Batter."""
    runs = 40 + 4 * step + 6 * sixes
    return CARD.format(runs=runs, overs=f"{5 + step}.0", bat=10 + 4 * step + 6 * sixes,
                       balls=12 + step + sixes, fours=step, sixes=sixes).encode()


def has_owner(name):
    return owner_pid(name) is not None


def log(text):
    print(f"tst_alerts: {text}", flush=True)


def x(*args):
    return subprocess.run(args, capture_output=True, text=True).stdout


def windows_of(pid):
    return x("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split()


def popups(pid):
    """The program's painted pop-ups on screen now."""
    return [w for w in windows_of(pid)
            if "_NET_WM_WINDOW_TYPE_NOTIFICATION" in x("xprop", "-id", w, "_NET_WM_WINDOW_TYPE")]


class Program:
    """The program following `feed`, with its window found."""

    def __init__(self, procs, app, work, feed, alerts, pump):
        config = os.path.join(work, f"config-{next(RUNS)}")
        os.makedirs(os.path.join(config, "StumpWatch"))
        with open(os.path.join(config, "StumpWatch", os.path.basename(app) + ".conf"), "w") as f:
            # Only the four and six alerts, a poll every second.
            f.write(f"[StumpWatch]\nNotify=12\nSecs=1\nAlerts={alerts}\n")
        self.env = dict(os.environ)
        self.env.update({"QT_QPA_PLATFORM": "xcb", "XDG_CONFIG_HOME": config,
                         "STUMPWATCH_FEED_URL": feed.url(), "LC_ALL": "C.UTF-8"})
        self.env.pop("QT_QPA_PLATFORMTHEME", None)
        self.procs, self.app, self.work, self.feed, self.pump = procs, app, work, feed, pump

    def run(self):
        return running_program(self.procs, self.app, self.env, self.work, log)

    def caption_follows(self, proc, step):
        runs = 40 + 4 * step
        self.feed.card = card(step)

        def shown():
            if proc.poll() is not None:
                raise Failure(f"StumpWatch ended (exit {proc.returncode})")
            return any(f"Tot : {runs}/1" in x("xdotool", "getwindowname", w)
                       for w in windows_of(proc.pid))
        wait_for(f"the caption at {runs}/1", shown, self.pump)


def quiet_holds_back_popups(procs, app, work, kind, pump):
    server = start_notify_server(procs, kind, work)
    feed = Feed(card(0).decode())
    try:
        program = Program(procs, app, work, feed, "popups", pump)
        with program.run() as proc:
            program.caption_follows(proc, 0)
            set_do_not_disturb(kind, True)
            # The program hears of it by a signal; a first four right away
            # could beat it there, so the state is given a moment through
            # the feed's own pace: two polls of an unchanged card.
            seen = feed.requests
            wait_for("two more polls", lambda: feed.requests >= seen + 2, pump)
            for step in range(1, SEVEN + 1):
                program.caption_follows(proc, step)
                if popups(proc.pid):
                    raise Failure(f"a pop-up showed under Do Not Disturb at four {step}")
            log(f"{kind}: Do Not Disturb on, {SEVEN} fours, the caption followed, no pop-up")
            set_do_not_disturb(kind, False)
            seen = feed.requests
            wait_for("two more polls", lambda: feed.requests >= seen + 2, pump)
            if popups(proc.pid):
                raise Failure("an alert raised meanwhile was replayed")
            program.caption_follows(proc, SEVEN + 1)
            wait_for("the next four's pop-up", lambda: popups(proc.pid), pump)
            log(f"{kind}: Do Not Disturb off, the next four showed a pop-up")
    finally:
        feed.close()
    return server


def desktop_notifications(procs, app, work, pump):
    """On the dunst that is running."""
    from gi.repository import Gio, GLib

    # A second connection that watches every Notify call on its way to the
    # server, as dbus-monitor does.
    monitor = Gio.DBusConnection.new_for_address_sync(
        os.environ["DBUS_SESSION_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    calls = []

    def watch(connection, message, incoming):
        if not incoming or message.get_message_type() != Gio.DBusMessageType.METHOD_CALL:
            return message  # BecomeMonitor's own answer
        if (message.get_member() == "Notify"
                and message.get_interface() == "org.freedesktop.Notifications"):
            calls.append(message.get_body().unpack())
        # A call seen is kept from GDBus: it would answer a call that is not
        # for it, and the bus ends a monitor that sends anything.
        return None
    monitor.add_filter(watch)
    monitor.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                      GLib.Variant("(asu)", ([
                          "type='method_call',interface='org.freedesktop.Notifications',"
                          "member='Notify'"], 0)), None, Gio.DBusCallFlags.NONE, 10000, None)

    def notifications():
        """dunst's notifications, shown or (once timed out) in its history."""
        return sum(int(x("dunstctl", "count", which).strip() or "0")
                   for which in ("displayed", "history"))

    feed = Feed(card(0).decode())
    try:
        program = Program(procs, app, work, feed, "desktop", pump)
        with program.run() as proc:
            program.caption_follows(proc, 0)
            for step in range(1, SEVEN + 1):
                program.caption_follows(proc, step)
                wait_for(f"four {step} at the server", lambda: len(calls) >= step, pump)
                if popups(proc.pid):
                    raise Failure(f"a pop-up was painted for four {step}")
            for step, call in enumerate(calls, start=1):
                app_name, _, _, summary, body, actions, hints, _ = call
                if app_name != "StumpWatch" or summary != "Able Batter ' FOUR ' ":
                    raise Failure(f"notification {step} is {app_name!r}, {summary!r}")
                if body != f"Riverside {40 + 4 * step}/1 ({5 + step}.0 ov, target 186)":
                    raise Failure(f"notification {step}'s body is {body!r}")
                width, height, _, _, _, _, data = hints["image-data"]
                if width <= 0 or height <= 0 or not data:
                    raise Failure(f"notification {step} has no picture")
                if "default" not in actions:
                    raise Failure(f"notification {step} has no default action")
            log(f"{SEVEN} fours reached dunst with their text, score and picture, "
                "no pop-up painted")
            # A notification replaced by the next of its family goes to no
            # history: all seven leave one.
            wait_for("one notification of the family", lambda: notifications() == 1, pump)
            feed.card = card(SEVEN, sixes=1)
            wait_for("the six at the server", lambda: len(calls) > SEVEN, pump)
            wait_for("a second family beside it", lambda: notifications() == 2, pump)
            log("the fours left one notification; a six is a second one")
    finally:
        feed.close()


def run(app, work, procs):
    for tool in ("openbox", "xdotool", "xprop", "dunst", "dunstctl", "xfconf-query"):
        if not shutil.which(tool):
            raise Failure(f"{tool} is missing: run scripts/bootstrap")
    # The bus's helpers (xfconfd) start with the bus's environment: their
    # settings stay under `work`.
    private_folders(work)
    display, bus = enter_session(procs, work)
    log(f"display {display}, session bus {bus}")
    pump = glib_pump()
    procs.start(["openbox"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
    wait_for("openbox", lambda: "window id" in x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
             pump)
    mode = os.environ.get("TST_ALERTS_ONLY")
    if mode in (None, "dunst"):
        dunst = quiet_holds_back_popups(procs, app, work, "dunst", pump)
        desktop_notifications(procs, app, work, pump)
        # The next server takes the name.
        dunst.terminate()
        dunst.wait(timeout=30)
        wait_for("dunst gone", lambda: not has_owner("org.freedesktop.Notifications"), pump)
    if mode in (None, "xfce4-notifyd"):
        quiet_holds_back_popups(procs, app, work, "xfce4-notifyd", pump)


if __name__ == "__main__":
    sys.exit(test_main("tst_alerts", run))
