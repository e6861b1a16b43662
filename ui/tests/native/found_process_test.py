"""The road tests' clean-up of processes they found rather than started
(signal_found): one that ended in between is no fault, a live one of this
test's home gets the signal, one of another home gets none.

Run: python3 found_process_test.py
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from webdriver_support import home_of, processes, signal_found, wait_until

NAME = "FoundProcess.exe"


def processes_named(name):
    """Every process by this name, whatever its home."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                if os.path.basename(f.read().split(b"\0")[0].decode(errors="replace")) == name:
                    found.append(int(entry))
        except OSError:
            pass
    return found


class SignalFound(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        # A program by the name the road tests look for.
        self.program = os.path.join(self.dir, NAME)
        shutil.copy(shutil.which("sleep"), self.program)
        self.started = []

    def tearDown(self):
        for process in self.started:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, home):
        process = subprocess.Popen([self.program, "60"], env=dict(os.environ, HOME=home))
        self.started.append(process)
        # Seen in /proc by its name and home once it has started.
        def started():
            try:
                return home_of(process.pid) == home and process.pid in processes_named(NAME)
            except OSError:
                return False
        self.assertTrue(wait_until(started, 10))
        return process

    def test_a_process_that_ended_after_it_was_found_is_no_fault(self):
        for reaped in (True, False):
            with self.subTest(reaped=reaped):
                process = self.start(os.environ["HOME"])
                found = processes(NAME)
                self.assertEqual(found, [process.pid])
                process.kill()
                if reaped:
                    process.wait()
                else:
                    # Ended, not yet reaped: a zombie keeps its number.
                    self.assertTrue(wait_until(lambda: process.pid not in processes(NAME), 10))
                self.assertFalse(signal_found(found[0]))
                process.wait()

    def test_a_live_process_of_this_home_gets_the_signal(self):
        process = self.start(os.environ["HOME"])
        self.assertTrue(signal_found(process.pid, signal.SIGTERM))
        self.assertEqual(process.wait(10), -signal.SIGTERM)

    def test_a_process_of_another_home_gets_none(self):
        other = os.path.join(self.dir, "other-home")
        os.mkdir(other)
        process = self.start(other)
        self.assertFalse(signal_found(process.pid))
        # Ended by a later SIGTERM: the SIGKILL never reached it.
        process.terminate()
        self.assertEqual(process.wait(10), -signal.SIGTERM)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
