"""The real desktop program when its daemon is gone, and the quit shortcut
over a new account's first run.

A new account signs in; on each of the first run's three questions Ctrl+Q
opens the quit dialog at once, over the question, and "Keep open" leaves the
question as it was (nothing is kept for later). The sample game installed,
its page in the library open, the daemon is killed: the game's page stays,
saying it cannot load, and so do the Library, the downloads and the game's
store page opened by a link, each offering "Reconnect", none saying that
there are no games or that the game is not available; a store page open
when the daemon goes offers neither an install nor a sign-in. Each of those pages
goes through the browser tests' layout check at the narrowest width and the
full width, light and dark, with pictures. Its "Reconnect" starts a new
daemon, and the window shows that daemon's account: the header names the
player by the name that the first run set, the one the Account page shows.

Same set-up as the road test (webdriver_support.RoadPage). Pictures go to
the output folder as "away-<step>-<width>-<theme>.png".

daemon_away_test.py PROGRAM STANDIN SAMPLE_GAME LAYOUT_CHECK_JS KNOWN_FAULTS_JSON
"""
import json
import os
import sys
import unittest

from webdriver_support import RoadPage, distinct_bytes, http, processes, signal_found, wait_until

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
with open(sys.argv[4], encoding="utf-8") as f:
    CHECK = f.read() + "\nreturn vantorLayout.layoutFaultsOfPage();"
with open(sys.argv[5], encoding="utf-8") as f:
    KNOWN = tuple(json.load(f))
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
NAME = "Road Player"
# The window's narrowest page and the display's full width.
SIZES = ((760, 560), (1600, 900))
CONTROL = "\ue009"
# Until the pictures have decoded and two frames are drawn.
DRAWN = """
const done = arguments[arguments.length - 1];
(async () => {
  await Promise.all([...document.images].map((image) => Promise.race([image.decode().catch(() => null),
                                                                      new Promise((r) => setTimeout(r, 5000))])));
  await new Promise((r) => setTimeout(r, 300));
  for (let i = 0; i < 2; i += 1) await new Promise((r) => requestAnimationFrame(r));
  done(true);
})();
"""


class AwayPage(RoadPage):
    """The window's helpers for a daemon that goes: pictures with the layout
    check, Ctrl+Q, the header's name."""
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "away"

    # --- the window -------------------------------------------------------------

    def look(self, name):
        """The layout check's faults, but the known ones, at each size and
        theme, with a picture of each; the window's size as before."""
        before = self.script("return [innerWidth, innerHeight]")
        faults = []
        for width, height in SIZES:
            self.resize(width, height)
            for theme in ("light", "dark"):
                self.script("document.documentElement.dataset.theme = arguments[0];"
                            "document.documentElement.style.colorScheme = arguments[0];", theme)
                http("POST", self.session + "/execute/async", {"script": DRAWN, "args": []})
                found = self.script(CHECK)
                self.assertIsInstance(found, list, f"the check runs on {name}")
                faults += [f"{name} at {width}, {theme}: {fault}" for fault in found if not fault.startswith(KNOWN)]
                png = self.picture()
                with open(os.path.join(self.output, f"{self.shots}-{name}-{width}-{theme}.png"), "wb") as f:
                    f.write(png)
                self.assertGreater(distinct_bytes(png), 16, f"{name} in {theme} shows something")
        self.script("document.documentElement.dataset.theme = 'light';"
                    "document.documentElement.style.colorScheme = 'light';")
        self.resize(*before)
        return faults

    def control_q(self):
        """Ctrl+Q through the engine's own input, as the player types it."""
        http("POST", self.session + "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": CONTROL}, {"type": "keyDown", "value": "q"},
            {"type": "keyUp", "value": "q"}, {"type": "keyUp", "value": CONTROL}]}]})
        http("DELETE", self.session + "/actions")

    def header_name(self):
        return self.script("return document.querySelector('.avatar-button')?.getAttribute('aria-label') ?? null")



