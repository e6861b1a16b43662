"""A daemon that cannot start, in the real programs: the desktop program's
window names the cause and the data folder within 5 seconds of the
program's start, and the control tool reports the system's error that no
daemon's socket is there, exiting non-zero. The data folder is read-only (a read-only
bind mount in a mount namespace of the program's own), or holds a folder
where the daemon's lock file belongs, which the daemon refuses in its own
words.

start_failure_test.py PROGRAM CONTROL
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from webdriver_support import end_session, http, new_session, processes, start_driver, stop_driver, wait_until

PROGRAM = sys.argv[1]
CONTROL = sys.argv[2]


def data_folder():
    data = os.environ.get("XDG_DATA_HOME") or os.path.join(os.environ["HOME"], ".local", "share")
    return os.path.join(data, "Vantor", "data", "desktop")


def can_mount_read_only(folder):
    probe = subprocess.run(["unshare", "-m", "/bin/sh", "-c",
                            'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0"', folder], capture_output=True)
    return probe.returncode == 0


class StartFailure(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if "HOME" not in os.environ or not os.environ["HOME"].startswith(tempfile.gettempdir()):
            raise unittest.SkipTest("runs only in with-display.sh's throw-away home")
        cls.dir = tempfile.mkdtemp(prefix="vantor-start-failure-")
        cls.driver, cls.webdriver = start_driver(dict(os.environ))

    @classmethod
    def tearDownClass(cls):
        stop_driver(cls.driver)
        shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        folder = data_folder()
        if os.path.islink(folder):
            os.unlink(folder)
        shutil.rmtree(folder, ignore_errors=True)

    def shown(self, session, sentence, started, seconds=5):
        """Seconds from the start to the sentence in the window, or None."""
        def found():
            text = http("POST", session + "/execute/sync", {
                "script": "return document.body ? document.body.innerText : '';", "args": []}).get("value") or ""
            return sentence in text
        if wait_until(found, seconds + 30, step=0.1):
            return time.monotonic() - started
        return None

    def run_program(self, wrapper, sentence):
        started = time.monotonic()
        session = new_session(self.webdriver, wrapper)
        try:
            took = self.shown(session, sentence, started)
            body = http("POST", session + "/execute/sync", {
                "script": "return document.body ? document.body.innerText : '';", "args": []}).get("value")
            self.assertIsNotNone(took, f"the window names the cause: {body!r}")
            self.assertLess(took, 5, "within 5 s of the start")
            self.assertNotIn("Try reconnecting below", body)
            self.assertEqual(processes("vantor-desktop-daemon"), [], "no daemon is left")
        finally:
            end_session(session)

    def control_status(self, folder, wrapped=None):
        argv = [CONTROL, "status", "--data-dir", folder]
        run = subprocess.run(wrapped(argv) if wrapped else argv, capture_output=True, text=True, timeout=30)
        self.assertNotEqual(run.returncode, 0)
        self.assertEqual(run.stdout, "")
        self.assertEqual(run.stderr, 'Error: Os { code: 2, kind: NotFound, message: "No such file or directory" }\n')

    def test_a_read_only_data_folder(self):
        folder = data_folder()
        os.makedirs(folder)
        if not can_mount_read_only(folder):
            self.skipTest("no read-only bind mount here (needs a mount namespace)")
        # The command in a mount namespace where the folder is read-only: $0 the folder, "$@" the command.
        read_only = ["unshare", "-m", "/bin/sh", "-c",
                     'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"', folder]
        wrapper = os.path.join(self.dir, "read-only.sh")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\nexec " + " ".join(f"'{word}'" for word in read_only) + f" '{PROGRAM}' \"$@\"\n")
        os.chmod(wrapper, 0o755)
        self.run_program(wrapper, f"Vantor Games can't use its data folder {folder}: it is read-only.")
        self.control_status(folder, lambda argv: read_only + argv)

    def test_a_folder_the_daemon_refuses_in_its_own_words(self):
        # Its lock file is a folder: the daemon starts, cannot take the lock and ends.
        folder = data_folder()
        os.makedirs(os.path.join(folder, "daemon.lock"))
        self.run_program(PROGRAM, f"Vantor Games can't use its data folder {folder}: start_or_run_failed kind=other")
        self.control_status(folder)

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
