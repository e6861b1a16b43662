"""The real desktop program on the seeded stand-in, with the endpoints file a
development run gives it: the stand-in is its analytics host ("analytics_origin")
and its update feed cannot be reached. A signed-in adult's events arrive at
the stand-in's "/batch/"; a check for updates answers "unavailable" and the
settings page says that the check failed, not that the program is up to date.

development_run_road_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import json
import sys
import unittest

from webdriver_support import RoadPage, free_port, wait_until

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
PLAYER = "usr_local_player"
# The test builds' analytics project key (CMakePresets.json).
PROJECT_KEY = "test-project"


class DevelopmentRunRoadTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "development-run"

    @classmethod
    def more_endpoints(cls):
        # A feed where nothing listens.
        return {"update_feed_origin": f"https://127.0.0.1:{free_port()}"}

    def batches(self):
        """The bodies posted to the stand-in's "/batch/", decoded."""
        return [json.loads(bytes.fromhex(entry["body_hex"])) for entry in self.requests("/batch/")]

    def test_batches_reach_the_stand_in_and_a_failed_check_says_so(self):
        self.assertEqual(self.endpoints["analytics_origin"], self.endpoints["api_origin"])
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        self.sign_in(EMAIL, PASSWORD)
        read = self.invoke("desktop_onboarding", {"playerId": PLAYER, "action": {"kind": "read"}})
        self.assertEqual(read["ok"]["ageBand"], "adult", read)

        # The check on demand fails: the command says so, and so does the page.
        self.assertEqual(self.invoke("desktop_update", {"action": "retry"}), {"error": "unavailable"})
        self.assertEqual(self.invoke("desktop_update", {"action": "status"}), {"ok": None})
        self.open_link("vantor-desktop://settings", "#settings-about button")
        self.click("#settings-about button", "Check for updates")
        line = self.eventually("const t = document.querySelector('.update-status')?.textContent ?? '';"
                               "return t && t !== 'Checking for updates…' ? t : null;")
        self.assertEqual(line, "Vantor Games couldn’t check for updates. Try again later.", self.describe())

        # The uploader wakes at twenty events or after 30 s.
        def arrived():
            names = [event["event"] for body in self.batches() for event in body.get("batch", [])]
            return "app_opened" in names and "$screen" in names

        self.assertTrue(wait_until(arrived, 120), f"the batches: {self.batches()}")
        for body in self.batches():
            self.assertEqual(list(body), ["api_key", "batch"])
            self.assertEqual(body["api_key"], PROJECT_KEY)
            self.assertTrue(body["batch"])
            self.assertTrue(all(event["distinct_id"] for event in body["batch"]))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
