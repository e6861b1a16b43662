"""Signing in and out with the real desktop program: its own daemon, the
platform stand-in with its web proxy, security-check and captcha pages, on
a virtual display (with-display.sh) in a throw-away home, driven through
WebKitGTK's WebDriver. Most commands go through the page's bridge, as the
sign-in dialog sends them; one sign-in goes through the dialog itself.

The system's browser is a recording opener (an x-scheme-handler of the
throw-away home) that hands the address to curl, which follows the
authentication service's answer back to the daemon.

sign_in_test.py PROGRAM STANDIN
"""
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from webdriver_support import (ask_to_close, end_session, http, install_recording_browser, is_script_error,
                               new_session, start_driver, start_standin, stop_driver, stop_standin, through_onboarding,
                               wait_until)

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
CHECK_WINDOW = "^Security check$"
UUID4 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
ACCOUNT_CHANGE_FAILED = "The account change could not finish. Please try again."





def windows(name):
    found = subprocess.run(["xdotool", "search", "--name", name], capture_output=True, text=True)
    return found.stdout.split()


def daemon_sockets():
    """The daemon's listening sockets, under the run-time folder of with-display.sh's home."""
    found = []
    for folder, _, names in os.walk(os.environ["XDG_RUNTIME_DIR"]):
        found += [os.path.join(folder, name) for name in names if name.startswith("vantor-desktop-")
                  and stat.S_ISSOCK(os.lstat(os.path.join(folder, name)).st_mode)]
    return found


class SignInTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if "HOME" not in os.environ or not os.environ["HOME"].startswith(tempfile.gettempdir()):
            raise unittest.SkipTest("runs only in with-display.sh's throw-away home")
        cls.dir = tempfile.mkdtemp(prefix="vantor-sign-in-")
        cls.standin, endpoints_file, cls.endpoints = start_standin(STANDIN, cls.dir)
        cls.control = f"http://127.0.0.1:{cls.endpoints['control_port']}"
        cls.opened = install_recording_browser(cls.dir, cls.endpoints["ca_bundle"])

        cls.env = dict(os.environ, VANTOR_PLATFORM_ENDPOINTS=endpoints_file)
        cls.driver, cls.webdriver = start_driver(cls.env)
        cls.session = new_session(cls.webdriver, PROGRAM)
        http("POST", cls.session + "/timeouts", {"script": 330000})

    @classmethod
    def tearDownClass(cls):
        end_session(cls.session)
        stop_driver(cls.driver)
        stop_standin(cls.standin)
        shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        self.captcha("token")
        self.assertTrue(wait_until(lambda: self.script("return !!window.vantorNative"), 60), "the page has its bridge")
        # The page connects, which starts the program's daemon.
        self.assertTrue(wait_until(daemon_sockets, 60), "the daemon listens")

    # --- the page, the stand-in, the daemon ---------------------------------

    def script(self, source, *args):
        return http("POST", self.session + "/execute/sync", {"script": source, "args": list(args)}).get("value")

    def eventually(self, source, *args, seconds=60):
        # A script that threw is no yes: the wait goes on.
        def answer():
            value = self.script(source, *args)
            return None if is_script_error(value) else value
        return wait_until(answer, seconds)

    def invoke(self, command, args=None):
        """The command's answer: {"ok": value} or {"error": value}."""
        return http("POST", self.session + "/execute/async", {"script": (
            "const [command, args, done] = arguments;"
            "window.vantorNative.invoke(command, args).then("
            "  (value) => done({ ok: value ?? null }), (error) => done({ error: error ?? null }));"),
            "args": [command, args or {}]}, timeout=340).get("value")

    def start(self, command, args):
        """Starts a command whose answer comes later (see outcome)."""
        self.script("const [command, args] = arguments; window.__outcome = null;"
                    "window.vantorNative.invoke(command, args).then("
                    "  (value) => { window.__outcome = { ok: value ?? null }; },"
                    "  (error) => { window.__outcome = { error: error ?? null }; });", command, args)

    def outcome(self, seconds=60):
        return wait_until(lambda: self.script("return window.__outcome;"), seconds)

    def captcha(self, mode):
        self.assertEqual(http("POST", self.control + "/captcha", {"mode": mode}), {"mode": mode})

    def captcha_state(self):
        return http("GET", self.control + "/captcha/state")

    def requests(self, path):
        return [entry for entry in http("GET", self.control + "/log") if entry["path"] == path]

    def auth_state(self):
        return http("GET", self.control + "/auth/state")

    def signed_in(self):
        """Signed in, as the daemon publishes it: its account token was issued and its player read."""
        return bool(self.requests("/v1/identity/me"))

    def sign_out(self):
        if self.signed_in():
            self.assertEqual(self.invoke("desktop_sign_out"), {"ok": None})
        http("POST", self.control + "/reset", {})

    @staticmethod
    def unless_busy(answer):
        """None for "busy": the daemon may still be dropping an earlier attempt in the background."""
        return None if answer == {"error": "busy"} else answer

    def email_flow(self, command, args):
        """Runs an e-mail command whose check the captcha page answers at once."""
        before = len(self.captcha_state()["challenges"])
        answer = self.invoke(command, args)
        challenges = self.captcha_state()["challenges"]
        self.assertEqual(len(challenges), before + 1, "the check page was shown once")
        self.assertRegex(challenges[-1], UUID4)
        self.assertEqual(windows(CHECK_WINDOW), [], "the check window is gone")
        return answer

    # --- the tests ------------------------------------------------------------

    def test_1_browser_sign_in_and_sign_out(self):
        self.sign_out()
        self.assertEqual(self.invoke("desktop_sign_in", {"provider": "google"}), {"ok": None})
        self.assertTrue(wait_until(lambda: os.path.exists(self.opened), 30), "the browser was asked")
        with open(self.opened) as f:
            address = f.read().split("\n")[0]
        self.assertTrue(address.startswith(self.endpoints["auth_origin"] + "/auth/v1/authorize?"), address)
        self.assertIn("provider=google", address)
        self.assertTrue(wait_until(self.signed_in, 60), "signed in through the browser")
        self.assertTrue(any(e["query"].startswith("grant_type=pkce") for e in self.requests("/auth/v1/token")))

        logouts = len(self.auth_state()["logouts"])
        self.assertEqual(self.invoke("desktop_sign_out"), {"ok": None})
        self.assertEqual(self.auth_state()["logouts"][logouts:], ["local"])

    def test_2_email_sign_in_through_the_check_window(self):
        self.sign_out()
        outstanding = self.captcha_state()["outstanding"]
        self.assertEqual(self.email_flow("desktop_password_sign_in", {"email": EMAIL, "password": PASSWORD}),
                         {"ok": None})
        self.assertTrue(wait_until(self.signed_in, 60), "signed in with the password")
        # The token the captcha page issued went to the service, and was spent there.
        self.assertEqual(self.captcha_state()["outstanding"], outstanding)
        self.assertEqual([e["query"] for e in self.requests("/auth/v1/token")], ["grant_type=password"])

        logouts = len(self.auth_state()["logouts"])
        self.assertEqual(self.invoke("desktop_sign_out_everywhere"), {"ok": None})
        self.assertEqual(self.auth_state()["logouts"][logouts:], ["global"])

    def test_3_closing_the_check_window_cancels(self):
        self.sign_out()
        self.captcha("wait")
        self.start("desktop_password_sign_in", {"email": EMAIL, "password": PASSWORD})
        before = len(self.captcha_state()["challenges"])
        self.assertTrue(wait_until(lambda: len(self.captcha_state()["challenges"]) > before, 60),
                        "the captcha page waits in the check window")
        window = wait_until(lambda: windows(CHECK_WINDOW), 10)
        self.assertEqual(len(window), 1)
        ask_to_close(window[0])
        self.assertEqual(self.outcome(), {"error": "cancelled"})
        self.assertTrue(wait_until(lambda: windows(CHECK_WINDOW) == [], 10))
        self.assertEqual(self.requests("/auth/v1/token"), [])
        # The daemon dropped the attempt: a new e-mail sign-in may begin.
        self.captcha("token")
        answer = wait_until(lambda: self.unless_busy(
            self.invoke("desktop_password_sign_in", {"email": EMAIL, "password": PASSWORD})), 20)
        self.assertEqual(answer, {"ok": None})
        self.assertTrue(wait_until(self.signed_in, 60))

    def test_4_the_captcha_answers_reach_the_command(self):
        self.sign_out()
        # Sign-up: the daemon answers once the service has.
        sign_up = {"email": "new@vantor.test", "password": "a long password"}
        cases = [("cancelled", "cancelled"), ("unavailable", "captcha_failed"), ("bad_token", "captcha_failed")]
        for mode, problem in cases:
            with self.subTest(mode=mode):
                self.captcha(mode)
                answer = wait_until(lambda: self.unless_busy(self.email_flow("desktop_sign_up", sign_up)), 20)
                self.assertEqual(answer, {"error": problem})
        self.assertEqual(len(self.requests("/auth/v1/signup")), 1)
        # A password sign-in goes on in the daemon: the command is done, the service refuses the token.
        self.captcha("bad_token")
        answer = wait_until(lambda: self.unless_busy(
            self.email_flow("desktop_password_sign_in", {"email": EMAIL, "password": PASSWORD})), 20)
        self.assertEqual(answer, {"ok": None})
        self.assertTrue(wait_until(lambda: [e for e in self.requests("/auth/v1/token") if e["completed"]], 30))
        self.assertEqual(self.requests("/v1/account/token"), [])

    def test_5_sign_up_and_reset(self):
        self.sign_out()
        self.assertEqual(self.email_flow("desktop_sign_up", {"email": "new@vantor.test", "password": "a long password"}),
                         {"ok": "confirm_email"})
        self.assertEqual(self.email_flow("desktop_reset_password", {"email": EMAIL}), {"ok": None})
        recover = self.requests("/auth/v1/recover")
        self.assertEqual(len(recover), 1)
        self.assertNotIn("password", bytes.fromhex(recover[0]["body_hex"]).decode())

    def test_6_without_the_daemon_the_sentence(self):
        self.sign_out()
        # The daemon's socket moved aside: nobody answers at its name.
        sockets = daemon_sockets()
        self.assertEqual(len(sockets), 1, sockets)
        os.rename(sockets[0], sockets[0] + ".away")
        try:
            self.assertEqual(self.invoke("desktop_sign_out"), {"error": ACCOUNT_CHANGE_FAILED})
            self.assertEqual(self.invoke("desktop_password_sign_in", {"email": EMAIL, "password": PASSWORD}),
                             {"error": "unavailable"})
            self.assertEqual(windows(CHECK_WINDOW), [])
        finally:
            os.rename(sockets[0] + ".away", sockets[0])

    def test_7_the_dialog_signs_in_by_email_and_the_menu_signs_out(self):
        self.sign_out()
        opened = self.eventually(
            "const button = [...document.querySelectorAll('button')].find((b) =>"
            "  b.textContent.trim() === 'Sign in' && !b.closest('dialog') && !b.disabled);"
            "if (!button) return false; button.click(); return true;")
        self.assertTrue(opened, "the header offers to sign in")
        self.assertTrue(self.eventually("return !!document.querySelector('dialog.sign-in-dialog[open] form')"))
        self.script(
            "const [email, password] = arguments;"
            "for (const [id, value] of [['sign-in-email', email], ['sign-in-password', password]]) {"
            "  const input = document.getElementById(id);"
            "  input.value = value; input.dispatchEvent(new Event('input', { bubbles: true }));"
            "}"
            "document.querySelector('.sign-in-primary').click();", EMAIL, PASSWORD)
        self.assertTrue(wait_until(self.signed_in, 60), "signed in from the dialog")
        logouts = len(self.auth_state()["logouts"])
        self.assertTrue(self.eventually("return !document.querySelector('dialog.sign-in-dialog[open]')"),
                        "the dialog went away")
        self.assertTrue(through_onboarding(self), "the first run leads to the header")
        self.assertTrue(self.eventually(
            "const avatar = document.querySelector('.avatar-button'); if (!avatar) return false;"
            "avatar.click(); return true;"))
        self.assertTrue(self.eventually(
            "const item = [...document.querySelectorAll('#account-menu [role=menuitem]')]"
            "  .find((b) => b.textContent.trim() === 'Sign out');"
            "if (!item) return false; item.click(); return true;"))
        self.assertTrue(wait_until(lambda: self.auth_state()["logouts"][logouts:] == ["local"], 30), "signed out")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
