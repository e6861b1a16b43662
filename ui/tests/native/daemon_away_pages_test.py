"""The real desktop program's pages when its daemon is gone, signed in.

A signed-in player opens the discovery queue and the daemon is killed: the
queue keeps its game, and Account, Sparks, Friends, Passport, the Shop, the
Idea Board, Upcoming, Settings' "On this computer" and Quillrock's page (its
Play pressed) each stay on their route, ask nobody to sign in, show no
loading once the loss is shown and keep their content or offer "Reconnect",
with the layout check's pictures at the narrowest and the full width, light
and dark. The Play dialog's "Reconnect" starts a new daemon and opens the
setup that Play asked for, and each page is back with its content.

Same set-up as the daemon-away test, whose window helpers it shares; a home
of its own (a run of with-display.sh), so the first run it goes through is a
new account's. Pictures go to the output folder as
"away-pages-<page>-<width>-<theme>.png".

daemon_away_pages_test.py PROGRAM STANDIN SAMPLE_GAME LAYOUT_CHECK_JS KNOWN_FAULTS_JSON
"""
import subprocess
import sys
import unittest

from daemon_away_test import EMAIL, PASSWORD, AwayPage
from webdriver_support import http, processes, signal_found, wait_until

# Each page the walk visits: its route, the link that opens it, and what
# shows that it has its content, away and once back.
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
