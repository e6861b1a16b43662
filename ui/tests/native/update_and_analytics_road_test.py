"""The real desktop program on the seeded stand-in, which is also its update
feed's and analytics' host: a signed-in adult installs the sample game
and opens pages, and the install and page events arrive in a batch at
"/batch/"; an update downloaded meanwhile is refused a restart while the
game runs, and a restart whose install fails (the program runs from the
build, not from a version folder) leaves no flag and the update ready.

update_and_analytics_road_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import base64
import io
import json
import os
import subprocess
import sys
import tarfile
import unittest

from webdriver_support import DATA_HOME, RoadPage, http, processes, program_log, wait_until

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
PLAYER = "usr_local_player"
VERSION = "9.9.9"
MANIFEST = "/desktop/production/latest.json"
# The test builds' analytics project key (CMakePresets.json).
PROJECT_KEY = "test-project"


def b64(path):
    with open(path, "rb") as f:
        return base64.b64encode(f.read()).decode()


class UpdateAndAnalyticsRoadTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "update-road"

    @classmethod
    def more_endpoints(cls):
        # The key that signs the feed's package, made for this run.
        cls.key = os.path.join(cls.dir, "updater")
        subprocess.run(["minisign", "-G", "-W", "-p", cls.key + ".pub", "-s", cls.key + ".key"], check=True,
                       stdout=subprocess.DEVNULL)
        return {"update_feed_origin": cls.endpoints["api_origin"], "updater_public_key": b64(cls.key + ".pub")}

    def offer_update(self):
        path = os.path.join(self.dir, "package.tar.gz")
        program = b"#!/bin/sh\necho 9.9.9\n"
        with tarfile.open(path, "w:gz") as tar:
            info = tarfile.TarInfo(os.path.basename(PROGRAM))
            info.size = len(program)
            info.mode = 0o755
            tar.addfile(info, io.BytesIO(program))
        subprocess.run(["minisign", "-S", "-s", self.key + ".key", "-m", path, "-t", f"version:{VERSION}"],
                       check=True, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        with open(path, "rb") as f:
            body = f.read()
        origin = self.endpoints["api_origin"]
        manifest = {"version": VERSION, "notes": "", "pub_date": "2026-12-01T00:00:00Z", "highlights": [],
                    "platforms": {"linux-x86_64": {"url": f"{origin}/packages/{VERSION}.tar.gz",
                                                   "signature": b64(path + ".minisig")}}}
        http("POST", self.control + "/script", {"path": MANIFEST, "status": 200, "times": 100,
                                                "headers": [["Content-Type", "application/json"]],
                                                "body": json.dumps(manifest)})
        http("POST", self.control + "/script", {"path": f"/packages/{VERSION}.tar.gz", "status": 200,
                                                "times": 100, "body_hex": body.hex()})

    def update_phase(self):
        return (self.invoke("desktop_update", {"action": "status"}).get("ok") or {}).get("phase")

    def batches(self):
        """The bodies posted to "/batch/", decoded."""
        return [json.loads(bytes.fromhex(entry["body_hex"])) for entry in self.requests("/batch/")]

    def uploaded(self):
        return [event for body in self.batches() for event in body.get("batch", [])]

    def log_says(self, message):
        return message in program_log()

    def test_events_reach_the_batch_and_restart_waits_for_the_game(self):
        self.offer_update()
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        self.sign_in(EMAIL, PASSWORD)
        # An adult (the first run declared the birthday): the age band comes
        # with the onboarding answer.
        read = self.invoke("desktop_onboarding", {"playerId": PLAYER, "action": {"kind": "read"}})
        self.assertEqual(read["ok"]["ageBand"], "adult", read)
        self.assertEqual(self.invoke("desktop_analytics_preference", {"share": None}),
                         {"ok": {"eligible": True, "share": True}})

        # The install.
        self.open_sample_game()
        self.click(".game-acquisition .buy-action", "Install game")
        self.assertTrue(self.until_buy_action("Play", 180), "the install ends with Play: " + self.describe())

        # The update is ready; a running game refuses the restart and keeps it.
        self.assertTrue(wait_until(lambda: self.update_phase() == "ready", 120), "the update is downloaded")
        self.click(".game-acquisition .buy-action", "Play")
        self.assertTrue(wait_until(lambda: processes("SampleGame.exe"), 30), "the game runs")
        self.assertTrue(self.until_buy_action("Stop"))
        self.assertEqual(self.invoke("desktop_update", {"action": "restart"}), {"error": "game_running"})
        self.assertEqual(self.update_phase(), "ready")
        self.assertTrue(processes("SampleGame.exe"), "the game still runs")
        self.assertFalse(self.log_says("update_install_failed"), "nothing was installed")

        # The game ends; a page, and the events arrive.
        self.click(".game-acquisition .buy-action", "Stop")
        self.assertTrue(wait_until(lambda: not processes("SampleGame.exe"), 30), "stop ends the game")
        self.assertTrue(self.until_buy_action("Play"))
        self.click("nav button, nav a, .app-header button", "Library")

        def arrived():
            events = self.uploaded()
            # A quick install may reach the program as one snapshot, its start unseen.
            install = [e for e in events if e["event"] in ("download_started", "download_completed")
                       and e["properties"].get("game_id") == "game_sample" and e["properties"].get("kind") == "install"]
            pages = [e for e in events if e["event"] == "$screen" and e["properties"].get("$screen_name") == "library"]
            return install and pages

        # The uploader wakes at twenty events or after 30 s.
        self.assertTrue(wait_until(arrived, 120), f"the batches: {self.batches()}")
        for body in self.batches():
            self.assertEqual(sorted(body), ["api_key", "batch"])
            self.assertEqual(body["api_key"], PROJECT_KEY)
        self.assertTrue(all(entry["method"] == "POST" for entry in self.requests("/batch/")))

        # The restart now tries the install, which fails here: no flag, ready again.
        answers = []

        def restarted():
            answers.append(self.invoke("desktop_update", {"action": "restart"}))
            return answers[-1] != {"error": "game_running"}

        self.assertTrue(wait_until(restarted, 30), answers)
        self.assertEqual(answers[-1], {"error": "unavailable"})
        self.assertTrue(wait_until(lambda: self.log_says("update_install_failed"), 30))
        self.assertFalse(os.path.exists(os.path.join(DATA_HOME, "games.vantor.desktop", "show-after-update")))
        self.assertEqual(self.update_phase(), "ready")
        self.assertTrue(processes("vantor-desktop-ui"), "the program keeps running")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
