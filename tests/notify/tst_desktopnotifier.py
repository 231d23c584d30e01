#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Alerts as desktop notifications, through the real D-Bus: a private X
display and session bus, and on it in turn

  - a fake notification server of this script's own, which records every
    Notify call and answers, refuses, holds back or signals as the test
    program asks it (org.stumpwatch.FakeNotifications, beside
    org.freedesktop.Notifications on the same object);
  - the real dunst, then the real xfce4-notifyd (tests/common/notifyservers.py);
  - a bus of its own without any notification server, not even one it
    could start on demand, and no bus at all.

Each step runs tst_desktopnotifier once with the test functions for its
server, while this script serves the fake's calls.

  tst_desktopnotifier.py --test build/tests/notify/tst_desktopnotifier
  tst_desktopnotifier.py --skip "reason"     prints the reason and exits 77 (skipped)
"""

import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from xsession import (DEADLINE, Failure, enter_session, glib_pump,  # noqa: E402
                      read_line, test_main)
from notifyservers import (NOTIFICATIONS, owner_pid, private_folders,  # noqa: E402
                           start_notify_server)

PATH = "/org/freedesktop/Notifications"
# The program's one line when the desktop cannot take its alerts.
TOLD = "No desktop notifications"

FAKE_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/>
      <arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="org.stumpwatch.FakeNotifications">
    <method name="Configure">
      <arg direction="in" name="capabilities" type="as"/>
      <arg direction="in" name="refuse" type="as"/>
      <arg direction="in" name="hold" type="as"/>
    </method>
    <method name="Calls"><arg direction="out" type="a(susssasa{sv}iu)"/></method>
    <method name="Held"><arg direction="out" type="i"/></method>
    <method name="Release"/>
    <method name="Invoke"><arg direction="in" type="u"/><arg direction="in" type="s"/></method>
    <method name="Close"><arg direction="in" type="u"/><arg direction="in" type="u"/></method>
  </interface>
</node>
"""


def log(text):
    print(f"tst_desktopnotifier: {text}", flush=True)


