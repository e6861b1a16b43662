"""The per-user install on a throw-away home (with-display.sh): scripts/install
lays the test build out as its self-update keeps it, with the launcher, menu
entry, icon and link handler; a second run changes nothing; the installed
program shows the seeded local platform's store, updates itself from the
stand-in's feed (a package signed with a key made here) at quit, and its
start-at-login entry and link handler then start the new version; the
uninstall leaves nothing of the program and keeps the player's data, and
says what it waits for, and how long at most, as it starts to wait.

user_install_test.py SOURCE_DIR BUILD_DIR STANDIN SAMPLE_GAME
"""
import base64
import io
import json
import os
import select
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tarfile
import tempfile
import unittest

from webdriver_support import (end_session, entry_state, http, start_driver, start_standin, signal_found,
                               stop_driver, stop_standin, wait_until, wholly_stopped)

SOURCE = sys.argv[1]
TREE = sys.argv[2]
STANDIN = sys.argv[3]
SAMPLE_GAME = sys.argv[4]
INSTALL = os.path.join(SOURCE, "scripts", "install")
OLD, NEW = "1.0.14", "9.9.9"
APP = "games.vantor.desktop"
MANIFEST = "/desktop/production/latest.json"
SCHEME = "x-scheme-handler/vantor-desktop"

HOME = os.environ["HOME"]
DATA = os.environ["XDG_DATA_HOME"]
CONFIG = os.environ["XDG_CONFIG_HOME"]
ROOT = os.path.join(DATA, "Vantor", "program")
LAUNCHER = os.path.join(HOME, ".local", "bin", "vantor-desktop-ui")
ENTRY = os.path.join(DATA, "applications", APP + ".desktop")
PLAYER_DATA = os.path.join(DATA, "Vantor", "data", "desktop")
# The player's: the data directory (library, games, logs), the sign-in and
# the key that seals it.
PLAYER_FILES = (PLAYER_DATA, os.path.join(DATA, "VantorDesktopCredentials"), os.path.join(CONFIG, "vantor"))
# The ways to quit the program, as the refusal, the README and scripts/run name them.
QUIT_WAYS = ("with \"Quit Vantor Games\" in its tray icon's menu or in Settings → About Vantor Games, with Ctrl+Q in its window "
             "or with Ctrl+C in the terminal that started it (without a tray icon: Settings → About Vantor Games or Ctrl+Q)")
SIZES = ["16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256", "512x512"]


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def snapshot(top):
    """Every entry under top: its kind, mode, time of change and content or target."""
    out = {}
    for folder, names, files in os.walk(top):
        for name in names + files:
            path = os.path.join(folder, name)
            out[os.path.relpath(path, top)] = entry_state(path)
    return out


def entry_exec(path, link=None):
    """An entry's Exec line as argv, its field code replaced by the link."""
    with open(path, encoding="utf-8") as f:
        line = next(line for line in f.read().splitlines() if line.startswith("Exec="))
    argv = shlex.split(line[len("Exec="):].replace("\\\\", "\\"))
    return [link if word in ("%u", "%U") else word for word in argv if word not in ("%u", "%U") or link]


def snapshot_outside(top, skip):
    """The snapshot of top but for what lies under the skipped places."""
    return {path: state for path, state in snapshot(top).items()
            if not any(os.path.join(top, path) == place or os.path.join(top, path).startswith(place + "/")
                       for place in skip)}


def process_state(pid):
    """The process's state letter ("T" when stopped), or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return None


def running(pid):
    """Whether the process runs (one ended but not yet reaped does not)."""
    return process_state(pid) not in (None, "Z", "X")


def pending(pid, number):
    """Whether the signal waits in the process, sent but not yet taken."""
    with open(f"/proc/{pid}/status", encoding="utf-8") as f:
        masks = [int(line.split()[1], 16) for line in f if line.startswith(("SigPnd:", "ShdPnd:"))]
    return any(mask & (1 << (number - 1)) for mask in masks)


def helper_on(lock):
    """The running helper that holds this lock file, by its process id."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.path.basename(os.readlink(f"/proc/{pid}/exe")) != "vantor-desktop-daemon":
                continue
            if any(os.readlink(f"/proc/{pid}/fd/{fd}") == lock for fd in os.listdir(f"/proc/{pid}/fd")):
                return int(pid) if running(pid) else None
        except OSError:
            continue
    return None


