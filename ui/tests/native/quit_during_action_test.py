"""The real program quits when the player confirms it, whatever else runs.

The daemon killed (kill -9) under the window, its "Reconnect" starts a new
daemon, which the test stops (SIGSTOP) the moment it appears, so that the
connect waits for it as for a daemon slow to start. While that connect
runs, the quit is asked for by Ctrl+Q, and again by the tray's "Quit Vantor
Games" (a status-notifier watcher of the test's own on the session bus),
and confirmed in the page's dialog: the program exits with status 0, having
let its daemon go, which ends once it may run again. The same while
another action runs: Settings' diagnostics "Export", waiting on its save
dialog.

Same set-up as the road test (webdriver_support.RoadPage), signed out.

quit_during_action_test.py PROGRAM STANDIN SAMPLE_GAME PEERS_DIR
"""
import os
import re
import signal
import subprocess
import sys
import threading
import time
import unittest

from webdriver_support import RoadPage, http, processes, signal_found, wait_until, wholly_stopped

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
PEERS = sys.argv[4]
CONTROL = "\ue009"
DAEMON = "vantor-desktop-daemon"


def gdbus(dest, path, method, *args):
    return subprocess.run(
        ["gdbus", "call", "--session", "--dest", dest, "--object-path", path, "--method", method] + list(args),
        capture_output=True, text=True, check=True).stdout


def children(pid):
    """The processes that any thread of pid started."""
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += [int(child) for child in f.read().split()]
    except OSError:
        pass
    return found