class FakeServer:
    """org.freedesktop.Notifications as the test program configures it.
    Every Notify is recorded, with its arguments as sent and the id given;
    a replaces_id it gave keeps its id, as the servers do."""

    def __init__(self, bus):
        from gi.repository import Gio
        self.bus = bus
        self.capabilities = ["actions", "body"]
        self.refuse = set()
        self.hold = set()
        self.calls = []
        self.held = []
        self.last_id = 0
        self.given = set()
        info = Gio.DBusNodeInfo.new_for_xml(FAKE_XML)
        self.registrations = [bus.register_object(PATH, interface, self.method_call, None, None)
                              for interface in info.interfaces]
        self.owned = Gio.bus_own_name_on_connection(bus, NOTIFICATIONS,
                                                    Gio.BusNameOwnerFlags.NONE, None, None)

    def close(self):
        from gi.repository import Gio
        Gio.bus_unown_name(self.owned)
        for registration in self.registrations:
            self.bus.unregister_object(registration)

    def answer(self, invocation, method, value):
        if method in self.refuse:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed",
                                         f"{method} refused by the test")
        elif method in self.hold:
            self.held.append((invocation, value))
        else:
            invocation.return_value(value)

    def method_call(self, bus, sender, path, interface, method, parameters, invocation):
        from gi.repository import GLib
        if method == "GetCapabilities":
            self.answer(invocation, method, GLib.Variant("(as)", (self.capabilities,)))
        elif method == "Notify":
            replaces = parameters.get_child_value(1).get_uint32()
            if replaces in self.given:
                id_ = replaces
            else:
                self.last_id += 1
                id_ = self.last_id
                self.given.add(id_)
            children = [parameters.get_child_value(i) for i in range(parameters.n_children())]
            self.calls.append(GLib.Variant.new_tuple(*children, GLib.Variant("u", id_)))
            self.answer(invocation, method, GLib.Variant("(u)", (id_,)))
        elif method == "CloseNotification":
            invocation.return_value(None)
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("fake", "StumpWatch tests", "1",
                                                            "1.2")))
        elif method == "Configure":
            self.capabilities, refuse, hold = parameters.unpack()
            self.refuse, self.hold = set(refuse), set(hold)
            self.calls = []
            invocation.return_value(None)
        elif method == "Calls":
            calls = GLib.Variant.new_array(GLib.VariantType("(susssasa{sv}iu)"), self.calls)
            invocation.return_value(GLib.Variant.new_tuple(calls))
        elif method == "Held":
            invocation.return_value(GLib.Variant("(i)", (len(self.held),)))
        elif method == "Release":
            for held, value in self.held:
                held.return_value(value)
            self.held = []
            invocation.return_value(None)
        elif method in ("Invoke", "Close"):
            # Signalled before the answer, so the test's caller has it first.
            signal_name = "ActionInvoked" if method == "Invoke" else "NotificationClosed"
            bus.emit_signal(None, PATH, NOTIFICATIONS, signal_name, parameters)
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def start_bare_bus(procs, work):
    """A session bus that starts nothing on demand: it reads no service
    folders, so no notification server installed here can answer on it."""
    config = os.path.join(work, "bare-bus.conf")
    with open(config, "w") as f:
        f.write("""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
    proc = procs.start(["dbus-daemon", "--config-file", config, "--nofork", "--print-address=1"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL)
    return read_line(proc.stdout.fileno(), "the bare session bus", proc)


def run(test, work, procs):
    for tool in ("dbus-daemon", "Xvfb", "dunst"):
        if not shutil.which(tool):
            raise Failure(f"{tool} is missing: run scripts/bootstrap")
    private_folders(work)
    enter_session(procs, work)
    from gi.repository import Gio
    pump = glib_pump()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def step(what, functions, env=None, told=(0, 1)):
        """Runs the test program's `functions`, serving the fake's calls
        meanwhile; the program says it has no desktop notifications at
        most once, and `told` says how often it may."""
        path = os.path.join(work, "step.log")
        with open(path, "w") as output:
            proc = subprocess.Popen([test] + functions, env=env, stdin=subprocess.DEVNULL,
                                    stdout=output, stderr=subprocess.STDOUT)
        end = time.monotonic() + DEADLINE * 2
        while proc.poll() is None and time.monotonic() < end:
            pump(0.05)
        late = proc.poll() is None
        if late:
            proc.kill()
            proc.wait()
        with open(path, errors="replace") as f:
            text = f.read()
        if late:
            raise Failure(f"{what}: did not finish in {DEADLINE * 2:.0f} s:\n{text}")
        if proc.returncode != 0:
            raise Failure(f"{what} failed:\n{text}")
        if text.count(TOLD) not in told:
            raise Failure(f"{what}: said '{TOLD}' {text.count(TOLD)} times:\n{text}")
        log(f"{what}: passed")

    fake = FakeServer(bus)
    pump()
    step("the fake server", ["sendsTheAlert", "bodyStaysText", "replacesItsFamily",
                             "forgetsAClosedOne", "refusalFails", "defaultActionActivates",
                             "replyAfterItIsGone"])
    fake.close()
    pump()
    end = time.monotonic() + DEADLINE
    while owner_pid(NOTIFICATIONS) is not None:
        if time.monotonic() > end:
            raise Failure("the fake server kept its name")
        pump(0.05)

    dunst = start_notify_server(procs, "dunst", work)
    step("dunst", ["dunstShowsIt", "dunstKeepsOnePerFamily"], told=(0,))
    os.killpg(dunst.pid, signal.SIGTERM)
    dunst.wait(timeout=DEADLINE)
    end = time.monotonic() + DEADLINE
    while owner_pid(NOTIFICATIONS) is not None:
        if time.monotonic() > end:
            raise Failure("dunst kept its name")
        pump(0.05)

    start_notify_server(procs, "xfce4-notifyd", work)
    step("xfce4-notifyd", ["xfceShowsIt"], told=(0,))

    bare = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=start_bare_bus(procs, work))
    step("no server", ["failsWithoutAServer"], env=bare, told=(1,))
    gone = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(work, "no-bus"))
    step("no bus", ["failsWithoutAServer"], env=gone, told=(1,))


if __name__ == "__main__":
    sys.exit(test_main("tst_desktopnotifier", run, option="test",
                       program="the tst_desktopnotifier program"))
