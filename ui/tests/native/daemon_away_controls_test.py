"""The real desktop program's controls that need the daemon, pressed with the
daemon gone, signed in.

A signed-in player has a page open when the daemon is killed, and presses
what the page offers: an item of the Shop (its dialog), an item's "Buy" in a
game's shop, an idea's "Like", a store game page's "Save" and "Like". Each
says "Reconnect to Vantor to …" with a "Reconnect" of its own (in the dialog,
for the item), never "Sign in", never nothing; its Reconnect starts a new
daemon before the next page is opened. The places where the sentence shows
go through the layout check at the narrowest and the full width, light and
dark.

Same set-up as the daemon-away test, whose window helpers it shares. Pictures
go to the output folder as "away-controls-<step>-<width>-<theme>.png".

daemon_away_controls_test.py PROGRAM STANDIN SAMPLE_GAME LAYOUT_CHECK_JS KNOWN_FAULTS_JSON
"""
import sys
import unittest

from daemon_away_test import EMAIL, PASSWORD, AwayPage
from webdriver_support import http, processes, signal_found, wait_until

DISCONNECTED = "Vantor Games is disconnected."
# What the window says after a press: the sentence (where it shows), whether
# a Reconnect other than the banner's is beside it, and any "Sign in".
SAID = """
const [sentence, scope] = arguments;
const root = scope ? document.querySelector(scope) : document.body;
if (!root) return null;
const text = root.innerText;
return {
  said: text.includes(sentence),
  reconnect: [...root.querySelectorAll('button')].some((b) =>
      b.textContent.trim() === 'Reconnect' && !b.closest('.notice') && !b.closest('.state-frame')),
  signIn: document.body.innerText.includes('Sign in'),
};
"""


