"""A quit while the real desktop program restores the saved sign-in on a
slow network keeps the player signed in.

Signed in once and quit, the program starts again while the stand-in
holds the answer of every refresh of the saved sign-in (it spends the
presented token at once, as the service does, and answers some seconds
later). The moment the new daemon's refresh is on its way, the player
quits with Ctrl+Q and confirms in the page's dialog: the program ends at
once, its daemon once the answer is in. Started again on a good network,
the header shows the player, with no sign-in.

Same set-up as the road test (webdriver_support.RoadPage).

quit_during_restore_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import signal
import sys
import time
import unittest

from webdriver_support import RoadPage, http, processes, signal_found, wait_until

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
CONTROL = "\ue009"
DAEMON = "vantor-desktop-daemon"
# How long the stand-in holds each refresh's answer.
HELD_MS = 3500
SIGNED_IN = "!!document.querySelector('.avatar-button')"
SIGN_IN_OFFERED = "[...document.querySelectorAll('button:not(dialog button)')].some((b) => b.textContent.trim() === 'Sign in')"


class QuitDuringRestoreTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "quit-during-restore"

    def refreshes(self):
        """The stand-in's refresh-token grants: (asked, not answered yet)."""
        grants = [e for e in http("GET", self.control + "/log")
                  if e["path"] == "/auth/v1/token" and e["query"] == "grant_type=refresh_token"]
        return len(grants), len([e for e in grants if not e["completed"] and not e["disconnected"]])

    def control_q(self):
        http("POST", self.session + "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": CONTROL}, {"type": "keyDown", "value": "q"},
            {"type": "keyUp", "value": "q"}, {"type": "keyUp", "value": CONTROL}]}]})
        http("DELETE", self.session + "/actions")

    def quit_and_wait(self, program):
        """Ctrl+Q and the page dialog's Quit, as the player quits: the refreshes in flight when Quit was
        pressed, and the program's and its daemon's end, in seconds from the press."""
        self.control_q()
        # A page that has only just loaded may not have the keyboard yet: asked again until it shows.
        self.assertTrue(wait_until(lambda: self.script("return !!document.querySelector('dialog.confirm[open]')")
                                   or self.control_q(), 10, step=0.5), "the quit dialog opens: " + self.describe())
        in_flight = self.refreshes()[1]
        pressed_at = time.monotonic()
        # The program may be gone before the press's script has answered.
        self.assertTrue(wait_until(lambda: program not in processes("vantor-desktop-ui") or self.script(
            "const button = document.querySelector('dialog.confirm[open] .button.primary');"
            "if (!button || button.disabled || button.dataset.confirms !== 'armed'"
            " || button.textContent !== 'Quit Vantor Games') return false;"
            "button.click(); return true;") is True, 10), "the dialog's Quit is pressed: " + self.describe())
        self.assertTrue(wait_until(lambda: program not in processes("vantor-desktop-ui"), 30), "the program ends")
        program_took = time.monotonic() - pressed_at
        self.assertTrue(wait_until(lambda: not processes(DAEMON), 30), "the daemon ends")
        daemon_took = time.monotonic() - pressed_at
        self.end_session()
        return in_flight, program_took, daemon_took

    def test_a_quit_during_the_restore_keeps_the_sign_in(self):
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        http("POST", self.control + "/captcha", {"mode": "token"})
        self.sign_in(EMAIL, PASSWORD)
        (program,) = processes("vantor-desktop-ui")
        self.quit_and_wait(program)

        # A slow network: the restore's refresh is spent at once and answered late.
        http("POST", self.control + "/auth/settings", {"refresh_hold_ms": HELD_MS})
        asked = self.refreshes()[0]
        self.start_program()
        self.assertTrue(wait_until(lambda: self.refreshes() == (asked + 1, 1), 60),
                        f"the restore's refresh is on its way: {self.refreshes()}")
        (program,) = processes("vantor-desktop-ui")
        in_flight, program_took, daemon_took = self.quit_and_wait(program)
        self.assertEqual(in_flight, 1, "the quit came while the refresh was on its way")
        print(f"quit during the restore: the program ended after {program_took:.1f} s, its daemon after"
              f" {daemon_took:.1f} s", file=sys.stderr)
        # The window goes at once; the daemon waits for the answer and no longer.
        self.assertLess(program_took, 5)
        self.assertLess(daemon_took, HELD_MS / 1000 + 4)
        self.assertEqual(self.refreshes()[1], 0, "the refresh's answer was taken")

        # Started again: the player, with nothing to sign in.
        http("POST", self.control + "/auth/settings", {"refresh_hold_ms": 0})
        self.start_program()
        self.assertTrue(self.eventually(f"return {SIGNED_IN} || {SIGN_IN_OFFERED}", seconds=60),
                        self.describe_sign_in())
        self.assertTrue(self.eventually(f"return {SIGNED_IN}", seconds=10) and not self.script(
            f"return {SIGN_IN_OFFERED}"), "signed in at the next start: " + self.describe_sign_in())
        self.shot("signed-in")
        for pid in processes("vantor-desktop-ui"):
            signal_found(pid, signal.SIGTERM)
        self.assertTrue(wait_until(lambda: not processes("vantor-desktop-ui") and not processes(DAEMON), 30))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
