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

The second test signs in, opens the discovery queue and kills the daemon:
the queue keeps its game, and Account, Sparks, Friends, Passport, the Shop,
the Idea Board, Upcoming, Settings' "On this computer" and Quillrock's page
(its Play pressed) each stay on their route, ask nobody to sign in, show no
loading once the loss is shown and keep their content or offer "Reconnect"
(pictures of each, with the layout check); the Play dialog's "Reconnect"
starts a new daemon and opens the setup that Play asked for, and each page
is back with its content.

Same set-up as the road test (webdriver_support.RoadPage). Pictures go to
the output folder as "away-<step>-<width>-<theme>.png" (the second test's as
"away-pages-…").

daemon_away_test.py PROGRAM STANDIN SAMPLE_GAME LAYOUT_CHECK_JS KNOWN_FAULTS_JSON
"""
import json
import os
import subprocess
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


# Each page the walk visits: its route, the link that opens it (none: opened
# before), and what shows that it has its content, away and once back.
PAGE_STATE = """
const [page, away, back] = arguments;
const root = document.querySelector(`[data-page=${page}]`);
const shown = document.querySelector('[data-page]')?.dataset.page ?? null;
if (!root) return { route: shown };
const text = root.innerText.trim();
return {
  route: page,
  busy: !!root.querySelector('.skeleton-grid, [aria-busy=true]') || root.matches('[aria-busy=true]'),
  signIn: document.body.innerText.includes('Sign in to'),
  blank: text === '',
  reconnect: [...root.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Reconnect'),
  away: !!root.querySelector(away),
  back: !!root.querySelector(back),
};
"""
READ_SWITCHES = ("return ['#open-at-login', '#desktop-notifications'].map((id) => {"
                 " const s = document.querySelector(id); return s && !s.disabled && !s.indeterminate; })"
                 " .every(Boolean)")
WALK = (
    ("account", "vantor-desktop://account", "#account-panel-title", "#account-panel-title"),
    ("sparks", "vantor-desktop://sparks", ".sparks-balance", ".sparks-balance-value:not(.sparks-balance-muted)"),
    ("friends", "vantor-desktop://friends", ".page-title .button", ".page-title .button"),
    ("passport", "vantor-desktop://passport", ".passport-grid, .passport-empty", ".passport-grid, .passport-empty"),
    ("shop", "vantor-desktop://shop", ".shop-game", ".shop-game, .state-frame"),
    ("ideas", "vantor-desktop://ideas", ".idea-tile", ".idea-tile"),
    ("upcoming", "vantor-desktop://upcoming", "#upcoming-development ~ .catalog-grid:not(.skeleton-grid)",
     "#upcoming-development ~ .catalog-grid:not(.skeleton-grid), #upcoming-development ~ .state-frame"),
    ("settings", "vantor-desktop://settings/computer", "#settings-computer .settings-problem",
     "#settings-computer #open-at-login:not([disabled])"),
)


class DaemonAwayPagesTest(AwayPage):
    """A signed-in player's pages with the daemon killed under them, then
    back after "Reconnect": the discovery queue open when it goes; then
    Account, Sparks, Friends, Passport, the Shop, the Idea Board, Upcoming,
    Settings' "On this computer" and Quillrock's page with its Play pressed.
    Each stays on its route, tells nobody to sign in, shows no loading once
    the loss is shown, is not blank, and keeps its content or offers
    "Reconnect"; after "Reconnect" (a new daemon) each has its content."""
    shots = "away-pages"

    def open_queue(self):
        """The queue from the home's band: the home through the header's logo."""
        if not self.eventually(
                "if (document.querySelector('[data-page=queue] .queue-card')) return true;"
                "const start = [...document.querySelectorAll('.queue-band button')]"
                "  .find((b) => b.textContent.includes('Start your queue') && !b.disabled);"
                "if (start) start.click(); else document.querySelector('.app-header .logo')?.click();"
                "return false;", seconds=60):
            raise AssertionError(f"the queue does not open: {self.describe()}")

    def visit(self, link, page):
        """The link handed to the program, as a second start does; the route
        it opened or, when it did not, the one the window shows."""
        later = subprocess.Popen([self.program, link], env=self.env)
        self.handed_over.append(later)
        self.eventually("return !!document.querySelector(`[data-page=${arguments[0]}]`)", page, seconds=20)

    def settled(self, page, away_marker, back_marker, away):
        """The page's state once it has settled (or after 20 s), and what is untrue in it."""
        def ready():
            state = self.script(PAGE_STATE, page, away_marker, back_marker)
            if state.get("route") != page or state["busy"] or state["blank"]:
                return None
            if away:
                return state if state["reconnect"] or state["away"] else None
            return state if state["back"] and not state["reconnect"] else None
        state = wait_until(ready, 20) or self.script(PAGE_STATE, page, away_marker, back_marker)
        when = "away" if away else "back"
        faults = []
        if state.get("route") != page:
            faults.append(f"{page} {when}: the window shows {state.get('route')!r}")
            return faults
        if state["signIn"]:
            faults.append(f"{page} {when}: says “Sign in to”")
        if state["busy"]:
            faults.append(f"{page} {when}: still loading")
        if state["blank"]:
            faults.append(f"{page} {when}: blank")
        if away and not (state["reconnect"] or state["away"]):
            faults.append(f"{page} away: neither its content nor Reconnect")
        if not away and (state["reconnect"] or not state["back"]):
            faults.append(f"{page} back: without its content")
        return faults

    def test_every_page_while_the_daemon_is_away_and_after_reconnect(self):
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        http("POST", self.control + "/captcha", {"mode": "token"})
        self.sign_in(EMAIL, PASSWORD)
        self.open_queue()

        # The daemon killed under the queue.
        (daemon,) = processes("vantor-desktop-daemon")
        self.assertTrue(signal_found(daemon), "the daemon ran")
        self.assertTrue(self.eventually("return document.body.textContent.includes(arguments[0])",
                                        "Vantor Games is disconnected.", seconds=30), self.describe())
        faults = self.settled("queue", ".queue-card", ".queue-card", away=True)
        faults += self.look("queue")
        for page, link, away_marker, back_marker in WALK:
            self.visit(link, page)
            found = self.settled(page, away_marker, back_marker, away=True)
            faults += found
            if page == "settings" and not found:
                said = self.script("return document.querySelector('#settings-computer .settings-problem')"
                                   "?.innerText ?? ''")
                if "Retry desktop settings" not in said or len(said.split()) < 6:
                    faults.append(f"settings away: no sentence beside its retry: {said!r}")
                drawn = self.script("return ['#open-at-login', '#desktop-notifications'].map((id) =>"
                                    " document.querySelector(id)?.indeterminate)")
                if drawn != [True, True]:
                    faults.append(f"settings away: its switches are drawn as read: {drawn}")
                if "system tray" in self.script("return document.querySelector('#settings-computer').innerText"):
                    faults.append("settings away: names a tray it has not asked about")
            if not found:
                faults += self.look(page)

        # Quillrock's Play: it needs the connection, and says so with Reconnect.
        self.open_link("vantor-desktop://mods/quillrock", "[data-page=mod] .mod-head")
        self.click("[data-page=mod] .mod-head .button", "Play")
        notice = self.eventually("const d = document.querySelector('dialog.mod-away[open]');"
                                 "return d ? [d.querySelector('h2').textContent,"
                                 " [...d.querySelectorAll('button')].map((b) => b.textContent)] : null", seconds=10)
        if notice != ["Play Quillrock", ["Close", "Reconnect"]]:
            faults.append(f"mod away: Play shows {notice!r}: {self.describe()}")
        if self.script("return document.body.innerText.includes('Sign in to')"):
            faults.append("mod away: says “Sign in to”")
        faults += self.look("mod-play")
        self.assertFalse(faults, "while the daemon is away:\n" + "\n".join(faults))

        # Its Reconnect: a new daemon, and the setup dialog that Play asked for.
        self.click("dialog.mod-away[open] .button", "Reconnect")
        self.assertTrue(wait_until(lambda: [p for p in processes("vantor-desktop-daemon") if p != daemon], 30),
                        "a new daemon runs")
        self.assertEqual(self.eventually("return document.querySelector('dialog.quillrock-setup[open] h2')"
                                         "?.textContent ?? null", seconds=60), "Play Quillrock", self.describe())
        self.click("dialog.quillrock-setup[open] .button", "Close")
        self.assertTrue(self.eventually("return !document.querySelector('dialog[open]')", seconds=10))

        # Every page back with the new daemon's content.
        for page, link, away_marker, back_marker in WALK:
            self.visit(link, page)
            faults += self.settled(page, away_marker, back_marker, away=False)
            if page == "settings" and not self.eventually(READ_SWITCHES, seconds=20):
                faults.append("settings back: its switches are not read")
        self.open_queue()
        faults += self.settled("queue", ".queue-card", ".queue-card", away=False)
        self.assertFalse(faults, "after Reconnect:\n" + "\n".join(faults))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
