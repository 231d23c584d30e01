# SPDX-License-Identifier: MIT
"""The desktop's real notification servers for the tests, on the private
session bus and X display that xsession.enter_session put in os.environ:
dunst or xfce4-notifyd started and waited for, and each desktop's Do Not
Disturb switched the way its own tools switch it.

Nothing here reads or writes the user's own settings. dunst gets a config
file of its own under the test's folder. The services the bus starts on
demand (xfconfd for xfconf-query, dconf-service for gsettings) inherit the
bus's environment: point XDG_CONFIG_HOME and XDG_RUNTIME_DIR into the test's
folder before the bus starts (`private_folders(work)` before
`enter_session`). For a bus started without them, the bus's activation
environment is given the private folders before anything is written, and
an xfconfd or dconf-service already running with other folders is refused.

  notifyservers.py set KIND on|off    set_do_not_disturb from a command line
"""

import glob
import os
import pwd
import shutil
import subprocess
import sys
import time

from xsession import DEADLINE, Failure, wait_for

NOTIFICATIONS = "org.freedesktop.Notifications"
XFCONF = "org.xfce.Xfconf"
DCONF = "ca.desrt.dconf"


def _libexec(path):
    """`path` under the multiarch library folder, where Debian keeps Xfce's
    daemons."""
    found = sorted(glob.glob(os.path.join("/usr/lib/*", path))) + [os.path.join("/usr/lib", path)]
    return next((candidate for candidate in found if os.access(candidate, os.X_OK)), found[0])


XFCONFD = _libexec("xfce4/xfconf/xfconfd")
XFCE4_NOTIFYD = _libexec("xfce4/notifyd/xfce4-notifyd")

# What the test's own folders stand in for, under `work`.
_FOLDERS = {"XDG_CONFIG_HOME": "config", "XDG_CACHE_HOME": "cache", "XDG_DATA_HOME": "data"}

_connections = {}


def private_folders(work):
    """Points this process, and what the bus will start, at config, cache
    and data folders under `work`, and XDG_RUNTIME_DIR at `work`/runtime
    (which enter_session creates). Call it before enter_session."""
    for name, folder in _FOLDERS.items():
        os.environ[name] = os.path.join(work, folder)
        os.makedirs(os.environ[name], mode=0o700, exist_ok=True)
    os.environ["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
    os.environ["GSETTINGS_BACKEND"] = "dconf"
    # GTK's accessibility bridge would start the AT-SPI bus for every daemon.
    os.environ["NO_AT_BRIDGE"] = "1"


def _bus():
    """A connection of this process to the session bus in os.environ (a
    new one when the address changed)."""
    from gi.repository import Gio
    address = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
    if not address:
        raise Failure("no session bus: call xsession.enter_session first")
    if address not in _connections:
        _connections[address] = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    return _connections[address]


def _ask_bus(method, args, reply):
    from gi.repository import Gio, GLib
    return _bus().call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", method, args, GLib.VariantType(reply),
                            Gio.DBusCallFlags.NO_AUTO_START, 10000, None).unpack()