class DaemonAwayControlsTest(AwayPage):
    """The Shop's item, a game's shop's Buy, an idea's Like, a store game
    page's Save and Like, each pressed with the daemon killed under its page:
    the Reconnect sentence and a Reconnect beside it, no sign-in."""
    shots = "away-controls"

    def kill_daemon(self):
        (daemon,) = processes("vantor-desktop-daemon")
        self.assertTrue(signal_found(daemon), "the daemon ran")
        self.assertTrue(self.eventually("return document.body.textContent.includes(arguments[0])", DISCONNECTED,
                                        seconds=30), self.describe())
        return daemon

    def back(self, daemon, selector):
        """The Reconnect beside the sentence pressed (the banner's, when there is none): a new daemon, the
        player signed in again."""
        if not self.script("return [...document.querySelectorAll(arguments[0])]"
                           ".some((b) => b.textContent.includes('Reconnect') && !b.disabled)", selector):
            self.script("document.querySelectorAll('dialog[open] .icon-button[aria-label=Close]')"
                        ".forEach((b) => b.click())")
            selector = ".notice .button"
        self.click(selector, "Reconnect")
        self.assertTrue(wait_until(lambda: [p for p in processes("vantor-desktop-daemon") if p != daemon], 30),
                        "a new daemon runs")
        self.assertTrue(self.eventually("return !document.body.textContent.includes(arguments[0])"
                                        " && !!document.querySelector('.avatar-button')", DISCONNECTED, seconds=90),
                        self.describe())

    def close_dialog(self):
        # Pressed again until it is gone: on a loaded machine the dialog may still be opening at the first press.
        self.assertTrue(self.eventually("document.querySelectorAll('dialog[open] .icon-button[aria-label=Close]')"
                                        ".forEach((b) => b.click());"
                                        "return !document.querySelector('dialog[open]')", seconds=30),
                        self.describe())

    def pressed(self, step, selector, text, sentence, scope=None):
        """Presses the control; the faults in what the window says of it."""
        self.click(selector, text, seconds=10)
        return self.said(step, sentence, scope)

    def said(self, step, sentence, scope):
        # The page's content-security policy allows no Function(): the check is one script's text.
        found = self.eventually("const s = (() => {" + SAID + "})();"
                                "return s && s.said && s.reconnect ? s : null;", sentence, scope,
                                seconds=30) or self.script(SAID, sentence, scope)
        faults = []
        if not found or not found["said"]:
            faults.append(f"{step}: says no “{sentence}”: {self.describe()}")
        elif not found["reconnect"]:
            faults.append(f"{step}: “{sentence}” without a Reconnect beside it")
        if found and found["signIn"]:
            faults.append(f"{step}: says “Sign in”")
        return faults

    def test_the_controls_that_need_the_daemon_say_so_with_reconnect(self):
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        http("POST", self.control + "/captcha", {"mode": "token"})
        self.sign_in(EMAIL, PASSWORD)
        faults = []

        # An item of the Shop: its dialog says that buying needs the connection, with a Reconnect of its own.
        self.open_link("vantor-desktop://shop", "[data-page=shop] .shop-game .item-card")
        daemon = self.kill_daemon()
        faults += self.pressed("shop item", "[data-page=shop] .shop-game .item-card .item-name", "Lantern",
                               "Reconnect to Vantor to buy this item.", "dialog.item-detail[open]")
        # Its Buy, when offered, adds nothing but the same sentence.
        self.script("const b = document.querySelector(\"dialog[open] button[aria-label^='Buy Lantern']\");"
                    "if (b && !b.disabled) b.click();")
        faults += self.said("shop item's Buy", "Reconnect to Vantor to buy this item.", "dialog.item-detail[open]")
        faults += self.look("shop-item")
        self.back(daemon, "dialog.item-detail[open] .failure-reconnect .button")
        self.close_dialog()

        # A game's shop: the item's own Buy.
        self.click("[data-page=shop] .shop-game .store-section-head button", "Open game")
        self.assertTrue(self.eventually("return !!document.querySelector(\"[data-page=shop] .item-card:not(.bundle-card)"
                                        " button[aria-label^='Buy']\")", seconds=60), self.describe())
        daemon = self.kill_daemon()
        # A bundle's Buy, then an item's.
        faults += self.pressed("game shop bundle", "[data-page=shop] .bundle-card button[aria-label^='Buy']", None,
                               "Reconnect to Vantor to buy this bundle.", "dialog.item-detail[open]")
        self.close_dialog()
        faults += self.pressed("game shop item", "[data-page=shop] .item-card:not(.bundle-card) button[aria-label^='Buy']",
                               None, "Reconnect to Vantor to buy this item.", "dialog.item-detail[open]")
        faults += self.look("game-shop-buy")
        self.back(daemon, "dialog.item-detail[open] .failure-reconnect .button")
        self.close_dialog()

        # An idea's Like.
        self.open_link("vantor-desktop://ideas", "[data-page=ideas] .idea-tile")
        self.click("[data-page=ideas] button.idea-tile")
        self.assertTrue(self.eventually("return !!document.querySelector('[data-page=idea] .idea-actions')",
                                        seconds=60), self.describe())
        daemon = self.kill_daemon()
        faults += self.pressed("idea like", "[data-page=idea] .idea-actions .button", "Like",
                               "Reconnect to Vantor to like this idea.", "[data-page=idea]")
        faults += self.look("idea-like")
        self.back(daemon, "[data-page=idea] .failure-reconnect .button")

        # A store game page's Save and Like.
        self.open_sample_game()
        self.assertTrue(self.eventually("return !!document.querySelector('.store-page .title-pill')", seconds=60))
        daemon = self.kill_daemon()
        faults += self.pressed("game save", ".store-page .title-pill", "Save",
                               "Reconnect to Vantor to save this game.", ".store-page")
        faults += self.pressed("game like", ".store-page .title-pill[aria-label^='Like']", None,
                               "Reconnect to Vantor to like this game.", ".store-page")
        faults += self.look("game-marks")
        self.assertFalse(faults, "while the daemon is away:\n" + "\n".join(faults))
        self.back(daemon, ".store-page .title-actions-note ~ .button")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
