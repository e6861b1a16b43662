"""A running game's purchase prompt in the real desktop program, against a
fake daemon (fake_daemon.py) that the program starts as its own helper: the
prompt of a game that is running opens the purchase window over
"checkout.html", which reads the player's Sparks permission and shows itself;
the main window shows the same prompt, and the player's decision there
reaches the daemon once, with the prompt's id and version; the daemon's
answer shows as the purchase complete, and dismissing it ends the prompt.
A prompt without a game brings the main window forward with its dialog.

The program runs with "--automation" (test builds only) under WebKitGTK's
WebDriver, on a virtual display in a throw-away home (with-display.sh).
The program is hard-linked into a folder of the test's own, beside the fake
daemon under the daemon's file name, since the program starts the helper
found beside its executable. Pictures go to VANTOR_TEST_OUTPUT.

game_prompt_test.py PROGRAM
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from webdriver_support import Page, confirm_in_purchase_window, end_session, http, new_session, purchase_window_armed, \
    purchase_windows, start_driver, stop_driver, wait_until

PROGRAM = sys.argv[1]
FAKE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_daemon.py")


def prompt(prompt_id, pid, version=3):
    return {"id": prompt_id, "playerId": "p_road", "gameId": "game_sample", "gameName": "Sample Game",
            "gamePid": pid, "requestId": f"req_{prompt_id}", "version": version, "state": "awaiting_approval",
            "expiresAt": "2099-01-01T00:00:00Z", "lines": [{"name": "Lantern", "quantity": 1, "unitSparks": 40,
                                                            "lineSparks": 40}],
            "totalSparks": 40, "balance": 500, "errorCode": None, "decided": False, "problem": None}


class GamePromptTest(Page, unittest.TestCase):
    shots = "game-prompt"

    @classmethod
    def setUpClass(cls):
        if "HOME" not in os.environ or not os.environ["HOME"].startswith(tempfile.gettempdir()):
            raise unittest.SkipTest("runs only in with-display.sh's throw-away home")
        cls.dir = tempfile.mkdtemp(prefix="vantor-game-prompt-")
        cls.output = os.environ.get("VANTOR_TEST_OUTPUT") or os.path.join(cls.dir, "shots")
        os.makedirs(cls.output, exist_ok=True)
        cls.fake = os.path.join(cls.dir, "fake")
        os.makedirs(cls.fake)
        bin_dir = os.path.join(cls.dir, "bin")
        os.makedirs(bin_dir)
        cls.program = os.path.join(bin_dir, os.path.basename(PROGRAM))
        try:
            os.link(PROGRAM, cls.program)
        except OSError:
            shutil.copy2(PROGRAM, cls.program)
        shutil.copy2(FAKE, os.path.join(bin_dir, "vantor-desktop-daemon"))
        os.chmod(os.path.join(bin_dir, "vantor-desktop-daemon"), 0o755)
        cls.env = dict(os.environ, VANTOR_FAKE_DAEMON=cls.fake)
        cls.driver, cls.webdriver = start_driver(cls.env)
        cls.session = None
        cls.game = None

    @classmethod
    def tearDownClass(cls):
        if cls.session:
            end_session(cls.session)
        stop_driver(cls.driver)
        if cls.game and cls.game.poll() is None:
            cls.game.kill()
            cls.game.wait()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def requests(self, name):
        try:
            with open(os.path.join(self.fake, "requests.jsonl"), encoding="utf-8") as f:
                lines = [json.loads(line) for line in f]
        except OSError:
            return []
        return [c[name] if isinstance(c, dict) else c for c in lines
                if c == name or (isinstance(c, dict) and name in c)]

    def describe(self):
        told = ""
        for name in ("requests.jsonl", "fake-daemon.log"):
            try:
                with open(os.path.join(self.fake, name), encoding="utf-8") as f:
                    told += f"\n{name}: " + f.read()[-1500:]
            except OSError:
                told += f"\n{name}: none"
        return super().describe() + told

    def script_prompt(self, value):
        path = os.path.join(self.fake, "prompt.json")
        with open(path + ".new", "w", encoding="utf-8") as f:
            json.dump(value, f)
        os.replace(path + ".new", path)

    def press(self, selector, text):
        """A real click through the WebDriver (the dialog's guarded buttons
        act only on a press that began on them)."""
        def enabled():
            found = http("POST", self.session + "/elements", {"using": "css selector", "value": selector})["value"]
            for element in found:
                key = next(iter(element.values()))
                label = http("GET", f"{self.session}/element/{key}/text")["value"]
                if text in label and http("GET", f"{self.session}/element/{key}/enabled")["value"]:
                    return key
            return None
        key = wait_until(enabled, 30)
        self.assertTrue(key, f"{selector} {text} cannot be pressed: {self.describe()}")
        http("POST", f"{self.session}/element/{key}/click", {})

    def test_a_running_games_prompt(self):
        type(self).session = self.session = new_session(self.webdriver, self.program)
        self.assertTrue(self.eventually("return !!document.querySelector('.avatar-button')", seconds=60),
                        "the fake daemon's player is signed in: " + self.describe())
        self.assertTrue(self.requests("game_checkout_watch"), "the program watches the game's prompts")

        # A running game's prompt: the main window shows its copy, and the
        # purchase window over the program's own page shows itself once ready.
        type(self).game = subprocess.Popen(["sleep", "300"])
        self.script_prompt(prompt("pr_window", self.game.pid))
        text = self.eventually("return document.querySelector('dialog.item-detail[open]')?.textContent ?? null",
                               seconds=30)
        self.assertIn("Lantern", text or "", self.describe())
        self.assertIn("Sample Game", text)
        windows = wait_until(lambda: purchase_windows(), 30)
        self.assertEqual(len(windows or []), 1, "the purchase window shows")
        # Its buttons arm once it has had the focus for a moment.
        self.assertTrue(wait_until(lambda: purchase_window_armed(windows[0]), 30), "the purchase window arms")
        self.display_shot("window")

        # Confirmed in the purchase window by a real click: the decision reaches the daemon once.
        self.assertEqual(confirm_in_purchase_window(windows[0]), 446)
        decided = wait_until(lambda: self.requests("game_checkout"), 30)
        self.assertEqual(decided, [{"player_id": "p_road",
                                    "action": {"kind": "confirm", "promptId": "pr_window", "version": 3}}],
                         self.describe())
        self.assertTrue(self.eventually("return document.querySelector('dialog.item-detail[open]')"
                                        "?.textContent.includes('Purchase complete')", seconds=30), self.describe())
        time.sleep(0.5)
        self.display_shot("purchased")

        # The game ends: its window goes, the prompt stays in the main window.
        self.game.kill()
        self.game.wait()
        self.assertTrue(wait_until(lambda: not purchase_windows(), 30), "the purchase window goes with its game")
        self.press("dialog.item-detail[open] .dialog-actions button", "Done")
        self.assertTrue(wait_until(lambda: len(self.requests("game_checkout")) == 2, 30), self.describe())
        self.assertEqual(self.requests("game_checkout")[-1]["action"], {"kind": "dismiss", "promptId": "pr_window"})
        self.assertTrue(self.eventually("return !document.querySelector('dialog.item-detail[open]')", seconds=30),
                        self.describe())

        # A prompt without a game: no window; the main window shows the dialog.
        self.script_prompt(prompt("pr_main", None, version=1))
        text = self.eventually("const t = document.querySelector('dialog.item-detail[open]')?.textContent ?? '';"
                               "return t.includes('Lantern') ? t : null;", seconds=30)
        self.assertTrue(text, self.describe())
        self.assertFalse(purchase_windows(visible=False), "no purchase window without a game")
        self.display_shot("main")
        self.press("dialog.item-detail[open] .dialog-actions button", "Cancel")
        self.assertTrue(wait_until(lambda: len(self.requests("game_checkout")) == 3, 30))
        self.assertEqual(self.requests("game_checkout")[-1]["action"], {"kind": "cancel", "promptId": "pr_main"})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
