"""The main window's page comes back by itself when its web process ends
under it, in the real program (test build): started as nohup starts it, in
a job of its own whose terminal then closes, where the hang-up kills
WebKit's web and network processes (they do not keep the program's
ignore); and with its web process killed by a signal. Each time the page is
back as a new document on new processes, its calls answer through the same
daemon, and the failure's crash report reached the stand-in. Killed on
Downloads with a dialog open, it is back on Downloads with its history; a
fresh start is on the store's home. Killed with a web game's window open,
that window lives on through the reconnect that follows; after the hang-up,
which takes the page's session with the network process, the page is back
where it was too. A web game's window that the program closes because of the
connection is named once in the page's notices: the daemon killed (kill -9)
as the page's process is, a reload that the page asks for, and a sign-out
by another of the daemon's clients while the page is connected, which names
it at once. Killed twice
within seconds, the page
is not loaded again: the window opens its not-responding dialog by itself,
its close and a new start of the program bring that dialog forward, and its
"Quit", pressed on purpose, ends the program and its daemon with status 0.
The dialog opens with "Cancel" focused, the focus drawn at 3:1 or more, so
that a Return, Space or Enter as it opens quits nothing; cancelled, it
leaves the window saying in itself that its page stopped, with "Reload
window", which brings the page back, and "Quit", which quits. Started with
nohup from an interactive shell in a terminal that then closes, the
hang-up's end of the web process sends no crash report: it is no crash.
Once the dialog is cancelled the window's own buttons have the keyboard
(Tab, Space, Return), Tab and Shift+Tab go round them past either end and
each shows its focus at 3:1 or more, the page back has the keyboard again,
and the dialog over the window leaves its heading clear. The program holds no descriptor
of its terminal: a wrapper that waits for
the terminal's end (a script's pty, a remote shell) sees it once the shell
has left, while the program runs on.

The test starts the program itself, so that it runs in a process group of
its own, and WebKitGTK's WebDriver attaches to it (--target): the WebDriver
drops its session when the page's process ends, and a new session reads the
page that came back. The window's native controls are read, where a test
needs them, through the accessibility bus, as a screen reader reads them.

page_process_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import json
import os
import pty
import re
import select
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import focus_pixels  # noqa: E402

from webdriver_support import DRIVER, Page, ask_to_close, free_port, http, program_log, start_standin, \
    stop_standin, tail, wait_until, xdotool

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]

REPORT = b"web view process failed: render_process_exited"
READY = "return !!window.vantorNative && !!document.querySelector('.app-header')"
DIALOG = "Quit Vantor Games?"
PAGE = "return document.querySelector('main [data-page], [data-page]')?.dataset.page ?? null"
# A web game's launch: its page's origin is the game's own, which the
# program's game windows take.
WEB_GAME = "game_01J0WEBGAME00000000000000Z"
WEB_GAME_NAME = "Stand-in Web Game"
WEB_GAME_URL = f"https://{WEB_GAME[5:].lower()}.play.vantor.games/g/{WEB_GAME}/v1/"
CLOSED = "your open game windows. Open them again from your library."
ACCOUNT_CLOSED = "your open game windows."
NOTICES = ("return [...document.querySelectorAll('.notice > span:first-child')].map((text) => text.textContent)"
           ".filter((text) => text.includes(arguments[0]))")
# A reload as the page asks for one: the shell keeps its place for the next document.
PAGE_RELOAD = ("const kept = sessionStorage.getItem('vantor-desktop-place-v1');"
               "if (kept) sessionStorage.setItem('vantor-desktop-kept-stack-v1', kept);"
               "window.earlier = true; setTimeout(() => location.reload(), 0); return true;")
CATALOG = ("const [done] = arguments;"
           "window.vantorNative.invoke('desktop_catalog', { cursor: null, shelf: null }).then("
           "  (value) => done({ ok: value !== undefined && value !== null }), (error) => done({ error: String(error) }));")


def children(pid):
    """The running children of a process, by the file name of their program."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                program = os.path.basename(f.read().split(b"\0")[0].decode(errors="replace"))
        except (OSError, IndexError):
            continue
        if int(fields[1]) == pid and fields[0] != "Z":
            found.setdefault(program, set()).add(int(entry))
    return found


def windows(name):
    """The shown X windows whose name is exactly this."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(name)}$"],
                          capture_output=True, text=True).stdout.split()


def in_front(window, other):
    """Whether the window is stacked above the other: xwininfo lists the root's children top first."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    order = [int(line.split()[0], 16) for line in tree.splitlines() if line.strip().startswith("0x")]
    return int(window) in order and int(other) in order and order.index(int(window)) < order.index(int(other))


def answer_dialog(*keys):
    """Keys, as the player types them, in the not-responding dialog (no window manager: focused directly)."""
    dialog = windows(DIALOG)[0]
    xdotool("windowfocus", "--sync", dialog)
    xdotool("key", *keys)


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


# The program's windows on the accessibility bus: the main one by its name,
# the message dialog as the alert it is (named for its kind, "Warning").
MAIN = (Atspi.Role.FRAME, "Vantor Games")
ALERT = (Atspi.Role.ALERT, None)


def accessible_window(pid, which):
    role, name = which
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        try:
            if not application or application.get_process_id() != pid:
                continue
            for j in range(application.get_child_count()):
                frame = application.get_child_at_index(j)
                if frame and frame.get_role() == role and name in (None, frame.get_name()):
                    return frame
        except GLib.Error:
            continue
    return None


