"""An installed game's page and its Play in the real desktop program while a
new daemon restores the saved sign-in and the platform cannot be reached.

Signed in, the sample game installed, its store page open, the daemon is
killed (-9) and the banner's "Reconnect" starts a new one, which restores
the saved sign-in; the stand-in answers the session's refreshes as an
unreachable platform would (503), so that the daemon tries again. The page
draws within 2 s of the new daemon's first try: its title, and "Play" for
the game installed, not "Install game" nor a sign-in. Play pressed with the
real pointer says that it waits, starts nothing, and the game starts once
a later try brings the player back, the button never offering to install
it meanwhile; no failure is said. Then, with more
refreshes refused than the press waits for, Play gives up: the notices say
once that Vantor couldn't reach its servers and the game didn't start,
nothing beside the button says it again, and the button reads "Play".
Last, on the library's tile of the game during a restore that clears: Play
pressed with the real pointer reads "Waiting…", pressed again (a press of
its own, after the double-click time) it is taken back and reads "Play",
and pressed once more it waits and starts the game once the player is
back: one game runs.

Last, a start offline: the program quit and started again while the
stand-in answers the saved sign-in's refreshes as an unreachable platform
would (the first held a moment, so that the window is up meanwhile). The
account names nobody until the restore is done, yet the game's page,
opened from the store, draws within 2 s with "Play" for the game
installed; pressed with the real pointer it reads "Waiting…", and the game
starts, once, when a later try brings the player back.

Same set-up as the daemon-away restore test, whose window helpers it shares.

daemon_away_play_test.py PROGRAM STANDIN SAMPLE_GAME LAYOUT_CHECK_JS KNOWN_FAULTS_JSON
"""
import signal
import subprocess
import sys
import time
import unittest

from daemon_away_restore_test import RestoreWindow, WATCH, WAITING, RESTORING
from daemon_away_test import EMAIL, PASSWORD
from webdriver_support import http, processes, signal_found, wait_until, xdotool

ACTION = ".game-acquisition .buy-action"
TILE = "[data-page=library] .library-play"
# Longer than the desktop's double-click time: the next click is a press of its own.
APART_S = 1.0
UNREACHABLE = {"status": 503, "body": "{}"}
GAVE_UP = "Vantor couldn’t reach its servers, so the game didn’t start. Try again."


