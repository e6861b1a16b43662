"""Self-update of the real program from the stand-in's feed: the program runs
from a version folder behind the link "current", as scripts/install lays it
out, finds 9.9.9 in the feed, downloads its package (slow chunks, no
Content-Length) signed by a key made here with minisign, and installs it at
quit once its daemon has ended, removing the version that ran; the new
version's daemon and control tool then run. A package whose signature does
not verify, or that lacks one of the installed programs, is never installed.

self_update_test.py PROGRAM DAEMON STANDIN SOURCE_DIR BUILD_DIR
"""
import base64
import io
import json
import os
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

from webdriver_support import (end_session, http, start_driver, start_standin, signal_found,
                               stop_driver, stop_standin, wait_until, wholly_stopped)

PROGRAM = sys.argv[1]
DAEMON = sys.argv[2]
STANDIN = sys.argv[3]
INSTALL = os.path.join(sys.argv[4], "scripts", "install")
TREE = sys.argv[5]
# A tray for the programs started in the background to stay hidden behind.
WATCHER = os.path.join(sys.argv[4], "ui", "tests", "peers", "status_notifier_watcher.py")
VERSION = "9.9.9"
MANIFEST = "/desktop/production/latest.json"
NEW_PROGRAM = b"#!/bin/sh\necho 9.9.9\n"
# The other programs that a package carries.
PROGRAMS = ("vantor-desktop-daemon", "vantor-desktop-game-init", "vantor-desktop-control")


def b64(path):
    with open(path, "rb") as f:
        return base64.b64encode(f.read()).decode()


