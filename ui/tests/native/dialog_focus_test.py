"""A confirmation opened by a double-click shows where the focus is, as one
opened by one click does: in the real program's window with the real
pointer (xdotool: two clicks 80 ms apart) and real keys, on the seeded
stand-in, signed in, in the light and the dark theme.

For the library's "Uninstall", the account menu's "Sign out" while the
sample game runs, and the settings' "Quit Vantor Games", each
double-clicked: the confirmation's Cancel has the focus at once and its
ring is drawn, judged by its pixels with and without focus (the layout
tour's rule, focus_pixels.py); each of two Tabs moves the focus to the
next control and draws its ring, and so does Tab's move after a press on
the action let go off it; Escape keeps everything as it was.

dialog_focus_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import sys
import time
import unittest

from focus_pixels import Screen, judge
from webdriver_support import RoadPage, geometry, http, pointer_to, processes, wait_until, xdotool

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
PANEL = ".game-acquisition"
DIALOG = "dialog.confirm[open]"
# Frames drawn after a change, before the display is pictured.
FRAMES = """
const done = arguments[arguments.length - 1];
(async () => {
  await new Promise((r) => setTimeout(r, 40));
  for (let i = 0; i < 2; i += 1) await new Promise((r) => requestAnimationFrame(r));
  done(true);
})();
"""
MARGIN = 8


class DialogFocusTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "dialog-focus"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.screen = Screen()

    @classmethod
    def tearDownClass(cls):
        cls.screen.close()
        super().tearDownClass()

    def script_async(self, source, *args):
        return http("POST", self.session + "/execute/async", {"script": source, "args": list(args)}).get("value")

    def theme(self, theme):
        self.script("document.documentElement.dataset.theme = arguments[0];"
                    "document.documentElement.style.colorScheme = arguments[0];", theme)
        self.script_async(FRAMES)

    def point(self, selector, text):
        """The display's point at the centre of the enabled match of `selector` that reads `text`."""
        found = self.eventually(
            "const [selector, text] = arguments;"
            "const e = [...document.querySelectorAll(selector)].find((c) => c.textContent.trim() === text"
            "  && !c.disabled);"
            "if (!e) return null; e.scrollIntoView({ block: 'center' });"
            "const r = e.getBoundingClientRect();"
            "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];",
            selector, text, seconds=60)
        if found is None:
            self.fail(f"{selector} {text} is there: {self.describe()}")
        # Scrolled into view: a moment for the page to be drawn where it now is.
        time.sleep(0.3)
        x, y, _, _ = geometry(self.window)
        return x + found[0], y + found[1]

    def still(self, grab):
        """The rectangle's picture once two pictures of it, frames apart,
        agree (at most 3 s): the display can lag the page."""
        last, same = self.screen.grab(*grab), 0
        end = time.monotonic() + 3
        while same < 1 and time.monotonic() < end:
            self.script_async(FRAMES)
            now = self.screen.grab(*grab)
            same = same + 1 if now.rgb == last.rgb else 0
            last = now
        return last

    def ring_faults(self):
        """What is missing of the focused control's ring: it pictured as it
        is, then without focus (and given its drawn focus back)."""
        box = self.script("const r = document.activeElement.getBoundingClientRect();"
                          "return [r.left, r.top, r.right, r.bottom]")
        x, y, _, _ = geometry(self.window)
        left, top = int(box[0]) - MARGIN, int(box[1]) - MARGIN
        grab = (x + left, y + top, int(box[2]) + MARGIN + 1 - left, int(box[3]) + MARGIN + 1 - top)
        inside = (box[0] - left, box[1] - top, box[2] - left, box[3] - top)
        faults = []
        end = time.monotonic() + 10
        while True:
            focused = self.still(grab)
            self.script("window.__stop = document.activeElement; window.__stop.blur()")
            unfocused = self.still(grab)
            self.script("window.__stop.focus({ preventScroll: true, focusVisible: true })")
            faults = judge(focused, unfocused, inside)
            # A loaded machine's display may be behind the page: looked at again, for a bound of seconds.
            if not faults or time.monotonic() > end:
                return faults
            self.script_async(FRAMES)

    def focused(self):
        return self.script("const a = document.activeElement;"
                           "return a && a.closest(arguments[0]) ? a.textContent.trim() : String(a?.tagName)", DIALOG)

    def shows_its_focus(self, opener, text, cancel, action, reach=lambda: None):
        """`opener` reading `text` (shown by `reach`) double-clicked opens a
        confirmation whose focus is drawn on `cancel` at once, on `action`
        after Tab and on `cancel` after another; Escape closes it."""
        for theme in ("light", "dark"):
            reach()
            self.theme(theme)
            where = f"{text} double-clicked, {theme}"
            pointer_to(*self.point(opener, text))
            xdotool("click", "--repeat", 2, "--delay", 80, 1)
            self.assertTrue(self.eventually("return !!document.querySelector(arguments[0])", DIALOG, seconds=10),
                            f"{where}: its confirmation opens: {self.describe()}")
            # The second click lands on the confirmation, which opened under the pointer.
            self.script_async(FRAMES)
            for step, label in (("at once", cancel), ("after Tab", action), ("after a second Tab", cancel)):
                if step != "at once":
                    xdotool("key", "Tab")
                self.assertTrue(self.eventually("return document.activeElement?.textContent.trim() === arguments[0]"
                                                " && !!document.activeElement.closest(arguments[1])",
                                                label, DIALOG, seconds=10),
                                f"{where}, {step}: the focus is on {label}, not on {self.focused()}")
                self.assertEqual(self.ring_faults(), [], f"{where}, {step}: {label}'s ring is drawn")
            # A press on the action let go off it: the action has the focus by the pointer, undrawn;
            # Tab's move from it, round to Cancel, is drawn.
            pointer_to(*self.point(f"{DIALOG} .dialog-actions button", action))
            xdotool("mousedown", 1)
            pointer_to(*self.point(f"{DIALOG} h2", self.script("return document.querySelector(arguments[0])"
                                                               ".textContent.trim()", f"{DIALOG} h2")))
            xdotool("mouseup", 1)
            self.assertTrue(self.eventually("return document.activeElement?.textContent.trim() === arguments[0]",
                                            action, seconds=10), f"{where}: the press put the focus on {action}")
            xdotool("key", "Tab")
            self.assertTrue(self.eventually("return document.activeElement?.textContent.trim() === arguments[0]"
                                            " && !!document.activeElement.closest(arguments[1])",
                                            cancel, DIALOG, seconds=10),
                            f"{where}, Tab after a press: the focus is on {cancel}, not on {self.focused()}")
            self.assertEqual(self.ring_faults(), [], f"{where}, Tab after a press: {cancel}'s ring is drawn")
            xdotool("key", "Escape")
            self.assertTrue(self.eventually("return !document.querySelector('dialog[open]')", seconds=10),
                            f"{where}: Escape closes it")
        self.theme("light")

    def test_a_confirmation_opened_by_a_double_click_shows_its_focus(self):
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        found = wait_until(lambda: xdotool("search", "--onlyvisible", "--name", "^Vantor Games$").split(), 30)
        self.assertEqual(len(found), 1, found)
        self.window = found[0]
        http("POST", self.control + "/captcha", {"mode": "token"})
        self.sign_in(EMAIL, PASSWORD)

        # The sample game installed, for its library page's Uninstall.
        self.open_sample_game()
        self.click(f"{PANEL} .buy-action", "Install game")
        self.assertTrue(self.until_buy_action("Play", seconds=180), "the install ends with Play: " + self.describe())
        self.open_link("vantor-desktop://library", "[data-page=library] .library-item .catalog-card")
        self.click("[data-page=library] .library-item .catalog-card", "Sample Game")
        self.shows_its_focus("[data-page=library-game] .library-manage button", "Uninstall", "Cancel", "Uninstall")
        self.assertTrue(self.eventually("return !!document.querySelector('[data-page=library-game] .library-manage')"
                                        "?.textContent.includes('Uninstall')", seconds=10),
                        f"the game stays installed: {self.describe()}")

        # While the game runs, the account menu's Sign out asks first.
        self.open_sample_game()
        self.click(f"{PANEL} .buy-action", "Play")
        self.assertTrue(wait_until(lambda: processes("SampleGame.exe"), 30), "the game runs")
        self.assertTrue(self.until_buy_action("Stop", seconds=30), self.describe())
        def account_menu():
            self.click(".avatar-button")
            self.assertTrue(self.eventually("return !!document.querySelector('[role=menu] [role=menuitem]')",
                                            seconds=10), self.describe())
        self.shows_its_focus("[role=menu] [role=menuitem]", "Sign out", "Keep open", "Sign out", account_menu)
        self.assertTrue(self.eventually("return !!document.querySelector('.avatar-button')", seconds=10),
                        "still signed in")
        self.click(f"{PANEL} .buy-action", "Stop")
        self.assertTrue(wait_until(lambda: not processes("SampleGame.exe"), 30), "Stop ends the game")

        # The settings' Quit.
        self.open_link("vantor-desktop://settings", "[data-page=settings]")
        self.shows_its_focus("[data-page=settings] button", "Quit Vantor Games", "Keep open", "Quit Vantor Games")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
