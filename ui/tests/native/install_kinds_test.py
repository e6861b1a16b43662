"""What the real program writes into the home for its links, by where it runs
from, each start in a home of its own on the virtual display (with-display.sh):
a build tree's program writes no handler entry and no mimeapps.list line and
leaves a home's entries as they were; a per-user install (scripts/install of
this tree) started twice leaves the install's files byte for byte, and its
next start removes a stale handler entry of ours, after which scripts/install
finds nothing to change; a system install (this tree installed into a prefix
as its package lays it out) writes no handler entry, removes the stale one,
sends no check for updates and its settings page says that the system's
package manager updates it, pictured at 760 px and full width, light and dark;
beside the package, scripts/install says which program the menu starts, and
the per-user program and its uninstall leave the package's start-at-login
entry as it was.

install_kinds_test.py PROGRAM SOURCE_DIR BUILD_DIR STANDIN SAMPLE_GAME
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from webdriver_support import RoadPage, entry_state, wait_until

PROGRAM = sys.argv[1]
SOURCE = sys.argv[2]
TREE = sys.argv[3]
STANDIN = sys.argv[4]
SAMPLE_GAME = sys.argv[5]
INSTALL = os.path.join(SOURCE, "scripts", "install")
APP = "games.vantor.desktop"
MENU_ENTRY = APP + ".desktop"
OLD_HANDLER = APP + "-vantor-desktop-handler.desktop"
SCHEME = "x-scheme-handler/vantor-desktop"
MANIFEST = "/desktop/production/latest.json"
PACKAGE_SENTENCE = "Vantor Games is updated by your system’s package manager."


def new_home(name):
    """A home of its own for one kind of program: its environment and folders."""
    home = tempfile.mkdtemp(prefix=f"vantor-{name}-", dir=os.environ["HOME"])
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"))
    for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
        os.makedirs(env[key], mode=0o700)
    return env


def snapshot(*places):
    """Every file, link and folder at or under the places: kind, mode, time of change, content or target."""
    out = {}

    for place in places:
        if not os.path.lexists(place):
            out[place] = None
            continue
        out[place] = entry_state(place)
        for folder, names, files in os.walk(place):
            for name in names + files:
                out[os.path.join(folder, name)] = entry_state(os.path.join(folder, name))
    return out


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None


def write(path, text):
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def seed_stale_handler(env):
    """What an earlier version left after its program went (apt remove --purge):
    its handler entry, named the default, beside a line of another program."""
    write(os.path.join(env["XDG_DATA_HOME"], "applications", OLD_HANDLER),
          "[Desktop Entry]\nType=Application\nName=Vantor Games\nExec=/usr/bin/vantor-desktop-ui %u\n"
          f"Terminal=false\nNoDisplay=true\nMimeType={SCHEME};\n")
    write(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"),
          f"[Default Applications]\ntext/html=firefox.desktop\n{SCHEME}={OLD_HANDLER}\n")


def default_handler(env):
    return subprocess.run(["xdg-mime", "query", "default", SCHEME], env=env, capture_output=True,
                          text=True).stdout.strip()


def start_and_quit(argv, env):
    """The program until its window shows, then quit as the session does. Status 0
    means that its start-up had finished: it takes the signal only from then on."""
    program = subprocess.Popen(argv, env=env)
    try:
        shown = wait_until(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Vantor Games$"], capture_output=True,
            text=True).stdout.split(), 120)
        assert shown, "the window shows"
        program.send_signal(signal.SIGTERM)
        assert program.wait(60) == 0, "the program quits through its quit sequence"
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


class BuildTree(unittest.TestCase):
    def test_a_build_tree_program_leaves_the_links_to_the_user(self):
        env = new_home("build-tree")
        applications = os.path.join(env["XDG_DATA_HOME"], "applications")
        mimeapps = os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list")
        start_and_quit([PROGRAM], env)
        self.assertEqual(os.listdir(applications) if os.path.isdir(applications) else [], [])
        self.assertIsNone(read(mimeapps))
        self.assertEqual(default_handler(env), "")

        # A stale entry of ours is not a build tree's to remove either.
        seed_stale_handler(env)
        before = snapshot(applications, mimeapps)
        start_and_quit([PROGRAM, "vantor-desktop://library"], env)
        self.assertEqual(snapshot(applications, mimeapps), before)


class UserInstall(unittest.TestCase):
    def install(self, env):
        done = subprocess.run([INSTALL], env=dict(env, VANTOR_INSTALL_TREE=TREE), capture_output=True, text=True,
                              timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_the_install_keeps_its_menu_entry_as_the_handler(self):
        env = new_home("user-install")
        data, config = env["XDG_DATA_HOME"], env["XDG_CONFIG_HOME"]
        self.install(env)
        launcher = os.path.join(env["HOME"], ".local", "bin", "vantor-desktop-ui")
        applications = os.path.join(data, "applications")
        mimeapps = os.path.join(config, "mimeapps.list")
        installed = (os.path.join(data, "Vantor", "program"), launcher, applications, os.path.join(data, "icons"),
                     mimeapps)
        before = snapshot(*installed)
        self.assertEqual(default_handler(env), MENU_ENTRY)
        for start in ("first", "second"):
            with self.subTest(start=start):
                start_and_quit([launcher], env)
                self.assertEqual(snapshot(*installed), before)
                self.assertEqual(sorted(os.listdir(applications)), [MENU_ENTRY])

        # The next start after an earlier version's program went: its entry
        # goes, the menu entry is the handler again, the other line stays.
        seed_stale_handler(env)
        start_and_quit([launcher], env)
        self.assertEqual(sorted(os.listdir(applications)), [MENU_ENTRY])
        self.assertEqual(read(mimeapps), f"[Default Applications]\ntext/html=firefox.desktop\n{SCHEME}={MENU_ENTRY}\n")
        self.assertEqual(default_handler(env), MENU_ENTRY)
        self.assertIn("nothing changed", self.install(env))


def install_prefix(prefix):
    """This tree's programs, menu entry and icons where the package puts them, under the prefix."""
    for component in ("programs", "desktop"):
        subprocess.run(["cmake", "--install", TREE, "--prefix", os.path.join(prefix, "usr"), "--component",
                        component], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(prefix, "usr", "bin", "vantor-desktop-ui")


def login_entry(program):
    """The start-at-login entry as a program writes it for itself."""
    return (f"[Desktop Entry]\nType=Application\nName=Vantor Games\nExec={program} --background\n"
            "Terminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n")


class BesideThePackage(unittest.TestCase):
    def test_each_kind_keeps_to_its_own(self):
        env = new_home("beside-package")
        prefix = tempfile.mkdtemp(prefix="vantor-prefix-")
        # A copy of the programs: hundreds of megabytes a run, were it kept.
        self.addCleanup(shutil.rmtree, prefix, ignore_errors=True)
        system = install_prefix(prefix)
        env["XDG_DATA_DIRS"] = os.path.join(os.path.dirname(os.path.dirname(system)), "share")
        launcher = os.path.join(env["HOME"], ".local", "bin", "vantor-desktop-ui")
        done = subprocess.run([INSTALL], env=dict(env, VANTOR_INSTALL_TREE=TREE), capture_output=True, text=True,
                              timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        said = done.stdout.splitlines()[-1]
        self.assertIn("the system package's Vantor Games is installed too", said)
        self.assertIn(f"starting {system}", said)
        self.assertIn(f"the menu starts this per-user install ({launcher})", said)

        # The package's program turned start at login on: the per-user one leaves its entry.
        login = os.path.join(env["XDG_CONFIG_HOME"], "autostart", "Vantor.desktop")
        write(login, login_entry(system))
        before = snapshot(login)
        start_and_quit([launcher], env)
        self.assertEqual(snapshot(login), before)
        # One whose program is gone is the per-user program's to point at itself.
        write(login, login_entry("/gone/vantor-desktop-ui"))
        start_and_quit([launcher], env)
        self.assertEqual(read(login), login_entry(launcher))

        # The uninstall takes the per-user install and leaves the package's entry.
        write(login, login_entry(system))
        before = snapshot(login)
        gone = subprocess.run([INSTALL, "--uninstall"], env=env, capture_output=True, text=True, timeout=300)
        self.assertEqual(gone.returncode, 0, gone.stderr)
        self.assertEqual(snapshot(login), before)
        self.assertIn(f"kept the start-at-login entry {login}: it starts {system}", gone.stdout)
        self.assertIn(f"the menu now starts {system}", gone.stdout)
        self.assertFalse(os.path.lexists(launcher))


class SystemInstall(RoadPage):
    program, standin_script, sample_game, shots = None, STANDIN, SAMPLE_GAME, "system-install"

    @classmethod
    def setUpClass(cls):
        cls.saved_env = dict(os.environ)
        cls.home_env = new_home("system-install")
        os.environ.update(cls.home_env)
        # The programs, the menu entry and the icons where the package puts them.
        cls.prefix = tempfile.mkdtemp(prefix="vantor-prefix-")
        cls.program = install_prefix(cls.prefix)
        seed_stale_handler(cls.home_env)
        try:
            super().setUpClass()
        except BaseException:
            os.environ.clear()
            os.environ.update(cls.saved_env)
            shutil.rmtree(cls.prefix, ignore_errors=True)
            raise

    @classmethod
    def more_endpoints(cls):
        # A feed that would answer: no check may reach it.
        return {"update_feed_origin": cls.endpoints["api_origin"]}

    @classmethod
    def tearDownClass(cls):
        try:
            super().tearDownClass()
        finally:
            os.environ.clear()
            os.environ.update(cls.saved_env)
            shutil.rmtree(cls.prefix, ignore_errors=True)

    def resize(self, width):
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vantor Games$"],
                                capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowsize", "--sync", window, str(width), "900"], check=True, timeout=30)
        self.assertTrue(self.eventually("return window.innerWidth === arguments[0]", width, seconds=30),
                        f"the window is {width} px wide")

    def test_a_system_install_writes_no_handler_and_leaves_updates_to_the_system(self):
        data, config = self.home_env["XDG_DATA_HOME"], self.home_env["XDG_CONFIG_HOME"]
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        # The stale entry of ours and its line are gone; nothing else was written.
        self.assertTrue(wait_until(lambda: not os.path.exists(os.path.join(data, "applications", OLD_HANDLER)), 30))
        self.assertEqual(os.listdir(os.path.join(data, "applications")), [])
        self.assertEqual(read(os.path.join(config, "mimeapps.list")),
                         "[Default Applications]\ntext/html=firefox.desktop\n")
        self.assertFalse(os.path.exists(os.path.join(config, "autostart")))

        self.assertEqual(self.invoke("desktop_update", {"action": "retry"}), {"error": "package_manager"})
        self.open_link("vantor-desktop://settings", "#settings-about button")
        self.click("#settings-about button", "Check for updates")
        line = self.eventually("const t = document.querySelector('.update-status')?.textContent ?? '';"
                               "return t && t !== 'Checking for updates…' ? t : null;")
        self.assertEqual(line, PACKAGE_SENTENCE, self.describe())
        self.assertEqual(self.requests(MANIFEST), [], "no check for updates was sent")
        for width in (760, 1600):
            self.resize(width)
            self.shot(f"settings-about-{width}", focus="#settings-about")
        self.assertEqual(self.requests(MANIFEST), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