class SelfUpdate(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vantor-self-update-")
        tray_record = os.path.join(self.dir, "tray")
        self.tray = subprocess.Popen(["/usr/bin/python3", WATCHER, tray_record])
        self.assertTrue(wait_until(lambda: read_text(tray_record).startswith("ready"), 30), "the tray's watcher starts")
        self.standin, _, self.endpoints = start_standin(STANDIN, self.dir)
        self.control = f"http://127.0.0.1:{self.endpoints['control_port']}"
        # A data folder of each test's own: the logs of one never answer for another.
        self.xdg_data = os.path.join(self.dir, "data")
        self.data = os.path.join(self.xdg_data, "Vantor", "data", "desktop")
        # The running version and its link, installed as a player installs it.
        self.root = os.path.join(self.xdg_data, "Vantor", "program")
        subprocess.run([INSTALL], env=dict(os.environ, XDG_DATA_HOME=self.xdg_data, VANTOR_INSTALL_TREE=TREE),
                       check=True, stdout=subprocess.DEVNULL)
        self.assertEqual(os.readlink(os.path.join(self.root, "current")), "1.0.14")
        # The key that signs the stand-in's packages, made for this test.
        self.key = os.path.join(self.dir, "updater")
        subprocess.run(["minisign", "-G", "-W", "-p", self.key + ".pub", "-s", self.key + ".key"], check=True,
                       stdout=subprocess.DEVNULL)
        endpoints = dict(self.endpoints, update_feed_origin=self.endpoints["api_origin"],
                         updater_public_key=b64(self.key + ".pub"))
        self.endpoints_file = os.path.join(self.dir, "program-endpoints.json")
        with open(self.endpoints_file, "w", encoding="utf-8") as f:
            json.dump(endpoints, f)
        self.program = None

    def tearDown(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        self.tray.terminate()
        self.tray.wait(10)
        stop_standin(self.standin)
        shutil.rmtree(self.dir, ignore_errors=True)

    def package(self, signed_version=VERSION, program=NEW_PROGRAM, left_out=()):
        """The new version's tar.gz (a small program, and the other
        programs as scripts that run the built ones) and its signature file."""
        path = os.path.join(self.dir, "package.tar.gz")
        files = {os.path.basename(PROGRAM): program}
        for name in PROGRAMS:
            files[name] = b'#!/bin/sh\nexec "%s" "$@"\n' % os.path.join(os.path.dirname(DAEMON), name).encode()
        with tarfile.open(path, "w:gz") as tar:
            for name, content in files.items():
                if name in left_out:
                    continue
                info = tarfile.TarInfo(name)
                info.size = len(content)
                info.mode = 0o755
                tar.addfile(info, io.BytesIO(content))
            filler = os.urandom(3 << 20)  # enough bytes for several pieces
            info = tarfile.TarInfo("filler.bin")
            info.size = len(filler)
            tar.addfile(info, io.BytesIO(filler))
        subprocess.run(["minisign", "-S", "-s", self.key + ".key", "-m", path, "-t", f"version:{signed_version}"],
                       check=True, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        with open(path, "rb") as f:
            return f.read(), b64(path + ".minisig")

    def offer(self, body, signature, chunk_size=1 << 20, chunk_delay_ms=20):
        origin = self.endpoints["api_origin"]
        manifest = {"version": VERSION, "notes": "", "pub_date": "2026-12-01T00:00:00Z", "highlights": ["New map"],
                    "platforms": {"linux-x86_64": {"url": f"{origin}/packages/{VERSION}.tar.gz",
                                                   "signature": signature}}}
        http("POST", self.control + "/script", {"path": MANIFEST, "status": 200, "times": 100,
                                                "headers": [["Content-Type", "application/json"]],
                                                "body": json.dumps(manifest)})
        # No Content-Length, in slow pieces.
        http("POST", self.control + "/script", {"path": f"/packages/{VERSION}.tar.gz", "status": 200,
                                                "body_hex": body.hex(), "chunked": True,
                                                "chunk_size": chunk_size, "chunk_delay_ms": chunk_delay_ms})

    def start(self):
        env = dict(os.environ, VANTOR_PLATFORM_ENDPOINTS=self.endpoints_file, XDG_DATA_HOME=self.xdg_data)
        program = os.path.join(self.root, "1.0.14", os.path.basename(PROGRAM))
        self.program = subprocess.Popen([program, "--background"], env=env)

    def log_says(self, message):
        try:
            with open(os.path.join(self.data, "diagnostics", "app.log"), encoding="utf-8", errors="replace") as f:
                return message in f.read()
        except OSError:
            return False

    def requests(self, path):
        return [entry for entry in http("GET", self.control + "/log") if entry["path"] == path]

    def daemons(self):
        out = []
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    if f.read().split(b"\0")[0].startswith(os.path.join(self.root, "1.0.14").encode()) and \
                            entry != str(self.program.pid):
                        out.append(int(entry))
            except (OSError, ValueError):
                pass
        return out

    def test_quit_installs_once_the_daemon_has_ended(self):
        body, signature = self.package()
        self.offer(body, signature)
        self.start()
        self.assertTrue(wait_until(lambda: self.log_says("update_ready"), 120), "the package is downloaded")
        self.assertTrue(self.requests(MANIFEST))
        self.assertTrue(self.requests(f"/packages/{VERSION}.tar.gz")[0]["completed"])
        self.assertTrue(wait_until(self.daemons, 60), "the page started its daemon")
        self.assertEqual(os.readlink(os.path.join(self.root, "current")), "1.0.14")

        self.program.send_signal(signal.SIGTERM)
        self.assertEqual(self.program.wait(60), 0)
        self.assertEqual(self.daemons(), [], "the daemon ended first")
        self.assertEqual(os.readlink(os.path.join(self.root, "current")), VERSION)
        self.assertEqual(sorted(os.listdir(self.root)), [VERSION, "current"], "the version that ran is gone")
        installed = os.path.join(self.root, "current", os.path.basename(PROGRAM))
        self.assertTrue(os.access(installed, os.X_OK))
        with open(installed, "rb") as new:
            self.assertEqual(new.read(), NEW_PROGRAM)
        # The new version's daemon and control tool run, as a player runs them.
        current = os.path.join(self.root, "current")
        for name in PROGRAMS:
            self.assertTrue(os.access(os.path.join(current, name), os.X_OK), f"{name} runs")
        daemon = subprocess.Popen([os.path.join(current, "vantor-desktop-daemon"), "--data-dir", self.data],
                                  stdin=subprocess.PIPE)
        try:
            def status():
                return subprocess.run([os.path.join(current, "vantor-desktop-control"), "status", "--data-dir",
                                       self.data], capture_output=True, text=True, timeout=30)
            self.assertTrue(wait_until(lambda: status().returncode == 0, 30), status())
            self.assertEqual(json.loads(status().stdout)["state"], "ready")
        finally:
            daemon.stdin.close()
            daemon.wait(30)

    def test_a_log_out_installs_once_after_the_daemon_has_ended(self):
        # A log-out sends SIGTERM and SIGHUP together: one quit, which lets
        # the daemon go, waits for its end and only then installs, and the
        # program ends only after that. The daemon is held stopped for a
        # while once let go, so that an install that does not wait for it, or
        # an end that does not wait for the install, shows.
        body, signature = self.package()
        self.offer(body, signature, chunk_delay_ms=0)
        self.start()
        self.assertTrue(wait_until(lambda: self.log_says("update_ready"), 120), "the package is downloaded")
        daemons = wait_until(self.daemons, 60)
        self.assertEqual(len(daemons), 1, daemons)
        daemon = daemons[0]
        current = os.path.join(self.root, "current")
        partial = os.path.join(self.root, f".{VERSION}.partial")

        def installing():
            return os.readlink(current) != "1.0.14" or os.path.exists(partial) or \
                os.path.exists(os.path.join(self.root, VERSION))

        # The window's end of the daemon's standard input.
        daemon_input = os.readlink(f"/proc/{daemon}/fd/0")
        self.assertTrue(daemon_input.startswith("pipe:"), daemon_input)

        def input_held():
            for fd in os.listdir(f"/proc/{self.program.pid}/fd"):
                try:
                    if os.readlink(f"/proc/{self.program.pid}/fd/{fd}") == daemon_input:
                        return True
                except OSError:
                    pass
            return False
        self.assertTrue(input_held())

        os.kill(daemon, signal.SIGSTOP)
        try:
            self.assertTrue(wait_until(lambda: wholly_stopped(daemon), 10, 0.005), "the daemon stops")
            self.program.send_signal(signal.SIGTERM)
            self.program.send_signal(signal.SIGHUP)
            self.assertTrue(wait_until(lambda: not input_held(), 30, 0.01), "the quit lets the daemon go")
            held = time.monotonic() + 2
            while time.monotonic() < held:
                self.assertIsNone(self.program.poll(), "the program ended while its daemon ran")
                self.assertFalse(installing(), "installed while the daemon ran")
                time.sleep(0.01)
        finally:
            os.kill(daemon, signal.SIGCONT)
        # Every look that finds the install begun finds the daemon gone.
        deadline = time.monotonic() + 60
        while self.program.poll() is None and time.monotonic() < deadline:
            if installing():
                self.assertFalse(os.path.exists(f"/proc/{daemon}"), "installed before the daemon had ended")
            time.sleep(0.002)
        self.assertEqual(self.program.wait(10), 0)
        self.assertFalse(os.path.exists(f"/proc/{daemon}"))
        self.assertEqual(os.readlink(current), VERSION)
        self.assertEqual(sorted(os.listdir(self.root)), [VERSION, "current"], "installed once, whole")
        self.assertFalse(self.log_says("update_install_failed"))
        self.assertFalse(self.log_says("helper_stop_timed_out"), "the wait ended with the daemon")
        with open(os.path.join(self.data, "diagnostics", "helper.log"), encoding="utf-8", errors="replace") as f:
            self.assertIn("helper_stopped", f.read(), "the daemon stopped in order")
        self.assertEqual(len(self.requests(f"/packages/{VERSION}.tar.gz")), 1)
        with open(os.path.join(current, os.path.basename(PROGRAM)), "rb") as new:
            self.assertEqual(new.read(), NEW_PROGRAM)

    def test_a_package_without_the_game_init_is_refused(self):
        body, signature = self.package(left_out=("vantor-desktop-game-init",))
        self.offer(body, signature, chunk_delay_ms=0)
        self.start()
        self.assertTrue(wait_until(lambda: self.log_says("update_ready"), 120), "the package is downloaded")
        self.program.send_signal(signal.SIGTERM)
        self.assertEqual(self.program.wait(60), 0)
        self.assertTrue(self.log_says("update_install_failed"))
        self.assertTrue(self.log_says("the package holds no vantor-desktop-game-init"))
        self.assertEqual(os.readlink(os.path.join(self.root, "current")), "1.0.14")
        self.assertEqual(sorted(os.listdir(self.root)), ["1.0.14", "current"])

    def test_a_package_signed_for_another_version_is_never_installed(self):
        body, signature = self.package(signed_version="9.9.8")
        self.offer(body, signature)
        self.start()
        self.assertTrue(wait_until(lambda: self.log_says("update_check_failed"), 120))
        self.assertFalse(self.log_says("update_ready"))
        self.program.send_signal(signal.SIGTERM)
        self.assertEqual(self.program.wait(60), 0)
        self.assertEqual(os.readlink(os.path.join(self.root, "current")), "1.0.14")
        self.assertEqual(sorted(os.listdir(self.root)), ["1.0.14", "current"])

    def test_restart_installs_and_the_new_program_shows_its_window(self):
        # The new version runs the built program through a script, with the arguments it was given.
        body, signature = self.package(program=b'#!/bin/sh\nexec "%s" "$@"\n' % PROGRAM.encode())
        self.offer(body, signature, chunk_size=256 << 10, chunk_delay_ms=400)
        env = dict(os.environ, VANTOR_PLATFORM_ENDPOINTS=self.endpoints_file, XDG_DATA_HOME=self.xdg_data)
        driver, address = start_driver(env)
        session = None
        try:
            program = os.path.join(self.root, "1.0.14", os.path.basename(PROGRAM))
            answer = http("POST", address + "/session", {"capabilities": {"alwaysMatch": {
                "webkitgtk:browserOptions": {"binary": program, "args": ["--automation", "--background"]}}}},
                timeout=120)
            session = f"{address}/session/{answer['value']['sessionId']}"

            def invoke(command, args):
                return http("POST", session + "/execute/async", {"script": (
                    "const [command, args, done] = arguments;"
                    "window.vantorNative.invoke(command, args).then("
                    "  (value) => done({ ok: value ?? null }), (error) => done({ error: error ?? null }));"),
                    "args": [command, args]}, timeout=60).get("value")

            self.assertTrue(wait_until(lambda: http("POST", session + "/execute/sync", {
                "script": "return !!window.vantorNative", "args": []}).get("value"), 60))
            # The page's "desktop-update" events, with their times.
            http("POST", session + "/execute/async", {"script": (
                "const [done] = arguments; window.__updates = [];"
                "const callback = window.vantorNative.registerCallback("
                "  (message) => window.__updates.push([performance.now(), message.payload]));"
                "window.vantorNative.invoke('event:listen', { event: 'desktop-update', target: { kind: 'any' },"
                "  handler: callback }).then(() => done(true));"), "args": []})
            downloading = wait_until(lambda: (invoke("desktop_update", {"action": "status"})["ok"] or {})
                                     .get("phase") == "downloading" and
                                     invoke("desktop_update", {"action": "status"})["ok"], 60)
            self.assertTrue(downloading, "the download shows")
            self.assertIsNone(downloading["total"], "no length, no total")
            self.assertEqual(invoke("desktop_update", {"action": "restart"}), {"error": "unavailable"})
            self.assertTrue(wait_until(lambda: (invoke("desktop_update", {"action": "status"})["ok"] or {})
                                       .get("phase") == "ready", 60))
            self.assertFalse(windows_shown(), "started in the background")
            events = http("POST", session + "/execute/sync", {"script": "return window.__updates;", "args": []})["value"]
            progress = [(time, payload) for time, payload in events if payload and payload["phase"] == "downloading"]
            self.assertGreaterEqual(len(progress), 3, events)
            self.assertEqual(events[-1][1]["phase"], "ready")
            self.assertTrue(all(payload["total"] is None for _, payload in progress))
            received = [payload["received"] for _, payload in progress]
            self.assertEqual(received, sorted(received))
            # At most four a second.
            span = (progress[-1][0] - progress[0][0]) / 1000
            self.assertLessEqual(len(progress), 4 * span + 1, events)
            # Hidden behind the tray its window may not exist yet: the process by its program.
            pid = int(subprocess.run(["pgrep", "-o", "-f", program], capture_output=True, text=True).stdout.split()[0])

            # The answer never comes: the program starts again from the new version.
            http("POST", session + "/execute/sync", {"script": (
                "window.vantorNative.invoke('desktop_update', { action: 'restart' }); return true;"), "args": []})
            self.assertTrue(wait_until(lambda: os.path.islink(os.path.join(self.root, "current")) and
                                       os.readlink(os.path.join(self.root, "current")) == VERSION, 60))
            self.assertTrue(wait_until(windows_shown, 60), "the new program shows its window despite --background")
            self.assertTrue(os.path.exists(f"/proc/{pid}"), "the same process, started again")
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                self.assertIn(b"--background", f.read().split(b"\0"))
            flag = os.path.join(self.xdg_data, "games.vantor.desktop", "show-after-update")
            self.assertTrue(wait_until(lambda: not os.path.exists(flag), 30), "the flag is taken at the start")
            signal_found(pid, signal.SIGTERM)
            wait_until(lambda: not os.path.exists(f"/proc/{pid}"), 30)
        finally:
            if session:
                end_session(session)
            stop_driver(driver)


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


def windows_shown():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vantor Games$"],
                           capture_output=True, text=True)
    return found.stdout.split()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
