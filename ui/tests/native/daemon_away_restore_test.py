"""A Like and a Save pressed in the real desktop program while a new daemon
restores the saved sign-in, and the restore meets a problem.

Signed in, with an idea open, the daemon is killed (-9) and the banner's
"Reconnect" starts a new one, which restores the saved sign-in; the
stand-in holds the first refresh of the session for a few seconds and
then answers it as an unreachable platform would (503), so that the
daemon tries again. The idea's Like is pressed with the real pointer
while the restore runs: it shows that it waits, never "Liked", until the
retry brings the player back, and then the stand-in receives the Like,
once. The same for a store game page's Save. Last, the restore's retry is
refused (the refresh token is no longer valid): the game's Like pressed meanwhile
never reaches the stand-in, nothing reads "Liked", and the notices say that
the sign-in couldn't be restored and the Like wasn't saved. That notice
goes through the layout check at the narrowest and the full width, light
and dark.

Same set-up as the daemon-away test, whose window helpers it shares.
Pictures go to the output folder as "away-restore-<step>-<width>-<theme>.png".

daemon_away_restore_test.py PROGRAM STANDIN SAMPLE_GAME LAYOUT_CHECK_JS KNOWN_FAULTS_JSON
"""
import re
import sys
import unittest

from daemon_away_test import EMAIL, PASSWORD, AwayPage
from webdriver_support import geometry, http, pointer_to, processes, signal_found, wait_until, xdotool

DISCONNECTED = "Vantor Games is disconnected."
RESTORING = "Restoring your sign-in…"
WAITING = "Waiting…"
# How long the stand-in holds the first refresh of the session: the press comes meanwhile.
HELD_MS = 6000
# Every text the pressed control shows from now on, kept in the page.
WATCH = """
const selector = arguments[0];
const texts = [];
const look = () => {
  const text = (document.querySelector(selector)?.textContent ?? '').trim();
  if (texts.at(-1) !== text) texts.push(text);
};
new MutationObserver(look).observe(document.body, {subtree: true, childList: true, characterData: true});
look();
window.restoreTexts = texts;
"""
IDEA_LIKE = "[data-page=idea] .idea-actions .button:first-child"
GAME_SAVE = ".store-page .title-pill[aria-pressed]:not([aria-label])"
GAME_LIKE = ".store-page .title-pill[aria-label^=Like]"
LIKED = re.compile(r"^Liked")
SAVED = re.compile(r"^Saved")


class RestoreWindow(AwayPage):
    """The window's helpers for a new daemon that restores the saved sign-in
    while the stand-in answers its refreshes as told."""

    def kill_daemon(self):
        (daemon,) = processes("vantor-desktop-daemon")
        self.assertTrue(signal_found(daemon), "the daemon ran")
        self.assertTrue(self.eventually("return document.body.textContent.includes(arguments[0])", DISCONNECTED,
                                        seconds=30), self.describe())
        return daemon

    def real_click(self, selector):
        """A press of the pointer on the element's middle, as the player's."""
        point = self.script("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                            "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];", selector)
        x, y, _, _ = geometry(self.window)
        pointer_to(x + point[0], y + point[1])
        xdotool("click", 1)

    def sent(self, pattern, method="PUT"):
        return [entry for entry in http("GET", self.control + "/log")
                if entry["method"] == method and re.fullmatch(pattern, entry["path"])]

    def into_restore(self, refresh_answers):
        """The daemon killed and the banner's Reconnect pressed, the stand-in answering the session's next
        refreshes as given (the first held); once the new daemon's restore has asked for the first, which it
        does once the window has connected to it."""
        daemon = self.kill_daemon()
        refreshes = len(self.requests("/auth/v1/token"))
        for answer in refresh_answers:
            http("POST", self.control + "/script", dict({"path": "/auth/v1/token", "times": 1}, **answer))
        # Pressed again while the banner offers it: a press at the moment of the old daemon's death may
        # find its socket still there and start none.
        def new_daemon():
            if [p for p in processes("vantor-desktop-daemon") if p != daemon]:
                return True
            self.script("const b = [...document.querySelectorAll('.notice .button')]"
                        ".find((e) => e.textContent.includes('Reconnect') && !e.disabled); b?.click();")
            return False
        self.assertTrue(wait_until(new_daemon, 60, step=2), "a new daemon runs: " + self.describe())
        self.assertTrue(self.eventually("return !document.body.textContent.includes(arguments[0])", DISCONNECTED,
                                        seconds=30), self.describe())
        self.assertTrue(wait_until(lambda: len(self.requests("/auth/v1/token")) > refreshes, 30),
                        "the new daemon restores the saved sign-in")

    def press_while_restoring(self, step, selector):
        """The control pressed with the real pointer while the restore runs: the faults in how it waits."""
        self.assertTrue(self.eventually("const b = document.querySelector(arguments[0]); return !!b && !b.disabled;",
                                        selector, seconds=10), self.describe())
        self.script(WATCH, selector)
        self.real_click(selector)
        faults = []
        if not self.eventually("return document.body.innerText.includes(arguments[0])", RESTORING, seconds=5):
            faults.append(f"{step}: no “{RESTORING}” after the press")
        if not self.eventually("return window.restoreTexts.includes(arguments[0])", WAITING, seconds=5):
            faults.append(f"{step}: the control does not show that it waits: {self.script('return window.restoreTexts')}")
        return faults

    def texts_before_done(self, step, done):
        """The faults in what the control read: nothing done before its wait was over."""
        texts = self.script("return window.restoreTexts")
        last_wait = max((i for i, text in enumerate(texts) if text == WAITING), default=len(texts))
        early = [text for text in texts[:last_wait] if done.match(text)]
        return [f"{step}: read {early} before the platform had it: {texts}"] if early else []


