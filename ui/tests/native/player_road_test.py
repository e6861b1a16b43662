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
import json
import os
import signal
import sys
import time
import unittest

from webdriver_support import (RoadPage, environment_names, http, processes, signal_found, through_onboarding,
                              wait_until)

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


class PlayerRoadTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "road"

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
        # archive in forty pieces, one every 100 ms, held until the page
        # shows it, however long the sign-in and first run take.
        archive = self.sample_archive()
        size = os.path.getsize(archive["path"])
        http("POST", self.control + "/files/fault", {"name": archive["served_as"], "trickle_ms": 100,
                                                      "piece": max(1, size // 40), "hold": True})
        self.fill("#sign-in-email", EMAIL)
        self.fill("#sign-in-password", PASSWORD)
        self.click(".sign-in-primary")
        self.assertTrue(self.eventually("return !document.querySelector('dialog.sign-in-dialog')", seconds=90),
                        "the dialog goes once signed in: " + self.describe())
        self.assertTrue(self.requests("/v1/identity/me"), "the daemon read the player")
        # A new account's first run, then back to the game's page.
        self.assertTrue(through_onboarding(self), "the first run leads to the header: " + self.describe())
        self.shot("signed-in")

        # The continuation installs the game: its progress in the panel.
        http("POST", self.control + "/files/release", {"name": archive["served_as"]})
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
        # The daemon counts the play from the game's start: past a second of
        # it, the play is a session that the platform hears of.
        self.assertTrue(wait_until(lambda: " game_started " in self.daemon_log(), 30), "the daemon started the game")
        time.sleep(1.5)
        self.click(".game-acquisition .buy-action", "Stop")
        self.assertTrue(wait_until(lambda: not processes("SampleGame.exe"), 30), "stop ends the game")
        self.assertEqual(self.eventually("const t = document.querySelector('.game-acquisition .buy-action')"
                                         "?.textContent; return t === 'Play' ? t : null;"), "Play")
        # The play reached the platform: its launch and its session of at least that second.
        activity = []

        def played():
            taken = http("POST", self.control + "/store/activity/take", {})
            activity.extend(json.loads(entry["body"]) for entry in taken)
            return [event for event in activity if event.get("kind") == "play_session"]

        sessions = wait_until(played, 30)
        self.assertTrue(sessions, f"the play's session reached the stand-in: {activity}")
        self.assertGreaterEqual(sessions[0].get("durationSeconds", 0), 1)
        self.assertIn("launch", [event.get("kind") for event in activity])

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
        self.sign_in(EMAIL, PASSWORD)

        # Quit (SIGTERM, as the session's end would): program and daemon end, status 0.
        data = self.data_dir()
        self.assertIsNotNone(data)
        program = processes("vantor-desktop-ui")
        daemon = processes("vantor-desktop-daemon")
        self.assertEqual(len(program), 1)
        signal_found(program[0], signal.SIGTERM)
        self.assertTrue(wait_until(lambda: not processes("vantor-desktop-ui") and not processes(
            "vantor-desktop-daemon"), 20), "program and daemon end")
        self.assertTrue(wait_until(lambda: os.path.exists(self.status_file), 10))
        with open(self.status_file) as f:
            self.assertEqual(f.read().split(), ["0"])
        log = self.daemon_log(data)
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
