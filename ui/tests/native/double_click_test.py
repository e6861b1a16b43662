"""A double-click does what one click does, in the real program's window with
the real pointer (xdotool: two clicks 80 ms apart, well inside the desktop's
double-click time) and the seeded stand-in, signed in.

- A download's "Pause" double-clicked while the sample game installs: paused.
- A Shop item's "Buy", and a game shop's item "Buy" (on its card and in its
  dialog), double-clicked low on the button, where the review puts its
  confirm: the review shows, the stand-in accepts nothing, the balance is
  what it was.
- Enter pressed twice on "Buy": the same, and the focus is not on the confirm.
- "Play" double-clicked on the game's page and on its library tile: one game,
  running 3 s later; "Stop" double-clicked: stopped 3 s later.
- "Uninstall" double-clicked: its confirmation shows, the second click on its
  words keeps the focus inside it, and Escape keeps the game.

A chain of clicks (three, each within the double-click time of the one
before, so the page counts them 1, 2 and 3) is one press too:

- "Play" clicked three times 300 ms apart on the game's page and on its
  library tile: one game, running 3 s later.
- The command palette's backdrop double-clicked (250 ms apart) over the
  library's tile, and the full-screen picture's over the header: the dialog
  closes, nothing beneath is pressed.
- A Shop item's "Buy" clicked three times 350 ms apart low on the button:
  the review stays, nothing bought.
- Settings' "Get help" double-clicked: the browser is asked once.
- A header link double-clicked, then one Back: the page before.

double_click_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import os
import sys
import time
import unittest

from webdriver_support import (RoadPage, geometry, http, install_recording_browser, pointer_to, processes,
                               signal_found, wait_until, xdotool)

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
PANEL = ".game-acquisition"
CONFIRM = "dialog[open] [data-confirms]"


class DoubleClickTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "double-click"
    # Set once the first test has signed in and installed the sample game.
    ready = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Before the program starts: it finds the throw-away home's browser.
        cls.opened = install_recording_browser(cls.dir, cls.endpoints["ca_bundle"])

    def point(self, selector, text=None, low=False):
        """The display's point at the element's centre, or 3 px above its lower edge."""
        found = self.eventually(
            "const [selector, text, low] = arguments;"
            "const e = [...document.querySelectorAll(selector)].find((c) =>"
            "  (text === null || c.textContent.trim() === text) && !c.disabled);"
            "if (!e) return null; e.scrollIntoView({ block: 'center' });"
            "const r = e.getBoundingClientRect();"
            "return [Math.round(r.left + r.width / 2), Math.round(low ? r.bottom - 3 : r.top + r.height / 2)];",
            selector, text, low, seconds=60)
        if found is None:
            self.display_shot("not-there")
            self.fail(f"{selector} {text or ''} is there: {self.dialog()}{self.describe()}")
        # Scrolled into view: a moment for the page to be drawn where it now is.
        time.sleep(0.3)
        x, y, _, _ = geometry(self.window)
        return x + found[0], y + found[1]

    def double_click(self, selector, text=None, low=False):
        self.chain(self.point(selector, text, low), 2, 80)

    def chain(self, point, times, delay):
        """`times` clicks `delay` ms apart at the display's point, with the real pointer."""
        pointer_to(*point)
        # The page counts the presses that reach it, and the last one's click count, before any handler of its own.
        presses = self.script("if (window.__presses === undefined) { window.__presses = 0; addEventListener("
                              "'mousedown', (e) => { window.__presses++; window.__lastDetail = e.detail;"
                              " window.__lastOn = e.target.closest('button') ? 'a control'"
                              " : e.target.closest('dialog[open]') ? 'a dialog' : 'the page'; }, true); }"
                              "return window.__presses;")
        xdotool("click", "--repeat", times, "--delay", delay, 1)
        # A click on a disabled control (a confirm in its first moment) reaches no listener of the page.
        if not self.eventually("return window.__presses >= arguments[0] + 1", presses, seconds=10):
            self.display_shot("lost-clicks")
            x, y, _, _ = geometry(self.window)
            seen = self.script("const [x, y] = arguments; return [window.__presses, innerWidth, innerHeight,"
                               " document.elementFromPoint(x, y)?.outerHTML.slice(0, 300)]",
                               point[0] - x, point[1] - y)
            self.fail(f"the clicks reach the page at {point} (window at {x}, {y}): {seen}")
        time.sleep(0.3)
        if self.script("return window.__presses") >= presses + times:
            # The last as the last click of one chain.
            self.assertEqual(self.script("return window.__lastDetail"), times, "the page counts the chain")

    def backdrop_over(self, dialog, beneath):
        """The display's point on the open dialog's backdrop over the first control `beneath` that lies outside
        the dialog's box, and the control's words."""
        found = self.eventually(
            "const [dialog, beneath] = arguments; const d = document.querySelector(dialog);"
            "if (!d) return null; const box = d.getBoundingClientRect();"
            "for (const e of document.querySelectorAll(beneath)) {"
            "  const r = e.getBoundingClientRect();"
            "  const x = Math.round(r.left + r.width / 2), y = Math.round(r.top + r.height / 2);"
            "  const out = x < box.left || x >= box.right || y < box.top || y >= box.bottom;"
            "  if (r.width > 0 && out && document.elementFromPoint(x, y) === d)"
            "    return [x, y, e.getAttribute('aria-label') || e.textContent.trim()];"
            "}"
            "return null;", dialog, beneath, seconds=30)
        if found is None:
            self.display_shot("no-backdrop")
            self.fail(f"{dialog}'s backdrop lies over no {beneath}: {self.dialog()}")
        x, y, _, _ = geometry(self.window)
        return (x + found[0], y + found[1]), found[2]

    def place(self):
        """The route and the back stack."""
        return self.script("return sessionStorage.getItem('vantor-desktop-place-v1')")

    def dialog(self):
        return "\ndialog: " + str(self.script("return [...document.querySelectorAll('dialog[open]')]"
                                              ".map((d) => d.innerText.slice(0, 1500))"))

    def standin_balance(self):
        return http("GET", self.control + "/items/state")["balance"]["amount"]

    def accepted(self):
        """The stand-in's purchase requests that went further than their review."""
        requests = http("GET", self.control + "/items/state")["requests"]
        return {rid: entry["state"] for rid, entry in requests.items() if entry["state"] != "awaiting_approval"
                and entry["state"] != "declined"}

    def review_stays(self, step):
        """The review is shown with its confirm, 1.5 s after the press, and nothing was bought."""
        self.assertTrue(self.eventually("return !!document.querySelector(arguments[0])", CONFIRM, seconds=30),
                        f"{step}: the review shows: {self.dialog()}{self.describe()}")
        time.sleep(1.5)
        text = self.script("return document.querySelector('dialog[open]')?.innerText ?? ''")
        self.assertIn("Review your", text, f"{step}: the review stays")
        self.assertNotIn("Purchase complete", text, step)
        self.assertEqual(self.accepted(), {}, f"{step}: the stand-in accepted nothing")
        self.assertRegex(text, r"Your balance\s+1,000 Sparks", f"{step}: the balance is what it was")
        self.assertEqual(self.standin_balance(), 1000, f"{step}: the stand-in's balance is what it was")
        self.assertFalse(self.script("return document.activeElement?.matches(arguments[0]) ?? false", CONFIRM),
                         f"{step}: the focus is not on the confirm")

    def cancel_review(self):
        self.click("dialog[open] .dialog-actions button", "Cancel")
        self.assertTrue(self.eventually("return !document.querySelector('dialog[open]')", seconds=30), self.describe())

    def games(self):
        return processes("SampleGame.exe")

    def test_a_double_click_does_what_one_click_does(self):
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        found = wait_until(lambda: xdotool("search", "--onlyvisible", "--name", "^Vantor Games$").split(), 30)
        self.assertEqual(len(found), 1, found)
        DoubleClickTest.window = found[0]
        http("POST", self.control + "/captcha", {"mode": "token"})
        self.sign_in(EMAIL, PASSWORD)
        http("POST", self.control + "/items/settings", {"balance": {"amount": 1000, "revision": 1}})

        # The sample game installed in forty paced pieces: "Pause" double-clicked leaves it paused.
        archive = self.sample_archive()
        size = os.path.getsize(archive["path"])
        http("POST", self.control + "/files/fault", {"name": archive["served_as"], "trickle_ms": 150,
                                                      "piece": max(1, size // 40)})
        self.open_sample_game()
        self.click(f"{PANEL} .buy-action", "Install game")
        self.assertTrue(self.eventually("return [...document.querySelectorAll(arguments[0])]"
                                        ".some((b) => b.textContent.trim() === 'Pause' && !b.disabled)",
                                        f"{PANEL} .download-row button", seconds=60), self.describe())
        self.double_click(f"{PANEL} .download-row button", "Pause", low=True)
        time.sleep(3)
        self.assertEqual(self.script("return document.querySelector(arguments[0])?.textContent ?? null",
                                     f"{PANEL} .download-state"), "Paused", f"Pause double-clicked: {self.describe()}")
        self.click(f"{PANEL} .download-row button", "Resume")
        self.assertTrue(self.until_buy_action("Play", seconds=180), "the install ends with Play: " + self.describe())

        # "Play" double-clicked on the game's page: one game, running 3 s later.
        self.double_click(f"{PANEL} .buy-action", "Play", low=True)
        time.sleep(3)
        self.assertEqual(len(self.games()), 1, f"Play double-clicked: one game runs: {self.describe()}")
        self.assertTrue(self.until_buy_action("Stop", seconds=10), self.describe())
        # "Stop" double-clicked: stopped 3 s later.
        self.double_click(f"{PANEL} .buy-action", "Stop", low=True)
        time.sleep(3)
        self.assertEqual(self.games(), [], f"Stop double-clicked: the game is stopped: {self.describe()}")
        self.assertTrue(self.until_buy_action("Play", seconds=10), self.describe())

        # "Play" double-clicked on the library's tile.
        self.open_link("vantor-desktop://library", "[data-page=library] .library-play")
        self.double_click("[data-page=library] .library-play", "Play", low=True)
        time.sleep(3)
        self.assertEqual(len(self.games()), 1, f"Play double-clicked on the tile: one game runs: {self.describe()}")
        self.click("[data-page=library] .library-play", "Stop")
        self.assertTrue(wait_until(lambda: not self.games(), 30), "Stop ends the game")

        # "Uninstall" double-clicked on the game's library page: its confirmation
        # comes up under the pointer, and the second click lands on its words.
        # It uninstalls nothing, and the focus stays inside it, where the keys
        # reach it: Escape keeps the game.
        self.click("[data-page=library] .library-item .catalog-card", "Sample Game")
        self.double_click("[data-page=library-game] .library-manage button", "Uninstall")
        self.assertTrue(self.eventually("return !!document.querySelector('dialog.confirm[open]')", seconds=10),
                        self.describe())
        self.assertEqual(self.script("return window.__lastOn"), "a dialog",
                         "the second click landed on the confirmation's words")
        inside = ("const d = document.querySelector('dialog.confirm[open]');"
                  " return !!d && d.contains(document.activeElement)")
        self.assertTrue(self.eventually(inside, seconds=10), "the focus stays in the confirmation" + self.dialog())
        xdotool("key", "Tab")
        self.assertTrue(self.eventually(inside, seconds=10), "Tab goes round inside the confirmation" + self.dialog())
        xdotool("key", "Escape")
        self.assertTrue(self.eventually("return !document.querySelector('dialog[open]')", seconds=10), self.dialog())
        self.assertTrue(self.eventually("return !!document.querySelector('[data-page=library-game] .library-manage')"
                                        ".textContent.includes('Uninstall')", seconds=10), self.describe())

        # A Shop item's Buy, double-clicked low on the button.
        self.open_link("vantor-desktop://shop", "[data-page=shop] .shop-game .item-card")
        self.click("[data-page=shop] .shop-game .item-card .item-name", "Lantern")
        self.double_click("dialog.item-detail[open] button[aria-label^='Buy Lantern']", low=True)
        self.review_stays("a Shop item's Buy double-clicked")
        self.display_shot("shop-item-review")
        self.cancel_review()

        # Enter twice on Buy.
        self.click("[data-page=shop] .shop-game .item-card .item-name", "Lantern")
        self.assertTrue(self.eventually("const b = document.querySelector(arguments[0]);"
                                        "if (!b || b.disabled) return false; b.focus();"
                                        "return document.activeElement === b;",
                                        "dialog.item-detail[open] button[aria-label^='Buy Lantern']", seconds=30),
                        self.describe())
        time.sleep(0.5)
        self.assertTrue(self.script("return document.activeElement?.matches(arguments[0]) ?? false",
                                    "dialog.item-detail[open] button[aria-label^='Buy Lantern']"),
                        "Buy keeps the focus once the dialog has read the purchase")
        xdotool("key", "--delay", 60, "Return", "Return")
        self.review_stays("Enter twice on Buy")
        self.cancel_review()

        # A game's shop: an item's Buy on its card opens the dialog at its review.
        self.click("[data-page=shop] .shop-game .store-section-head button", "Open game")
        card = "[data-page=shop] .item-card:not(.bundle-card) button[aria-label^='Buy Ember Sword']"
        self.assertTrue(self.eventually("return !!document.querySelector(arguments[0])", card, seconds=60),
                        self.describe())
        self.double_click(card, low=True)
        self.review_stays("a game shop's Buy double-clicked")
        self.cancel_review()
        # Its dialog's own Buy, double-clicked low.
        self.click("[data-page=shop] .item-card .item-name", "Ember Sword")
        self.double_click("dialog.item-detail[open] button[aria-label^='Buy Ember Sword']", low=True)
        self.review_stays("a game shop item's dialog's Buy double-clicked")
        self.cancel_review()
        DoubleClickTest.ready = True

    def calm(self):
        """After a step that may have failed: no game running, no dialog or menu open, for the next step."""
        for pid in self.games():
            signal_found(pid)
        wait_until(lambda: not self.games(), 30)
        for _ in range(3):
            if not self.script("return !!document.querySelector('dialog[open], [aria-expanded=true]')"):
                break
            xdotool("key", "Escape")
            time.sleep(0.3)

    def test_b_a_chain_of_clicks_is_one_press(self):
        if not DoubleClickTest.ready:
            self.skipTest("needs the first test's sign-in and installed game")
        # Each step its own case: one that fails leaves the others to say what they find.
        with self.subTest("Play clicked three times 300 ms apart on the game's page"):
            self.open_link("vantor-desktop://game/game_sample", f"{PANEL} .buy-action")
            self.assertTrue(self.until_buy_action("Play", seconds=30), self.describe())
            self.chain(self.point(f"{PANEL} .buy-action", "Play", low=True), 3, 300)
            time.sleep(3)
            self.assertEqual(len(self.games()), 1, f"one game runs: {self.describe()}")
            self.click(f"{PANEL} .buy-action", "Stop")
            self.assertTrue(wait_until(lambda: not self.games(), 30), "Stop ends the game")
        self.calm()

        with self.subTest("Play clicked three times 300 ms apart on the library's tile"):
            self.open_link("vantor-desktop://library", "[data-page=library] .library-play")
            self.assertTrue(self.eventually("return [...document.querySelectorAll('[data-page=library] .library-play')]"
                                            ".some((b) => b.textContent.trim() === 'Play' && !b.disabled)",
                                            seconds=30), self.describe())
            self.chain(self.point("[data-page=library] .library-play", "Play", low=True), 3, 300)
            time.sleep(3)
            self.assertEqual(len(self.games()), 1, f"one game runs: {self.describe()}")
        self.calm()

        with self.subTest("the command palette's backdrop double-clicked over the library's tile"):
            self.open_link("vantor-desktop://library", "[data-page=library] .library-item .catalog-card")
            xdotool("key", "ctrl+k")
            # The tile's own card, which opens the game's page: its Play shows only under a pointer that moved.
            point, beneath = self.backdrop_over("dialog.palette[open]",
                                                "[data-page=library] .library-item .catalog-card")
            place = self.place()
            # The second click once the first has closed the palette.
            self.chain(point, 2, 250)
            self.assertTrue(self.eventually("return !document.querySelector('dialog[open]')", seconds=10),
                            self.dialog())
            time.sleep(3)
            self.assertEqual(self.place(), place, f"over “{beneath}”: the route and back stack")
            self.assertEqual(self.games(), [], f"over “{beneath}”: nothing beneath pressed: {self.describe()}")
        self.calm()

        with self.subTest("a Shop item's Buy clicked three times 350 ms apart low on the button"):
            self.open_link("vantor-desktop://shop", "[data-page=shop] .shop-game .item-card")
            self.click("[data-page=shop] .shop-game .item-card .item-name", "Lantern")
            self.chain(self.point("dialog.item-detail[open] button[aria-label^='Buy Lantern']", low=True), 3, 350)
            self.review_stays("a Shop item's Buy clicked three times")
            self.cancel_review()
        self.calm()

        with self.subTest("the full-screen picture's backdrop double-clicked over the header"):
            self.open_link("vantor-desktop://game/game_sample", ".gallery-open")
            self.click(".gallery-open")
            self.assertTrue(self.eventually("return !!document.querySelector('dialog.lightbox[open]')", seconds=10),
                            self.describe())
            place = self.place()
            expanded = ("return [...document.querySelectorAll('[aria-expanded=true]')]"
                        ".map((e) => e.outerHTML.slice(0, 80))")
            menus = self.script(expanded)
            point, beneath = self.backdrop_over("dialog.lightbox[open]", ".app-header button, .app-header a[href]")
            self.chain(point, 2, 250)
            time.sleep(1)
            self.assertFalse(self.script("return !!document.querySelector('dialog[open]')"),
                             f"over “{beneath}”: {self.dialog()}")
            self.assertEqual(self.script("return document.querySelector('#main-content [data-page]')"
                                         "?.getAttribute('data-page')"), "game",
                             f"over “{beneath}”: the page stays")
            self.assertEqual(self.place(), place, f"over “{beneath}”: the route and back stack")
            self.assertEqual(self.script(expanded), menus, f"over “{beneath}”: no menu opened")
        self.calm()

        with self.subTest("Settings' Get help double-clicked"):
            self.open_link("vantor-desktop://settings", "[data-page=settings]")
            self.double_click("[data-page=settings] button", "Get help")
            wait_until(lambda: os.path.exists(self.opened), 10)
            time.sleep(2)
            with open(self.opened, encoding="utf-8") as f:
                asked = f.read().split()
            self.assertEqual(len(asked), 1, f"the browser is asked once: {asked}")
        self.calm()

        with self.subTest("a header link double-clicked, then one Back"):
            self.open_link("vantor-desktop://settings", "[data-page=settings]")
            self.double_click(".app-nav > button", "Library")
            self.assertTrue(self.eventually("return !!document.querySelector('[data-page=library]')", seconds=10),
                            self.describe())
            xdotool("key", "alt+Left")
            self.assertTrue(self.eventually("return !!document.querySelector('[data-page=settings]')", seconds=10),
                            f"the page before: {self.describe()}")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
