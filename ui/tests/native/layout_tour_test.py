"""The layout check of the browser tests, run in the real desktop program
(WebKitGTK, the engine that ships) on the seeded platform stand-in: the
store home, a game page and the sign-in dialog signed out, then signed in
the library, downloads, account, Sparks, settings, friends and Add friend,
the Idea Board and its post form, mods, a mod and its dialog, the roadmap,
press and brand pages and a game's report dialog, each at the window's
minimum width (760 px) and at 1,440 px, light and dark. Every fault the
check finds fails the test, but the known ones that are being fixed
(frontend/tests/browser/known-layout-faults.json, the starts of their
sentences, which the browser tests read too).

The check is the browser tests' own (frontend/tests/browser/layout-check.ts),
built to plain JavaScript by the build. The program runs with "--automation"
(test builds only) under WebKitGTK's WebDriver, on a virtual display in a
throw-away home (with-display.sh). Pictures of each view at each width and
theme go to VANTOR_TEST_OUTPUT as "layout-<view>-<width>-<theme>.png".

layout_tour_test.py PROGRAM STANDIN SAMPLE_GAME LAYOUT_CHECK_JS KNOWN_FAULTS_JSON
"""
import json
import os
import sys
import time
import unittest

from webdriver_support import RoadPage, distinct_bytes, http, through_onboarding

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
with open(sys.argv[4], encoding="utf-8") as f:
    CHECK = f.read() + "\nreturn vantorLayout.layoutFaultsOfPage();"
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
WIDTHS = (760, 1440)
HEIGHT = 900

with open(sys.argv[5], encoding="utf-8") as f:
    KNOWN = tuple(json.load(f))


class LayoutTourTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "layout"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.known_seen = set()

    @classmethod
    def tearDownClass(cls):
        for prefix in KNOWN:
            if prefix not in cls.known_seen:
                print(f"known fault not seen any more: {prefix}", file=sys.stderr)
        super().tearDownClass()

    # --- the window ---------------------------------------------------------

    def resize(self, width):
        """The page `width` CSS pixels wide and HEIGHT high, whatever the
        window adds around it."""
        for _ in range(3):
            inner = self.script("return [innerWidth, innerHeight]")
            if inner[0] == width:
                return
            rect = http("GET", self.session + "/window/rect")["value"]
            http("POST", self.session + "/window/rect", {
                "width": rect["width"] + width - inner[0], "height": rect["height"] + HEIGHT - inner[1]})
            self.eventually("return innerWidth === arguments[0]", width, seconds=10)
        self.assertEqual(self.script("return innerWidth"), width, "the window takes the width")

    def theme(self, theme):
        self.script("document.documentElement.dataset.theme = arguments[0];"
                    "document.documentElement.style.colorScheme = arguments[0];", theme)

    # --- the tour -----------------------------------------------------------

    def look(self, name, scroll=False):
        """The check and a picture at each width and theme; a page that
        scrolls (`scroll`) also pictured a window further down each time.
        The faults not known, each with where it was seen."""
        found = []
        before = self.script("return document.documentElement.dataset.theme ?? 'light'")
        for width in WIDTHS:
            self.resize(width)
            for theme in ("light", "dark"):
                self.theme(theme)
                # Pictures decode and the new width's layout settles.
                time.sleep(0.3)
                faults = self.script(CHECK)
                self.assertIsInstance(faults, list, f"the check runs on {name}")
                for fault in faults:
                    known = next((p for p in KNOWN if fault.startswith(p)), None)
                    if known:
                        self.known_seen.add(known)
                    else:
                        found.append(f"{name} at {width}px, {theme}: {fault}")
                self.picture_to(f"{name}-{width}-{theme}")
                if scroll and self.scroll_down():
                    time.sleep(0.2)
                    self.picture_to(f"{name}-{width}-{theme}-below")
                    self.scroll_down(top=True)
        self.theme(before)
        return found

    def scroll_down(self, top=False):
        """The page's scroller a window down (or back to the top): whether it moved."""
        return self.script(
            "const body = document.body;"
            "const s = ['auto', 'scroll'].includes(getComputedStyle(body).overflowY) ? body : document.scrollingElement;"
            "const was = s.scrollTop;"
            "s.scrollTo({ top: arguments[0] ? 0 : was + s.clientHeight - 64, behavior: 'instant' });"
            "return s.scrollTop !== was;", top)

    def picture_to(self, name):
        png = self.picture()
        with open(os.path.join(self.output, f"{self.shots}-{name}.png"), "wb") as f:
            f.write(png)
        self.assertGreater(distinct_bytes(png), 16, f"{name} shows something")

    def tour(self, views):
        """Each view reached (a link, then a step on the page) and looked at."""
        faults = []
        for name, link, ready, then, scroll in views:
            if link:
                self.open_link(link, ready if not then else "body")
            if then:
                then()
            if not self.eventually("return !!document.querySelector(arguments[0])", ready, seconds=60):
                raise AssertionError(f"{name} shows no {ready}: {self.describe()}")
            faults += self.look(name, scroll)
        return faults

    def press(self, selector, text=None):
        return lambda: self.click(selector, text)

    def close_dialog(self, selector):
        self.script("document.querySelector(arguments[0])?.close()", selector)
        self.eventually("return !document.querySelector(arguments[0] + '[open]')", selector, seconds=10)

    # --- the steps ----------------------------------------------------------

    def test_01_signed_out_the_store_a_game_and_the_sign_in_dialog(self):
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        faults = self.tour([
            ("store-home", None, ".store-home .catalog-card", None, True),
            ("game", "vantor-desktop://game/game_sample", ".store-page h1", None, True),
            ("sign-in", None, "dialog.sign-in-dialog[open] #sign-in-email",
             self.press("button:not(dialog button)", "Sign in"), False),
        ])
        # Signed in from the dialog that is open.
        self.fill("#sign-in-email", EMAIL)
        self.fill("#sign-in-password", PASSWORD)
        self.click(".sign-in-primary")
        if not self.eventually("return !document.querySelector('dialog.sign-in-dialog')", seconds=90):
            raise AssertionError("the sign-in dialog stays: " + self.describe_sign_in())
        self.assertTrue(through_onboarding(self), "the header shows the player" + self.describe())
        self.assertFalse(faults, "layout faults:\n" + "\n".join(faults))

    def test_02_signed_in_the_pages_and_their_dialogs(self):
        report = "dialog.report-dialog[open] textarea"
        add_friend = "dialog.add-friend[open] input[aria-label=Username]"
        about = "vantor-desktop://settings/about"
        faults = self.tour([
            ("library", "vantor-desktop://library", "[data-page=library]", None, False),
            ("downloads", "vantor-desktop://downloads", "[data-page=downloads]", None, False),
            ("account", "vantor-desktop://account", "[data-page=account]", None, True),
            ("sparks", "vantor-desktop://sparks", "[data-page=sparks]", None, False),
            ("settings", "vantor-desktop://settings/storage", "#settings-storage", None, True),
            ("friends", "vantor-desktop://friends", "[data-page=friends] .page-title .button", None, False),
            ("add-friend", None, add_friend, self.press("[data-page=friends] .page-title .button", "Add friend"),
             False),
            ("ideas", "vantor-desktop://ideas", "[data-page=ideas] .idea-tile", None, True),
            ("idea-post", None, "[data-page=idea-post] form",
             self.press("[data-page=ideas] .page-title button", "Post an idea"), True),
            ("mods", "vantor-desktop://mods", "[data-page=mods] .mods-hero", None, True),
            ("mod-dialog", None, "dialog.mod-play[open]", self.press(".mods-hero .row .button", "Play"), False),
        ])
        self.close_dialog("dialog.mod-play")
        faults += self.tour([
            ("mod", "vantor-desktop://mods/quillrock", "[data-page=mod]", None, True),
            *[(page, about, f"[data-page={page}] h1",
               self.press("#settings-about .button", label), True)
              for page, label in (("roadmap", "Roadmap"), ("press", "Press"), ("brand", "Brand kit"))],
            ("report", "vantor-desktop://game/game_sample", report,
             self.press(".store-page .rail-link-row[aria-label^='Report ']"), False),
        ])
        self.assertFalse(faults, "layout faults:\n" + "\n".join(faults))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
