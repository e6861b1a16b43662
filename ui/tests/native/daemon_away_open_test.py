"""What the player had open in the real desktop program when its daemon is
killed (kill -9), and after "Reconnect".

A new account signs in and reaches the first run's name question; with a
name and a handle half typed the daemon is killed: the question keeps the
window (no store behind it, no header naming anybody) with what was typed,
and offers its own "Reconnect"; after it, once the new daemon has restored
the saved sign-in, the question is there with the same text. Signed in, the
search palette is open with a query when the daemon goes: it stays open with
the query and offers "Reconnect", which a real click of the pointer reaches
and which starts a new daemon; the palette is still open with the query.
The Add friend dialog, with a friend code half typed, gives way to the
Friends page's away block and is back with the code after "Reconnect".

Same set-up as the daemon-away test, whose window helpers it shares.
Pictures go to the output folder as "away-open-<step>-<theme>.png".

daemon_away_open_test.py PROGRAM STANDIN SAMPLE_GAME LAYOUT_CHECK_JS KNOWN_FAULTS_JSON
"""
import sys
import unittest

from daemon_away_test import EMAIL, PASSWORD, AwayPage
from webdriver_support import geometry, http, pointer_to, processes, signal_found, wait_until, xdotool

NAME_TYPED = "Half Typ"
HANDLE_TYPED = "half_"
QUERY = "sampl"
CODE_TYPED = "ABCD-EF"
# The first-run question as the window shows it: its heading, its fields,
# whether the app behind it shows, and its own line about the connection.
QUESTION = """
const value = (selector) => document.querySelector(selector)?.value ?? null;
const s = {
  heading: document.querySelector('.onboarding-card h1')?.textContent ?? null,
  name: value('input[name=displayName]'),
  handle: value('#onboarding-handle'),
  app: !!document.querySelector('.app-header, [data-page]'),
  away: document.querySelector('.onboarding-away')?.innerText ?? null,
};
"""
PALETTE = """
const dialog = document.querySelector('dialog.palette');
const s = {
  open: !!dialog?.open,
  query: dialog?.querySelector('input')?.value ?? null,
  away: dialog?.querySelector('.palette-away')?.innerText ?? null,
};
"""
ADD_FRIEND = """
const dialog = document.querySelector('dialog.add-friend[open]');
if (!dialog) return null;
return {
  code: dialog.querySelector('.games-segments button[aria-pressed=true]')?.textContent ?? null,
  query: dialog.querySelector('.social-find input')?.value ?? null,
};
"""


