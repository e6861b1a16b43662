"""scripts/run started from an interactive shell in a terminal (a pty), and
the terminal then closed, as a player closes its window: the shell gets
SIGHUP and hands it on to the run, and the kernel sends the run another once
the shell has gone. Nothing of the run is left after: no desktop program,
daemon, window or stand-in platform, and no folder of the local platform
(with the stand-in's keys). So too after Ctrl+C in the terminal. Both kinds
of run: the desktop program, and --data-dir's daemon beside the window test
program. A run started in the background with the hang-up ignored
(nohup scripts/run &) lives through the close instead: the desktop program,
its daemon and the local platform run on, the end of WebKit's processes by
the hang-up is no crash and sends no report, and the run still ends whole
when the program quits.

The real script runs in a copy of its folder on the built programs, under
with-display.sh; its build steps (install-deps, cmake) are stand-ins.

run_terminal_close_test.py SOURCE_DIR UI DAEMON CONTROL TEST_SHELL SAMPLE_GAME
"""
import os
import pty
import select
import shutil
import signal
import sys
import tempfile
import threading
import time
import unittest

from webdriver_support import home_of, log_text, signal_found, wait_until

SOURCE = os.path.abspath(sys.argv[1])
UI, DAEMON, CONTROL, TEST_SHELL, SAMPLE_GAME = (os.path.abspath(path) for path in sys.argv[2:7])


def processes_of(home):
    """The running processes whose home is this one, as (pid, argv) pairs."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                if f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X"):
                    continue
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv = [word.decode(errors="replace") for word in f.read().split(b"\0") if word]
            if home_of(entry) == home:
                found.append((int(entry), argv))
        except (OSError, IndexError):
            continue
    return found


def holds_lock(pid):
    try:
        return any(os.readlink(f"/proc/{pid}/fd/{fd}").endswith("/daemon.lock") for fd in os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return False


def named(found, name):
    return [pid for pid, argv in found if argv and os.path.basename(argv[0]) == name]


class Terminal:
    """An interactive bash in a pty of its own, its output drained."""

    def __init__(self, cwd, env):
        self.output = b""
        self.lock = threading.Lock()
        self.status = None
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(cwd)
                os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)
            finally:
                os._exit(127)
        self.stop = threading.Event()
        self.reader = threading.Thread(target=self.drain, daemon=True)
        self.reader.start()

    def drain(self):
        while not self.stop.is_set():
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if not ready:
                continue
            try:
                piece = os.read(self.master, 65536)
            except OSError:
                return
            if not piece:
                return
            with self.lock:
                self.output += piece

    def said(self):
        with self.lock:
            return self.output.decode(errors="replace")

    def type(self, line):
        os.write(self.master, line.encode() + b"\n")

    def close(self):
        """Closes the terminal: the master's last descriptor."""
        if self.master is None:
            return
        self.stop.set()
        self.reader.join()
        os.close(self.master)
        self.master = None

    def wait(self, seconds):
        """The shell's wait status, once it has ended."""
        end = time.monotonic() + seconds
        while self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
            elif time.monotonic() >= end:
                break
            else:
                time.sleep(0.05)
        return self.status