def is_daemon(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return os.path.basename(f.read().split(b"\0")[0].decode(errors="replace")) == DAEMON
    except OSError:
        return False


class Catcher(threading.Thread):
    """Stops the first daemon that the program starts after `old`, as soon as
    it runs as the daemon, before it can answer."""

    def __init__(self, program, old):
        super().__init__(daemon=True)
        self.program, self.old, self.held = program, old, None
        self.done = threading.Event()

    def run(self):
        end = time.monotonic() + 60
        while not self.done.is_set() and time.monotonic() < end:
            for child in children(self.program):
                if child != self.old and is_daemon(child) and signal_found(child, signal.SIGSTOP):
                    self.held = child
                    self.done.set()
                    return
        self.done.set()


class QuitDuringActionTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "quit-during-action"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.record = os.path.join(cls.dir, "tray-record")
        cls.tray = subprocess.Popen(["/usr/bin/python3", os.path.join(PEERS, "status_notifier_watcher.py"),
                                     cls.record])
        assert wait_until(lambda: cls.read_record().startswith("ready"), 30), "the tray's watcher starts"

    @classmethod
    def tearDownClass(cls):
        for pid in processes(DAEMON):
            signal_found(pid, signal.SIGCONT)
        cls.tray.terminate()
        cls.tray.wait()
        super().tearDownClass()

    def tearDown(self):
        # A program that stayed open is not the next test's.
        for pid in processes(DAEMON):
            signal_found(pid, signal.SIGCONT)
        for pid in processes("vantor-desktop-ui"):
            signal_found(pid, signal.SIGTERM)
        wait_until(lambda: not processes("vantor-desktop-ui"), 30)
        self.end_session()
        if os.path.exists(self.status_file):
            os.remove(self.status_file)

    @classmethod
    def read_record(cls):
        try:
            with open(cls.record, encoding="utf-8") as f:
                return f.read()
        except OSError:
            return ""

    def statuses(self):
        try:
            with open(self.status_file) as f:
                return f.read().split()
        except OSError:
            return []

    # --- the ways to ask ----------------------------------------------------------

    def control_q(self):
        http("POST", self.session + "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": CONTROL}, {"type": "keyDown", "value": "q"},
            {"type": "keyUp", "value": "q"}, {"type": "keyUp", "value": CONTROL}]}]})
        http("DELETE", self.session + "/actions")

    def tray_quit(self):
        """The tray's "Quit Vantor Games", as the desktop's tray sends it: the
        item that this program registered last."""
        items = re.findall(r"item (\S+) (\S+)\n", self.read_record())
        self.assertTrue(items, self.read_record())
        dest, path = items[-1]
        reply = gdbus(dest, path, "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "Menu")
        menu = re.search(r"objectpath '([^']+)'", reply).group(1)
        layout = gdbus(dest, menu, "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "[]")
        ids = {label: id for id, label in re.findall(r"<\((\d+), \{[^}]*'label': <'([^']*)'>", layout)}
        gdbus(dest, menu, "com.canonical.dbusmenu.Event", ids["Quit Vantor Games"], "clicked", "<0>", "0")

    # --- the steps ----------------------------------------------------------------

    def start_connected(self):
        registered = self.read_record().count("item ")
        self.start_program()
        self.assertTrue(self.eventually(
            "return [...document.querySelectorAll('.app-header button')].some((b) => b.textContent === 'Sign in')",
            seconds=90), "connected: " + self.describe())
        self.assertTrue(wait_until(lambda: self.read_record().count("item ") > registered, 30),
                        "the program's tray item registers")
        (program,) = processes("vantor-desktop-ui")
        return program

    def reconnect_held(self, program):
        """The daemon killed, and its Reconnect's new daemon held: the connect waits for it."""
        (daemon,) = processes(DAEMON)
        self.assertTrue(signal_found(daemon), "the daemon ran")
        self.assertTrue(self.eventually("return document.body.textContent.includes(arguments[0])",
                                        "Vantor Games is disconnected.", seconds=30), self.describe())
        catcher = Catcher(program, daemon)
        catcher.start()
        self.click(".notice .button", "Reconnect")
        self.assertTrue(catcher.done.wait(30) and catcher.held, "the program starts a new daemon")
        self.assertTrue(wait_until(lambda: wholly_stopped(catcher.held), 5), "the new daemon is held")
        return catcher.held

    def export_waiting(self):
        """Settings' diagnostics "Export", waiting on its save dialog."""
        self.open_link("vantor-desktop://settings", "[data-page=settings]")
        self.click("[data-page=settings] .button", "Export")
        self.assertTrue(wait_until(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Export Vantor Games diagnostics$"],
            capture_output=True, text=True).stdout.split(), 30), "the save dialog opens")

    def quit_while(self, asked, running):
        program = self.start_connected()
        held = self.reconnect_held(program) if running == "Reconnect" else self.export_waiting()

        # The quit asked for and confirmed while that runs.
        asked_at = time.monotonic()
        self.control_q() if asked == "Ctrl+Q" else self.tray_quit()
        self.assertEqual(self.eventually("return document.querySelector('dialog.confirm[open] h2')?.textContent"
                                         " ?? null", seconds=10), "Quit Vantor Games?", self.describe())
        # The program may be gone before the press's script has answered.
        self.assertTrue(wait_until(lambda: program not in processes("vantor-desktop-ui") or self.script(
            "const button = document.querySelector('dialog.confirm[open] .button.primary');"
            "if (!button || button.disabled || button.dataset.confirms !== 'armed'"
            "    || button.textContent !== 'Quit Vantor Games') return false;"
            "button.click(); return true;") is True, 10), "the dialog's Quit is pressed")
        confirmed_in = time.monotonic() - asked_at
        if held:
            self.assertTrue(wholly_stopped(held), "the new daemon was held while the quit was confirmed")

        # The program ends, status 0 (with a held daemon still held); its
        # daemon, let go, ends once it may run.
        if not wait_until(lambda: program not in processes("vantor-desktop-ui"), 30):
            dialog = self.script("return !!document.querySelector('dialog.confirm[open]')")
            self.fail(f"{asked} confirmed {confirmed_in:.1f} s after asking while {running} runs: the program"
                      f" is still open, its quit dialog {'open' if dialog else 'closed'}")
        took = time.monotonic() - asked_at
        print(f"{asked} while {running} runs: ended {took:.1f} s after the quit was asked", file=sys.stderr)
        # Not after the daemon's start limit (5 s): the quit ends the program at once.
        self.assertLess(took, 3.5, f"{asked} while {running} runs: the quit waited")
        self.assertTrue(wait_until(lambda: len(self.statuses()) > 0, 10))
        self.assertEqual(self.statuses(), ["0"])
        if held:
            signal_found(held, signal.SIGCONT)
        self.assertTrue(wait_until(lambda: not processes(DAEMON), 20), "the daemon ends with the program")

    def test_ctrl_q_while_reconnect_connects(self):
        self.quit_while("Ctrl+Q", "Reconnect")

    def test_the_tray_s_quit_while_reconnect_connects(self):
        self.quit_while("the tray's Quit", "Reconnect")

    def test_ctrl_q_while_an_export_waits(self):
        self.quit_while("Ctrl+Q", "Export")

    def test_the_tray_s_quit_while_an_export_waits(self):
        self.quit_while("the tray's Quit", "Export")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