class DaemonAwayPlayTest(RestoreWindow):
    """Play on an installed game while the restore meets an unreachable platform."""
    shots = "away-play"

    def action(self):
        return self.script("return document.querySelector(arguments[0])?.textContent.trim() ?? null", ACTION)

    def press_play(self):
        """Play, brought into view, pressed with the real pointer."""
        self.script("document.querySelector(arguments[0]).scrollIntoView({block: 'center'})", ACTION)
        self.real_click(ACTION)

    def drawn_at_once(self, step):
        """The faults in how the game's page draws while the restore tries again: within 2 s, with Play."""
        since = time.monotonic()
        drawn = self.eventually("return document.querySelector('.store-page h1')?.textContent === arguments[0]"
                                " && document.querySelector(arguments[1])?.textContent.trim() === 'Play'",
                                self.title, ACTION, seconds=10)
        took = time.monotonic() - since
        if not drawn:
            return [f"{step}: the page does not offer Play: {self.action()!r}{self.describe()}"]
        return [f"{step}: the page took {took:.1f} s to draw"] if took > 2 else []

    def tile(self):
        return self.script("const b = document.querySelector(arguments[0]);"
                           "return b ? [b.textContent.trim(), b.getAttribute('aria-label')] : null", TILE)

    def tile_reads(self, text, seconds=5):
        return self.eventually("return document.querySelector(arguments[0])?.textContent.trim() === arguments[1]",
                               TILE, text, seconds=seconds)

    def library_tile_waits(self):
        """The faults of Play on the library's tile during a restore that clears after three refusals."""
        self.click("nav button, nav a, .app-header button", "Library")
        self.assertTrue(self.tile_reads("Play", seconds=30), self.describe())
        self.into_restore([UNREACHABLE] * 3)
        if not self.eventually("const b = document.querySelector(arguments[0]);"
                               "return !!b && !b.disabled && b.textContent.trim() === 'Play'", TILE, seconds=10):
            return [f"library: the tile does not offer Play: {self.tile()!r}{self.describe()}"]
        faults = []
        self.script(WATCH, TILE)
        # Brought into view first, as the game page's Play is.
        self.script("document.querySelector(arguments[0]).scrollIntoView({block: 'center'})", TILE)
        self.real_click(TILE)
        if not self.tile_reads(WAITING):
            faults.append(f"library: the tile does not show that it waits: {self.tile()!r}")
        elif self.tile()[1] != f"Play {self.title}, waiting for your sign-in":
            faults.append(f"library: the waiting tile is named {self.tile()[1]!r}")
        time.sleep(APART_S)
        self.real_click(TILE)
        if not self.tile_reads("Play"):
            faults.append(f"library: a second press does not take the waiting Play back: {self.tile()!r}")
        time.sleep(APART_S)
        self.real_click(TILE)
        if not self.tile_reads(WAITING):
            faults.append(f"library: pressed once more, the tile does not wait: {self.tile()!r}")
        if not self.tile_reads("Stop", seconds=60):
            return faults + [f"library: the game did not start: {self.tile()!r},"
                             f" read {self.script('return window.restoreTexts')}{self.describe()}"]
        texts = self.script("return window.restoreTexts")
        if "Install" in texts:
            faults.append(f"library: offered to install the game installed: {texts}")
        if self.script("return !!document.querySelector('.notice.error-notice')"):
            faults.append(f"library: a failure is said: {self.describe()}")
        # The press taken back went nowhere: one game, still running a moment later.
        wait_until(lambda: False, 3)
        games = processes("SampleGame.exe")
        if len(games) != 1:
            faults.append(f"library: {len(games)} games run")
        return faults

    def grants(self):
        """The refresh-token grants the stand-in was asked for, in order."""
        return [entry for entry in self.requests("/auth/v1/token") if entry["query"] == "grant_type=refresh_token"]

    def started_offline(self):
        """The faults of Play on the installed game after a start while the platform cannot be reached."""
        for pid in processes("SampleGame.exe"):
            signal_found(pid)
        for pid in processes("vantor-desktop-ui"):
            signal_found(pid, signal.SIGTERM)
        self.assertTrue(wait_until(lambda: not processes("vantor-desktop-ui") and not processes("vantor-desktop-daemon"),
                                   30), "the program and its daemon end")
        self.end_session()
        asked = len(self.grants())
        # Answered 3 s late, then twice at once: the tries at 5 and 9 s fail too, the one at 17 s lets the
        # player in, before a press made meanwhile gives up.
        for answer in [dict(UNREACHABLE, delay_ms=3000), UNREACHABLE, UNREACHABLE]:
            http("POST", self.control + "/script", dict({"path": "/auth/v1/token", "times": 1}, **answer))
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        found = wait_until(lambda: xdotool("search", "--onlyvisible", "--name", "^Vantor Games$").split(), 30)
        self.assertEqual(len(found), 1, found)
        self.window = found[0]
        # The first try has been refused: the restore tries again, the account naming nobody.
        self.assertTrue(wait_until(lambda: len(self.grants()) > asked and self.grants()[asked]["completed"], 30),
                        "the daemon tries to restore the saved sign-in")
        faults = []
        since = time.monotonic()
        card = self.eventually(
            "const card = [...document.querySelectorAll('.catalog-card')].find((c) => c.textContent.includes(arguments[0]));"
            "if (!card) return false; (card.querySelector('a, button') ?? card).click(); return true;", self.title,
            seconds=10)
        if not card:
            since = time.monotonic()
            subprocess.Popen([self.program, "vantor-desktop://game/game_sample"], env=self.env)
        drawn = self.eventually("return document.querySelector('.store-page h1')?.textContent === arguments[0]"
                                " && document.querySelector(arguments[1])?.textContent.trim() === 'Play'",
                                self.title, ACTION, seconds=10)
        took = time.monotonic() - since
        if not drawn:
            return faults + [f"offline start: the page does not offer Play: {self.action()!r}{self.describe()}"]
        print(f"offline start: the game's page drew with Play in {took:.1f} s", file=sys.stderr)
        if took > 2:
            faults.append(f"offline start: the page took {took:.1f} s to draw")
        if self.script("return !!document.querySelector('.avatar-button')"):
            faults.append("offline start: the header shows a player before the restore is done")
        if len(self.grants()) >= asked + 4:
            return faults + ["offline start: the restore was over before the press"]
        self.script(WATCH, ACTION)
        self.press_play()
        if not self.eventually("return window.restoreTexts.includes(arguments[0])", WAITING, seconds=5):
            faults.append(f"offline start: Play does not show that it waits: {self.script('return window.restoreTexts')}")
        if not self.eventually("return document.querySelector(arguments[0])?.textContent.includes('Stop')", ACTION,
                               seconds=60):
            return faults + [f"offline start: the game did not start: {self.action()!r}, read"
                             f" {self.script('return window.restoreTexts')}{self.describe()}"]
        texts = self.script("return window.restoreTexts")
        started = next(i for i, text in enumerate(texts) if "Stop" in text)
        if WAITING not in texts[:started]:
            faults.append(f"offline start: started before the restore was over: {texts}")
        if "Install game" in texts:
            faults.append(f"offline start: offered to install the game installed: {texts}")
        if self.script("return !!document.querySelector('.notice.error-notice, .game-acquisition .buy-message')"):
            faults.append(f"offline start: a failure is said: {self.describe()}")
        wait_until(lambda: False, 3)
        games = processes("SampleGame.exe")
        if len(games) != 1:
            faults.append(f"offline start: {len(games)} games run")
        return faults

    def test_play_on_an_installed_game_waits_for_the_restore_and_says_once_when_it_cannot(self):
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        found = wait_until(lambda: xdotool("search", "--onlyvisible", "--name", "^Vantor Games$").split(), 30)
        self.assertEqual(len(found), 1, found)
        self.window = found[0]
        http("POST", self.control + "/captcha", {"mode": "token"})
        self.sign_in(EMAIL, PASSWORD)
        self.open_sample_game()
        self.click(ACTION, "Install game")
        self.assertEqual(self.until_buy_action("Play", seconds=180), "Play", self.describe())
        faults = []

        # Refused three times: the daemon's try 14 s after the first one lets the player back in.
        self.into_restore([UNREACHABLE] * 3)
        faults += self.drawn_at_once("waits")
        self.script(WATCH, ACTION)
        self.press_play()
        if not self.eventually("return document.body.innerText.includes(arguments[0])", RESTORING, seconds=5):
            faults.append(f"waits: no “{RESTORING}” after the press")
        if not self.eventually("return window.restoreTexts.includes(arguments[0])", WAITING, seconds=5):
            faults.append(f"waits: Play does not show that it waits: {self.script('return window.restoreTexts')}")
        if not self.eventually("return document.querySelector(arguments[0])?.textContent.includes('Stop')", ACTION,
                               seconds=60):
            faults.append(f"waits: the game did not start: {self.action()!r}, read"
                          f" {self.script('return window.restoreTexts')}{self.describe()}")
        else:
            texts = self.script("return window.restoreTexts")
            started = next(i for i, text in enumerate(texts) if "Stop" in text)
            if WAITING not in texts[:started]:
                faults.append(f"waits: started before the restore was over: {texts}")
            # The game stays installed for the player throughout, also as the player comes back.
            if "Install game" in texts:
                faults.append(f"waits: offered to install the game installed: {texts}")
        if self.script("return !!document.querySelector('.notice.error-notice, .game-acquisition .buy-message')"):
            faults.append(f"waits: a failure is said: {self.describe()}")
        # The next step needs the game stopped.
        self.assertFalse([fault for fault in faults if "did not start" in fault], "\n".join(faults))
        self.click(ACTION, "Stop")
        self.assertEqual(self.until_buy_action("Play", seconds=60), "Play", self.describe())

        # Refused four times: the next try, 30 s after the first, comes after the press has given up.
        asked = len(self.requests("/auth/v1/token"))
        self.into_restore([UNREACHABLE] * 4)
        faults += self.drawn_at_once("gives up")
        self.script(WATCH, ACTION)
        self.press_play()
        if not self.eventually("return window.restoreTexts.includes(arguments[0])", WAITING, seconds=5):
            faults.append(f"gives up: Play does not show that it waits: {self.script('return window.restoreTexts')}")
        said = self.eventually("return [...document.querySelectorAll('.notice.error-notice')]"
                               ".filter((n) => n.textContent.includes(arguments[0])).length", GAVE_UP, seconds=40)
        if said != 1:
            faults.append(f"gives up: the notices do not say “{GAVE_UP}” once: {self.describe()}")
        else:
            faults += self.look("gave-up")
        if self.script("return document.querySelectorAll('.notice.error-notice').length") != 1:
            faults.append(f"gives up: more than one failure in the notices: {self.describe()}")
        if self.script("return !!document.querySelector('.game-acquisition .buy-message')"):
            faults.append(f"gives up: said again beside Play: {self.describe()}")
        if self.action() != "Play":
            faults.append(f"gives up: the button reads {self.action()!r}")
        if any("Stop" in text for text in self.script("return window.restoreTexts")):
            faults.append(f"gives up: the game started: {self.script('return window.restoreTexts')}")

        # The restore's fifth try lets the player back in, and leaves no refusal for the next restore.
        self.assertTrue(wait_until(lambda: len(self.requests("/auth/v1/token")) >= asked + 5, 60), self.describe())
        faults += self.library_tile_waits()
        faults += self.started_offline()
        self.assertFalse(faults, "Play during a restore:\n" + "\n".join(faults))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