def shown_controls(pid, which):
    """What a window shows of its own (the page's document left out): its
    labels' texts, and its buttons by name with their accessibles."""
    frame = accessible_window(pid, which)
    texts, buttons = [], {}

    def walk(node, depth):
        try:
            role, states = node.get_role(), node.get_state_set()
        except GLib.Error:
            return
        if role == Atspi.Role.DOCUMENT_WEB or depth > 12 or not states.contains(Atspi.StateType.SHOWING):
            return
        if role == Atspi.Role.LABEL:
            texts.append(node.get_name())
        elif role == Atspi.Role.PUSH_BUTTON:
            buttons[node.get_name()] = node
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child:
                walk(child, depth + 1)
    if frame:
        walk(frame, 0)
    return texts, buttons


def focused(button):
    return button.get_state_set().contains(Atspi.StateType.FOCUSED)


def click(button):
    """A real click in the middle of a control, at a player's pace: the window's
    own buttons take no press in their first moment (half a second, or the
    desktop's double-click time), which is meant for what they replaced."""
    time.sleep(0.6)
    box = button.get_extents(Atspi.CoordType.SCREEN)
    xdotool("mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2))
    xdotool("click", "1")


def picture_around(button):
    """The display's pixels of a control and a margin around it, and the control's box in them."""
    box = button.get_extents(Atspi.CoordType.SCREEN)
    margin = focus_pixels.MARGIN
    screen = focus_pixels.Screen()
    try:
        picture = screen.grab(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin)
    finally:
        screen.close()
    return picture, (margin, margin, margin + box.width, margin + box.height)


HEADING = "Vantor Games stopped responding"


def box_of(extents):
    return (extents.x, extents.y, extents.width, extents.height)


def overlap(a, b):
    return a.x < b.x + b.width and b.x < a.x + a.width and a.y < b.y + b.height and b.y < a.y + a.height


def daemon_request(command):
    """One request to the program's daemon over its socket, as any client of it asks; the answer."""
    runtime = os.environ["XDG_RUNTIME_DIR"]
    sockets = [name for name in os.listdir(runtime) if name.startswith("vantor-desktop-")
               and stat.S_ISSOCK(os.stat(os.path.join(runtime, name)).st_mode)]
    assert len(sockets) == 1, sockets
    body = json.dumps({"version": 16, "command": command}).encode()
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as conn:
        conn.settimeout(60)
        # By its name inside the folder, as the daemon binds it: the whole path is longer than an address holds.
        here = os.getcwd()
        os.chdir(runtime)
        try:
            conn.connect(sockets[0])
        finally:
            os.chdir(here)
        conn.sendall(struct.pack(">I", len(body)) + body)
        data = b""
        while len(data) < 4 or len(data) < 4 + struct.unpack(">I", data[:4])[0]:
            chunk = conn.recv(65536)
            if not chunk:
                break
            data += chunk
    return json.loads(data[4:])


def kill_web_processes(pid):
    """SIGKILL to the program's WebKit web processes; their ids."""
    killed = children(pid).get("WebKitWebProcess", set())
    for process in killed:
        os.kill(process, signal.SIGKILL)
    return killed


class PageProcessTest(Page, unittest.TestCase):
    def daemon_log(self):
        # A failed sign-in's description: the program's log tells enough here.
        return ""

    @classmethod
    def setUpClass(cls):
        if "HOME" not in os.environ or not os.environ["HOME"].startswith(tempfile.gettempdir()):
            raise unittest.SkipTest("runs only in with-display.sh's throw-away home")
        cls.dir = tempfile.mkdtemp(prefix="vantor-page-process-")
        cls.standin, endpoints_file, endpoints = start_standin(STANDIN, cls.dir, "--seed", "--sample-game",
                                                               SAMPLE_GAME)
        cls.control = f"http://127.0.0.1:{endpoints['control_port']}"
        cls.env = dict(os.environ, VANTOR_PLATFORM_ENDPOINTS=endpoints_file)

    @classmethod
    def tearDownClass(cls):
        stop_standin(cls.standin)
        shutil.rmtree(cls.dir, ignore_errors=True)

    def start(self, hang_up_ignored, accessible=False):
        """The program in a process group of its own, its page under a WebDriver
        session; with its window on the accessibility bus when asked."""
        inspector = f"127.0.0.1:{free_port()}"
        env = dict(self.env, WEBKIT_INSPECTOR_SERVER=inspector)
        if accessible:
            env.pop("NO_AT_BRIDGE", None)
        command = [PROGRAM, "--automation"]
        if hang_up_ignored:
            command = ["/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""] + command
        self.program = subprocess.Popen(command, env=env, process_group=0)
        self.addCleanup(self.stop, self.program)
        self.drive(inspector)

    def drive(self, inspector):
        """A WebDriver on the program's page, through its inspector server."""
        port = free_port()
        driver = subprocess.Popen([DRIVER, f"--port={port}", "--host=127.0.0.1", f"--target={inspector}"],
                                  start_new_session=True)
        self.addCleanup(self.stop, driver)
        self.driver = f"http://127.0.0.1:{port}"
        self.session = None
        self.attach()

    def stop(self, process):
        if process.poll() is None:
            process.send_signal(signal.SIGCONT)
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def attach(self):
        """A session on the running program's page, once the page is ready: the
        one it had, while that still answers, else a new one."""
        def attached():
            if self.session and self.script("return true") is True:
                return True
            try:
                value = http("POST", self.driver + "/session", {"capabilities": {"alwaysMatch": {}}},
                             timeout=30).get("value", {})
            except OSError:
                return False
            if "sessionId" in value:
                self.session = f"{self.driver}/session/{value['sessionId']}"
            return "sessionId" in value

        self.assertTrue(wait_until(attached, 90, step=0.5), "a WebDriver session on the program")
        self.assertTrue(self.until(READY, 90), "the page is ready: " + self.describe())

    def until(self, source, seconds):
        """Whether the script returns true within the time (a failed script's error is no answer)."""
        return wait_until(lambda: self.script(source) is True, seconds, step=self.step)

    def catalog(self):
        """The store's catalog as the page asks for it, through the daemon to the stand-in."""
        return http("POST", self.session + "/execute/async", {"script": CATALOG, "args": []},
                    timeout=70).get("value")

    def reports(self):
        """The crash reports that reached the stand-in: their bodies."""
        return [bytes.fromhex(e["body_hex"]) for e in http("GET", self.control + "/log")
                if e["method"] == "POST" and e["path"].endswith("/envelope/")]

    def page_comes_back(self, end_the_page):
        """Ends the page's processes with end_the_page(program's children), then
        the page must be back by itself."""
        self.assertEqual(self.catalog(), {"ok": True}, "the page's calls answer")
        self.assertTrue(self.script("window.earlier = true; return true;"))
        before = children(self.program.pid)
        daemon = before.get("vantor-desktop-daemon")
        self.assertTrue(daemon and before.get("WebKitWebProcess"), before)
        reported = sum(REPORT in body for body in self.reports())

        ended = end_the_page(before)
        self.assertTrue(wait_until(lambda: not any(pid in children(self.program.pid).get(name, ())
                                                   for name, pid in ended), 20), f"{ended} end")
        self.assertIsNone(self.program.poll(), "the program lives on")

        # The same window, a new document on a new web process.
        self.attach()
        self.assertTrue(self.until("return window.earlier === undefined", 30), "a new document: " + self.describe())
        now = children(self.program.pid)
        self.assertTrue(now.get("WebKitWebProcess", set()) - before["WebKitWebProcess"], now)
        self.assertEqual(now.get("vantor-desktop-daemon"), daemon, "the same daemon")
        self.assertTrue(self.until("return !document.body.innerText.includes('Vantor Games is disconnected')", 30),
                        "connected: " + self.describe())
        self.assertEqual(self.catalog(), {"ok": True}, "the new page's calls answer" + tail(program_log(), 15))
        self.assertTrue(wait_until(lambda: sum(REPORT in body for body in self.reports()) > reported, 30),
                        "the failure's crash report")

        self.program.send_signal(signal.SIGTERM)
        self.assertEqual(self.program.wait(30), 0)

    def test_started_with_sighup_ignored_its_page_comes_back_after_the_hang_up(self):
        self.start(hang_up_ignored=True)

        def hang_up(before):
            # A process of the job that takes the hang-up as most do.
            witness = subprocess.Popen(["sleep", "300"], process_group=self.program.pid)
            self.addCleanup(self.stop, witness)
            os.killpg(self.program.pid, signal.SIGHUP)
            self.assertEqual(witness.wait(10), -signal.SIGHUP)
            # WebKit's own processes take it too.
            return [(name, pid) for name in ("WebKitWebProcess", "WebKitNetworkProcess") for pid in before[name]]

        self.page_comes_back(hang_up)

    def test_a_page_whose_web_process_is_killed_comes_back(self):
        self.start(hang_up_ignored=False)

        def kill(before):
            for pid in before["WebKitWebProcess"]:
                os.kill(pid, signal.SIGKILL)
            return [("WebKitWebProcess", pid) for pid in before["WebKitWebProcess"]]

        self.page_comes_back(kill)


    def killed(self):
        """Kills the page's web processes; the page back on a new one, under a new session."""
        gone = kill_web_processes(self.program.pid)
        self.assertTrue(gone, children(self.program.pid))
        self.assertTrue(wait_until(lambda: not gone & children(self.program.pid).get("WebKitWebProcess", set()), 20))
        self.attach()

    def press(self, selector, text=None):
        self.assertTrue(self.eventually(
            "const [selector, text] = arguments; const element = [...document.querySelectorAll(selector)]"
            "  .find((e) => text === null || e.textContent.includes(text)); if (!element) return false;"
            "element.click(); return true;", selector, text, seconds=30), f"{selector} {text or ''}: {self.describe()}")

    def on(self, page, seconds=30):
        return self.until(f"return !!document.querySelector('[data-page={page}]')", seconds)

    def test_killed_on_downloads_with_a_dialog_open_the_page_is_back_on_downloads(self):
        self.start(hang_up_ignored=False)
        # A fresh start is on the store's home.
        self.assertTrue(self.on("home", 60), self.describe())
        self.press("button[aria-label^=Downloads]")
        self.assertTrue(self.on("downloads"), self.describe())
        self.press("button:not(dialog button)", "Sign in")
        self.assertTrue(self.until("return !!document.querySelector('dialog[open]')", 30), self.describe())

        self.killed()
        self.assertTrue(self.on("downloads"), "back on Downloads: " + self.describe())
        self.assertFalse(self.script("return !!document.querySelector('[data-page=home]')"))
        self.assertEqual(windows(DIALOG), [], "no dialog for a page that came back")
        # Its history came back too: the shell's back goes to the home it came from.
        self.script("window.dispatchEvent(new MouseEvent('mouseup', { button: 3 })); return true;")
        self.assertTrue(self.on("home"), self.describe())

        self.program.send_signal(signal.SIGTERM)
        self.assertEqual(self.program.wait(30), 0)

    def test_after_the_hang_up_the_page_is_back_where_it_was(self):
        # The hang-up takes the network process too, and with it what the page kept in its session.
        self.start(hang_up_ignored=True)
        self.assertTrue(self.on("home", 60), self.describe())
        self.press("button[aria-label^=Downloads]")
        self.assertTrue(self.on("downloads"), self.describe())
        before = children(self.program.pid)
        witness = subprocess.Popen(["sleep", "300"], process_group=self.program.pid)
        self.addCleanup(self.stop, witness)
        os.killpg(self.program.pid, signal.SIGHUP)
        self.assertEqual(witness.wait(10), -signal.SIGHUP)
        ended = [pid for name in ("WebKitWebProcess", "WebKitNetworkProcess") for pid in before[name]]
        self.assertTrue(wait_until(lambda: not any(os.path.exists(f"/proc/{pid}") and pid in set().union(
            *children(self.program.pid).values()) for pid in ended), 20), "WebKit's processes end")
        self.attach()
        self.assertTrue(self.on("downloads"), "back on Downloads: " + self.describe())
        self.script("window.dispatchEvent(new MouseEvent('mouseup', { button: 3 })); return true;")
        self.assertTrue(self.on("home"), "its history came back too: " + self.describe())

        self.program.send_signal(signal.SIGTERM)
        self.assertEqual(self.program.wait(30), 0)

    def test_killed_with_a_web_game_open_its_window_lives(self):
        self.start(hang_up_ignored=False)
        main_processes = children(self.program.pid).get("WebKitWebProcess", set())
        self.open_web_game()
        game_window = windows(WEB_GAME_NAME)
        self.assertTrue(wait_until(lambda: children(self.program.pid).get("WebKitWebProcess", set())
                                   - main_processes, 30), "the game's window has a web process of its own")
        game_processes = children(self.program.pid)["WebKitWebProcess"] - main_processes
        self.press("button[aria-label^=Downloads]")
        self.assertTrue(self.on("downloads"), self.describe())

        # The main window's process alone.
        for pid in main_processes:
            os.kill(pid, signal.SIGKILL)
        self.assertTrue(wait_until(lambda: not main_processes & children(self.program.pid).get(
            "WebKitWebProcess", set()), 20))
        self.attach()
        self.assertTrue(self.on("downloads"), "back on Downloads: " + self.describe())
        self.assertTrue(self.until("return !document.body.innerText.includes('Vantor Games is disconnected')", 30),
                        "connected: " + self.describe())
        # The reconnect has come and gone: the page's calls answer through it.
        self.assertEqual(self.catalog(), {"ok": True}, tail(program_log(), 15))

        # The same window on the same page, not closed and opened again.
        self.assertEqual(windows(WEB_GAME_NAME), game_window, "the game's window stays" + tail(program_log(), 10))
        self.assertTrue(game_processes <= children(self.program.pid).get("WebKitWebProcess", set()),
                        "the game's page lives on")
        launches = len([e for e in http("GET", self.control + "/log") if e["path"].endswith(WEB_GAME)])
        # Played again, the open window answers: brought forward, with no new launch.
        self.assertEqual(self.play_web_game(), {"ok": None})
        self.assertEqual(windows(WEB_GAME_NAME), game_window)
        self.assertEqual(len([e for e in http("GET", self.control + "/log") if e["path"].endswith(WEB_GAME)]),
                         launches, "no second launch")

        self.program.send_signal(signal.SIGTERM)
        self.assertEqual(self.program.wait(30), 0)

    def open_web_game(self):
        """Signed in (a test before may have left its sign-in saved), a published web game's window open:
        the stand-in knows none of its own, so one is listed as the store lists one."""
        shown = self.eventually("return document.querySelector('.avatar-button') ? 'player'"
                                " : [...document.querySelectorAll('button:not(dialog button)')]"
                                "   .some((b) => b.textContent.includes('Sign in')) ? 'sign-in' : null", seconds=60)
        if shown != "player":
            self.sign_in("player@vantor.test", "local-player-password")
        http("POST", self.control + "/script", {
            "path": f"/v1/store/listings/{WEB_GAME}", "status": 200,
            "headers": [["Content-Type", "application/json"]],
            "body": json.dumps({"game": {"gameId": WEB_GAME, "name": WEB_GAME_NAME},
                                "play": {"versionId": "v1", "threads": False, "url": WEB_GAME_URL}})})
        self.assertEqual(self.play_web_game(), {"ok": None}, tail(program_log(), 10))
        self.assertTrue(wait_until(lambda: windows(WEB_GAME_NAME), 30), "the game's window opens")

    def told_once(self, sentence, closed=CLOSED):
        """The page's notices name the closed windows once, and a reload after says nothing of them."""
        self.assertTrue(self.until("return !document.body.innerText.includes('Vantor Games is disconnected')", 60),
                        "connected: " + self.describe())
        self.assertTrue(wait_until(lambda: not windows(WEB_GAME_NAME), 30), "the game's window closes")
        self.assertTrue(wait_until(lambda: len(self.script(NOTICES, closed) or []) > 0, 30),
                        "the notice: " + self.describe() + tail(program_log(), 15))
        self.assertEqual(self.script(NOTICES, closed), [sentence + closed])
        shots = os.environ.get("VANTOR_TEST_OUTPUT")
        if shots:
            os.makedirs(shots, exist_ok=True)
            for width in (760, 1600):
                self.window_width(width)
                for theme in ("light", "dark"):
                    # Drawn in the theme before the picture: two frames after the change.
                    http("POST", self.session + "/execute/async", {"script": (
                        "const [theme, done] = arguments; document.documentElement.dataset.theme = theme;"
                        "document.documentElement.style.colorScheme = theme;"
                        "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));"), "args": [theme]})
                    png = subprocess.run(["import", "-window", "root", "png:-"], capture_output=True, check=True).stdout
                    with open(os.path.join(shots, f"closed-notice-{width}-{theme}.png"), "wb") as f:
                        f.write(png)
        # Told once: the next document hears nothing of them.
        self.script(PAGE_RELOAD)
        self.attach()
        self.assertTrue(self.until("return window.earlier === undefined"
                                   " && !document.body.innerText.includes('Vantor Games is disconnected')"
                                   " && !!document.querySelector('#main-content [data-page]')", 60), self.describe())
        self.assertEqual(self.script(NOTICES, closed), [], "named once")

    def sign_out(self):
        """Signed out again, so that the next test's program starts as a fresh one does."""
        http("POST", self.session + "/execute/async", {"script": (
            "const [done] = arguments; window.vantorNative.invoke('desktop_sign_out', {}).then(() => done(true),"
            " (error) => done(String(error)));"), "args": []}, timeout=70)
        self.assertTrue(self.until("return [...document.querySelectorAll('button:not(dialog button)')]"
                                   ".some((b) => b.textContent.includes('Sign in'))", 60), self.describe())

    def window_width(self, width):
        rect = http("GET", self.session + "/window/rect")["value"]
        inner = self.script("return innerWidth")
        http("POST", self.session + "/window/rect", {"width": rect["width"] + width - inner, "height": rect["height"]})
        self.until(f"return innerWidth === {width}", 10)

    def test_the_daemon_killed_as_the_page_comes_back_its_closed_game_window_is_named(self):
        self.start(hang_up_ignored=False)
        main_processes = children(self.program.pid).get("WebKitWebProcess", set())
        daemon = children(self.program.pid).get("vantor-desktop-daemon")
        self.assertTrue(daemon)
        self.open_web_game()
        # The page's process goes and the window loads its page again; the daemon goes meanwhile.
        for pid in main_processes:
            os.kill(pid, signal.SIGKILL)
        for pid in daemon:
            os.kill(pid, signal.SIGKILL)
        self.assertTrue(wait_until(lambda: not main_processes & children(self.program.pid).get(
            "WebKitWebProcess", set()), 20))
        self.attach()
        self.assertTrue(wait_until(lambda: children(self.program.pid).get("vantor-desktop-daemon", set()) - daemon,
                                   60), "a new daemon: " + self.describe())
        # Whichever the window met first, the daemon's end or its page's load, it says what closed.
        self.told_once(self.closed_by_first())
        self.sign_out()

        self.program.send_signal(signal.SIGTERM)
        self.assertEqual(self.program.wait(30), 0)

    def closed_by_first(self):
        """The sentence's start once the notice shows, whichever cause it names."""
        self.assertTrue(wait_until(lambda: len(self.script(NOTICES, CLOSED) or []) > 0, 60),
                        "the notice: " + self.describe() + tail(program_log(), 15))
        text = self.script(NOTICES, CLOSED)[0]
        self.assertIn(text[:-len(CLOSED)], ("Vantor Games lost its connection and closed ",
                                            "Vantor Games reloaded its window and closed "), text)
        return text[:-len(CLOSED)]

    def test_a_reload_that_the_page_asks_for_names_its_closed_game_window(self):
        self.start(hang_up_ignored=False)
        self.open_web_game()
        self.press("button[aria-label^=Downloads]")
        self.assertTrue(self.on("downloads"), self.describe())
        self.script(PAGE_RELOAD)
        self.attach()
        self.assertTrue(self.until("return window.earlier === undefined", 30), "a new document: " + self.describe())
        self.assertTrue(self.on("downloads"), "back on Downloads: " + self.describe())
        self.told_once("Vantor Games reloaded its window and closed ")
        self.sign_out()

        self.program.send_signal(signal.SIGTERM)
        self.assertEqual(self.program.wait(30), 0)

    def test_signed_out_by_another_client_with_the_page_connected_the_closed_game_window_is_named_at_once(self):
        self.start(hang_up_ignored=False)
        self.open_web_game()
        self.press("button[aria-label^=Downloads]")
        self.assertTrue(self.on("downloads"), self.describe())
        self.assertTrue(self.script("window.earlier = true; return true;"))
        # Not the page's own sign-out (the player asked for that one): the daemon's account changes under it.
        self.assertEqual(daemon_request("auth_logout")["state"], "account")
        self.assertTrue(self.until("return [...document.querySelectorAll('button:not(dialog button)')]"
                                   ".some((b) => b.textContent.includes('Sign in'))", 60), self.describe())
        self.assertTrue(wait_until(lambda: len(self.script(NOTICES, ACCOUNT_CLOSED) or []) > 0, 30),
                        "the notice: " + self.describe() + tail(program_log(), 15))
        # On the page that was there, with no connect between: its connection lives on.
        self.assertIs(self.script("return window.earlier"), True, "the same document")
        self.assertFalse(self.script("return document.body.innerText.includes('Vantor Games is disconnected')"))
        self.told_once("The Vantor account signed in here changed, so Vantor Games closed ", ACCOUNT_CLOSED)

        self.program.send_signal(signal.SIGTERM)
        self.assertEqual(self.program.wait(30), 0)

    def play_web_game(self):
        return http("POST", self.session + "/execute/async", {"script": (
            "const [game, done] = arguments;"
            "window.vantorNative.invoke('desktop_play_web_game', { playerId: 'usr_local_player', gameId: game }).then("
            "  (value) => done({ ok: value ?? null }), (error) => done({ error: String(error) }));"),
            "args": [WEB_GAME]}, timeout=70).get("value")

    def test_killed_twice_within_seconds_the_window_offers_to_quit(self):
        self.start(hang_up_ignored=False)
        daemon = children(self.program.pid).get("vantor-desktop-daemon")
        self.assertTrue(daemon)
        self.killed()
        # Again at once: the page is not loaded a third time.
        self.assertTrue(kill_web_processes(self.program.pid))
        self.assertTrue(wait_until(lambda: windows(DIALOG), 20),
                        "the dialog opens by itself" + tail(program_log(), 10))

        # Cancelled, a close of the window opens it again, and the window stays.
        answer_dialog("Escape")
        self.assertTrue(wait_until(lambda: not windows(DIALOG), 20), "Cancel closes it")
        main = windows("Vantor Games")
        self.assertTrue(main)
        ask_to_close(main[0])
        self.assertTrue(wait_until(lambda: windows(DIALOG), 20), "the window's close brings the dialog")
        self.assertEqual(windows("Vantor Games"), main, "the window stays shown")

        # A new start of the program brings it forward: open behind the window, and once cancelled.
        xdotool("windowraise", main[0])
        self.assertTrue(wait_until(lambda: in_front(main[0], windows(DIALOG)[0]), 10))
        self.assertEqual(subprocess.run([PROGRAM], env=self.env, timeout=30).returncode, 0)
        self.assertTrue(wait_until(lambda: in_front(windows(DIALOG)[0], main[0]), 20),
                        "a new start brings the open dialog to the front")
        answer_dialog("Escape")
        self.assertTrue(wait_until(lambda: not windows(DIALOG), 20))
        self.assertEqual(subprocess.run([PROGRAM], env=self.env, timeout=30).returncode, 0)
        self.assertTrue(wait_until(lambda: windows(DIALOG), 20), "a new start opens it again")
        self.assertIsNone(self.program.poll())

        # "Quit", the dialog's first button, pressed on purpose (back from
        # "Cancel", where it opens): the program and its daemon end, status 0.
        answer_dialog("shift+Tab", "shift+Tab", "Return")
        self.assertEqual(self.program.wait(30), 0)
        self.assertTrue(wait_until(lambda: not any(os.path.exists(f"/proc/{pid}") for pid in daemon), 20),
                        "the daemon ends")

    def lost_dialog(self):
        """The page killed twice within seconds: the dialog the window opens by itself."""
        self.killed()
        self.assertTrue(kill_web_processes(self.program.pid))
        self.assertTrue(wait_until(lambda: windows(DIALOG), 20),
                        "the dialog opens by itself" + tail(program_log(), 10))
        xdotool("windowfocus", "--sync", windows(DIALOG)[0])

    def stopped_controls(self):
        """The window's own words and buttons once its page has stopped."""
        found = {}

        def shown():
            texts, buttons = shown_controls(self.program.pid, MAIN)
            found.update(texts=texts, buttons=buttons)
            return any("stopped" in text for text in texts) and {"Reload window", "Quit"} <= set(buttons)
        self.assertTrue(wait_until(shown, 20), f"the window says its page stopped: {found.get('texts')}")
        return found["texts"], found["buttons"]

    def test_the_lost_window_says_so_in_itself_and_offers_its_way_out(self):
        self.start(hang_up_ignored=False, accessible=True)
        daemon = children(self.program.pid).get("vantor-desktop-daemon")
        self.assertTrue(daemon)
        self.lost_dialog()

        # The dialog's first focus: "Cancel", which loses nothing, its ring
        # visible against the button without it.
        def dialog_buttons():
            return shown_controls(self.program.pid, ALERT)[1]
        self.assertTrue(wait_until(lambda: "Cancel" in dialog_buttons() and focused(dialog_buttons()["Cancel"]), 20),
                        f"Cancel has the focus: {list(dialog_buttons())}")
        self.assertFalse(focused(dialog_buttons()["Quit"]))
        first = dialog_buttons()["Cancel"]
        with_focus, box = picture_around(first)
        xdotool("key", "shift+Tab")
        self.assertTrue(wait_until(lambda: not focused(first) and focused(dialog_buttons()["Reload window"]), 10))
        without_focus, _ = picture_around(first)
        self.assertEqual(focus_pixels.judge(with_focus, without_focus, box), [], "the focus is seen")

        # Cancelled: the window says in itself that its page stopped, with its own ways out.
        xdotool("key", "Escape")
        self.assertTrue(wait_until(lambda: not windows(DIALOG), 20), "Cancel closes it")
        texts, buttons = self.stopped_controls()
        self.assertTrue(any("Reload the window" in text for text in texts), texts)

        # "Reload window" from them: the page is back, as the window's own load.
        click(buttons["Reload window"])
        self.attach()
        self.assertTrue(self.until("return window.vantorNative.ownLoad === true", 30), self.describe())
        self.assertTrue(wait_until(lambda: "Reload window" not in shown_controls(self.program.pid, MAIN)[1],
                                   20), "the window's words give way to the page")
        self.assertEqual(windows(DIALOG), [])

        # Lost again, "Quit" from them: the program and its daemon end, status 0.
        self.lost_dialog()
        xdotool("key", "Escape")
        self.assertTrue(wait_until(lambda: not windows(DIALOG), 20))
        _, buttons = self.stopped_controls()
        click(buttons["Quit"])
        self.assertEqual(self.program.wait(30), 0)
        self.assertTrue(wait_until(lambda: not any(alive(pid) for pid in daemon), 20), "the daemon ends")

    def test_the_lost_windows_own_buttons_answer_the_keyboard_and_show_their_focus(self):
        self.start(hang_up_ignored=False, accessible=True)
        self.lost_dialog()

        # The dialog over the window leaves the window's own heading clear.
        self.assertTrue(wait_until(lambda: "Quit" in shown_controls(self.program.pid, ALERT)[1], 20))
        dialog = accessible_window(self.program.pid, ALERT).get_extents(Atspi.CoordType.SCREEN)
        heading = self.stopped_label(HEADING).get_extents(Atspi.CoordType.SCREEN)
        self.assertFalse(overlap(dialog, heading),
                         f"the dialog {box_of(dialog)} covers the heading {box_of(heading)}")

        # Cancelled: the keyboard is in the window's own buttons, the first focused.
        xdotool("key", "Escape")
        self.assertTrue(wait_until(lambda: not windows(DIALOG), 20), "Cancel closes it")
        _, buttons = self.stopped_controls()
        self.assertTrue(wait_until(lambda: focused(self.stopped_controls()[1]["Reload window"]), 10),
                        "the first button has the focus")
        reload = self.stopped_controls()[1]["Reload window"]
        with_focus, box = picture_around(reload)
        xdotool("key", "Tab")
        self.assertTrue(wait_until(lambda: focused(self.stopped_controls()[1]["Quit"]), 10), "Tab moves on")
        self.assertFalse(focused(reload))
        without_focus, _ = picture_around(reload)
        self.assertEqual(focus_pixels.judge(with_focus, without_focus, box), [], "the focus is seen")
        quit_button = self.stopped_controls()[1]["Quit"]
        with_focus, box = picture_around(quit_button)
        xdotool("key", "shift+Tab")
        self.assertTrue(wait_until(lambda: focused(self.stopped_controls()[1]["Reload window"]), 10))
        without_focus, _ = picture_around(quit_button)
        self.assertEqual(focus_pixels.judge(with_focus, without_focus, box), [], "the focus is seen on Quit")

        # The keyboard stays in them: Tab and Shift+Tab go round the two,
        # past either end, each press drawing its focus.
        drawn = {"Reload window": picture_around(reload)[0], "Quit": with_focus}
        bare = {"Reload window": without_focus, "Quit": picture_around(quit_button)[0]}
        names = ["Reload window", "Quit"]
        at = 0
        for key in ["Tab"] * 6 + ["shift+Tab"] * 6:
            at = (at + (1 if key == "Tab" else -1)) % len(names)
            xdotool("key", key)
            self.assertTrue(wait_until(lambda: focused(self.stopped_controls()[1][names[at]]), 10),
                            f"{key} moves to {names[at]}")
            shown, box = picture_around(self.stopped_controls()[1][names[at]])
            self.assertEqual(focus_pixels.judge(shown, bare[names[at]], box), [],
                             f"after {key} the focus is seen on {names[at]}")
            other = names[1 - at]
            now, other_box = picture_around(self.stopped_controls()[1][other])
            self.assertEqual(focus_pixels.judge(drawn[other], now, other_box), [], f"after {key} {other} has none")

        # Return on "Reload window": the page is back, and has the keyboard again.
        self.assertTrue(focused(self.stopped_controls()[1]["Reload window"]))
        xdotool("key", "Return")
        self.attach()
        self.assertTrue(self.until("return window.vantorNative.ownLoad === true", 30), self.describe())
        self.assertTrue(wait_until(lambda: "Reload window" not in shown_controls(self.program.pid, MAIN)[1],
                                   20), "the window's words give way to the page")
        self.assertTrue(self.until("return document.hasFocus()", 10), "the page has the keyboard")

        # Lost again, Space on "Quit": the program ends, status 0.
        self.lost_dialog()
        xdotool("key", "Escape")
        self.assertTrue(wait_until(lambda: not windows(DIALOG), 20))
        self.stopped_controls()
        self.assertTrue(wait_until(lambda: focused(self.stopped_controls()[1]["Reload window"]), 10))
        xdotool("key", "Tab")
        self.assertTrue(wait_until(lambda: focused(self.stopped_controls()[1]["Quit"]), 10))
        xdotool("key", "space")
        self.assertEqual(self.program.wait(30), 0)

    def test_the_not_responding_dialog_opens_off_quit_and_a_key_at_once_quits_nothing(self):
        self.start(hang_up_ignored=False, accessible=True)
        daemon = children(self.program.pid).get("vantor-desktop-daemon")
        self.assertTrue(daemon)
        self.lost_dialog()
        main = windows("Vantor Games")
        for key in ("Return", "space", "KP_Enter"):
            # A key the player meant for the game or a chat, as the dialog opens.
            xdotool("key", key)
            self.assertTrue(wait_until(lambda: not windows(DIALOG), 20), f"{key} cancels it")
            self.assertEqual(daemon_request("status").get("state"), "ready", f"after {key} the daemon answers")
            self.stopped_controls()
            # The window's close brings it again: no quit is under way.
            ask_to_close(main[0])
            self.assertTrue(wait_until(lambda: windows(DIALOG), 20), "the window's close brings the dialog")
            self.assertIsNone(self.program.poll(), f"{key} quits nothing")
            self.assertTrue(all(alive(pid) for pid in daemon), "the daemon runs on")
            xdotool("windowfocus", "--sync", windows(DIALOG)[0])
            buttons = shown_controls(self.program.pid, ALERT)[1]
            self.assertTrue(wait_until(lambda: focused(shown_controls(self.program.pid, ALERT)[1]["Cancel"]), 20),
                            f"Cancel has the focus: {list(buttons)}")
            self.assertFalse(focused(shown_controls(self.program.pid, ALERT)[1]["Quit"]))

    def stopped_label(self, text):
        """The window's own label that reads this, once shown."""
        found = []

        def walk(node, depth):
            try:
                role, name = node.get_role(), node.get_name()
            except GLib.Error:
                return
            if role == Atspi.Role.DOCUMENT_WEB or depth > 12:
                return
            if role == Atspi.Role.LABEL and name == text:
                found.append(node)
            for i in range(node.get_child_count()):
                child = node.get_child_at_index(i)
                if child:
                    walk(child, depth + 1)

        def shown():
            found.clear()
            frame = accessible_window(self.program.pid, MAIN)
            if frame:
                walk(frame, 0)
            return bool(found)
        self.assertTrue(wait_until(shown, 20), f"the window shows {text!r}")
        return found[0]

    def test_under_nohup_a_closed_terminal_sends_no_crash_report(self):
        # An interactive shell in a terminal of its own, as a player has one.
        inspector = f"127.0.0.1:{free_port()}"
        env = dict(self.env, WEBKIT_INSPECTOR_SERVER=inspector, PS1="$ ", TERM="dumb", HISTFILE="/dev/null")
        shell, terminal = pty.fork()
        if shell == 0:
            try:
                os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)
            finally:
                os._exit(127)
        closed = threading.Event()

        def drain():
            while not closed.is_set():
                try:
                    if select.select([terminal], [], [], 0.1)[0] and not os.read(terminal, 65536):
                        return
                except OSError:
                    return
        reader = threading.Thread(target=drain, daemon=True)
        reader.start()

        def close_terminal():
            if not closed.is_set():
                closed.set()
                reader.join()
                os.close(terminal)
        ended = []

        def shell_ended(wait=os.WNOHANG):
            if not ended and os.waitpid(shell, wait)[0] == shell:
                ended.append(shell)
            return bool(ended)
        self.addCleanup(lambda: (close_terminal(), shell_ended(0)))
        os.write(terminal, f"nohup {PROGRAM} --automation >/dev/null 2>&1 &\n".encode())
        self.assertTrue(wait_until(lambda: children(shell).get("vantor-desktop-ui"), 30), "the program starts")
        (pid,) = children(shell)["vantor-desktop-ui"]
        self.addCleanup(lambda: alive(pid) and os.kill(pid, signal.SIGKILL))
        self.program = FoundProgram(pid)
        self.drive(inspector)
        self.assertEqual(self.catalog(), {"ok": True}, "the page's calls answer")
        self.assertTrue(self.script("window.earlier = true; return true;"))
        before = children(pid)
        daemon = before.get("vantor-desktop-daemon")
        self.assertTrue(daemon and before.get("WebKitWebProcess"), before)
        reported = sum(REPORT in body for body in self.reports())

        # The terminal closes: its shell hands the hang-up on to its jobs, and WebKit's processes take it.
        close_terminal()
        self.assertTrue(wait_until(shell_ended, 30), "the shell ends")
        self.assertTrue(wait_until(lambda: not before["WebKitWebProcess"] & children(pid).get("WebKitWebProcess",
                                                                                                 set()), 20))
        self.attach()
        self.assertTrue(self.until("return window.earlier === undefined", 30), "the page is back: " + self.describe())
        self.assertEqual(children(pid).get("vantor-desktop-daemon"), daemon, "the same daemon")
        # Told from a crash, or taken for one.
        told = lambda: "web_process_ended_by_hang_up" in program_log()
        self.assertTrue(wait_until(lambda: told() or sum(REPORT in body for body in self.reports()) > reported, 30),
                        tail(program_log(), 10))
        self.assertEqual(sum(REPORT in body for body in self.reports()), reported, "no crash report")
        self.assertTrue(told(), "the hang-up is told from a crash" + tail(program_log(), 10))
        self.assertNotIn("crash_report_failed", program_log())

        os.kill(pid, signal.SIGTERM)
        self.assertTrue(wait_until(lambda: not alive(pid) and not any(alive(d) for d in daemon), 30),
                        "the program and its daemon end")

    def test_a_wrapper_that_waits_for_the_terminals_end_is_not_held_by_the_program(self):
        # As a script's pty or a remote shell waits: it reads its side of the
        # terminal until nothing there holds the terminal any more.
        shell, terminal = pty.fork()
        if shell == 0:
            try:
                os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"],
                          dict(self.env, PS1="$ ", TERM="dumb", HISTFILE="/dev/null"))
            finally:
                os._exit(127)
        ended = threading.Event()

        def wait_for_the_end():
            try:
                while os.read(terminal, 65536):
                    pass
            except OSError:
                pass
            ended.set()
        threading.Thread(target=wait_for_the_end, daemon=True).start()

        def end_shell():
            try:
                os.kill(shell, signal.SIGKILL)
            except ProcessLookupError:
                pass
            os.waitpid(shell, 0)
            os.close(terminal)
        self.addCleanup(end_shell)
        os.write(terminal, f"nohup {PROGRAM} </dev/null >/dev/null 2>&1 &\n".encode())
        self.assertTrue(wait_until(lambda: children(shell).get("vantor-desktop-ui"), 30), "the program starts")
        (pid,) = children(shell)["vantor-desktop-ui"]
        self.addCleanup(lambda: alive(pid) and os.kill(pid, signal.SIGKILL))
        self.assertTrue(wait_until(lambda: children(pid).get("WebKitWebProcess") and
                                   children(pid).get("vantor-desktop-daemon"), 60), children(pid))

        def terminals():
            held = []
            for fd in os.listdir(f"/proc/{pid}/fd"):
                try:
                    target = os.readlink(f"/proc/{pid}/fd/{fd}")
                except OSError:
                    continue
                if target.startswith("/dev/pts/") or target == "/dev/tty":
                    held.append(target)
            return held

        # The shell leaves; its job, the program, runs on, and the terminal's end comes.
        os.write(terminal, b"exit\n")
        self.assertTrue(ended.wait(20), f"the terminal is still held: {terminals()}")
        self.assertTrue(alive(pid), "the program runs on")
        self.assertEqual(terminals(), [], "the program holds no descriptor of its terminal")
        daemon = children(pid).get("vantor-desktop-daemon", set())
        os.kill(pid, signal.SIGTERM)
        self.assertTrue(wait_until(lambda: not alive(pid) and not any(alive(d) for d in daemon), 30),
                        "the program and its daemon end")


class FoundProgram:
    """A program that is not the test's child (a shell's job): its state from /proc."""

    def __init__(self, pid):
        self.pid = pid

    def poll(self):
        return None if alive(self.pid) else 0


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