def install(*args, path=None):
    env = dict(os.environ, VANTOR_INSTALL_TREE=TREE)
    if path is not None:
        env["PATH"] = path
    return subprocess.run([INSTALL, *args], env=env, capture_output=True, text=True, timeout=300)


def path_hint(launcher):
    """What the install says when the launcher's folder is not on PATH."""
    return (f"install: {os.path.dirname(launcher)} joins PATH at your next login (where ~/.profile adds it, as "
            f"Debian's does); until then the bare name vantor-desktop-ui is not found, so start it with {launcher}\n")


def install_watched(*args):
    """install(), its first line of output read as it comes: that line,
    whether the run was still going then, and the whole run."""
    env = dict(os.environ, VANTOR_INSTALL_TREE=TREE)
    run = subprocess.Popen([INSTALL, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        first = run.stdout.readline() if select.select([run.stdout], [], [], 300)[0] else ""
        going = run.poll() is None
        out, err = run.communicate(timeout=300)
    finally:
        if run.poll() is None:
            run.kill()
            run.wait()
    return first, going, subprocess.CompletedProcess(run.args, run.returncode, first + out, err)


def waiting_line(program, helper):
    """What the uninstall says as it starts to wait for a program it asked to quit."""
    return (f"install: asked Vantor Games (process {program}) to quit; waiting up to 30 seconds for it"
            + (f" and its helper (process {helper})" if helper is not None else "") + " to end\n")


class UserInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vantor-user-install-")
        cls.addClassCleanup(shutil.rmtree, cls.dir, True)
        cls.standin, _, cls.endpoints = start_standin(STANDIN, cls.dir, "--seed", "--sample-game", SAMPLE_GAME)
        cls.control = f"http://127.0.0.1:{cls.endpoints['control_port']}"

    @classmethod
    def tearDownClass(cls):
        stop_standin(cls.standin)

    def assertInstalled(self, version):
        self.assertEqual(os.readlink(os.path.join(ROOT, "current")), version)
        self.assertEqual(sorted(os.listdir(ROOT)), [version, "current"])

    def test_1_install_lays_out_the_program_and_a_second_run_changes_nothing(self):
        # A fresh account: its ~/.local/bin is on no PATH yet.
        bin_folder = os.path.dirname(LAUNCHER)
        self.assertNotIn(bin_folder, os.environ["PATH"].split(":"))
        done = install()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(f"installed version {OLD}", done.stdout)
        # It says how to start it until then, by the launcher's full path.
        self.assertIn(path_hint(LAUNCHER), done.stdout)
        self.assertIsNone(shutil.which("vantor-desktop-ui", path=os.environ["PATH"]))
        self.assertTrue(os.access(LAUNCHER, os.X_OK))
        self.assertInstalled(OLD)
        folder = os.path.join(ROOT, OLD)
        self.assertEqual(sorted(os.listdir(folder)),
                         ["vantor-desktop-control", "vantor-desktop-daemon", "vantor-desktop-game-init",
                          "vantor-desktop-ui"])
        for path in (os.path.join(DATA, "Vantor"), ROOT, folder, os.path.dirname(LAUNCHER),
                     os.path.join(DATA, "applications"), os.path.join(DATA, "icons")):
            self.assertEqual(mode(path), 0o700, path)
        for name in os.listdir(folder):
            self.assertEqual(mode(os.path.join(folder, name)), 0o700, name)
        self.assertEqual(os.readlink(LAUNCHER), os.path.join(ROOT, "current", "vantor-desktop-ui"))
        self.assertEqual(mode(ENTRY), 0o644)
        for size in SIZES:
            self.assertEqual(mode(os.path.join(DATA, "icons", "hicolor", size, "apps", APP + ".png")), 0o644)
        self.assertTrue(os.path.isfile(os.path.join(DATA, "icons", "hicolor", "scalable", "apps", APP + ".svg")))

        valid = subprocess.run(["desktop-file-validate", ENTRY], capture_output=True, text=True)
        self.assertEqual(valid.returncode, 0, valid.stdout + valid.stderr)
        self.assertEqual(entry_exec(ENTRY), [LAUNCHER])
        with open(ENTRY, encoding="utf-8") as f:
            self.assertIn("MimeType=x-scheme-handler/vantor-desktop;", f.read().splitlines())
        query = subprocess.run(["xdg-mime", "query", "default", SCHEME], capture_output=True, text=True)
        self.assertEqual(query.stdout.strip(), APP + ".desktop")
        # Named as the default, not only found by its MimeType.
        with open(os.path.join(CONFIG, "mimeapps.list"), encoding="utf-8") as f:
            self.assertIn(f"{SCHEME}={APP}.desktop", f.read().splitlines())

        before = snapshot(HOME)
        again = install()
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn("nothing changed", again.stdout)
        self.assertEqual(snapshot(HOME), before)
        # Once the folder is on PATH (as written, or with a trailing slash)
        # the bare name reaches the launcher, and the hint is not said.
        for folder in (bin_folder, bin_folder + "/"):
            with self.subTest(path=folder):
                path = os.environ["PATH"] + ":" + folder
                self.assertEqual(os.path.realpath(shutil.which("vantor-desktop-ui", path=path)),
                                 os.path.realpath(LAUNCHER))
                on_path = install(path=path)
                self.assertEqual(on_path.returncode, 0, on_path.stderr)
                self.assertIn("nothing changed", on_path.stdout)
                self.assertNotIn(" joins PATH ", on_path.stdout)
        self.assertEqual(snapshot(HOME), before)

    def test_0_the_readme_says_when_the_launcher_joins_path(self):
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = " ".join(f.read().split())
        # The install step: the next login, and the full path until then.
        step = readme[readme.index("`scripts/install` puts the release programs in"):]
        step = step[:step.index("Installed this way")]
        for words in ("`~/.local/bin` joins `PATH` only at the next login",
                      '`vantor-desktop-ui` alone is "command not found"',
                      "by its full path, `~/.local/bin/vantor-desktop-ui`",
                      "as `scripts/install` says when that folder is not on `PATH`"):
            self.assertIn(words, step)

    def package(self, key, marker):
        """The new version: a program that notes its arguments, signed for its version."""
        program = f'#!/bin/sh\necho "{NEW} $*" >>"{marker}"\n'.encode()
        path = os.path.join(self.dir, "package.tar.gz")
        with tarfile.open(path, "w:gz") as tar:
            info = tarfile.TarInfo("vantor-desktop-ui")
            info.size = len(program)
            info.mode = 0o755
            tar.addfile(info, io.BytesIO(program))
            # The other programs that a package carries.
            for name in ("vantor-desktop-daemon", "vantor-desktop-game-init", "vantor-desktop-control"):
                info = tarfile.TarInfo(name)
                info.size = len(b"#!/bin/sh\n")
                info.mode = 0o755
                tar.addfile(info, io.BytesIO(b"#!/bin/sh\n"))
        subprocess.run(["minisign", "-S", "-s", key + ".key", "-m", path, "-t", f"version:{NEW}"], check=True,
                       stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        with open(path, "rb") as f, open(path + ".minisig", "rb") as s:
            return f.read(), base64.b64encode(s.read()).decode()

    def test_2_the_installed_program_shows_the_store_and_updates_in_place(self):
        key = os.path.join(self.dir, "updater")
        subprocess.run(["minisign", "-G", "-W", "-p", key + ".pub", "-s", key + ".key"], check=True,
                       stdout=subprocess.DEVNULL)
        marker = os.path.join(self.dir, "started")
        body, signature = self.package(key, marker)
        origin = self.endpoints["api_origin"]
        manifest = {"version": NEW, "notes": "", "pub_date": "2026-12-01T00:00:00Z",
                    "platforms": {"linux-x86_64": {"url": f"{origin}/packages/{NEW}.tar.gz", "signature": signature}}}
        http("POST", self.control + "/script", {"path": MANIFEST, "status": 200, "times": 100,
                                                "headers": [["Content-Type", "application/json"]],
                                                "body": json.dumps(manifest)})
        http("POST", self.control + "/script", {"path": f"/packages/{NEW}.tar.gz", "status": 200,
                                                "body_hex": body.hex()})
        with open(os.path.join(key + ".pub"), "rb") as f:
            public = base64.b64encode(f.read()).decode()
        endpoints_file = os.path.join(self.dir, "program-endpoints.json")
        with open(endpoints_file, "w", encoding="utf-8") as f:
            json.dump(dict(self.endpoints, update_feed_origin=origin, updater_public_key=public), f)
        # Start at login was turned on by an earlier program: the start refreshes its entry.
        autostart = os.path.join(CONFIG, "autostart", "Vantor.desktop")
        os.makedirs(os.path.dirname(autostart), mode=0o700, exist_ok=True)
        with open(autostart, "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Vantor\nExec=/gone/vantor-desktop-ui --background\n")

        env = dict(os.environ, VANTOR_PLATFORM_ENDPOINTS=endpoints_file)
        driver, address = start_driver(env)
        session = None
        try:
            answer = http("POST", address + "/session", {"capabilities": {"alwaysMatch": {
                "webkitgtk:browserOptions": {"binary": LAUNCHER, "args": ["--automation"]}}}}, timeout=120)
            self.assertIn("sessionId", answer.get("value", {}), answer)
            session = f"{address}/session/{answer['value']['sessionId']}"

            def page(source):
                return http("POST", session + "/execute/sync", {"script": source, "args": []}).get("value")

            self.assertTrue(wait_until(lambda: page(
                "return document.querySelector('.app-header') !== null && "
                "document.body.innerText.includes('Sample Game')"), 90), "the store shows the seeded catalogue")
            log = os.path.join(PLAYER_DATA, "diagnostics", "app.log")
            self.assertTrue(wait_until(lambda: "update_ready" in open(log, errors="replace").read()
                                       if os.path.exists(log) else False, 120), "the package is downloaded")
            # The login entry that the program wrote names the launcher, not
            # the version folder; the links stay with the install's menu entry.
            self.assertEqual(entry_exec(autostart), [LAUNCHER, "--background"])
            with open(autostart, encoding="utf-8") as f:
                self.assertIn("Name=Vantor Games", f.read().splitlines())
            self.assertEqual(sorted(os.listdir(os.path.join(DATA, "applications"))), [APP + ".desktop"])

            pid = int(subprocess.run(["xdotool", "search", "--name", "^Vantor Games$", "getwindowpid"],
                                     capture_output=True, text=True).stdout.split()[0])
            self.assertEqual(os.path.realpath(f"/proc/{pid}/exe"), os.path.join(ROOT, OLD, "vantor-desktop-ui"))
            signal_found(pid, signal.SIGTERM)
            self.assertTrue(wait_until(lambda: not os.path.exists(f"/proc/{pid}"), 60), "the program quits")
        finally:
            if session:
                end_session(session)
            stop_driver(driver)

        self.assertInstalled(NEW)
        # Start at login, and a link through the default handler, start the new version.
        subprocess.run(entry_exec(autostart), check=True, timeout=30)
        query = subprocess.run(["xdg-mime", "query", "default", SCHEME], capture_output=True, text=True)
        default = os.path.join(DATA, "applications", query.stdout.strip())
        subprocess.run(entry_exec(default, "vantor-desktop://game/game_sample"), check=True, timeout=30)
        subprocess.run(entry_exec(ENTRY, "vantor-desktop://settings"), check=True, timeout=30)
        with open(marker, encoding="utf-8") as f:
            self.assertEqual(f.read().splitlines(), [f"{NEW} --background", f"{NEW} vantor-desktop://game/game_sample",
                                                     f"{NEW} vantor-desktop://settings"])

    def test_3_uninstall_leaves_nothing_of_the_program_and_keeps_the_data(self):
        done = install("--uninstall")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("kept the player's data", done.stdout)
        self.assertTrue(os.path.isdir(PLAYER_DATA))
        # Beside the kept data, the install's record of the folders it made, for the purge.
        record = os.path.join(DATA, "Vantor", ".install-folders")
        self.assertEqual(self.left_of_the_program(keep=PLAYER_FILES + (record,)), [])
        query = subprocess.run(["xdg-mime", "query", "default", SCHEME], capture_output=True, text=True)
        self.assertEqual(query.stdout.strip(), "")
        again = install("--uninstall")
        self.assertEqual(again.returncode, 0, again.stderr)

        purged = install("--uninstall", "--purge")
        self.assertEqual(purged.returncode, 0, purged.stderr)
        self.assertEqual(self.left_of_the_program(keep=()), [])
        # The folders that it made are gone; those that were there before stay.
        self.assertFalse(os.path.exists(os.path.join(HOME, ".local")))
        self.assertFalse(os.path.exists(os.path.join(DATA, "applications")))
        self.assertTrue(os.path.isdir(DATA) and os.path.isdir(CONFIG))

    def test_4_a_purge_while_the_program_runs_waits_for_it_to_quit(self):
        done = install()
        self.assertEqual(done.returncode, 0, done.stderr)
        endpoints_file = os.path.join(self.dir, "running-endpoints.json")
        with open(endpoints_file, "w", encoding="utf-8") as f:
            json.dump(self.endpoints, f)
        program = subprocess.Popen([LAUNCHER], env=dict(os.environ, VANTOR_PLATFORM_ENDPOINTS=endpoints_file))
        try:
            lock = os.path.join(PLAYER_DATA, "daemon.lock")
            self.assertTrue(wait_until(lambda: helper_on(lock), 120), "its helper runs")
            helper = helper_on(lock)
            # The page has its web view data in the home by now.
            storage = os.path.join(DATA, APP)
            self.assertTrue(wait_until(lambda: os.path.isdir(storage), 60), "the web view's data folder")

            first, _, purged = install_watched("--uninstall", "--purge")
            self.assertEqual(purged.returncode, 0, purged.stderr)
            self.assertEqual(first, waiting_line(program.pid, helper), purged.stdout)
            # Both had ended when it went ahead: nothing of theirs is written afterwards.
            self.assertEqual(program.poll(), 0, "the program quit through its quit sequence: " + purged.stdout)
            self.assertFalse(running(helper), "its helper ended")
            self.assertEqual(self.left_of_the_program(keep=()), [])
            self.assertIn("quit the running Vantor Games first", purged.stdout)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()

    def test_5_a_program_that_does_not_quit_stops_the_uninstall_and_keeps_its_helper(self):
        for case, start, end in (("hung", self.start_hung, self.end_hung),
                                 ("stopped", self.start_stopped, self.end_stopped)):
            with self.subTest(case):
                done = install()
                self.assertEqual(done.returncode, 0, done.stderr)
                program, helper, said, live = start()
                try:
                    before = snapshot_outside(HOME, live)
                    existed = [place for place in live if os.path.isdir(place)]
                    first, going, refused = install_watched("--uninstall", "--purge")
                    self.assertEqual(refused.returncode, 1, refused.stdout)
                    self.assertIn(f"install: {said}\n", refused.stderr)
                    # Said as the wait started, not once it had ended.
                    self.assertEqual(first, waiting_line(program.pid, helper))
                    self.assertTrue(going, "the line came as the wait started")
                    # As said: the program was asked (its SIGTERM waits in
                    # it, blocked or stopped) and did not quit ...
                    self.assertIsNone(program.poll())
                    self.assertTrue(pending(program.pid, signal.SIGTERM), "the program was asked to quit")
                    # ... and the helper of a program that is still there is
                    # that program's, left running and never asked.
                    if helper is not None:
                        self.assertEqual(helper_on(os.path.join(PLAYER_DATA, "daemon.lock")), helper)
                        self.assertNotIn(process_state(helper), ("T", "t"))
                        self.assertFalse(pending(helper, signal.SIGTERM), "the helper was asked")
                    self.assertEqual(snapshot_outside(HOME, live), before)
                    for place in existed:
                        self.assertTrue(os.path.isdir(place), place)
                finally:
                    end(program, helper)
        done = install("--uninstall", "--purge")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.left_of_the_program(keep=()), [])
        # The README and scripts/run's words name the same ways (the script's
        # with its quotes escaped).
        for path in ("README.md", os.path.join("scripts", "run")):
            with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
                self.assertIn(QUIT_WAYS, " ".join(f.read().replace('\\"', '"').split()), path)

    def test_6_a_helper_started_by_hand_is_asked_to_end(self):
        done = install()
        self.assertEqual(done.returncode, 0, done.stderr)
        endpoints_file = os.path.join(self.dir, "by-hand-endpoints.json")
        with open(endpoints_file, "w", encoding="utf-8") as f:
            json.dump(self.endpoints, f)
        # Its input held open, as a program holds it: it ends only when asked.
        daemon = os.path.join(os.path.dirname(os.path.realpath(LAUNCHER)), "vantor-desktop-daemon")
        helper = subprocess.Popen([daemon, "--data-dir", PLAYER_DATA], stdin=subprocess.PIPE,
                                  env=dict(os.environ, VANTOR_PLATFORM_ENDPOINTS=endpoints_file))
        try:
            lock = os.path.join(PLAYER_DATA, "daemon.lock")
            self.assertEqual(wait_until(lambda: helper_on(lock), 60), helper.pid, "the helper runs")
            first, going, purged = install_watched("--uninstall", "--purge")
            self.assertEqual(purged.returncode, 0, purged.stderr)
            self.assertEqual(first, f"install: waiting up to 30 seconds for the helper of Vantor Games (process "
                                    f"{helper.pid}) to end; it runs without the program, and is asked to end after "
                                    "10 seconds\n")
            self.assertTrue(going, "the line came as the wait started")
            # Asked, it ended before the removal.
            self.assertEqual(helper.poll(), 0, purged.stdout)
            self.assertIn("quit the running Vantor Games first", purged.stdout)
            self.assertEqual(self.left_of_the_program(keep=()), [])
        finally:
            helper.stdin.close()
            if helper.poll() is None:
                helper.kill()
            helper.wait()

    def start_hung(self):
        """A desktop program of this home that takes no quit request: a copy
        of sleep that blocks SIGTERM, without a helper."""
        stuck = os.path.join(self.dir, "stuck", "vantor-desktop-ui")
        os.makedirs(os.path.dirname(stuck), exist_ok=True)
        with open("/bin/sleep", "rb") as source, open(stuck, "wb") as copy:
            copy.write(source.read())
        os.chmod(stuck, 0o755)
        program = subprocess.Popen([stuck, "600"],
                                   preexec_fn=lambda: signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM}))
        self.assertTrue(wait_until(lambda: running(program.pid) and os.path.realpath(
            f"/proc/{program.pid}/exe") == os.path.realpath(stuck), 10))
        said = (f"Vantor Games did not quit when asked to (process {program.pid} ({stuck})); nothing was changed. "
                f"Quit it {QUIT_WAYS}, and run this again.")
        return program, None, said, ()

    def end_hung(self, program, helper):
        program.kill()
        program.wait()

    def start_stopped(self):
        """The installed program with its helper, stopped (SIGSTOP)."""
        endpoints_file = os.path.join(self.dir, "stopped-endpoints.json")
        with open(endpoints_file, "w", encoding="utf-8") as f:
            json.dump(self.endpoints, f)
        program = subprocess.Popen([LAUNCHER], env=dict(os.environ, VANTOR_PLATFORM_ENDPOINTS=endpoints_file))
        lock = os.path.join(PLAYER_DATA, "daemon.lock")
        self.assertTrue(wait_until(lambda: helper_on(lock), 120), "its helper runs")
        helper = helper_on(lock)
        storage = os.path.join(DATA, APP)
        self.assertTrue(wait_until(lambda: os.path.isdir(storage), 60), "the web view's data folder")
        os.kill(program.pid, signal.SIGSTOP)
        self.assertTrue(wait_until(lambda: wholly_stopped(program.pid), 10, 0.005), "the program stops")
        folder = os.path.dirname(os.path.realpath(LAUNCHER))
        said = (f"Vantor Games is stopped (process {program.pid} ({os.path.join(folder, 'vantor-desktop-ui')})): "
                "it was asked to quit and will quit when it runs again; its helper (process "
                f"{helper} ({os.path.join(folder, 'vantor-desktop-daemon')})) was not asked and ends with it; "
                f"nothing was changed. Let it run again (kill -CONT {program.pid}) and it quits; then run this again.")
        # What runs writes on meanwhile: the helper its data directory, the
        # web processes their data and caches.
        return program, helper, said, (PLAYER_DATA, storage, os.path.join(os.environ["XDG_CACHE_HOME"], APP))

    def end_stopped(self, program, helper):
        # Continued, it takes the quit request that the uninstall sent, and
        # its helper ends with it.
        os.kill(program.pid, signal.SIGCONT)
        try:
            self.assertEqual(program.wait(60), 0, "the program quits through its quit sequence")
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
        self.assertTrue(wait_until(lambda: not running(helper), 30), "its helper ends")

    def left_of_the_program(self, keep):
        """What find lists under the home that names the program, but for the
        kept places and the session's runtime folder (sockets, the tray's picture)."""
        found = subprocess.run(["find", HOME, "-mindepth", "1"], capture_output=True, text=True,
                               check=True).stdout.splitlines()
        runtime = os.environ["XDG_RUNTIME_DIR"]
        left = []
        for path in found:
            if path == runtime or path.startswith(runtime + "/"):
                continue
            relative = os.path.relpath(path, HOME)
            if "vantor" not in relative.lower():
                continue
            if any(path == place or path.startswith(place + "/") or place.startswith(path + "/") for place in keep):
                continue
            left.append(relative)
        return left


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2, failfast=True)
