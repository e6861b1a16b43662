"""The layout check of the browser tests, run in the real desktop program
(WebKitGTK, the engine that ships) on the seeded platform stand-in: the
store home, a game page and the sign-in dialog signed out, then signed in
the library, downloads, account, Sparks, settings, friends and Add friend,
the Idea Board and its post form, mods and its dialog, Upcoming, the shop,
a mod, the roadmap, press and brand pages and a game's report dialog, each
at the window's minimum size (760×560), its own first size (1,180×800)
and 1,440×900, light and dark. Every fault the check finds fails the
test, but the known ones that are being fixed
(frontend/tests/browser/known-layout-faults.json, the starts of their
sentences, which the browser tests read too).

At the program's own size every control that takes keyboard focus must draw
a change when it has it. Each view is also opened first, in a window
reloaded just before it, and must be laid out as it was in its tour order:
its sheets come with its own code, not with the views before it. And every
declaration of the program's own style sheets must be kept by the engine
(the built sheets' text against the rules WebKitGTK makes of it), but those
allowed below (none).

The check is the browser tests' own (frontend/tests/browser/layout-check.ts),
built to plain JavaScript by the build. The program runs with "--automation"
(test builds only) under WebKitGTK's WebDriver, on a virtual display in a
throw-away home (with-display.sh). Pictures of each view at each size and
theme go to VANTOR_TEST_OUTPUT as "layout-<view>-<width>x<height>-<theme>.png",
and of each view opened first as "layout-first-<view>-760x560-light.png".

layout_tour_test.py PROGRAM STANDIN SAMPLE_GAME LAYOUT_CHECK_JS KNOWN_FAULTS_JSON FRONTEND_DIST
"""
import glob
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
    BUNDLE = f.read()
CHECK = BUNDLE + "\nreturn vantorLayout.layoutFaultsOfPage();"
FOCUS = BUNDLE + "\nreturn vantorLayout.focusFaultsOfPage();"
LOOK = BUNDLE + "\nreturn vantorLayout.lookOfPage();"
LOOK_DIFFERENCES = BUNDLE + "\nreturn vantorLayout.lookDifferences(arguments[0], arguments[1]);"
DROPPED = BUNDLE + "\nreturn vantorLayout.droppedRulesOfSheet(arguments[0]);"
DIST = sys.argv[6]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
# The window's minimum, the size it first opens at, and a wide screen.
SMALLEST = (760, 560)
OWN = (1180, 800)
SIZES = (SMALLEST, OWN, (1440, 900))
# Declarations of the program's sheets that the engine may drop, by the
# start of their sentence.
ALLOWED_DROPS = ()
SHIFT = "\ue008"

with open(sys.argv[5], encoding="utf-8") as f:
    KNOWN = tuple(json.load(f))


class LayoutTourTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "layout"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.known_seen = set()
        cls.looks = {}

    @classmethod
    def tearDownClass(cls):
        for prefix in KNOWN:
            if prefix not in cls.known_seen:
                print(f"known fault not seen any more: {prefix}", file=sys.stderr)
        super().tearDownClass()

    # --- the window ---------------------------------------------------------

    def resize(self, size):
        """The page `size` (width, height) in CSS pixels, whatever the window
        adds around it."""
        width, height = size
        for _ in range(3):
            inner = self.script("return [innerWidth, innerHeight]")
            if inner == [width, height]:
                return
            rect = http("GET", self.session + "/window/rect")["value"]
            http("POST", self.session + "/window/rect", {
                "width": rect["width"] + width - inner[0], "height": rect["height"] + height - inner[1]})
            self.eventually("return innerWidth === arguments[0] && innerHeight === arguments[1]", width, height,
                            seconds=10)
        self.assertEqual(self.script("return [innerWidth, innerHeight]"), [width, height], "the window takes the size")

    def key(self, value):
        """A key pressed and let go, through the engine's own input."""
        http("POST", self.session + "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}]})
        http("DELETE", self.session + "/actions")

    def theme(self, theme):
        self.script("document.documentElement.dataset.theme = arguments[0];"
                    "document.documentElement.style.colorScheme = arguments[0];", theme)

    # --- the tour -----------------------------------------------------------

    def unknown(self, faults, where):
        self.assertIsInstance(faults, list, f"the check runs on {where}")
        found = []
        for fault in faults:
            known = next((p for p in KNOWN if fault.startswith(p)), None)
            if known:
                self.known_seen.add(known)
            else:
                found.append(f"{where}: {fault}")
        return found

    def look(self, name, scroll=False):
        """The check and a picture at each size and theme; a page that
        scrolls (`scroll`) also pictured a window further down each time;
        at the program's own size, the focus of each control. The faults
        not known, each with where it was seen. The view's look at the
        smallest size, light, is kept for its opening first."""
        found = []
        before = self.script("return document.documentElement.dataset.theme ?? 'light'")
        for size in SIZES:
            self.resize(size)
            label = f"{size[0]}x{size[1]}"
            for theme in ("light", "dark"):
                self.theme(theme)
                # Pictures decode and the new size's layout settles.
                time.sleep(0.3)
                found += self.unknown(self.script(CHECK), f"{name} at {label}, {theme}")
                if size == SMALLEST and theme == "light":
                    self.looks[name] = self.script(LOOK)
                if size == OWN:
                    # The last input a key press, as a keyboard player's is.
                    self.key(SHIFT)
                    found += [f"{name} at {label}, {theme}, focus: {fault}" for fault in self.script(FOCUS)]
                self.picture_to(f"{name}-{label}-{theme}")
                if scroll and self.scroll_down():
                    time.sleep(0.2)
                    self.picture_to(f"{name}-{label}-{theme}-below")
                    self.scroll_down(top=True)
        self.theme(before)
        return found

    def first(self, views, started):
        """Each view opened first: the window reloaded (until `started`
        shows), the view reached as in its tour, then the check and its
        look against its tour order's, at the smallest size, light."""
        faults = []
        page = None
        for name, link, ready, then, _ in views:
            # A step on a page (a dialog's button) starts on the page before it.
            page = link or page
            link = page
            self.script("location.reload()")
            time.sleep(0.5)
            if not self.eventually("return !!document.querySelector(arguments[0])", started, seconds=60):
                raise AssertionError(f"the reloaded window shows no {started}: {self.describe()}")
            self.resize(SMALLEST)
            self.theme("light")
            if link:
                self.open_link(link, ready if not then else "body")
            if then:
                then()
            if not self.eventually("return !!document.querySelector(arguments[0])", ready, seconds=60):
                raise AssertionError(f"{name} opened first shows no {ready}: {self.describe()}")
            time.sleep(0.3)
            where = f"{name} opened first at {SMALLEST[0]}x{SMALLEST[1]}, light"
            faults += self.unknown(self.script(CHECK), where)
            faults += [f"{where}: {difference}"
                       for difference in self.script(LOOK_DIFFERENCES, self.script(LOOK), self.looks[name])]
            self.picture_to(f"first-{name}-{SMALLEST[0]}x{SMALLEST[1]}-light")
        return faults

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
        views = [
            ("store-home", None, ".store-home .catalog-card", None, True),
            ("game", "vantor-desktop://game/game_sample", ".store-page h1", None, True),
            ("sign-in", None, "dialog.sign-in-dialog[open] #sign-in-email",
             self.press("button:not(dialog button)", "Sign in"), False),
        ]
        faults = self.tour(views)
        faults += self.first(views, ".app-header")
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
        views = [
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
            ("mod-dialog", "vantor-desktop://mods", "dialog.mod-play[open]",
             self.press(".mods-hero .row .button", "Play"), False),
        ]
        faults = self.tour(views)
        self.close_dialog("dialog.mod-play")
        more = [
            ("upcoming", "vantor-desktop://upcoming", "[data-page=upcoming] .jam-card", None, True),
            ("shop", "vantor-desktop://shop", "[data-page=shop] h1", None, True),
            ("mod", "vantor-desktop://mods/quillrock", "[data-page=mod]", None, True),
            *[(page, about, f"[data-page={page}] h1",
               self.press("#settings-about .button", label), True)
              for page, label in (("roadmap", "Roadmap"), ("press", "Press"), ("brand", "Brand kit"))],
            ("report", "vantor-desktop://game/game_sample", report,
             self.press(".store-page .rail-link-row[aria-label^='Report ']"), False),
        ]
        faults += self.tour(more)
        self.close_dialog("dialog.report-dialog")
        faults += self.first(views + more, ".avatar-button")
        self.assertFalse(faults, "layout faults:\n" + "\n".join(faults))

    def test_03_the_engine_keeps_every_declaration_of_the_sheets(self):
        sheets = sorted(glob.glob(os.path.join(DIST, "**", "*.css"), recursive=True))
        self.assertTrue(sheets, f"the built frontend in {DIST} has style sheets")
        dropped = []
        for path in sheets:
            with open(path, encoding="utf-8") as f:
                text = f.read()
            faults = self.script(DROPPED, text)
            self.assertIsInstance(faults, list, f"the check reads {path}")
            dropped += [f"{os.path.relpath(path, DIST)}: {fault}" for fault in faults
                        if not any(fault.startswith(allowed) for allowed in ALLOWED_DROPS)]
        self.assertFalse(dropped, "declarations WebKitGTK drops:\n" + "\n".join(dropped))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
