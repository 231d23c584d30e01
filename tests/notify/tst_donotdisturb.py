#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Do Not Disturb from each desktop's real parts: a private X display and a
session bus of this script's own (its log kept, to see what it starts), and
on it in turn

  - no server at all;
  - the real xfce4-notifyd with xfconfd, and GSettings with the real dconf;
  - the real dunst, with xfconfd beside it;
  - a stand-in for Plasma's notification server (this script, run with
    --fake-plasma), which inhibits on request and signals its Inhibited;
  - no session bus at all.

Each step runs tst_donotdisturb with the test functions for its servers,
which must pass without a warning from Qt or GLib. At the end the bus's log must show that tst_donotdisturb never had the bus
start a service.

  tst_donotdisturb.py --test build/tests/notify/tst_donotdisturb
  tst_donotdisturb.py --skip "reason"     prints the reason and exits 77 (skipped)
  tst_donotdisturb.py --fake-plasma [--inhibited]   the stand-in alone
"""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from xsession import (DEADLINE, Failure, read_line, start_x, test_main,  # noqa: E402
                      wait_for)
from notifyservers import (NOTIFICATIONS, XFCONF, owner_pid, private_folders,  # noqa: E402
                           set_do_not_disturb, start_notify_server)

PATH = "/org/freedesktop/Notifications"

PLASMA_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
    <method name="Inhibit">
      <arg name="desktop_entry" direction="in" type="s"/>
      <arg name="reason" direction="in" type="s"/>
      <arg name="hints" direction="in" type="a{sv}"/>
      <arg direction="out" type="u"/>
    </method>
    <method name="UnInhibit"><arg direction="in" type="u"/></method>
    <property name="Inhibited" type="b" access="read"/>
  </interface>
</node>
"""


def log(text):
    print(f"tst_donotdisturb: {text}", flush=True)


def fake_plasma(inhibited):
    """Plasma's notification server as far as its Inhibited goes: Inhibit
    returns a cookie, UnInhibit takes it back, and Inhibited is true while
    any is held. Unlike Plasma it signals PropertiesChanged after every
    call, changed or not, so that a listener that takes every signal for a
    change is caught."""
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    cookies = {0} if inhibited else set()
    issued = [0]

    def signal_inhibited():
        bus.emit_signal(None, PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                        GLib.Variant("(sa{sv}as)", (NOTIFICATIONS, {
                            "Inhibited": GLib.Variant("b", bool(cookies))}, [])))

    def method_call(connection, sender, path, interface, method, parameters, invocation):
        # The signal goes before the answer, as the real servers send theirs.
        if method == "Inhibit":
            issued[0] += 1
            cookies.add(issued[0])
            signal_inhibited()
            invocation.return_value(GLib.Variant("(u)", (issued[0],)))
        elif method == "UnInhibit":
            cookies.discard(parameters.unpack()[0])
            signal_inhibited()
            invocation.return_value(None)
        else:
            invocation.return_value(GLib.Variant("(ssss)", ("Plasma", "KDE", "0", "1.2")))

    def get_property(connection, sender, path, interface, name):
        return GLib.Variant("b", bool(cookies))

    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(PLASMA_XML)
    bus.register_object(PATH, node.interfaces[0], method_call, get_property, None)
    Gio.bus_own_name_on_connection(bus, NOTIFICATIONS, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                                   None, lambda *_: loop.quit())
    loop.run()
    return 0


def start_logged_bus(procs, work):
    """A session bus whose own log (what it starts, and for whom) goes to a
    file; returns its address and the file."""
    daemon = shutil.which("dbus-daemon")
    if not daemon:
        raise Failure("dbus-daemon is missing: run scripts/bootstrap")
    path = os.path.join(work, "bus.log")
    with open(path, "w") as bus_log:
        proc = procs.start([daemon, "--session", "--nofork", "--nosyslog", "--print-address=1"],
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=bus_log)
    return read_line(proc.stdout.fileno(), "the session bus", proc), path


def wait_gone(name):
    wait_for(f"{name} to lose its owner", lambda: owner_pid(name) is None,
             lambda seconds=0.0: time.sleep(seconds))


