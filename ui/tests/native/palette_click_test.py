"""No click is lost after the search palette closes, in the real program's
window with the real pointer and keys (xdotool): the palette opened from the
header, typed into and closed by a press on its backdrop over the header's
"Sign in", released at once or held; the next click there, once the
desktop's double-click time has passed, opens the sign-in dialog, every time. The same after a click on the header's empty middle, its
drag region. Without a window manager at the window's own size and at the
screen's width, then under openbox with the window maximised.

palette_click_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import os
import subprocess
import sys
import time
import unittest

from webdriver_support import RoadPage, geometry, pointer_to, wait_until, xdotool

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
TRIES = 10
FIELD = "input[aria-label='Search games, categories and pages']"
SIGN_IN = ("[...document.querySelectorAll('.header-actions button')]"
           ".find((b) => b.textContent.trim() === 'Sign in')")


class PaletteClickTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "palette-click"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.manager = None

    @classmethod
    def tearDownClass(cls):
        if cls.manager and cls.manager.poll() is None:
            cls.manager.terminate()
            cls.manager.wait()
        super().tearDownClass()

    def inner(self):
        return tuple(self.script("return [window.innerWidth, window.innerHeight]"))

    def on_display(self, point):
        """A point of the page, as the display has it."""
        x, y, _, _ = geometry(self.window)
        return x + point[0], y + point[1]

    def centre(self, element):
        return self.on_display(self.script(
            f"const r = ({element}).getBoundingClientRect();"
            "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];"))

    def header_middle(self):
        """A point of the header that no control covers: its drag region."""
        point = self.script("""
            const header = document.querySelector('.app-header').getBoundingClientRect();
            const y = Math.round(header.top + header.height / 2);
            for (let x = Math.round(header.left + header.width / 2); x < header.right; x += 8) {
              const hit = document.elementFromPoint(x, y);
              if (hit && hit.closest('[data-drag-region]') && !hit.closest('button, a, input, [role]'))
                return [x, y];
            }
            return null;""")
        self.assertIsNotNone(point, "the header has an empty middle")
        return self.on_display(point)

    def close_sign_in(self):
        xdotool("key", "Escape")
        self.assertTrue(self.eventually("return !document.querySelector('dialog.sign-in-dialog[open]')",
                                        seconds=10), "Escape closes the sign-in dialog: " + self.describe())

    def press(self, point, held):
        """A real click of the first button at the point, or a press held as
        long as a person's click; the page sees it."""
        pointer_to(*point)
        presses = self.script("return window.__presses")
        if held:
            xdotool("mousedown", 1)
            seen = self.eventually("return window.__presses > arguments[0]", presses, seconds=10)
            time.sleep(0.3)
            xdotool("mouseup", 1)
        else:
            xdotool("click", 1)
            seen = self.eventually("return window.__presses > arguments[0]", presses, seconds=10)
        self.assertTrue(seen, "the press reaches the page")

    def settle(self):
        """After a failed try: the pointer moved (which ends a move that no
        button holds) and Escape until no dialog is open."""
        x, y, width, height = geometry(self.window)
        pointer_to(x + width // 2, y + height // 2)
        pointer_to(x + width // 2 + 10, y + height // 2 + 10)
        # (The palette's first Escape empties its field, the second closes it.)
        for _ in range(4):
            if self.eventually("return !document.querySelector('dialog[open]')", seconds=2):
                return
            xdotool("key", "Escape")

    def next_click_opens_sign_in(self):
        """One real click on "Sign in": whether it opened the dialog. When it
        did not, the pointer moves off and back and clicks again, so that the
        next try starts alike."""
        point = self.centre(SIGN_IN)
        pointer_to(*point)
        xdotool("click", 1)
        opened = bool(self.eventually("return !!document.querySelector('dialog.sign-in-dialog[open]')", seconds=5))
        if not opened:
            pointer_to(point[0] + 20, point[1] + 20)
            pointer_to(*point)
            xdotool("click", 1)
            self.assertTrue(self.eventually("return !!document.querySelector('dialog.sign-in-dialog[open]')",
                                            seconds=10), "a later click opens the sign-in dialog: " + self.describe())
        self.close_sign_in()
        return opened

    def palette_closed(self, n, held):
        """Opens the palette from the header with a click, types into it and
        closes it with a press on its backdrop over "Sign in"."""
        pointer_to(*self.centre("document.querySelector('.palette-trigger')"))
        xdotool("click", 1)
        self.assertTrue(self.eventually("return document.activeElement === document.querySelector(arguments[0])",
                                        FIELD, seconds=10), "the palette opens: " + self.describe())
        typed = "sample"[:1 + n % 6]
        xdotool("type", "--delay", 30, typed)
        self.assertTrue(self.eventually("return document.querySelector(arguments[0]).value === arguments[1]",
                                        FIELD, typed, seconds=10),
                        self.script("return document.querySelector(arguments[0]).value", FIELD))
        x, y = self.centre(SIGN_IN)
        left, top, _, _ = geometry(self.window)
        self.assertEqual(self.script("return document.elementFromPoint(arguments[0], arguments[1])?.className",
                                     x - left, y - top), "palette", "the backdrop covers the header there")
        self.press((x, y), held)
        released = time.monotonic()
        self.assertTrue(self.eventually("return !document.querySelector('dialog.palette[open]')", seconds=10),
                        "the press closes the palette: " + self.describe())
        self.assertEqual(geometry(self.window)[:2], (left, top), "the window stays where it was")
        # The next press is the player's own, not the second click of a
        # double-click on the backdrop (which presses nothing beneath): it
        # comes after the desktop's double-click time, at the same point.
        pause = self.script("return window.vantorNative?.doubleClickTime ?? 400") / 1000 + 0.1
        time.sleep(max(0.0, released + pause - time.monotonic()))

    def header_pressed(self, n, held):
        """A click on the header's empty middle, its drag region."""
        self.press(self.header_middle(), held)

    def test_the_click_after_the_palette_reaches_the_page(self):
        self.start_program()
        self.assertTrue(self.eventually(f"return !!({SIGN_IN})", seconds=60), self.describe())
        found = wait_until(lambda: xdotool("search", "--onlyvisible", "--name", "^Vantor Games$").split(), 30)
        self.assertEqual(len(found), 1, found)
        self.window = found[0]
        screen = tuple(int(v) for v in xdotool("getdisplaygeometry").split())

        def own_size():
            self.assertEqual(self.inner(), (1180, 800))

        def screen_wide():
            xdotool("windowmove", "--sync", self.window, 0, 0)
            xdotool("windowsize", self.window, *screen)
            self.assertTrue(wait_until(lambda: self.inner() == screen, 20), self.inner())

        def maximised_under_openbox():
            # Its log goes to a cache of its own: the home is the program's.
            self.__class__.manager = subprocess.Popen(["openbox", "--sm-disable"],
                                                      env=dict(os.environ, XDG_CACHE_HOME=self.dir))
            self.assertTrue(wait_until(lambda: "window id" in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout, 30))
            xdotool("windowsize", self.window, 1180, 800)
            self.assertTrue(wait_until(lambda: self.inner() == (1180, 800), 20), self.inner())
            maximize = "document.querySelector(\".caption-buttons [aria-label='Maximize']\")"
            self.assertTrue(self.eventually(f"return !!{maximize}", seconds=20), self.describe())
            pointer_to(*self.centre(maximize))
            xdotool("click", 1)
            self.assertTrue(wait_until(lambda: self.inner() == screen, 20), self.inner())
            self.assertTrue(self.eventually("return !!document.querySelector(\".caption-buttons "
                                            "[aria-label='Restore']\")", seconds=10), "maximised")

        # The page counts the presses that reach it (before any handler of its own).
        self.script("window.__presses = 0; addEventListener('mousedown', () => window.__presses++, true);")
        for setup, arrange in (("no window manager, own size", own_size),
                               ("no window manager, screen wide", screen_wide),
                               ("openbox, maximised", maximised_under_openbox)):
            arrange()
            self.display_shot(setup.replace(", ", "-").replace(" ", "-"))
            for first, held, tries in (("palette closed by a click", False, TRIES),
                                       ("palette closed by a held press", True, 5),
                                       ("header's middle clicked", False, 5),
                                       ("header's middle pressed and held", True, 5)):
                with self.subTest(setup=setup, first=first):
                    self.settle()
                    act = self.palette_closed if first.startswith("palette") else self.header_pressed
                    opened = 0
                    for n in range(tries):
                        act(n, held)
                        opened += self.next_click_opens_sign_in()
                    self.assertEqual(opened, tries, "the next click opens the sign-in dialog")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
