# SPDX-License-Identifier: MIT
"""What the tests that drive the real program on a private desktop share:
their processes, a private X server and session bus, waits with a deadline,
and a score feed on 127.0.0.1 that serves one card at a time.

Every wait polls with a generous deadline; nothing is decided by a sleep.
Every process started runs in a process group of its own and is ended at
the close, whatever happened.
"""

import argparse
import contextlib
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SKIPPED = 77
# Each wait is for something that takes well under a second on an idle
# machine; the deadline allows for a loaded one.
DEADLINE = 90.0


class Failure(Exception):
    pass


class Processes:
    """The processes this test started, each leading a process group of
    its own, so that what they start in turn (the buses' helpers) ends
    with them."""

    def __init__(self):
        self.started = []

    def start(self, args, **kwargs):
        proc = subprocess.Popen(args, start_new_session=True, **kwargs)
        self.started.append(proc)
        return proc

    def stop_all(self):
        for proc in reversed(self.started):
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait()
            # Helpers that outlive their leader still carry its group id.
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def read_line(fd, what, proc):
    """The first line written to `fd`, within the deadline."""
    data = b""
    end = time.monotonic() + DEADLINE
    while b"\n" not in data:
        left = end - time.monotonic()
        if left <= 0:
            raise Failure(f"{what} did not start in {DEADLINE:.0f} s")
        ready, _, _ = select.select([fd], [], [], min(left, 1.0))
        if ready:
            chunk = os.read(fd, 4096)
            if not chunk:
                raise Failure(f"{what} ended before it was ready (exit {proc.poll()})")
            data += chunk
        elif proc.poll() is not None:
            raise Failure(f"{what} ended before it was ready (exit {proc.returncode})")
    return data.split(b"\n", 1)[0].decode().strip()


def start_x(procs):
    xvfb = shutil.which("Xvfb")
    if not xvfb:
        raise Failure("Xvfb is missing: run scripts/bootstrap")
    read_end, write_end = os.pipe()
    proc = procs.start(
        [xvfb, "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        return ":" + read_line(read_end, "Xvfb", proc)
    finally:
        os.close(read_end)


def start_session_bus(procs):
    daemon = shutil.which("dbus-daemon")
    if not daemon:
        raise Failure("dbus-daemon is missing: run scripts/bootstrap")
    proc = procs.start([daemon, "--session", "--nofork", "--print-address=1"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL)
    return read_line(proc.stdout.fileno(), "the session bus", proc)


def wait_for(what, check, pump):
    """Polls `check` until it returns something true, pumping events."""
    end = time.monotonic() + DEADLINE
    last = None
    while time.monotonic() < end:
        pump()
        try:
            result = check()
        except Failure:
            raise
        except Exception as error:  # the tree changes while it is read
            result, last = None, error
        if result:
            return result
        pump(0.1)
    detail = f" (last error: {last})" if last else ""
    raise Failure(f"gave up waiting for {what} after {DEADLINE:.0f} s{detail}")


class Feed:
    """One card at a time on 127.0.0.1, whatever the path asked for; with
    another `status` than 200, an error page instead."""

    def __init__(self, card):
        self.card = card.encode()
        self.status = 200
        self.requests = 0
        feed = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                feed.requests += 1
                body = feed.card if feed.status == 200 else b"Service unavailable"
                self.send_response(feed.status)
                self.send_header("Content-Type", "text/xml")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self):
        return f"http://127.0.0.1:{self.server.server_address[1]}/cricketcard/aspfiles/coke.asp"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def test_main(name, run, option="app", program="the stumpwatch executable"):
    """The command line these tests share: --app PROGRAM (or --OPTION)
    runs `run(program, work, procs)` with a scratch folder and the process
    list, and ends every process and the folder whatever happens; --skip WHY
    says why it is skipped. Returns the exit status (77 when skipped)."""
    def log(text):
        print(f"{name}: {text}", flush=True)

    parser = argparse.ArgumentParser()
    parser.add_argument(f"--{option}", dest="program", metavar=option.upper(), help=program)
    parser.add_argument("--skip", help="skip the test and say why")
    args = parser.parse_args()
    if args.skip:
        log(f"skipped: {args.skip}")
        return SKIPPED
    if not args.program:
        parser.error(f"--{option} is required")

    # ctest ends a test that overruns with a signal: the processes still go.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    started = time.monotonic()
    procs = Processes()
    work = tempfile.mkdtemp(prefix=f"stumpwatch-{name}-")
    try:
        run(os.path.abspath(args.program), work, procs)
    except (Failure, subprocess.TimeoutExpired) as failure:
        log(f"FAIL: {failure}")
        return 1
    finally:
        procs.stop_all()
        shutil.rmtree(work, ignore_errors=True)
    log(f"PASS in {time.monotonic() - started:.1f} s")
    return 0


def enter_session(procs, work):
    """Starts a private X server and session bus and points this process
    (and what it starts) at them, with a runtime folder of its own under
    `work`. Returns the display and the bus address."""
    display = start_x(procs)
    bus = start_session_bus(procs)
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    os.environ.update({"DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": bus,
                       "XDG_RUNTIME_DIR": runtime})
    for name in ("WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS"):
        os.environ.pop(name, None)
    return display, bus


def glib_pump():
    """pump(seconds): delivers the D-Bus traffic that has come in to this
    process's GLib main context, then keeps doing so for `seconds`."""
    from gi.repository import GLib
    context = GLib.MainContext.default()

    def pump(seconds=0.0):
        end = time.monotonic() + seconds
        while True:
            while context.pending():
                context.iteration(False)
            if time.monotonic() >= end:
                return
            time.sleep(0.02)
    return pump


def stored_settings(work, app):
    """A settings folder under `work` holding the program's settings, so
    that no Options dialog comes first: a poll every second and, of the
    alerts, only those always raised. Returns it, for XDG_CONFIG_HOME."""
    config = os.path.join(work, "config")
    os.makedirs(os.path.join(config, "StumpWatch"))
    with open(os.path.join(config, "StumpWatch", os.path.basename(app) + ".conf"), "w") as f:
        f.write("[StumpWatch]\nNotify=0\nSecs=1\n")
    return config


@contextlib.contextmanager
def running_program(procs, app, env, work, log):
    """Starts the program with `env`, its output kept in a file under
    `work`, and yields its process. A Failure inside the block shows that
    output through `log` before it goes on."""
    path = os.path.join(work, "stumpwatch.log")
    with open(path, "w") as output:
        proc = procs.start([app], env=env, stdin=subprocess.DEVNULL, stdout=output,
                           stderr=subprocess.STDOUT)
    try:
        yield proc
    except Failure:
        with open(path) as f:
            text = f.read().strip()
        if text:
            log("the program's output:\n" + text)
        raise