def run(test, work, procs):
    for tool in ("dunst", "dunstctl", "xfconf-query", "gsettings"):
        if not shutil.which(tool):
            raise Failure(f"{tool} is missing: run scripts/bootstrap")
    # dconf-service and xfconfd are started by the bus with its environment:
    # the folders are set before it starts.
    private_folders(work)
    for name in ("WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "XDG_CURRENT_DESKTOP"):
        os.environ.pop(name, None)
    display = start_x(procs)
    bus, bus_log = start_logged_bus(procs, work)
    os.makedirs(os.environ["XDG_RUNTIME_DIR"], mode=0o700)
    os.environ.update({"DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": bus})
    runs = []

    def step(what, functions, env=None):
        started = time.monotonic()
        proc = subprocess.Popen([test] + functions, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        runs.append(proc.pid)
        try:
            output = proc.communicate(timeout=DEADLINE * 3)[0].decode(errors="replace")
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            raise Failure(f"{what}: tst_donotdisturb did not finish in {DEADLINE * 3:.0f} s")
        if proc.returncode != 0:
            raise Failure(f"{what}: tst_donotdisturb failed:\n{output}")
        said = [line for line in output.splitlines()
                if re.search(r"WARNING|CRITICAL|QWARN|QDBus", line)]
        if said:
            raise Failure(f"{what}: it had something to say:\n" + "\n".join(said))
        log(f"{what}: passed in {time.monotonic() - started:.1f} s")

    step("no server", ["startsNoService"])
    for name in (NOTIFICATIONS, XFCONF):
        if owner_pid(name) is not None:
            raise Failure(f"{name} was started by asking it")

    xfce = start_notify_server(procs, "xfce4-notifyd", work)
    gnome = dict(os.environ, XDG_CURRENT_DESKTOP="ubuntu:GNOME")
    step("xfce4-notifyd and GNOME",
         ["followsTheSource:xfce4-notifyd", "followsTheSource:gnome"], gnome)
    # GNOME's key left quiet asks nothing of another desktop.
    set_do_not_disturb("gnome", True)
    step("GNOME's key under Xfce", ["notQuiet"], dict(os.environ, XDG_CURRENT_DESKTOP="XFCE"))
    set_do_not_disturb("gnome", False)
    xfce.terminate()
    wait_gone(NOTIFICATIONS)

    start_notify_server(procs, "dunst", work)
    # xfconfd again (the step above ended it), with the setting off.
    set_do_not_disturb("xfce4-notifyd", False)
    step("dunst", ["anySourceIsEnough", "rereadsDunstPausedBySignal", "followsTheSource:dunst"])
    wait_gone(NOTIFICATIONS)

    plasma = procs.start([sys.executable, os.path.abspath(__file__), "--fake-plasma"],
                         stdin=subprocess.DEVNULL)
    wait_for("the stand-in for Plasma", lambda: owner_pid(NOTIFICATIONS) == plasma.pid,
             lambda seconds=0.0: time.sleep(seconds))
    step("Plasma", ["followsTheSource:plasma", "readsAServerThatComesLater"])

    # No bus, though GNOME's key says quiet: not a word. Without an address
    # libdbus would try to start a bus for the X display, so there is none.
    set_do_not_disturb("gnome", True)
    for what, address in (("a bus that is not there", f"unix:path={work}/no-bus"),
                          ("no bus address", None)):
        env = dict(os.environ)
        env.pop("DISPLAY")
        env.pop("DBUS_SESSION_BUS_ADDRESS")
        if address:
            env["DBUS_SESSION_BUS_ADDRESS"] = address
        step(what, ["quietWithoutABus"], env)
    set_do_not_disturb("gnome", False)

    with open(bus_log) as f:
        activations = [line.strip() for line in f if "Activating service" in line]
    if not any("org.xfce.Xfconf" in line for line in activations):
        raise Failure("the bus's log shows no start of xfconfd: it cannot tell what was started")
    ours = [line for line in activations
            if any(re.search(rf"\bpid={pid}\b", line) for pid in runs)]
    if ours:
        raise Failure("tst_donotdisturb had the bus start a service:\n" + "\n".join(ours))
    log(f"the bus started {len(activations)} services, none for tst_donotdisturb")


if __name__ == "__main__":
    # The stand-in for Plasma's server runs as a process of its own.
    if "--fake-plasma" in sys.argv:
        sys.exit(fake_plasma("--inhibited" in sys.argv))
    sys.exit(test_main("tst_donotdisturb", run, option="test",
                       program="the tst_donotdisturb program"))
