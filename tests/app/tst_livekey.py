#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The provider's key in a real keyring: a private session bus with
gnome-keyring-daemon (its login keyring unlocked with a password of the
test's own) and private config, data and runtime folders. Runs tst_livekey
once per step, each a new start of the program: the key dialog stores a
checked key, a new run reads it back, and no file under the private
folders holds the key; then it is forgotten.

  tst_livekey.py --test build/tests/app/tst_livekey
  tst_livekey.py --skip "reason"     prints the reason and exits 77 (skipped)
"""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from xsession import (DEADLINE, Failure, glib_pump, start_session_bus,  # noqa: E402
                      test_main, wait_for)

KEY = b"good-key-4d1c-keyring-9e07"


def log(text):
    print(f"tst_livekey: {text}", flush=True)


def run(test, work, procs):
    for tool in ("gnome-keyring-daemon", "dbus-daemon"):
        if not shutil.which(tool):
            raise Failure(f"{tool} is missing: run scripts/bootstrap")
    folders = {}
    for name in ("config", "data", "runtime", "cache"):
        folders[name] = os.path.join(work, name)
        os.makedirs(folders[name], mode=0o700)
    os.environ.update({"XDG_CONFIG_HOME": folders["config"], "XDG_DATA_HOME": folders["data"],
                       "XDG_RUNTIME_DIR": folders["runtime"], "XDG_CACHE_HOME": folders["cache"],
                       "HOME": work})
    for name in ("CRICKETDATA_API_KEY", "DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP"):
        os.environ.pop(name, None)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(procs)

    from gi.repository import Gio, GLib
    pump = glib_pump()
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def has_owner(name):
        return session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "NameHasOwner",
                                 GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"),
                                 Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]

    keyring = procs.start(["gnome-keyring-daemon", "--foreground", "--components=secrets",
                           "--unlock"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    keyring.stdin.write(b"test-only-password")
    keyring.stdin.close()
    wait_for("the keyring on the session bus", lambda: has_owner("org.freedesktop.secrets"),
             pump)
    log("gnome-keyring-daemon serves the private session bus")

    def step(function):
        proc = subprocess.run([test, function], capture_output=True, timeout=DEADLINE * 2)
        output = (proc.stdout + proc.stderr).decode(errors="replace")
        if proc.returncode != 0:
            raise Failure(f"{function} failed:\n{output}")
        if KEY.decode() in output:
            raise Failure(f"{function} printed the key:\n{output}")
        log(f"{function}: passed")

    step("storesACheckedKey")
    step("readsItAfterARestart")
    holding = []
    for name, folder in folders.items():
        for root, _, files in os.walk(folder):
            for file in files:
                path = os.path.join(root, file)
                try:
                    with open(path, "rb") as f:
                        if KEY in f.read():
                            holding.append(path)
                except OSError:
                    pass  # sockets and the like
    if holding:
        raise Failure(f"the key is in {holding}")
    log("no file under the private folders holds the key")
    step("forgetsIt")


if __name__ == "__main__":
    sys.exit(test_main("tst_livekey", run, option="test", program="the tst_livekey program"))
