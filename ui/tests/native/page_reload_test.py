"""A reload that the page asks for comes back at once, in the real program
under WebKitGTK's WebDriver, signed in: twenty reloads, each onto one of
the pages whose code comes in chunks of their own, each show that page's
content within two seconds, never an empty page for the minute until
something else draws it again.

page_reload_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import json
import sys
import time
import unittest

from webdriver_support import RoadPage

PROGRAM, STANDIN, SAMPLE_GAME = sys.argv[1:4]
PAGES = ["account", "settings", "ideas", "mods", "sparks", "downloads", "shop", "roadmap", "passport", "upcoming"]
ROUNDS = 20
LIMIT = 2.0
# As the page's own reload does it: the place it keeps for the next document, then the reload.
RELOAD = ("const [place] = arguments; sessionStorage.setItem('vantor-desktop-kept-stack-v1', place);"
          "window.__earlier = true; setTimeout(() => location.reload(), 0); return true;")
# The new document draws the page itself: its own content, not the moment's loading look.
SHOWN = ("const [page] = arguments; const main = document.querySelector('#main-content');"
         "return window.__earlier === undefined && !!main?.querySelector(`[data-page=\"${page}\"]`)"
         "  && !main.querySelector('section.page[aria-busy=true]:not([data-page])');")


def place(page):
    return json.dumps({"stack": [{"page": page, "game": None, "tag": "", "query": "", "platform": "",
                                  "filter": ""}], "index": 0})


class PageReload(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "page-reload"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.start_program()

    def test_each_reload_that_the_page_asks_for_shows_its_page_at_once(self):
        self.sign_in("player@vantor.test", "local-player-password")
        taken = []
        for round in range(ROUNDS):
            page = PAGES[round % len(PAGES)]
            started = time.monotonic()
            self.script(RELOAD, place(page))
            shown = None
            while time.monotonic() - started < 30:
                try:
                    if self.script(SHOWN, page) is True:
                        shown = time.monotonic() - started
                        break
                except OSError:
                    pass  # the document is between two
                time.sleep(0.05)
            taken.append((page, shown))
            self.assertIsNotNone(shown, f"reload {round + 1} onto {page} shows the page: {self.describe()}")
        slow = [(page, round(seconds, 2)) for page, seconds in taken if seconds > LIMIT]
        self.assertEqual(slow, [], f"each reload shows its page within {LIMIT} s: {taken}")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
