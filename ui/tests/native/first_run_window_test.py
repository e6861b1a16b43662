"""A new account's first-run steps in the real program's frameless window,
under a window manager (openbox): the birthday, profile and notifications
steps fill the window, so their header is its drag region and carries the
caption buttons. Minimise, maximise and a real drag of the header; "Close"
minimises the window while no tray shows the program's icon and hides it
once one does, as the window manager's close does. Pictures of each step at
the narrowest width and maximised, light and dark.

first_run_window_test.py PROGRAM STANDIN SAMPLE_GAME PEERS_DIR
"""
import os
import re
import subprocess
import sys
import time
import unittest

from webdriver_support import RoadPage, wait_until

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
PEERS = sys.argv[4]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
NARROWEST = 760


def wm_state(window):
    """ICCCM's state that the window manager gives the window: Normal, Iconic or Withdrawn."""
    out = subprocess.run(["xprop", "-id", window, "WM_STATE"], capture_output=True, text=True).stdout
    match = re.search(r"window state: (\w+)", out)
    return match.group(1) if match else "Withdrawn"


def managed(window):
    """Whether the window manager lists the window, as docks and task bars read it."""
    listed = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], capture_output=True, text=True).stdout
    return int(window) in {int(w, 16) for w in re.findall(r"0x[0-9a-f]+", listed)}


def position(window):
    geometry = dict(line.split("=") for line in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
        check=True).stdout.split())
    return int(geometry["X"]), int(geometry["Y"])


class FirstRunWindowTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "first-run"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Its log goes to a cache of its own: the home is the program's.
        cls.manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, XDG_CACHE_HOME=cls.dir))
        cls.tray = None
        assert wait_until(lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout, 30)

    @classmethod
    def tearDownClass(cls):
        for process in (cls.tray, cls.manager):
            if process and process.poll() is None:
                process.terminate()
                process.wait()
        super().tearDownClass()

    # --- the window -------------------------------------------------------------

    def caption(self, label):
        self.click(".onboarding-header .caption-buttons button[aria-label='%s']" % label)

    def width(self):
        return self.script("return window.innerWidth")

    def shown_again(self):
        """A later start brings the window back, as the menu entry does."""
        self.assertEqual(subprocess.run([self.program], env=self.env, timeout=60).returncode, 0)
        self.assertTrue(wait_until(lambda: wm_state(self.window) == "Normal", 30), wm_state(self.window))

    def check_frame(self, step, size="Maximize"):
        """The step's header: the caption buttons at the window's top right
        corner, clear of the step's own actions, in a drag region."""
        frame = self.script(
            "const header = document.querySelector('.onboarding-header');"
            "const caption = header?.querySelector('.caption-buttons');"
            "if (!caption) return null;"
            "const box = caption.getBoundingClientRect();"
            "const actions = header.querySelector('.onboarding-actions')?.getBoundingClientRect();"
            "return { labels: [...caption.querySelectorAll('button')].map((b) => b.getAttribute('aria-label')),"
            "  drag: header.dataset.dragRegion, top: box.top, right: box.right, width: window.innerWidth,"
            "  clear: !actions || actions.right <= box.left };")
        self.assertIsNotNone(frame, f"{step} has caption buttons: {self.describe()}")
        self.assertEqual(frame["labels"], ["Minimize", size, "Close"], step)
        self.assertEqual(frame["drag"], "deep", step)
        self.assertEqual((frame["top"], frame["right"]), (0, frame["width"]), step)
        self.assertTrue(frame["clear"], f"{step}: the actions stay clear of the caption buttons")

    def pictures(self, step):
        """The step at the narrowest width and maximised (the caption's own
        button), light and dark; then the window's size as before."""
        subprocess.run(["xdotool", "windowsize", self.window, str(NARROWEST), "800"], check=True)
        self.assertTrue(wait_until(lambda: self.width() == NARROWEST, 20), self.width())
        self.check_frame(step)
        self.shot(f"{step}-{NARROWEST}")
        self.caption("Maximize")
        screen = int(subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True,
                                    check=True).stdout.split()[0])
        self.assertTrue(wait_until(lambda: self.width() == screen, 20), self.width())
        self.assertTrue(self.eventually("return !!document.querySelector("
                                        "\".onboarding-header .caption-buttons [aria-label='Restore']\")"))
        self.check_frame(step, "Restore")
        self.shot(f"{step}-full")
        self.caption("Restore")
        self.assertTrue(wait_until(lambda: self.width() == NARROWEST, 20), self.width())

    # --- the steps ----------------------------------------------------------------

    def test_the_first_run_steps_are_the_window_s_own_frame(self):
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        found = wait_until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vantor Games$"],
                                                  capture_output=True, text=True).stdout.split(), 30)
        self.assertEqual(len(found), 1, found)
        self.window = found[0]
        self.assertTrue(wait_until(lambda: wm_state(self.window) == "Normal", 30))

        self.submit_sign_in(EMAIL, PASSWORD)
        self.assertTrue(self.eventually("return !!document.querySelector('.birthday-fields:not([disabled])')"),
                        "a new account is asked for its birthday: " + self.describe())
        self.pictures("birthday")

        # A press on the header's empty middle and a real drag move the window.
        middle = self.script(
            "const header = document.querySelector('.onboarding-header').getBoundingClientRect();"
            "const logo = document.querySelector('.onboarding-header .vantor-logo').getBoundingClientRect();"
            "const actions = document.querySelector('.onboarding-actions').getBoundingClientRect();"
            "return [Math.round((logo.right + actions.left) / 2), Math.round(header.top + header.height / 2)];")
        before = position(self.window)
        subprocess.run(["xdotool", "mousemove", "--sync", str(before[0] + middle[0]), str(before[1] + middle[1]),
                        "mousedown", "1"], check=True)
        for _ in range(6):
            subprocess.run(["xdotool", "mousemove_relative", "--sync", "20", "15"], check=True)
            time.sleep(0.05)
        subprocess.run(["xdotool", "mouseup", "1"], check=True)
        self.assertTrue(wait_until(lambda: position(self.window)[0] - before[0] > 60, 10),
                        f"{before} -> {position(self.window)}")

        # Minimise: out of sight, still the window manager's.
        self.caption("Minimize")
        self.assertTrue(wait_until(lambda: wm_state(self.window) == "Iconic", 20), wm_state(self.window))
        self.assertTrue(managed(self.window))
        self.shown_again()

        # Close with no tray on this desktop: minimised, as the window
        # manager's close does; the program goes on.
        self.caption("Close")
        self.assertTrue(wait_until(lambda: wm_state(self.window) == "Iconic", 20), wm_state(self.window))
        self.assertTrue(managed(self.window), "in the task bar and the switcher")
        self.shown_again()

        # A tray comes: the same "Close" hides the window behind its icon.
        record = os.path.join(self.dir, "tray-record")
        self.__class__.tray = subprocess.Popen(["/usr/bin/python3", os.path.join(PEERS, "status_notifier_watcher.py"),
                                                record])
        self.assertTrue(wait_until(lambda: os.path.exists(record) and "get IsStatusNotifierHostRegistered" in open(
            record, encoding="utf-8").read(), 30), "the program asks the tray whether it shows icons")
        # The answer comes back over the bus: "Close" hides once the program has it.
        self.assertTrue(self.eventually("return window.vantorNative.invoke('desktop_preferences', {})"
                                        ".then((preferences) => preferences.trayShown || null)", seconds=30),
                        "the program learns that the tray shows its icon")
        self.caption("Close")
        self.assertTrue(wait_until(lambda: not managed(self.window), 20), wm_state(self.window))
        self.assertEqual(wm_state(self.window), "Withdrawn")
        self.shown_again()
        self.tray.terminate()
        self.tray.wait()

        # The profile step and the notifications offer have the same frame.
        for field, value in zip(("day", "month", "year"), ("1", "4", "1990")):
            self.fill(f"input[name={field}]", value)
        self.click(".onboarding-form button[type=submit]")
        self.assertTrue(self.eventually("return !!document.querySelector('#onboarding-handle')", seconds=30),
                        self.describe())
        self.pictures("profile")
        self.fill("input[name=displayName]", "Road Player")
        self.fill("#onboarding-handle", "road_player")
        self.click(".onboarding-form button[type=submit]")
        self.assertTrue(self.eventually("return !!document.querySelector('#notifications-title')", seconds=30),
                        self.describe())
        self.pictures("notifications")
        self.click(".notifications-step button", "Not now")
        self.assertTrue(self.eventually("return !!document.querySelector('.avatar-button')", seconds=30),
                        self.describe())
        self.assertTrue(self.script("return !!document.querySelector('.app-header .caption-buttons')"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
