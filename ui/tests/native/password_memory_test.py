"""The program forgets the password: after a sign-in through the window's
dialog and a sign-out through its menu, no copy of the password is left in
the desktop program's own memory. The password reaches the page only as
base64 that the page decodes, so that nothing but the page's own sign-in
carries it into the program. What the page's web process still holds is
counted and printed, not judged: its JavaScript strings are the engine's.

password_memory_test.py PROGRAM STANDIN
"""
import base64
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

from webdriver_support import (Page, end_session, http, new_session, processes, start_driver, start_standin,
                               stop_driver, stop_standin, through_onboarding, wait_until)

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"


def copies_in(pid, secret):
    """Where the secret, as UTF-8 or UTF-16, lies in the process's resident memory: for each copy its
    mapping and the bytes around it."""
    forms = [secret.encode(), secret.encode("utf-16-le")]
    overlap = max(len(form) for form in forms)
    found = []
    with open(f"/proc/{pid}/smaps") as smaps:
        regions, current = [], None
        for line in smaps:
            match = re.match(r"([0-9a-f]+)-([0-9a-f]+) (\S+)", line)
            if match:
                current = [int(match.group(1), 16), int(match.group(2), 16), match.group(3)[0] == "r", 0, line]
                regions.append(current)
            elif current and line.startswith(("Rss:", "Swap:")):
                current[3] += int(line.split()[1])
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        for start, end, readable, resident, line in regions:
            # A copy is in pages the process has touched: untouched ones read as zeros.
            if not readable or resident == 0:
                continue
            step = 64 << 20
            for offset in range(start, end, step):
                try:
                    mem.seek(offset)
                    chunk = mem.read(min(step + overlap, end - offset))
                except OSError:
                    break
                for form in forms:
                    at = chunk.find(form)
                    while 0 <= at < step:
                        found.append(f"{line.strip()} +{offset - start + at:#x}: {chunk[max(0, at - 48):at + 80]!r}")
                        at = chunk.find(form, at + 1)
    return found


class PasswordMemory(Page, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if "HOME" not in os.environ or not os.environ["HOME"].startswith(tempfile.gettempdir()):
            raise unittest.SkipTest("runs only in with-display.sh's throw-away home")
        cls.dir = tempfile.mkdtemp(prefix="vantor-password-memory-")
        cls.standin, endpoints_file, cls.endpoints = start_standin(STANDIN, cls.dir)
        cls.control = f"http://127.0.0.1:{cls.endpoints['control_port']}"
        cls.driver, cls.webdriver = start_driver(dict(os.environ, VANTOR_PLATFORM_ENDPOINTS=endpoints_file))
        cls.session = new_session(cls.webdriver, PROGRAM)

    @classmethod
    def tearDownClass(cls):
        end_session(cls.session)
        stop_driver(cls.driver)
        stop_standin(cls.standin)
        shutil.rmtree(cls.dir, ignore_errors=True)

    def auth_state(self):
        return http("GET", self.control + "/auth/state")

    def test_no_copy_of_the_password_after_a_sign_in_and_out(self):
        self.assertTrue(self.eventually("return !!window.vantorNative"), "the page has its bridge")
        self.click("button:not(dialog button)", "Sign in")
        self.fill("#sign-in-email", EMAIL)
        # Decoded by the page: the WebDriver's own traffic never carries it.
        typed = self.script(
            "const field = document.querySelector('#sign-in-password'); if (!field) return false;"
            "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, atob(arguments[0]));"
            "field.dispatchEvent(new Event('input', { bubbles: true })); return true;",
            base64.b64encode(PASSWORD.encode()).decode())
        self.assertTrue(typed, "the password field takes the password")
        self.click(".sign-in-primary")
        signed_in = lambda: any(e["path"] == "/v1/identity/me" for e in http("GET", self.control + "/log"))
        self.assertTrue(wait_until(signed_in, 90), "signed in from the dialog")
        self.assertTrue(through_onboarding(self), "the header shows the player")
        logouts = len(self.auth_state()["logouts"])
        self.click(".avatar-button")
        self.click("#account-menu [role=menuitem]", "Sign out")
        self.assertTrue(wait_until(lambda: self.auth_state()["logouts"][logouts:] == ["local"], 30), "signed out")
        time.sleep(1)

        programs = processes(os.path.basename(PROGRAM))
        self.assertEqual(len(programs), 1, "one program runs")
        web = processes("WebKitWebProcess")
        held = {pid: len(copies_in(pid, PASSWORD)) for pid in web}
        print(f"\ncopies of the password in the web processes {web}: {held}", file=sys.stderr)
        left = copies_in(programs[0], PASSWORD)
        self.assertEqual(left, [], "no copy in the program's own memory")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
