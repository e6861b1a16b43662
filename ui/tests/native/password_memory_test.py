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


PAGE = os.sysconf("SC_PAGE_SIZE")
# A page's entry in /proc/PID/pagemap has bit 63 set when it is in memory and
# bit 62 when it is swapped out: the top byte against 0xc0.
IN_USE = bytes(1 if byte & 0xC0 else 0 for byte in range(256))


def touched_runs(pagemap, start, end):
    """The runs of pages of [start, end) of a private mapping that the process has in memory or swapped out,
    as [first, past) addresses. Only these can hold a copy; reading the rest would read gigabytes of zeros
    from the engine's reservations."""
    runs = []
    batch = 1 << 18
    for first in range(start // PAGE, end // PAGE, batch):
        count = min(batch, end // PAGE - first)
        pagemap.seek(first * 8)
        flags = pagemap.read(count * 8)[7::8].translate(IN_USE)
        at = flags.find(1)
        while at >= 0:
            past = flags.find(0, at)
            past = len(flags) if past < 0 else past
            low, high = (first + at) * PAGE, (first + past) * PAGE
            if runs and runs[-1][1] == low:
                runs[-1][1] = high
            else:
                runs.append([low, high])
            at = flags.find(1, past)
    return runs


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
                perms = match.group(3)
                current = [int(match.group(1), 16), int(match.group(2), 16), perms[0] == "r", perms[3] == "s", 0, line]
                regions.append(current)
            elif current and line.startswith(("Rss:", "Swap:")):
                current[4] += int(line.split()[1])
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem, open(f"/proc/{pid}/pagemap", "rb", buffering=0) as pagemap:
        for start, end, readable, shared, resident, line in regions:
            if not readable or resident == 0:
                continue
            step = 64 << 20
            # A shared page may be in memory, another process's, without being in this one's page table.
            runs = [[start, end]] if shared else touched_runs(pagemap, start, end)
            for low, high in runs:
                for offset in range(low, high, step):
                    try:
                        mem.seek(offset)
                        chunk = mem.read(min(step + overlap, high - offset))
                    except OSError:
                        break
                    for form in forms:
                        at = chunk.find(form)
                        while 0 <= at < step:
                            around = chunk[max(0, at - 48):at + 80]
                            found.append(f"{line.strip()} +{offset - start + at:#x}: {around!r}")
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