class ClosingTheTerminal(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vantor-run-close-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.tree = os.path.join(self.dir, "tree")
        shutil.copytree(os.path.join(SOURCE, "scripts"), os.path.join(self.tree, "scripts"))
        os.makedirs(os.path.join(self.tree, "tests"))
        os.symlink(os.path.join(SOURCE, "tests", "platform"), os.path.join(self.tree, "tests", "platform"))
        self.stand_in(os.path.join(self.tree, "scripts", "install-deps"), "#!/bin/sh\n")
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.bin)
        self.stand_in(os.path.join(self.bin, "cmake"), "#!/bin/sh\n")
        # The desktop program finds its daemon beside its own file, in the build.
        build = os.path.join(self.tree, "build", "debug")
        for program, place in ((UI, "ui"), (TEST_SHELL, os.path.join("ui", "tests")), (DAEMON, "daemon"),
                               (CONTROL, "daemon"), (SAMPLE_GAME, "tests")):
            os.makedirs(os.path.join(build, place), exist_ok=True)
            os.symlink(program, os.path.join(build, place, os.path.basename(program)))

    @staticmethod
    def stand_in(path, text):
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def test_closing_the_terminal_leaves_nothing_of_the_run(self):
        # The two signals race the run's clean-up: a few rounds each. Ctrl+C
        # in the terminal ends the run the same way, the shell left as it was.
        for attempt, end in ((0, "close"), (1, "close"), (2, "close"), (0, "Ctrl+C")):
            for case, arguments in (("desktop program", ""), ("--data-dir", " --data-dir {dir}/data")):
                with self.subTest(case, end=end, attempt=attempt):
                    self.check_end(case, arguments, end)

    def test_under_nohup_closing_the_terminal_leaves_the_run_going(self):
        home, tmp, env = self.case_home()
        terminal = Terminal(self.tree, env)
        try:
            # A job of the terminal's that takes the hang-up as most do: it
            # shows that the hang-up came.
            terminal.type('sleep 300 & nohup scripts/run >"$HOME/run.out" 2>&1 &')
            found = wait_until(lambda: self.desktop_up(home), 120)
            self.assertTrue(found, terminal.said()[-3000:])
            witness = named(found, "sleep")
            self.assertEqual(len(witness), 1, found)
            platform = [pid for pid, argv in found if any(word.endswith("standin.py") for word in argv)]
            self.assertEqual(len(platform), 1, found)
            program, daemon = named(found, "vantor-desktop-ui"), self.daemons(found)
            self.assertEqual((len(program), len(daemon)), (1, 1), found)
            # The run's own shell: the program's parent.
            with open(f"/proc/{program[0]}/stat", encoding="utf-8") as f:
                run = [int(f.read().rsplit(")", 1)[1].split()[1])]
            self.assertIn(run[0], [pid for pid, argv in found if any(w.endswith("scripts/run") for w in argv)])
            folder = os.listdir(tmp)
            self.assertEqual(len(folder), 1, folder)

            terminal.close()
            self.assertIsNotNone(terminal.wait(30), "the shell ends when its terminal closes")
            alive = lambda pid: pid in [p for p, _ in processes_of(home)]
            self.assertTrue(wait_until(lambda: not alive(witness[0]), 10), "the hang-up never came")
            # A hang-up that they took ends them within moments; this one, never.
            lived = time.monotonic() + 2
            while time.monotonic() < lived:
                for pid, what in ((run[0], "run"), (program[0], "desktop program"), (daemon[0], "daemon"),
                                  (platform[0], "local platform")):
                    self.assertTrue(alive(pid), f"the {what} ended with the terminal: {self.run_said(home)}")
                time.sleep(0.05)
            self.assertEqual(os.listdir(tmp), folder)
            # WebKit's processes took the hang-up: their end is told from a crash, and no report goes out.
            log = os.path.join(home, "data", "Vantor", "data", "desktop", "diagnostics", "app.log")
            self.assertTrue(wait_until(lambda: "web_process_ended_by_hang_up" in log_text(log), 30), log_text(log)[-3000:])
            self.assertNotIn("crash_report_failed", log_text(log))

            # Quit as the session does: the run then ends whole.
            self.assertTrue(signal_found(program[0], signal.SIGTERM, home=home))
            left = lambda: processes_of(home)
            self.assertTrue(wait_until(lambda: not left(), 60), f"still running: {left()}")
            self.assertEqual(os.listdir(tmp), [], "the local platform's folder is left")
        finally:
            terminal.close()
            for pid, _ in processes_of(home):
                signal_found(pid, home=home)
            terminal.wait(10)

    @staticmethod
    def run_said(home):
        try:
            with open(os.path.join(home, "run.out"), encoding="utf-8", errors="replace") as f:
                return f.read()[-3000:]
        except OSError:
            return "(no output)"

    @staticmethod
    def daemons(found):
        return [pid for pid in named(found, "vantor-desktop-daemon") if holds_lock(pid)]

    def desktop_up(self, home):
        found = processes_of(home)
        return named(found, "vantor-desktop-ui") and self.daemons(found) and found

    def case_home(self):
        """The shell's own home and temporary folder: what runs on them is
        this run's, and the local platform's folder is made in the latter."""
        top = tempfile.mkdtemp(prefix="case-", dir=self.dir)
        home, tmp = os.path.join(top, "home"), os.path.join(top, "tmp")
        for folder in (home, tmp, os.path.join(home, "run")):
            os.makedirs(folder, mode=0o700)
        env = {name: value for name, value in os.environ.items()
               if not name.startswith(("VANTOR_", "XDG_", "HIST")) and name not in ("HOME", "TMPDIR", "PS1")}
        env.update(PATH=self.bin + ":" + env.get("PATH", "/usr/bin:/bin"), HOME=home, TMPDIR=tmp,
                   XDG_RUNTIME_DIR=os.path.join(home, "run"), XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                   HISTFILE="/dev/null", TERM="dumb", PS1="$ ")
        return home, tmp, env

    def check_end(self, case, arguments, end):
        home, tmp, env = self.case_home()
        terminal = Terminal(self.tree, env)
        try:
            terminal.type("scripts/run" + arguments.format(dir=os.path.dirname(home)))
            # Up once the daemon holds its data directory's lock (the program
            # starts its own once its page has connected) and, beside
            # --data-dir's daemon, the window runs.
            window = "vantor-ui-test-shell" if case == "--data-dir" else "vantor-desktop-ui"

            def up():
                found = processes_of(home)
                return named(found, window) and [pid for pid in named(found, "vantor-desktop-daemon")
                                                 if holds_lock(pid)] and found
            found = wait_until(up, 120)
            self.assertTrue(found, terminal.said()[-3000:])
            # What the close must end: the program or window, the daemon and
            # the stand-in, which has written its keys into its folder.
            self.assertTrue([pid for pid, argv in found if any(word.endswith("standin.py") for word in argv)],
                            found)
            platform = os.listdir(tmp)
            self.assertEqual(len(platform), 1, platform)
            self.assertTrue(os.path.isfile(os.path.join(tmp, platform[0], "ca.key")), platform)

            if end == "close":
                terminal.close()
                self.assertIsNotNone(terminal.wait(30), "the shell ends when its terminal closes")
            else:
                os.write(terminal.master, b"\x03")

            def left():
                return [(pid, argv) for pid, argv in processes_of(home) if pid != terminal.pid]
            self.assertTrue(wait_until(lambda: not left(), 60), f"still running: {left()}")
            if end != "close":
                self.assertIsNone(terminal.wait(0), "the shell outlives the run")
            self.assertEqual(os.listdir(tmp), [], "the local platform's folder is left")
        finally:
            terminal.close()
            for pid, _ in processes_of(home):
                signal_found(pid, home=home)
            terminal.wait(10)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[7:], verbosity=2)
