"""The desktop program as a user meets it, on a virtual display with a
private session bus (with-display.sh): hidden starts, the single instance,
the tray menu's quit with a hung page, SIGTERM and SIGHUP (and, started
with SIGHUP ignored, the page loaded again after the hang-up killed its web
process), a non-blank window, and closing the window with and without a tray to show the icon
(under a window manager) and the window's icon.

desktop_program_test.py PROGRAM PEERS_DIR
"""
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import webdriver_support
from webdriver_support import signal_found

PROGRAM = sys.argv[1]
PEERS = sys.argv[2]


def wait_until(condition, seconds=30.0, step=0.05):
    return webdriver_support.wait_until(condition, seconds, step)


def exited(pid):
    """Gone, or a zombie left for its parent to reap."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def children(pid):
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                ppid = int(stat.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % entry, "rb") as cmd:
                cmdline = cmd.read().split(b"\0")[0].decode(errors="replace")
        except (OSError, ValueError, IndexError):
            continue
        if ppid == pid:
            out.append((int(entry), cmdline))
    return out


def child(pid, name):
    for child_pid, cmdline in children(pid):
        if cmdline.endswith(name):
            return child_pid
    return None


def windows(name, visible):
    args = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", name]
    result = subprocess.run(args, capture_output=True, text=True)
    return result.stdout.split()


def xprop(window, name, *format):
    """A window's property as xprop prints it, or "" when it is not set."""
    out = subprocess.run(["xprop", "-id", window, *format, name], capture_output=True, text=True).stdout
    return "" if "not found" in out or "no such atom" in out else out


def wm_state(window):
    """ICCCM's state that the window manager gives the window: Normal, Iconic or Withdrawn."""
    match = re.search(r"window state: (\w+)", xprop(window, "WM_STATE"))
    return match.group(1) if match else "Withdrawn"


def managed(window):
    """Whether the window manager lists the window, as docks and task bars read it."""
    listed = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], capture_output=True, text=True).stdout
    return int(window) in {int(w, 16) for w in re.findall(r"0x[0-9a-f]+", listed)}


def icon_sizes(window):
    """The sizes of _NET_WM_ICON (width, height, then the pixels, for each)
    and the number of distinct pixels of the largest."""
    # As numbers: xprop draws an icon it knows as a picture of characters.
    text = xprop(window, "_NET_WM_ICON", "-f", "_NET_WM_ICON", "32i")
    values = [int(v) for v in re.findall(r"-?\d+", text.partition("=")[2])]
    sizes, distinct, at = [], 0, 0
    while at + 2 <= len(values):
        width, height = values[at], values[at + 1]
        pixels = values[at + 2:at + 2 + width * height]
        sizes.append((width, height))
        distinct = len(set(pixels))
        at += 2 + width * height
    return sizes, distinct


def gdbus(dest, path, method, *args):
    return subprocess.run(
        ["gdbus", "call", "--session", "--dest", dest, "--object-path", path, "--method", method] + list(args),
        capture_output=True, text=True, check=True).stdout


class DesktopProgramTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vantor-desktop-")
        # Removed last, once what wrote into it has ended.
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.record = os.path.join(self.dir, "record")
        self.watcher = subprocess.Popen(["/usr/bin/python3", os.path.join(PEERS, "status_notifier_watcher.py"),
                                         self.record])
        self.assertTrue(wait_until(lambda: self.read_record().startswith("ready\n")))
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            if program.poll() is None:
                program.send_signal(signal.SIGCONT)
                program.terminate()
                try:
                    program.wait(10)
                except subprocess.TimeoutExpired:
                    program.kill()
                    program.wait()
        self.watcher.terminate()
        self.watcher.wait()

    def read_record(self):
        try:
            with open(self.record, encoding="utf-8") as f:
                return f.read()
        except OSError:
            return ""

    def start(self, *args, env=None):
        program = subprocess.Popen([PROGRAM] + list(args), env=env)
        self.programs.append(program)
        return program

    def main_window(self, visible):
        # A first start in a fresh home builds its font and web caches: on a
        # loaded machine that alone can take half a minute.
        return wait_until(lambda: windows("^Vantor Games$", visible), 90)

    def daemon_of(self, program):
        return wait_until(lambda: child(program.pid, "vantor-desktop-daemon"))

    def menu(self):
        match = wait_until(lambda: re.search(r"item (\S+) (\S+)\n", self.read_record()))
        self.assertTrue(match, self.read_record())
        dest, path = match.group(1), match.group(2)
        reply = gdbus(dest, path, "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "Menu")
        menu = re.search(r"objectpath '([^']+)'", reply).group(1)
        layout = gdbus(dest, menu, "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "[]")
        items = {label: int(id) for id, label in re.findall(r"<\((\d+), \{[^}]*'label': <'([^']*)'>", layout)}
        return dest, menu, items

    def click(self, menu, label):
        dest, path, items = menu
        gdbus(dest, path, "com.canonical.dbusmenu.Event", str(items[label]), "clicked", "<0>", "0")

    def test_background_start_hides_the_window_and_registers_the_tray(self):
        program = self.start("--background")
        menu = self.menu()
        self.assertEqual(sorted(menu[2]), ["Open Vantor Games", "Quit Vantor Games"])
        time.sleep(1)
        self.assertEqual(windows("^Vantor Games$", True), [], "hidden")
        # A later start shows the first one's window and hands over its link.
        second = subprocess.run([PROGRAM, "vantor-desktop://library"], timeout=30)
        self.assertEqual(second.returncode, 0)
        self.assertTrue(self.main_window(visible=True))
        self.assertIsNone(program.poll(), "one instance")

    def test_a_differently_cased_flag_does_not_hide(self):
        self.start("--Background")
        self.assertTrue(self.main_window(visible=True))

    def test_quit_with_a_hung_page_asks_once_and_sigterm_ends_both(self):
        program = self.start()
        self.assertTrue(self.main_window(visible=True))
        daemon = self.daemon_of(program)
        self.assertTrue(daemon, "the page connects: the program starts its daemon")
        web = wait_until(lambda: child(program.pid, "WebKitWebProcess"))
        self.assertTrue(web)

        # A non-blank window once the page has drawn: more than a few colours.
        shot = os.path.join(self.dir, "main.png")
        window_id = windows("^Vantor Games$", True)[0]

        def colours():
            subprocess.run(["import", "-window", window_id, shot], check=True)
            return int(subprocess.run(["convert", shot, "-format", "%k", "info:"], capture_output=True, text=True,
                                      check=True).stdout)
        self.assertTrue(wait_until(lambda: colours() > 16, 30), colours())

        self.assertTrue(signal_found(web, signal.SIGSTOP))
        try:
            self.assertTrue(webdriver_support.wait_until(lambda: webdriver_support.wholly_stopped(web), 10, 0.005),
                            "the web process stops")
            menu = self.menu()
            clicked = time.monotonic()
            self.click(menu, "Quit Vantor Games")
            dialog = wait_until(lambda: windows("^Quit Vantor Games\\?$", True), 20)
            self.assertTrue(dialog)
            self.assertGreaterEqual(time.monotonic() - clicked, 2.0)
            self.click(menu, "Quit Vantor Games")
            time.sleep(3)
            self.assertEqual(len(windows("^Quit Vantor Games\\?$", True)), 1, "one dialog")
        finally:
            signal_found(web, signal.SIGCONT)

        program.send_signal(signal.SIGTERM)
        ended = time.monotonic()
        self.assertEqual(program.wait(10), 0)
        self.assertTrue(wait_until(lambda: exited(daemon), 10))
        self.assertLess(time.monotonic() - ended, 5.0)

    def test_a_sigterm_or_sighup_once_its_daemon_runs_takes_the_quit_sequence(self):
        # The session may end the program in its first moments: from its
        # daemon's start on, it quits as it does later, with status 0. A
        # log-out sends SIGTERM and SIGHUP together, a closed terminal SIGHUP.
        for signals in ((signal.SIGTERM,), (signal.SIGHUP,), (signal.SIGTERM, signal.SIGHUP)):
            with self.subTest(signals=[s.name for s in signals]):
                program = self.start()
                # Polled closely: the signal is to come as soon as it can.
                daemon = wait_until(lambda: child(program.pid, "vantor-desktop-daemon"), 90, step=0.002)
                self.assertTrue(daemon, "the program starts its daemon")
                for sent in signals:
                    program.send_signal(sent)
                self.assertEqual(program.wait(30), 0)
                self.assertTrue(wait_until(lambda: exited(daemon), 10))
                # The next start must start a daemon of its own.
                self.assertTrue(wait_until(lambda: not os.path.exists("/proc/%d" % daemon)))

    def test_started_with_sighup_ignored_it_and_its_daemon_live_through_a_hang_up(self):
        # Started as nohup starts it, in a job of its own, whose terminal then
        # closes: the hang-up goes to the whole job. The program and its
        # daemon keep the ignore and live on; SIGTERM still ends both.
        program = subprocess.Popen(["/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\"", PROGRAM],
                                   process_group=0)
        self.programs.append(program)
        self.assertTrue(self.main_window(visible=True))
        daemon = self.daemon_of(program)
        self.assertTrue(daemon, "the page connects: the program starts its daemon")
        for pid in (program.pid, daemon):
            self.assertTrue(ignores(pid, signal.SIGHUP), pid)
        web = wait_until(lambda: child(program.pid, "WebKitWebProcess"))
        self.assertTrue(web, "the page has its web process")
        # A process of the job that takes the hang-up as most do: it shows
        # that the hang-up came.
        witness = subprocess.Popen(["sleep", "300"], process_group=program.pid)
        self.programs.append(witness)
        os.killpg(program.pid, signal.SIGHUP)
        self.assertEqual(witness.wait(10), -signal.SIGHUP)
        # A hang-up that they took ends them within moments; this one, never.
        lived = time.monotonic() + 2
        while time.monotonic() < lived:
            self.assertIsNone(program.poll(), "the program ended on the hang-up")
            self.assertFalse(exited(daemon), "its daemon ended on the hang-up")
            time.sleep(0.05)
        self.assertTrue(windows("^Vantor Games$", True))
        # WebKit starts its processes with the hang-up's default action: the
        # page's took it, and the window loads its page again on a new one.
        self.assertTrue(wait_until(lambda: exited(web), 10), "the web process took the hang-up")
        self.assertTrue(wait_until(lambda: child(program.pid, "WebKitWebProcess") not in (None, web), 30),
                        "the page is loaded again")

        program.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait(30), 0)
        self.assertTrue(wait_until(lambda: exited(daemon), 10))

    def test_closing_minimises_without_a_tray_and_hides_behind_one(self):
        # A desktop without a tray: no watcher on the bus at all.
        self.watcher.terminate()
        self.watcher.wait()
        # Its log goes to a cache of its own: the home is the program's.
        manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, XDG_CACHE_HOME=self.dir))
        self.addCleanup(lambda: (manager.terminate(), manager.wait()))
        self.assertTrue(wait_until(lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout))
        program = self.start()
        window = self.main_window(visible=True)[0]
        self.assertTrue(wait_until(lambda: wm_state(window) == "Normal"))

        # Every window carries the program's icon, in each size.
        sizes, distinct = icon_sizes(window)
        self.assertEqual(sizes, [(n, n) for n in (16, 24, 32, 48, 64, 128, 256)])
        self.assertGreater(distinct, 16, "the picture, not a filled square")

        # Closed as the window manager's close does: minimised, still listed.
        subprocess.run(["wmctrl", "-i", "-c", window], check=True)
        self.assertTrue(wait_until(lambda: wm_state(window) == "Iconic", 20), wm_state(window))
        self.assertIn("_NET_WM_STATE_HIDDEN", xprop(window, "_NET_WM_STATE"))
        self.assertTrue(managed(window), "in the task bar and the switcher")
        self.assertIsNone(program.poll())
        # A later start brings it back.
        self.assertEqual(subprocess.run([PROGRAM], timeout=30).returncode, 0)
        self.assertTrue(wait_until(lambda: wm_state(window) == "Normal", 20))

        # A tray comes: the icon registers, and closing hides the window.
        self.watcher = subprocess.Popen(["/usr/bin/python3", os.path.join(PEERS, "status_notifier_watcher.py"),
                                         self.record])
        dest, _, _ = self.menu()
        item = re.search(r"item \S+ (\S+)\n", self.read_record()).group(1)
        # The tray shows the program's icon, the largest the windows carry.
        reply = gdbus(dest, item, "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "IconName")
        image = re.search(r"<'([^']+)'>", reply).group(1)
        width, height, colours = subprocess.run(["identify", "-format", "%w %h %k", image], capture_output=True,
                                                text=True, check=True).stdout.split()
        self.assertEqual((width, height), ("256", "256"))
        self.assertGreater(int(colours), 16, "the picture, not a filled square")
        self.assertTrue(wait_until(lambda: "get IsStatusNotifierHostRegistered" in self.read_record()))
        # Nothing here shows when the answer is in: a close before it
        # minimises, as without a tray, and a later start brings the window
        # back for the next close.
        deadline = time.monotonic() + 30
        while True:
            subprocess.run(["wmctrl", "-i", "-c", window], check=True)
            if wait_until(lambda: not managed(window) or wm_state(window) == "Iconic", 20) and not managed(window):
                break
            self.assertLess(time.monotonic(), deadline, "a close never hid the window: " + wm_state(window))
            self.assertEqual(subprocess.run([PROGRAM], timeout=30).returncode, 0)
            self.assertTrue(wait_until(lambda: wm_state(window) == "Normal", 20), wm_state(window))
        self.assertEqual(wm_state(window), "Withdrawn")
        self.assertEqual(windows("^Vantor Games$", True), [])
        self.assertIsNone(program.poll())

        # The tray goes while the window is hidden: it comes back minimised.
        self.watcher.terminate()
        self.watcher.wait()
        self.assertTrue(wait_until(lambda: managed(window) and wm_state(window) == "Iconic", 20),
                        wm_state(window))

    def test_libcurl_waits_for_the_first_upload(self):
        # Linked, it and its thirty libraries would be loaded and bound
        # before the window could be drawn.
        needed = subprocess.run(["readelf", "-d", PROGRAM], capture_output=True, text=True, check=True).stdout
        self.assertIn("libgtk-3.so", needed)
        self.assertNotIn("libcurl", needed)

    def test_the_display_settings_stay_the_programs_own(self):
        ours = {"GDK_GL": "disable", "WEBKIT_DISABLE_DMABUF_RENDERER": "1", "JSC_useDFGJIT": "false"}
        plain = {k: v for k, v in os.environ.items() if k not in ours}
        for given in ({}, {"GDK_GL": "always"}):
            with self.subTest(given=given):
                program = self.start(env=dict(plain, **given))
                self.assertTrue(self.main_window(visible=True))
                daemon = self.daemon_of(program)
                self.assertTrue(daemon)
                web = wait_until(lambda: child(program.pid, "WebKitWebProcess"))
                self.assertTrue(web)
                # Its web views paint with the settings (the user's own where
                # given) ...
                self.assertEqual({k: v for k, v in environment(web).items() if k in ours}, dict(ours, **given))
                # ... without the GL that GDK's visuals and WebKit's DMA-BUF renderer load.
                if not given:
                    self.assertEqual(mapped(program.pid, ("libGLX_mesa", "libGLESv2")), set())
                # The daemon, and so every game, gets what the user had.
                self.assertEqual({k: v for k, v in environment(daemon).items() if k in ours}, given)
                program.send_signal(signal.SIGTERM)
                self.assertEqual(program.wait(10), 0)
                # The next start must start a daemon of its own.
                self.assertTrue(wait_until(lambda: not os.path.exists("/proc/%d" % daemon)))

    def test_what_the_program_writes_is_private(self):
        # with-display.sh made these; the program, its daemon and WebKit's
        # processes made everything else in the home.
        home = os.environ["HOME"]
        made_before = {home} | {os.path.join(home, name) for name in ("run", "config", "data", "cache")}
        program = self.start()
        self.assertTrue(self.main_window(visible=True))
        self.assertTrue(self.daemon_of(program))
        # WebKit's network process has written its data.
        self.assertTrue(wait_until(lambda: found_below(home, "hsts-storage.sqlite")))
        program.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait(10), 0)
        wrong = []
        for folder, names, files in os.walk(home):
            for path in [folder] if folder not in made_before else []:
                mode = stat.S_IMODE(os.lstat(path).st_mode)
                if mode != 0o700:
                    wrong.append("%s %o" % (path, mode))
            for name in files:
                path = os.path.join(folder, name)
                info = os.lstat(path)
                if stat.S_ISREG(info.st_mode) and stat.S_IMODE(info.st_mode) != 0o600:
                    wrong.append("%s %o" % (path, stat.S_IMODE(info.st_mode)))
        self.assertEqual(wrong, [])


def ignores(pid, sig):
    """The kernel drops the signal for the process: ignored, no handler."""
    with open("/proc/%d/status" % pid) as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    bit = 1 << (sig - 1)
    return bool(int(fields["SigIgn"], 16) & bit) and not int(fields["SigCgt"], 16) & bit


def environment(pid):
    with open("/proc/%d/environ" % pid, "rb") as f:
        entries = [e.decode(errors="replace") for e in f.read().split(b"\0") if e]
    return dict(e.split("=", 1) for e in entries if "=" in e)


def mapped(pid, names):
    """Which of the libraries named by their file name's start the process maps."""
    with open("/proc/%d/maps" % pid) as f:
        files = {os.path.basename(line.split()[-1]) for line in f if "/" in line}
    return {name for name in names for file in files if file.startswith(name + ".")}


def found_below(folder, name):
    """A file of that name somewhere below the folder."""
    return any(name in files for _, _, files in os.walk(folder))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