def owner_pid(name):
    """The process that owns `name` on the bus, or None."""
    from gi.repository import GLib
    if not _ask_bus("NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]:
        return None
    try:
        return _ask_bus("GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]
    except GLib.Error:
        return None  # it went meanwhile


def _is_private(folder):
    if not folder:
        return False
    home = pwd.getpwuid(os.getuid()).pw_dir
    real = os.path.realpath(folder)
    return real not in (os.path.realpath(os.path.join(home, ".config")),
                        os.path.realpath(os.path.join(home, ".cache")),
                        os.path.realpath(os.path.join(home, ".local", "share")))


def _private_activation(work=None):
    """Makes sure that what the bus starts from now on, and this process,
    use private folders: with `work`, those under it where os.environ names
    none of its own; without, os.environ must name them already."""
    from gi.repository import GLib
    for name, folder in _FOLDERS.items():
        if _is_private(os.environ.get(name)):
            continue
        if work is None:
            raise Failure(f"{name} does not point into the test's folder: "
                          "call notifyservers.private_folders(work) before enter_session")
        os.environ[name] = os.path.join(work, folder)
        os.makedirs(os.environ[name], mode=0o700, exist_ok=True)
    names = list(_FOLDERS) + ["XDG_RUNTIME_DIR"]
    environment = {name: os.environ[name] for name in names if os.environ.get(name)}
    environment["NO_AT_BRIDGE"] = "1"
    _ask_bus("UpdateActivationEnvironment", GLib.Variant("(a{ss})", (environment,)), "()")


def _check_private(name):
    """Refuses a running owner of `name` that keeps its files elsewhere
    than this process's XDG_CONFIG_HOME."""
    pid = owner_pid(name)
    if pid is None:
        return
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            entries = dict(entry.split(b"=", 1) for entry in f.read().split(b"\0") if b"=" in entry)
    except OSError as error:
        raise Failure(f"cannot tell where {name} keeps its files: {error}")
    theirs = entries.get(b"XDG_CONFIG_HOME", b"").decode(errors="replace")
    if os.path.realpath(theirs) != os.path.realpath(os.environ["XDG_CONFIG_HOME"]):
        raise Failure(f"{name} already runs with XDG_CONFIG_HOME={theirs or '(unset)'}, "
                      "not the test's own")


def _wait_owned(name, proc, what):
    """Waits until `proc` owns `name` on the bus."""
    def owned():
        if proc.poll() is not None:
            raise Failure(f"{what} ended before it owned {name} (exit {proc.returncode})")
        return owner_pid(name) == proc.pid
    wait_for(f"{what} to own {name}", owned, lambda seconds=0.0: time.sleep(seconds))


def start_notify_server(procs, kind, work):
    """Starts the real `kind` ("dunst" or "xfce4-notifyd") on the session
    bus and X display in os.environ, its output in `work`/KIND.log, and
    returns its process once it owns org.freedesktop.Notifications. dunst
    reads a minimal config of its own under `work`, never the user's."""
    if kind not in ("dunst", "xfce4-notifyd"):
        raise ValueError(f"no notification server called {kind!r}")
    if not os.environ.get("DISPLAY"):
        raise Failure("no X display: call xsession.enter_session first")
    if owner_pid(NOTIFICATIONS) is not None:
        raise Failure(f"{NOTIFICATIONS} has an owner already")
    _private_activation(work)
    env = dict(os.environ, NO_AT_BRIDGE="1", GTK_A11Y="none")
    if kind == "dunst":
        program = shutil.which("dunst")
        if not program:
            raise Failure("dunst is missing: run scripts/bootstrap")
        folder = os.path.join(work, "dunst")
        os.makedirs(folder, exist_ok=True)
        config = os.path.join(folder, "dunstrc")
        with open(config, "w") as f:
            f.write("[global]\n    monitor = 0\n    font = Monospace 8\n")
        args = [program, "-config", config]
    else:
        for program in (XFCONFD, XFCE4_NOTIFYD):
            if not os.access(program, os.X_OK):
                raise Failure(f"{program} is missing: run scripts/bootstrap")
        # Its settings are xfconfd's, which the bus would start on demand:
        # started here instead, so that it is known to keep them under `work`.
        if owner_pid(XFCONF) is None:
            with open(os.path.join(work, "xfconfd.log"), "a") as log:
                xfconfd = procs.start([XFCONFD], env=env, stdin=subprocess.DEVNULL,
                                      stdout=log, stderr=subprocess.STDOUT)
            _wait_owned(XFCONF, xfconfd, "xfconfd")
        else:
            _check_private(XFCONF)
        args = [XFCE4_NOTIFYD]
    with open(os.path.join(work, f"{kind}.log"), "a") as log:
        proc = procs.start(args, env=env, stdin=subprocess.DEVNULL, stdout=log,
                           stderr=subprocess.STDOUT)
    _wait_owned(NOTIFICATIONS, proc, kind)
    return proc


def set_do_not_disturb(kind, on):
    """Turns `kind`'s Do Not Disturb on or off with its own tool: "dunst"
    dunstctl set-paused, "xfce4-notifyd" xfconf-query on /do-not-disturb,
    "gnome" gsettings on show-banners with the real dconf backend."""
    value = "true" if on else "false"
    env = None
    if kind == "dunst":
        args = ["dunstctl", "set-paused", value]
    elif kind == "xfce4-notifyd":
        _private_activation()
        _check_private(XFCONF)
        args = ["xfconf-query", "-c", "xfce4-notifyd", "-p", "/do-not-disturb", "-n", "-t",
                "bool", "-s", value]
    elif kind == "gnome":
        _private_activation()
        _check_private(DCONF)
        env = dict(os.environ, GSETTINGS_BACKEND="dconf")
        args = ["gsettings", "set", "org.gnome.desktop.notifications", "show-banners",
                "false" if on else "true"]
    else:
        raise ValueError(f"no Do Not Disturb for {kind!r}")
    if not shutil.which(args[0]):
        raise Failure(f"{args[0]} is missing: run scripts/bootstrap")
    try:
        done = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        raise Failure(f"{' '.join(args)} did not finish in {DEADLINE:.0f} s")
    if done.returncode != 0:
        output = (done.stdout + done.stderr).decode(errors="replace").strip()
        raise Failure(f"{' '.join(args)} failed (exit {done.returncode}): {output}")
    if kind == "gnome":
        # dconf-service has written its database before gsettings returns.
        database = os.path.join(os.environ["XDG_CONFIG_HOME"], "dconf", "user")
        if not os.path.exists(database):
            raise Failure(f"gsettings wrote no {database}: dconf keeps its settings elsewhere")


def main():
    if len(sys.argv) != 4 or sys.argv[1] != "set" or sys.argv[3] not in ("on", "off"):
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    try:
        set_do_not_disturb(sys.argv[2], sys.argv[3] == "on")
    except (Failure, ValueError) as error:
        print(f"notifyservers: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