class DaemonAwayOpenTest(AwayPage):
    """The first run's name question, the palette and Add friend, each open
    when the daemon is killed, and what is left of them after "Reconnect"."""
    shots = "away-open"

    def kill_daemon(self):
        """The daemon killed (-9); its pid, once the page has seen the loss."""
        (daemon,) = processes("vantor-desktop-daemon")
        self.assertTrue(signal_found(daemon), "the daemon ran")
        return daemon

    def new_daemon(self, old):
        self.assertTrue(wait_until(lambda: [p for p in processes("vantor-desktop-daemon") if p != old], 30),
                        "a new daemon runs")

    def real_click(self, selector):
        """A press of the pointer on the element's middle, as the player's,
        which reaches only what is on top there."""
        point = self.script("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                            "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];", selector)
        x, y, _, _ = geometry(self.window)
        pointer_to(x + point[0], y + point[1])
        xdotool("click", 1)

    def reconnect(self, own, old):
        """Its own Reconnect (a real click) when the step offers one, else
        the notice's; until a new daemon runs."""
        if own and self.script("return !!document.querySelector(arguments[0])", own):
            self.real_click(own)
        else:
            self.click(".notice .button", "Reconnect")
        self.new_daemon(old)

    def question(self):
        """The name question, half answered, when the daemon goes: its faults."""
        daemon = self.kill_daemon()
        kept = {"heading": "What should we call you?", "name": NAME_TYPED, "handle": HANDLE_TYPED, "app": False}
        faults = []
        away = self.eventually(QUESTION + "return s.away ? s : null;", seconds=30)
        if not away:
            self.eventually("return document.body.textContent.includes('Vantor Games is disconnected.')", seconds=30)
            faults.append(f"the question away: no line of its own: {self.script(QUESTION + 'return s;')}")
        else:
            shown = {key: away[key] for key in kept}
            if shown != kept:
                faults.append(f"the question away: {shown}")
            if "Reconnect" not in away["away"]:
                faults.append(f"the question away offers no Reconnect: {away['away']!r}")
            self.shot("question")
        self.reconnect(".onboarding-away .button", daemon)
        # Back: the restore done, the question open to save.
        back = self.eventually(QUESTION + "return !s.away && document.querySelector("
                               "'#onboarding-handle:not([disabled])') ? s : null;", seconds=90)
        if back != dict(kept, away=None):
            faults.append(f"the question after Reconnect: {back or self.script(QUESTION + 'return s;')}")
        return faults

    def palette(self):
        """The palette, with a query, when the daemon goes: its faults."""
        self.click(".palette-trigger")
        self.assertTrue(self.eventually("return !!document.querySelector('dialog.palette[open]')", seconds=10))
        self.fill("dialog.palette input", QUERY)
        daemon = self.kill_daemon()
        faults = []
        state = self.eventually(PALETTE + "return s.away ? s : null;", seconds=30)
        if not state:
            faults.append(f"the palette away: no Reconnect of its own: {self.script(PALETTE + 'return s;')}")
            # Modal, it covers the notice's: out of the way first.
            self.script("document.querySelector('dialog.palette input').focus()")
            xdotool("key", "Escape")
            xdotool("key", "Escape")
        else:
            if (state["open"], state["query"]) != (True, QUERY) or "Reconnect" not in state["away"]:
                faults.append(f"the palette away: {state}")
            self.shot("palette")
        self.reconnect("dialog.palette .palette-away .button", daemon)
        self.eventually("return !document.body.textContent.includes('Vantor Games is disconnected.')", seconds=60)
        if state:
            back = self.script(PALETTE + "return s;")
            if back != {"open": True, "query": QUERY, "away": None}:
                faults.append(f"the palette after its Reconnect: {back}")
            # Escape twice: the query, then the palette.
            self.script("document.querySelector('dialog.palette input').focus()")
            xdotool("key", "Escape")
            xdotool("key", "Escape")
        self.assertTrue(self.eventually("return !document.querySelector('dialog.palette[open]')", seconds=10))
        return faults

    def add_friend(self):
        """Add friend, a friend code half typed, when the daemon goes: its faults."""
        self.open_link("vantor-desktop://friends", "[data-page=friends] .page-title .button")
        self.click("[data-page=friends] .page-title .button", "Add friend")
        self.click("dialog.add-friend[open] .games-segments button", "Friend code")
        self.fill("dialog.add-friend[open] .social-find input", CODE_TYPED)
        daemon = self.kill_daemon()
        self.assertTrue(self.eventually("return document.body.textContent.includes('Vantor Games is disconnected.')",
                                        seconds=30), self.describe())
        # The dialog gives way with the page: the notice's Reconnect is there to press.
        self.reconnect(None, daemon)
        self.eventually("return !!document.querySelector('[data-page=friends] .page-title .button')", seconds=90)
        dialog = self.eventually(ADD_FRIEND, seconds=30)
        if dialog != {"code": "Friend code", "query": CODE_TYPED}:
            return [f"Add friend after Reconnect: {dialog}"]
        self.shot("add-friend")
        return []

    def test_what_was_open_stays_across_the_loss_and_the_reconnect(self):
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        found = wait_until(lambda: xdotool("search", "--onlyvisible", "--name", "^Vantor Games$").split(), 30)
        self.assertEqual(len(found), 1, found)
        self.window = found[0]
        http("POST", self.control + "/captcha", {"mode": "token"})
        self.submit_sign_in(EMAIL, PASSWORD)
        self.assertTrue(self.eventually("return !!document.querySelector('.birthday-fields:not([disabled])')"),
                        "a new account is asked for its birthday: " + self.describe())
        for field, value in zip(("day", "month", "year"), ("1", "4", "1990")):
            self.fill(f"input[name={field}]", value)
        self.click(".onboarding-form button[type=submit]")
        self.assertTrue(self.eventually("return !!document.querySelector('#onboarding-handle:not([disabled])')",
                                        seconds=30), self.describe())
        self.fill("input[name=displayName]", NAME_TYPED)
        self.fill("#onboarding-handle", HANDLE_TYPED)

        faults = self.question()
        self.fill("input[name=displayName]", "Road Player")
        self.fill("#onboarding-handle", "road_player")
        self.click(".onboarding-form button[type=submit]")
        self.assertTrue(self.eventually("return !!document.querySelector('#notifications-title')", seconds=30),
                        self.describe())
        self.click(".notifications-step button", "Not now")
        self.assertTrue(self.eventually("return !!document.querySelector('.avatar-button')", seconds=30),
                        self.describe())
        faults += self.palette()
        faults += self.add_friend()
        self.assertFalse(faults, "what was open:\n" + "\n".join(faults))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
