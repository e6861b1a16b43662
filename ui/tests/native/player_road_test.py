"""The player's road in the real desktop program: first start, sign in from
the dialog, find the sample game in the store, install it from its buy
panel with the progress showing, play it, stop it, sign out and in, quit,
start again and find the session and the game still there.

The program runs with "--automation" (test builds only) under WebKitGTK's
WebDriver, on a virtual display in a throw-away home (with-display.sh),
with its own daemon and the seeded platform stand-in, whose sample game is
a native program built with the tests. Screenshots of each step go to the
output folder (VANTOR_TEST_OUTPUT, else a folder in the build's temporary
space) and are checked non-blank.

player_road_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from webdriver_support import (distinct_bytes, end_session, http, new_session, start_driver, start_standin, stop_driver,
                               stop_standin, wait_until)

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
TITLE = "Sample Game"
# What a game may see of the daemon's environment.
ALLOWED_ENVIRONMENT = {
    "HOME", "USER", "LOGNAME", "SHELL", "PATH", "LANG", "LC_ALL", "LC_CTYPE", "TMPDIR", "USERNAME", "USERPROFILE",
    "USERDOMAIN", "HOMEDRIVE", "HOMEPATH", "APPDATA", "LOCALAPPDATA", "PROGRAMDATA", "ProgramData", "ProgramFiles",
    "ProgramFiles(x86)", "ProgramW6432", "CommonProgramFiles", "CommonProgramFiles(x86)", "CommonProgramW6432",
    "PUBLIC", "ALLUSERSPROFILE", "COMPUTERNAME", "NUMBER_OF_PROCESSORS", "PROCESSOR_ARCHITECTURE",
    "PROCESSOR_IDENTIFIER", "OS", "PATHEXT", "SystemDrive", "SystemRoot", "WINDIR", "TEMP", "TMP",
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR", "PULSE_SERVER",
}






def home_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        for item in f.read().split(b"\0"):
            if item.startswith(b"HOME="):
                return item[5:].decode(errors="replace")
    return None


def processes(name):
    """This test's process ids (they share its throw-away home; other tests
    run beside it) whose command line names this executable (by its file
    name)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
            with open(f"/proc/{entry}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state != "Z" and argv and os.path.basename(argv[0].decode(errors="replace")) == name:
            try:
                if home_of(entry) != os.environ.get("HOME"):
                    continue
            except OSError:
                continue
            found.append(int(entry))
    return found


def environment_names(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        return {item.split(b"=", 1)[0].decode() for item in f.read().split(b"\0") if item}


class PlayerRoadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if "HOME" not in os.environ or not os.environ["HOME"].startswith(tempfile.gettempdir()):
            raise unittest.SkipTest("runs only in with-display.sh's throw-away home")
        cls.dir = tempfile.mkdtemp(prefix="vantor-road-")
        cls.output = os.environ.get("VANTOR_TEST_OUTPUT") or os.path.join(cls.dir, "shots")
        os.makedirs(cls.output, exist_ok=True)
        cls.standin, endpoints_file, cls.endpoints = start_standin(STANDIN, cls.dir, "--seed", "--sample-game",
                                                                   SAMPLE_GAME)
        cls.control = f"http://127.0.0.1:{cls.endpoints['control_port']}"
        cls.env = dict(os.environ, VANTOR_PLATFORM_ENDPOINTS=endpoints_file)
        # The program through a wrapper that keeps its exit status.
        cls.status_file = os.path.join(cls.dir, "program-status")
        cls.wrapper = os.path.join(cls.dir, "program.sh")
        with open(cls.wrapper, "w") as f:
            f.write(f"#!/bin/sh\n'{PROGRAM}' \"$@\"\necho $? >> '{cls.status_file}'\n")
        os.chmod(cls.wrapper, 0o755)
        cls.driver, cls.webdriver = start_driver(cls.env)
        cls.session = None

    @classmethod
    def tearDownClass(cls):
        cls.end_session()
        stop_driver(cls.driver)
        for pid in processes("SampleGame.exe"):
            os.kill(pid, signal.SIGKILL)
        stop_standin(cls.standin)
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def start_program(cls):
        cls.session = new_session(cls.webdriver, cls.wrapper)

    @classmethod
    def end_session(cls):
        if cls.session:
            end_session(cls.session)
            cls.session = None

    # --- the page ---------------------------------------------------------------

    def script(self, source, *args):
        return http("POST", self.session + "/execute/sync", {"script": source, "args": list(args)}).get("value")

    def eventually(self, source, *args, seconds=60):
        return wait_until(lambda: self.script(source, *args), seconds)

    def click(self, selector, text=None):
        """Clicks the first element matching the selector (and holding the text) once it is enabled."""
        clicked = self.eventually(
            "const [selector, text] = arguments;"
            "const element = [...document.querySelectorAll(selector)].find((e) =>"
            "  (text === null || e.textContent.includes(text)) && !e.disabled);"
            "if (!element) return false; element.click(); return true;", selector, text)
        self.assertTrue(clicked, f"{selector} {text or ''} can be pressed: {self.describe()}")

    def fill(self, selector, value):
        # Through the value setter, as typing would, so the page's state sees it.
        self.assertTrue(self.eventually(
            "const [selector, value] = arguments; const field = document.querySelector(selector);"
            "if (!field || field.disabled) return false;"
            "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, value);"
            "field.dispatchEvent(new Event('input', { bubbles: true })); return true;", selector, value))

    def describe(self):
        page = self.script("return (document.querySelector('main, [data-page]')?.outerHTML"
                           " ?? document.body.innerText).replace(/data:[^\"]{80,}/g, 'data:…').slice(0, 3000)")
        return f"\npage: {page}"

    def picture(self):
        """The page through the WebDriver, else the display itself."""
        try:
            return base64.b64decode(http("GET", self.session + "/screenshot", timeout=10)["value"])
        except (OSError, KeyError, TypeError, ValueError):
            return subprocess.run(["import", "-window", "root", "png:-"], capture_output=True, check=True).stdout

    def shot(self, name, focus=None):
        """Light and dark pictures of what the window shows now (the focus
        element scrolled into view), checked non-blank."""
        if focus:
            self.script("document.querySelector(arguments[0])?.scrollIntoView({ block: 'center' });", focus)
        before = self.script("return document.documentElement.dataset.theme ?? null")
        for theme in ("light", "dark"):
            self.script("document.documentElement.dataset.theme = arguments[0];"
                        "document.documentElement.style.colorScheme = arguments[0];", theme)
            time.sleep(0.3)
            png = self.picture()
            with open(os.path.join(self.output, f"road-{name}-{theme}.png"), "wb") as f:
                f.write(png)
            self.assertGreater(distinct_bytes(png), 16, f"{name} in {theme} shows something")
        self.script("document.documentElement.dataset.theme = arguments[0];"
                    "document.documentElement.style.colorScheme = arguments[0];", before or "light")

    def buy_action(self):
        return self.script("return document.querySelector('.game-acquisition .buy-action')?.textContent ?? null")

    # --- the stand-in and the daemon ----------------------------------------

    def requests(self, path):
        return [entry for entry in http("GET", self.control + "/log") if entry["path"] == path]

    def data_dir(self):
        for pid in processes("vantor-desktop-daemon"):
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv = [a.decode() for a in f.read().split(b"\0")]
            if "--data-dir" in argv:
                return argv[argv.index("--data-dir") + 1]
        return None

    def open_sample_game(self):
        """From the store: the sample game's card, else its link handed to the program."""
        if self.script("return document.querySelector('.store-page h1')?.textContent ?? null") == TITLE:
            return
        card = self.eventually(
            "const card = [...document.querySelectorAll('.catalog-card')].find((c) => c.textContent.includes(arguments[0]));"
            "if (!card) return false; (card.querySelector('a, button') ?? card).click(); return true;", TITLE,
            seconds=20)
        if not card:
            subprocess.Popen([PROGRAM, "vantor-desktop://game/game_sample"], env=self.env)
        self.assertEqual(self.eventually("return document.querySelector('.store-page h1')?.textContent ?? null"),
                         TITLE, self.describe())

    # --- the road -------------------------------------------------------------

    def test_the_road(self):
        self.start_program()
        # First start: the store, signed out.
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        self.open_sample_game()
        self.assertEqual(self.eventually("return document.querySelector('.game-acquisition .buy-action')"
                                         "?.textContent ?? null"), "Install game", self.describe())
        self.shot("store", ".game-acquisition")

        # Sign in first: the buy panel asks for it, the dialog signs in by e-mail.
        http("POST", self.control + "/captcha", {"mode": "token"})
        self.click(".game-acquisition .buy-action", "Install game")
        self.assertTrue(self.eventually("return !!document.querySelector('dialog.sign-in-dialog[open]')"))
        self.assertEqual(self.script("return document.querySelector('.sign-in-title').textContent"), "Sign in to play")
        self.shot("sign-in")
        # A paced download, so the progress shows between its ends: the
        # archive in forty pieces, one every 100 ms.
        with open(os.path.join(self.dir, "seed.json"), encoding="utf-8") as f:
            archive = json.load(f)["game_archive"]
        size = os.path.getsize(archive["path"])
        http("POST", self.control + "/files/fault", {"name": archive["served_as"], "trickle_ms": 100,
                                                      "piece": max(1, size // 40)})
        self.fill("#sign-in-email", EMAIL)
        self.fill("#sign-in-password", PASSWORD)
        self.click(".sign-in-primary")
        self.assertTrue(self.eventually("return !document.querySelector('dialog.sign-in-dialog')", seconds=90),
                        "the dialog goes once signed in: " + self.describe())
        self.assertTrue(self.requests("/v1/identity/me"), "the daemon read the player")
        self.shot("signed-in")

        # The continuation installs the game: its progress in the panel.
        seen = set()

        def progress():
            value = self.script("const bar = document.querySelector('.game-acquisition .download-row progress');"
                                "return bar ? bar.value : null;")
            if value is not None:
                seen.add(value)
            return self.buy_action() == "Play"

        self.assertTrue(wait_until(progress, 180, step=0.05), "the install ends with Play: " + self.describe())
        self.assertGreaterEqual(len(seen), 3, f"progress values seen: {sorted(seen)}")
        self.shot("progress", ".game-acquisition")

        # Play at once: the game runs with the allowed environment, the page shows it running.
        self.click(".game-acquisition .buy-action", "Play")
        games = wait_until(lambda: processes("SampleGame.exe"), 30)
        self.assertEqual(len(games), 1, "one game runs")
        self.assertLessEqual(environment_names(games[0]), ALLOWED_ENVIRONMENT)
        self.assertNotIn("VANTOR_PLATFORM_ENDPOINTS", environment_names(games[0]))
        self.assertEqual(self.eventually("const t = document.querySelector('.game-acquisition .buy-action')"
                                         "?.textContent; return t === 'Stop' ? t : null;"), "Stop")
        self.shot("playing", ".game-acquisition")
        time.sleep(1.5)
        self.click(".game-acquisition .buy-action", "Stop")
        self.assertTrue(wait_until(lambda: not processes("SampleGame.exe"), 30), "stop ends the game")
        self.assertEqual(self.eventually("const t = document.querySelector('.game-acquisition .buy-action')"
                                         "?.textContent; return t === 'Play' ? t : null;"), "Play")
        # The play reached the platform.
        activity = wait_until(lambda: http("POST", self.control + "/store/activity/take", {}), 30)
        self.assertTrue(activity, "the play's activity reached the stand-in")

        # The library holds the game.
        self.click("nav button, nav a, .app-header button", "Library")
        self.assertTrue(self.eventually(
            "return [...document.querySelectorAll('.library-item')].some((i) => i.textContent.includes(arguments[0]));",
            TITLE), self.describe())
        self.shot("library")

        # Sign out from the account menu, and in again from the header.
        self.click(".avatar-button")
        self.click("#account-menu [role=menuitem]", "Sign out")
        self.assertTrue(wait_until(lambda: http("GET", self.control + "/auth/state")["logouts"] == ["local"], 30),
                        "signed out")
        self.click("button:not(dialog button)", "Sign in")
        self.fill("#sign-in-email", EMAIL)
        self.fill("#sign-in-password", PASSWORD)
        self.click(".sign-in-primary")
        self.assertTrue(self.eventually("return !document.querySelector('dialog.sign-in-dialog')", seconds=90),
                        "signed in again: " + self.describe())
        self.assertTrue(self.eventually("return !!document.querySelector('.avatar-button')"))

        # Quit (SIGTERM, as the session's end would): program and daemon end, status 0.
        data = self.data_dir()
        self.assertIsNotNone(data)
        program = processes("vantor-desktop-ui")
        daemon = processes("vantor-desktop-daemon")
        self.assertEqual(len(program), 1)
        os.kill(program[0], signal.SIGTERM)
        self.assertTrue(wait_until(lambda: not processes("vantor-desktop-ui") and not processes(
            "vantor-desktop-daemon"), 20), "program and daemon end")
        self.assertTrue(wait_until(lambda: os.path.exists(self.status_file), 10))
        with open(self.status_file) as f:
            self.assertEqual(f.read().split(), ["0"])
        with open(os.path.join(data, "diagnostics", "helper.log"), encoding="utf-8") as f:
            log = f.read()
        self.assertIn("helper_stopped", log)
        self.assertNotIn("start_or_run_failed", log)
        self.assertTrue(daemon, "the program had started its daemon")
        self.end_session()

        # Start again: signed in from the stored session, the game installed, Play works.
        self.start_program()
        self.open_sample_game()
        self.assertEqual(self.eventually("const t = document.querySelector('.game-acquisition .buy-action')"
                                         "?.textContent; return t === 'Play' ? t : null;", seconds=90), "Play",
                         self.describe())
        self.click(".game-acquisition .buy-action", "Play")
        self.assertTrue(wait_until(lambda: processes("SampleGame.exe"), 30), "the game plays again")
        self.click(".game-acquisition .buy-action", "Stop")
        self.assertTrue(wait_until(lambda: not processes("SampleGame.exe"), 30))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