class DaemonAwayRestoreTest(RestoreWindow):
    """An idea's Like and a game's Save pressed while the restore meets an
    unreachable platform and then clears, and a Like while it is refused."""
    shots = "away-restore"

    def cleared(self, step, selector, pattern, done):
        """A press during a restore that meets an unreachable platform and then clears: its faults."""
        before = len(self.sent(pattern))
        refreshes = len(self.requests("/auth/v1/token"))
        # Held, then answered as an unreachable platform: the daemon tries again 2 s later, and is let in.
        self.into_restore([{"status": 503, "body": "{}", "delay_ms": HELD_MS}])
        faults = self.press_while_restoring(step, selector)
        if self.sent(pattern)[before:]:
            faults.append(f"{step}: sent while the restore ran")
        if not wait_until(lambda: len(self.sent(pattern)) > before, 60):
            faults.append(f"{step}: never reached the stand-in: {self.describe()}")
        elif not self.eventually("const t = document.querySelector(arguments[0])?.textContent.trim() ?? '';"
                                 "return t !== arguments[1] && new RegExp(arguments[2]).test(t);",
                                 selector, WAITING, done.pattern, seconds=30):
            faults.append(f"{step}: does not read done once sent: {self.script('return window.restoreTexts')}"
                          f"{self.describe()}")
        if len(self.requests("/auth/v1/token")) < refreshes + 2:
            faults.append(f"{step}: the restore met no problem: the press came after it")
        faults += self.texts_before_done(step, done)
        # Once: nothing more goes out for the one press.
        wait_until(lambda: False, 2)
        if len(self.sent(pattern)) != before + 1:
            faults.append(f"{step}: reached the stand-in {len(self.sent(pattern)) - before} times")
        if self.script("return !!document.querySelector('.notice.error-notice')"):
            faults.append(f"{step}: a notice says it failed: {self.describe()}")
        return faults

    def test_a_press_during_a_restore_reaches_the_platform_or_says_it_did_not(self):
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        found = wait_until(lambda: xdotool("search", "--onlyvisible", "--name", "^Vantor Games$").split(), 30)
        self.assertEqual(len(found), 1, found)
        self.window = found[0]
        http("POST", self.control + "/captcha", {"mode": "token"})
        self.sign_in(EMAIL, PASSWORD)
        faults = []

        # An idea's Like, the restore meeting an unreachable platform and then clearing.
        self.open_link("vantor-desktop://ideas", "[data-page=ideas] .idea-tile")
        self.click("[data-page=ideas] button.idea-tile")
        self.assertTrue(self.eventually("return !!document.querySelector(arguments[0])", IDEA_LIKE, seconds=60),
                        self.describe())
        idea_like = r"/v1/ideas/[^/]+/like"
        faults += self.cleared("idea like", IDEA_LIKE, idea_like, LIKED)

        # A store game page's Save, the same way.
        self.open_sample_game()
        self.assertTrue(self.eventually("return !!document.querySelector(arguments[0])", GAME_SAVE, seconds=60),
                        self.describe())
        faults += self.cleared("game save", GAME_SAVE, r"/v1/me/library/games/game_sample", SAVED)

        # The game's Like, while the restore's retry is refused.
        game_like = r"/v1/store/games/game_sample/likes"
        before = len(self.sent(game_like))
        self.into_restore([{"status": 503, "body": "{}", "delay_ms": HELD_MS},
                           {"status": 400, "body": '{"error_code": "refresh_token_not_found"}'}])
        faults += self.press_while_restoring("refused like", GAME_LIKE)
        notice = "Your sign-in couldn’t be restored, so your Like wasn’t saved. Sign in, then try again."
        if not self.eventually("return [...document.querySelectorAll('.notice')].some((n) =>"
                               " n.textContent.includes(arguments[0]))", notice, seconds=60):
            faults.append(f"refused like: the notices say no “{notice}”: {self.describe()}")
        else:
            faults += self.look("refused")
        if self.sent(game_like)[before:]:
            faults.append("refused like: reached the stand-in")
        faults += self.texts_before_done("refused like", LIKED)
        if any(LIKED.match(text) for text in self.script("return window.restoreTexts")):
            faults.append(f"refused like: read “Liked”: {self.script('return window.restoreTexts')}")
        self.assertFalse(faults, "a press during a restore:\n" + "\n".join(faults))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
