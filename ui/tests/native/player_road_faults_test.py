"""Faults on the player's road, in the real desktop program: the sample
game's archive served with a wrong digest (the install fails with its
sentence and "Retry", nothing half-installed is offered to play), the
daemon killed during the download (the window notices, "Reconnect" starts
a new daemon, the game waits paused and "Resume" carries the download on
from the bytes kept to a verified install), and no network to the platform
(a play, which asks the platform for the game's release first, ends with
the delivery's sentence; the program started again says the store could
not load; with the network back the sign-in comes back, the store loads
and the installed game plays).

Same set-up as the road test (webdriver_support.RoadPage): the test build's
program under WebKitGTK's WebDriver on a virtual display in a throw-away
home, its own daemon and the seeded stand-in. Pictures go to the output
folder as "faults-<step>-<theme>.png".

player_road_faults_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import hashlib
import os
import signal
import sys
import unittest

from webdriver_support import RoadPage, http, processes, signal_found, wait_until

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
INTEGRITY_FAILED = "The downloaded files could not be verified. Please retry."
UNAVAILABLE = "The download is unavailable right now. Please retry."
CATALOGUE_FAILED = "The games couldn’t load."
PANEL = ".game-acquisition"


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class PlayerRoadFaultsTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "faults"

    def content(self):
        """The sample game's content folder (its record key is the SHA-256 of its id)."""
        key = hashlib.sha256(b"game_sample").hexdigest()
        return os.path.join(self.data, "games", key, "content")

    def panel_text(self, selector):
        return self.script("return document.querySelector(arguments[0])?.textContent ?? null", f"{PANEL} {selector}")

    def panel(self):
        return "\npanel: " + str(self.script("return document.querySelector(arguments[0])?.outerHTML"
                                          " .replace(/data:[^\"]{80,}/g, 'data:…') ?? null", PANEL))

    def panel_buttons(self):
        return self.script("return [...document.querySelectorAll(arguments[0])].map((b) => b.textContent)",
                           f"{PANEL} button")

    def archive_ranges(self):
        """The Range header of each request for the sample game's archive, "" for none."""
        path = "/files/" + self.sample_archive()["served_as"]
        return [next((v for n, v in entry["headers"] if n.lower() == "range"), "") for entry in self.requests(path)]

    def test_faults_on_the_road(self):
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        # The stand-in's security check answers by itself.
        http("POST", self.control + "/captcha", {"mode": "token"})
        self.sign_in(EMAIL, PASSWORD)
        self.data = self.data_dir()
        self.assertIsNotNone(self.data)
        self.open_sample_game()
        self.assertEqual(self.until_buy_action("Install game"), "Install game", self.describe())
        archive = self.sample_archive()
        size = os.path.getsize(archive["path"])

        # A wrong digest: one byte of the archive flipped in transit.
        http("POST", self.control + "/files/fault", {"name": archive["served_as"], "flip": size // 2})
        self.click(f"{PANEL} .buy-action", "Install game")
        self.assertTrue(self.eventually(
            "return document.querySelector(arguments[0])?.textContent === arguments[1]",
            f"{PANEL} .download-row [role=alert]", INTEGRITY_FAILED, seconds=90), self.describe())
        self.assertEqual(self.panel_text(".download-state"), "Needs attention")
        buttons = self.panel_buttons()
        self.assertIn("Retry", buttons)
        self.assertNotIn("Play", buttons)
        self.shot("wrong-digest", PANEL)
        # Nothing of it lies installed, and the library offers no play.
        self.assertEqual([n for n in os.listdir(self.content()) if n.endswith(".game") or n.endswith(".part")], [])
        self.click("nav button, nav a, .app-header button", "Library")
        self.assertTrue(self.eventually(
            "return document.querySelector('[data-page=library]') !== null"), self.describe())
        self.assertFalse(self.script(
            "return [...document.querySelectorAll('[data-page=library] button')].some((b) =>"
            " b.textContent.trim() === 'Play' || (b.getAttribute('aria-label') ?? '').startsWith('Play '))"),
            self.describe())
        self.shot("wrong-digest-library")

        # The daemon killed while the archive comes in forty paced pieces.
        http("POST", self.control + "/files/fault", {"name": archive["served_as"], "trickle_ms": 100,
                                                      "piece": max(1, size // 40)})
        self.open_sample_game()
        self.click(f"{PANEL} .download-row button", "Retry")
        progress = f"{PANEL} .download-row progress"
        self.assertTrue(self.eventually(
            "const [panel, progress] = arguments;"
            "return !!document.querySelector(panel + ' .download-state.downloading')"
            " && (document.querySelector(progress)?.value ?? 0) >= 20", PANEL, progress, seconds=60), self.panel())
        (daemon,) = processes("vantor-desktop-daemon")
        self.assertTrue(signal_found(daemon), "the daemon ran")
        self.assertTrue(self.eventually("return document.body.textContent.includes(arguments[0])",
                                        "Vantor Games is disconnected."), self.describe())
        self.shot("disconnected")
        self.click("button", "Reconnect")
        self.assertTrue(wait_until(lambda: [p for p in processes("vantor-desktop-daemon") if p != daemon], 30),
                        "a new daemon runs")
        # The interrupted download waits, paused, with what it had kept.
        self.assertTrue(self.eventually("return document.querySelector(arguments[0])?.textContent === 'Paused'",
                                        f"{PANEL} .download-state"), self.panel())
        kept = [os.path.getsize(os.path.join(self.content(), n)) for n in os.listdir(self.content())
                if n.endswith(".part")]
        self.assertEqual(len(kept), 1, os.listdir(self.content()))
        self.assertGreater(kept[0], 0)
        self.assertLess(kept[0], size)
        self.shot("paused", PANEL)
        # Resumed, paced again: the progress goes on from the share kept.
        http("POST", self.control + "/files/fault", {"name": archive["served_as"], "trickle_ms": 100,
                                                      "piece": max(1, size // 40)})
        self.click(f"{PANEL} .download-row button", "Resume")
        seen = set()

        def resumed():
            value = self.script("return document.querySelector(arguments[0])?.value ?? null", progress)
            if value:
                seen.add(value)
            return self.buy_action() == "Play"

        self.assertTrue(wait_until(resumed, 120, step=0.05), "the install ends with Play: " + self.describe())
        self.assertTrue(seen, "the resumed download shows its progress")
        self.assertGreaterEqual(min(seen), kept[0] * 100 // size - 1, sorted(seen))
        self.shot("resumed", PANEL)
        # Whole, then from the bytes kept on; the installed game is the one served.
        ranges = self.archive_ranges()
        self.assertEqual(ranges[-2:], ["", f"bytes={kept[0]}-"])
        # (An unpack folder the killed daemon left is reclaimable space, not the game.)
        (build,) = [n for n in os.listdir(self.content()) if n.endswith(".game")]
        self.assertEqual(sha256_of(os.path.join(self.content(), build, "sample-game", "SampleGame.exe")),
                         sha256_of(SAMPLE_GAME))
        self.assertEqual([n for n in os.listdir(self.content()) if n.endswith(".part")], [])

        # No network to the platform: every connection to the stand-in is
        # dropped. A play asks the platform which release this computer
        # should run first; unanswered, it ends with the delivery's
        # sentence and starts nothing.
        http("POST", self.control + "/script", {"path": "*", "drop": True, "times": 1_000_000})
        self.click("nav button, nav a, .app-header button", "Library")
        self.click("[data-page=library] .library-play", "Play")
        self.assertTrue(self.eventually("return document.body.textContent.includes(arguments[0])",
                                        UNAVAILABLE, seconds=60), self.describe())
        self.assertEqual(processes("SampleGame.exe"), [])
        self.shot("no-network-play")
        # Started again without network (nothing kept from before): the
        # store says its catalogue could not load.
        (program,) = processes("vantor-desktop-ui")
        signal_found(program, signal.SIGTERM)
        self.assertTrue(wait_until(lambda: not processes("vantor-desktop-ui") and not processes(
            "vantor-desktop-daemon"), 20), "program and daemon end")
        self.end_session()
        self.start_program()
        self.assertTrue(self.eventually(
            "return document.querySelector('[data-page=home] .state-frame[role=alert] h2')?.textContent"
            " === arguments[0]", CATALOGUE_FAILED, seconds=60), self.describe())
        self.shot("no-network-store")
        # The network back: the sign-in is restored on its next try, the
        # store loads again and the installed game plays.
        http("POST", self.control + "/reset", {})
        self.click("[data-page=home] .state-frame button", "Try again")
        self.assertTrue(self.eventually("return !document.querySelector('[data-page=home] .state-frame[role=alert]')"),
                        self.describe())
        self.click("nav button, nav a, .app-header button", "Library")
        self.click("[data-page=library] .library-play", "Play")
        self.assertTrue(wait_until(lambda: processes("SampleGame.exe"), 30), "the game plays")
        self.click("[data-page=library] .library-play", "Stop")
        self.assertTrue(wait_until(lambda: not processes("SampleGame.exe"), 30), "stop ends the game")

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
