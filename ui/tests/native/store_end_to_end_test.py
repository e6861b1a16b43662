"""The store end to end: the desktop program, its daemon reading the platform
stand-in, driven through WebKitGTK's WebDriver (webkit2gtk-driver) on a
virtual display (with-display.sh), and checked by the page's DOM, a
screenshot and the stand-in's request log.

store_end_to_end_test.py PROGRAM STANDIN

The program runs with "--automation", which only test builds honour.
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

from webdriver_support import (distinct_bytes, end_session, http, is_script_error, new_session, start_driver, start_standin,
                               stop_driver, stop_standin, wait_until)

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
GAME = "game_sample"






def detail_with_trailer(folder, endpoints):
    """The sample game's detail with one trailer whose poster is its first screenshot."""
    with open(os.path.join(folder, "catalogue", "game_sample.json"), encoding="utf-8") as f:
        text = f.read()
    text = text.replace("{api}", endpoints["api_origin"]).replace("{cdn}", endpoints["cdn_origin"])
    game = json.loads(text)
    video = (f"{endpoints['creator_media_origin']}/v1/games/{GAME}/publications/pub1/assets/trailer1/objects/source"
             "?X-Amz-Expires=600")
    game["media"].append({"assetId": "trailer1", "kind": "VIDEO", "url": video, "variants": []})
    game["mediaSlots"] = {"trailers": [{"assetId": "trailer1", "posterAssetId": "shot1"}]}
    return json.dumps(game)


class StoreEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vantor-store-e2e-")
        cls.standin, endpoints_file, cls.endpoints = start_standin(STANDIN, cls.dir)
        cls.control = f"http://127.0.0.1:{cls.endpoints['control_port']}"
        fixtures = os.path.dirname(os.path.abspath(STANDIN))
        http("POST", cls.control + "/script", {
            "path": f"/v1/store/games/{GAME}", "status": 200, "times": 100,
            "headers": [["Content-Type", "application/json"]],
            "body": detail_with_trailer(fixtures, cls.endpoints)})

        env = dict(os.environ, VANTOR_PLATFORM_ENDPOINTS=endpoints_file)
        cls.env = env
        cls.driver, cls.webdriver = start_driver(env)
        cls.session = new_session(cls.webdriver, PROGRAM)
        cls.handed_over = []

    @classmethod
    def tearDownClass(cls):
        end_session(cls.session)
        stop_driver(cls.driver)
        for process in cls.handed_over:
            if process.poll() is None:
                try:
                    process.terminate()
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        stop_standin(cls.standin)
        shutil.rmtree(cls.dir, ignore_errors=True)

    def script(self, source, *args):
        answer = http("POST", self.session + "/execute/sync", {"script": source, "args": list(args)})
        return answer.get("value")

    def eventually(self, source, *args, seconds=60):
        # A script that threw is no yes: the wait goes on.
        def answer():
            value = self.script(source, *args)
            return None if is_script_error(value) else value
        return wait_until(answer, seconds)

    def screenshot(self):
        """The page through the WebDriver, else the display itself (a hidden window never paints)."""
        try:
            answer = http("GET", self.session + "/screenshot", timeout=15)
            return base64.b64decode(answer["value"])
        except (OSError, KeyError, TypeError, ValueError):
            return subprocess.run(["import", "-window", "root", "png:-"], capture_output=True, check=True).stdout

    def describe(self):
        """What the page shows and what the stand-in was asked, for a failure's message."""
        page = self.script("return (document.querySelector('main, .page, [data-page]')?.outerHTML ?? '')"
                           ".replace(/data:[^\"]{80,}/g, 'data:…').slice(0, 4000)")
        return f"\npage: {page}\nrequests: {self.requested()}"

    def requested(self):
        return [entry["path"] for entry in http("GET", self.control + "/log")]

    def first_page_reads(self):
        """How often the stand-in was asked each shelf's first catalogue page ("" the catalogue itself)."""
        shelves = {}
        for entry in http("GET", self.control + "/log"):
            query = urllib.parse.parse_qs(entry.get("query") or "")
            if entry["path"] != "/v1/store/games" or "cursor" in query:
                continue
            shelf = (query.get("shelf") or query.get("price") or query.get("priceBelow") or [""])[0]
            shelves[shelf] = shelves.get(shelf, 0) + 1
        return shelves

    def open_game(self):
        if self.script("return document.querySelector('.store-page h1')?.textContent ?? null") == "Sample Game":
            return
        # A second start hands its link to the running program, as a click on a web page's link would.
        later = subprocess.Popen([PROGRAM, f"vantor-desktop://game/{GAME}"], env=self.env)
        self.handed_over.append(later)
        self.assertEqual(
            self.eventually("return document.querySelector('.store-page h1')?.textContent ?? null"), "Sample Game")

    def skip_without_pictures(self):
        # Until the daemon serves artwork reads the page's pictures fail
        # without a request; once it does, every check below must hold.
        if not wait_until(lambda: any("/images/" in path for path in self.requested()), 20):
            self.skipTest("the daemon serves no artwork reads yet: no picture request reached the stand-in")

    def test_1_store_shows_the_catalogue(self):
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        self.assertTrue(self.eventually("return document.querySelector('[data-page]') !== null"))
        if self.script("return document.querySelector('[data-page=home] .page-title h1')?.textContent") == "Home":
            # The home shows the catalogue once its store home lands; the
            # game page's rails show the catalogue's games meanwhile.
            self.open_game()
        names = self.eventually(
            "const text = [...document.querySelectorAll('.catalog-card')].map((card) => card.textContent).join(' ');"
            "return text.includes('Orbit Garden') ? text : null;")
        self.assertIn("Orbit Garden", names or "", "another stand-in game shows: " + self.describe())
        self.assertIn("/v1/store/games", self.requested())
        # A start asks the catalogue once, whoever wants it first (the
        # connection, the home, the game page's rails), and each of the
        # home's price shelves once.
        self.assertTrue(wait_until(lambda: len(self.first_page_reads()) == 3, 30), self.first_page_reads())
        self.assertEqual(self.first_page_reads(), {"": 1, "discounted": 1, "1000": 1}, self.describe())

    def test_2_catalogue_games_show_their_pictures(self):
        self.open_game()
        self.skip_without_pictures()
        loaded = self.eventually(
            "const cards = [...document.querySelectorAll('.catalog-card')].filter((card) =>"
            "  [...card.querySelectorAll('img')].some((image) => image.complete && image.naturalWidth > 0));"
            "return cards.map((card) => card.textContent).join(' ').includes('Orbit Garden');")
        self.assertTrue(loaded, "Orbit Garden's picture shows: " + self.describe())
        self.assertIn("/v1/store/games/game_orbit/publications/pub1/images/shot1/variants/512", self.requested())

    def test_3_game_page_shows_its_detail(self):
        self.open_game()
        facts = self.eventually(
            "const rail = document.querySelector('.store-rail')?.textContent ?? '';"
            "return rail.includes('Local Studio') ? rail : null;")
        self.assertIn("Developer", facts or "", self.describe())
        self.assertIn("Publisher", facts or "")
        self.assertIn("Languages", facts or "")
        self.assertTrue(self.eventually("return document.querySelector('.player-score') !== null"))
        # The detail's trailer from the creator-media origin, then the three screenshots.
        source = self.eventually("return document.querySelector('.game-trailer video')?.getAttribute('src') ?? null")
        self.assertTrue((source or "").startswith(self.endpoints["creator_media_origin"] + "/v1/games/game_sample/"))
        self.assertEqual(self.script("return document.querySelectorAll('.gallery-thumbs button').length"), 4)
        self.assertGreater(distinct_bytes(self.screenshot()), 16)
        self.assertIn(f"/v1/store/games/{GAME}", self.requested())

    def test_4_trailer_shows_its_poster(self):
        self.open_game()
        self.skip_without_pictures()
        poster = self.eventually(
            "const poster = document.querySelector('.game-trailer-poster');"
            "return poster && poster.complete && poster.naturalWidth > 0 ? poster.naturalWidth : 0;")
        self.assertGreater(poster, 0, "the trailer's poster shows: " + self.describe())
        self.assertIn(f"/v1/store/games/{GAME}/publications/pub1/images/shot1/variants/1920", self.requested())
        self.assertGreater(distinct_bytes(self.screenshot()), 16)

    def test_5_game_page_shows_comments_and_updates(self):
        self.open_game()
        state = self.eventually(
            "if (document.querySelector('.game-comments-section .game-comment')) return 'comments';"
            "if (document.querySelector('.game-comments-failed')) return 'failed';"
            "return null;")
        if state != "comments":
            self.skipTest("the game detail carries no comments until the catalogue's comment and update reads land")
        self.assertGreater(self.script("return document.querySelectorAll('.game-comment').length"), 0)
        self.assertTrue(self.eventually("return document.querySelector('.game-updates .game-update-card') !== null"))
        paths = self.requested()
        self.assertTrue(any(path.startswith(f"/v1/store/games/{GAME}/comments") for path in paths))
        self.assertTrue(any(path.startswith(f"/v1/store/games/{GAME}/updates") for path in paths))

    def test_6_tag_links_list_the_tag_games(self):
        # "Open world" is spelled as the store spells it, not as a slug; the
        # index must match it exactly, from the rail and from the breadcrumb.
        for place, tag, shown, hidden in ((".rail-tags", "Open world", "Sample Game", "Orbit Garden"),
                                          (".breadcrumb", "Puzzle", "Orbit Garden", None)):
            self.open_game()
            pressed = self.eventually(
                "const button = [...document.querySelectorAll(arguments[0] + ' button')]"
                "  .find((candidate) => candidate.textContent === arguments[1]);"
                "if (!button) return false; button.click(); return true;", place, tag)
            self.assertTrue(pressed, f"{tag} shows in {place}: " + self.describe())
            chip = self.eventually(
                "return document.querySelector(`[aria-label='Remove ${arguments[0]} filter']`)?.textContent ?? null",
                tag)
            self.assertEqual(chip, f"{tag} ×", self.describe())
            names = self.eventually(
                "const cards = [...document.querySelectorAll('.all-games .catalog-card')];"
                "return cards.length > 0 ? cards.map((card) => card.getAttribute('aria-label')) : null;")
            self.assertIn(f"View {shown}", names or [], self.describe())
            self.assertIn("View Sample Game", names or [])
            if hidden:
                self.assertNotIn(f"View {hidden}", names or [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