class DaemonAwayTest(AwayPage):

    # --- the steps ----------------------------------------------------------------

    def quit_over(self, step, heading):
        """Ctrl+Q on a first-run question: the quit dialog over it at once;
        "Keep open" closes it and leaves the question."""
        self.control_q()
        self.assertEqual(self.eventually("return document.querySelector('dialog.confirm[open] h2')?.textContent"
                                         " ?? null", seconds=10), "Quit Vantor Games?",
                         f"Ctrl+Q on the {step} question: {self.describe()}")
        self.assertEqual(self.script("return document.querySelector('.onboarding-card h1')?.textContent"), heading)
        self.shot(f"quit-{step}")
        self.click("dialog.confirm[open] .button", "Keep open")
        self.assertTrue(self.eventually("return !document.querySelector('dialog.confirm')", seconds=10))
        self.assertEqual(self.script("return document.querySelector('.onboarding-card h1')?.textContent"), heading)

    def away(self, page, title):
        """The page says that it cannot load and offers Reconnect."""
        frame = f"[data-page={page}] .state-frame"
        shown = self.eventually("const frame = document.querySelector(arguments[0]);"
                                "return frame ? [frame.querySelector('h2').textContent,"
                                " [...frame.querySelectorAll('button')].map((b) => b.textContent)] : null",
                                frame, seconds=30)
        self.assertEqual(shown, [title, ["Reconnect"]], self.describe())

    def test_the_daemon_gone_and_back_and_the_first_run_s_quit(self):
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        http("POST", self.control + "/captcha", {"mode": "token"})
        self.submit_sign_in(EMAIL, PASSWORD)

        # The first run's three questions, Ctrl+Q on each.
        self.assertTrue(self.eventually("return !!document.querySelector('.birthday-fields:not([disabled])')"),
                        "a new account is asked for its birthday: " + self.describe())
        self.quit_over("birthday", "When were you born?")
        for field, value in zip(("day", "month", "year"), ("1", "4", "1990")):
            self.fill(f"input[name={field}]", value)
        self.click(".onboarding-form button[type=submit]")
        self.assertTrue(self.eventually("return !!document.querySelector('#onboarding-handle')", seconds=30),
                        self.describe())
        self.quit_over("profile", "What should we call you?")
        self.fill("input[name=displayName]", NAME)
        self.fill("#onboarding-handle", "road_player")
        self.click(".onboarding-form button[type=submit]")
        self.assertTrue(self.eventually("return !!document.querySelector('#notifications-title')", seconds=30),
                        self.describe())
        self.quit_over("notifications", "Get game invites from friends")
        self.click(".notifications-step button", "Not now")
        self.assertTrue(self.eventually("return !!document.querySelector('.avatar-button')", seconds=30),
                        self.describe())
        # Nothing kept from those presses comes up now.
        self.assertFalse(self.script("return !!document.querySelector('dialog.confirm')"), self.describe())
        self.assertEqual(self.header_name(), f"Account menu for {NAME}")

        # The sample game installed, its page in the library open.
        self.open_sample_game()
        self.click(".game-acquisition .buy-action", "Install game")
        self.assertEqual(self.until_buy_action("Play", seconds=180), "Play", self.describe())
        self.click("nav button, nav a, .app-header button", "Library")
        self.click("[data-page=library] .library-item .catalog-card", self.title)
        self.assertEqual(self.eventually("return document.querySelector('[data-page=library-game] h1')?.textContent"
                                         " ?? null"), self.title, self.describe())

        # The daemon killed: the game's page stays, and cannot load.
        (daemon,) = processes("vantor-desktop-daemon")
        self.assertTrue(signal_found(daemon), "the daemon ran")
        self.assertTrue(self.eventually("return document.body.textContent.includes(arguments[0])",
                                        "Vantor Games is disconnected."), self.describe())
        self.away("library-game", "This game can’t load right now")
        self.assertEqual(self.script("return document.querySelector('[data-page=library-game] h1')?.textContent"),
                         self.title)
        faults = self.look("library-game")
        # The Library: it cannot load, not empty.
        self.click("[data-page=library-game] .breadcrumb button", "Your library")
        self.away("library", "Your library can’t load right now")
        library = self.script("return document.querySelector('[data-page=library]').textContent")
        self.assertNotIn("No games yet", library)
        faults += self.look("library")
        self.open_link("vantor-desktop://downloads", "[data-page=downloads] .state-frame")
        self.away("downloads", "Downloads can’t load right now")
        faults += self.look("downloads")
        # The game's store page, by a link.
        self.open_link("vantor-desktop://game/game_sample", "[data-page=game] .state-frame")
        self.away("game", "This game can’t load right now")
        self.assertNotIn("available", self.script("return document.querySelector('[data-page=game]').textContent"))
        faults += self.look("game")
        self.assertFalse(faults, "layout faults:\n" + "\n".join(faults))

        # Its Reconnect: a new daemon, the game's page, Play.
        self.click("[data-page=game] .state-frame .button", "Reconnect")
        self.assertTrue(wait_until(lambda: [p for p in processes("vantor-desktop-daemon") if p != daemon], 30),
                        "a new daemon runs")
        self.assertEqual(self.until_buy_action("Play", seconds=90), "Play", self.describe())
        # The header names the player as the first run set, before any page
        # asked; the Account page says the same.
        named = self.eventually("return document.querySelector('.avatar-button')?.getAttribute('aria-label')"
                                " === arguments[0]", f"Account menu for {NAME}", seconds=30)
        self.assertTrue(named, f"the header says {self.header_name()!r}")
        self.click(".avatar-button")
        self.click("#account-menu [role=menuitem]", "Account")
        self.assertEqual(self.eventually("return document.querySelector('#account-panel-title')?.textContent"
                                         " ?? null"), NAME, self.describe())
        self.assertEqual(self.header_name(), f"Account menu for {NAME}")

        # The game's store page open when the daemon goes again: Reconnect,
        # and neither an install nor a sign-in.
        self.open_link("vantor-desktop://game/game_sample", ".store-page .game-acquisition .buy-action")
        self.assertEqual(self.until_buy_action("Play"), "Play", self.describe())
        (daemon,) = processes("vantor-desktop-daemon")
        self.assertTrue(signal_found(daemon), "the daemon ran")
        self.assertTrue(self.eventually(
            "return [...document.querySelectorAll('[data-page=game] button')]"
            "  .some((b) => b.textContent === 'Reconnect') && !document.querySelector('.game-acquisition .buy-action')",
            seconds=30), self.describe())
        shown = self.script("return document.querySelector('[data-page=game]').textContent")
        for untrue in ("Install game", "Sign in", "available"):
            self.assertNotIn(untrue, shown)
        self.shot("game-open")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
