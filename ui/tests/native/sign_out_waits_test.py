"""A sign-out confirmed while another action waits on a slow platform is
seen waiting, and "Keep open" takes it back, in the real program.

Signed in, the sample game installed and running, the stand-in stopped
(SIGSTOP) so that the library's Save waits on it as on a slow network; then,
with the real pointer (xdotool), the account menu's "Sign out", its
confirmation's "Sign out" (it shows "Waiting…" and stays open) and "Keep
open". The stand-in resumed, the Save ends, and nothing signs out: the
platform heard no logout, the header still shows the player and the game
still runs.

Same set-up as the road test (webdriver_support.RoadPage).

sign_out_waits_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import signal
import sys
import time
import unittest

from webdriver_support import (RoadPage, geometry, http, pointer_to, processes, wait_until, wholly_stopped,
                               xdotool)

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
GAME = "SampleGame.exe"
# How long a sign-out that was taken back is given to show up after the Save ends.
AFTER_SECONDS = 6

CONFIRM = "dialog.confirm[open] .button.primary"
KEEP_OPEN = "dialog.confirm[open] .dialog-actions .button:not(.primary)"


class SignOutWaitsTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "sign-out-waits"

    def tearDown(self):
        # A stand-in left stopped would hold every later step.
        self.standin.send_signal(signal.SIGCONT)

    def real_click(self, selector, text=None):
        """A press of the pointer on the middle of the first enabled element
        that matches (and holds the text), as the player's."""
        point = self.eventually(
            "const [selector, text] = arguments;"
            "const e = [...document.querySelectorAll(selector)].find((e) =>"
            "  (text === null || e.textContent.includes(text)) && !e.disabled && e.dataset.confirms !== 'arming');"
            "if (!e) return null; e.scrollIntoView({ block: 'nearest' }); const r = e.getBoundingClientRect();"
            "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];",
            selector, text, seconds=30)
        self.assertTrue(point, f"{selector} {text or ''} cannot be pressed: {self.describe()}")
        x, y, _, _ = geometry(self.window)
        pointer_to(x + point[0], y + point[1])
        xdotool("click", 1)

    def logouts(self):
        return http("GET", self.control + "/auth/state")["logouts"]

    def test_keep_open_takes_back_a_sign_out_that_waits(self):
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        found = wait_until(lambda: xdotool("search", "--onlyvisible", "--name", "^Vantor Games$").split(), 30)
        self.assertEqual(len(found), 1, found)
        self.window = found[0]
        http("POST", self.control + "/captcha", {"mode": "token"})
        self.sign_in(EMAIL, PASSWORD)

        # The sample game installed and running.
        self.open_sample_game()
        self.click(".game-acquisition .buy-action", "Install game")
        self.assertEqual(self.until_buy_action("Play", seconds=180), "Play", self.describe())
        self.click(".game-acquisition .buy-action", "Play")
        self.assertTrue(wait_until(lambda: processes(GAME), 30), "the game runs")
        self.assertEqual(self.until_buy_action("Stop"), "Stop", self.describe())
        (game,) = processes(GAME)

        # The library's Save, waiting on a platform that does not answer.
        self.click("nav button, nav a, .app-header button", "Library")
        save = f".library-save[aria-label='Save {self.title}']"
        self.assertTrue(self.eventually("return !!document.querySelector(arguments[0] + ':not([disabled])')", save,
                                        seconds=30), self.describe())
        self.standin.send_signal(signal.SIGSTOP)
        stopped_at = time.monotonic()
        try:
            self.assertTrue(wait_until(lambda: wholly_stopped(self.standin.pid), 10, 0.005), "the stand-in stops")
            self.real_click(save)
            self.assertTrue(self.eventually("return document.querySelector(arguments[0])?.disabled === true",
                                            f".library-save[aria-label$='{self.title}']", seconds=10),
                            "the Save runs: " + self.describe())

            # Sign out, confirmed while the Save waits: the dialog stays, waiting.
            self.real_click(".avatar-button")
            self.real_click("#account-menu [role=menuitem]", "Sign out")
            self.assertEqual(self.eventually("return document.querySelector('dialog.confirm[open] h2')?.textContent"
                                             " ?? null", seconds=10), "Sign out of Vantor?", self.describe())
            self.real_click(CONFIRM, "Sign out")
            waiting = self.eventually("return document.querySelector(arguments[0])?.textContent === 'Waiting…'"
                                      " ? 'Waiting…' : null", CONFIRM, seconds=5)
            shown = self.script("return document.querySelector(arguments[0])?.textContent ?? null", CONFIRM)
            if waiting:
                self.shot("waiting", "dialog.confirm[open]")
            # Keep open, pressed as soon as the player sees nothing happen.
            self.real_click(KEEP_OPEN, "Keep open")
            self.assertTrue(self.eventually("return !document.querySelector('dialog.confirm[open]')", seconds=10),
                            "Keep open closes the dialog: " + self.describe())
            self.assertTrue(self.script("return document.querySelector(arguments[0])?.disabled === true",
                                        f".library-save[aria-label$='{self.title}']"),
                            "the Save still waits when Keep open is pressed")
        finally:
            self.standin.send_signal(signal.SIGCONT)
        held = time.monotonic() - stopped_at

        # The Save ends (or the player is signed out after it); nothing signs out after it.
        self.assertTrue(self.eventually("return document.querySelector(arguments[0])?.disabled === false"
                                        " || !document.querySelector('.avatar-button')",
                                        f".library-save[aria-label$='{self.title}']", seconds=60),
                        "the Save ends: " + self.describe())
        signed_out = wait_until(lambda: self.logouts() or not self.script(
            "return !!document.querySelector('.avatar-button')"), AFTER_SECONDS)
        self.assertFalse(signed_out, f"signed out after Keep open (the stand-in held {held:.1f} s): {self.logouts()}")
        self.assertEqual(self.logouts(), [])
        self.assertEqual(processes(GAME), [game], "the game still runs")
        self.assertEqual(waiting, "Waiting…", f"the confirmed sign-out showed {shown!r} while it waited")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
