"""What the per-user install refuses before it changes anything, and what its
purge removes, on the throw-away home of with-keyring.sh (a private session
bus with an unlocked gnome-keyring): an older version is not put over a
newer one that the program updated itself to; a link or a file in place of
one of its own folders is refused, as is a control character in any of its
paths, and each refusal says what to do instead; the purge removes the data
protection key that the programs' own code put in the keyring, the folders
the install made once they are empty, the games of a library moved out of
the data directory (and only those), and the autostart folder left empty;
with the config folder a link, the link handler's list keeps its mode. Its
dependency step names what it installs and why before sudo.

user_install_guard_test.py SOURCE_DIR BUILD_DIR DATA_PROTECTION_PEER
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from webdriver_support import entry_state

SOURCE = sys.argv[1]
TREE = sys.argv[2]
PEER = sys.argv[3]
INSTALL = os.path.join(SOURCE, "scripts", "install")
APP = "games.vantor.desktop"

HOME = os.environ["HOME"]
DATA = os.environ["XDG_DATA_HOME"]
CONFIG = os.environ["XDG_CONFIG_HOME"]
CACHE = os.environ["XDG_CACHE_HOME"]
VANTOR = os.path.join(DATA, "Vantor")
ROOT = os.path.join(VANTOR, "program")
LAUNCHER_FOLDER = os.path.join(HOME, ".local", "bin")
# The keyring's own files and the session's runtime folder change under the tests.
NOT_OURS = (os.path.join(DATA, "keyrings"), os.path.join(HOME, "run"), os.path.join(HOME, "keyring.log"))
KEY_ATTRIBUTES = ["xdg:schema", "org.vantor.DataProtection", "purpose", "master-key"]


def tree_version():
    with open(os.path.join(TREE, "CMakeCache.txt"), encoding="utf-8") as f:
        return re.search(r"^VANTOR_VERSION:INTERNAL=(.*)$", f.read(), re.M).group(1)


VERSION = tree_version()


def snapshot(*tops):
    """Every entry under the tops but the keyring's: kind, mode, time of change and content or target."""
    out = {}
    for top in tops:
        for folder, names, files in os.walk(top):
            for name in names + files:
                path = os.path.join(folder, name)
                if any(path == place or path.startswith(place + "/") for place in NOT_OURS):
                    continue
                out[path] = entry_state(path)
    return out


def install(*args, env=None):
    return subprocess.run([INSTALL, *args], env=dict(env or os.environ, VANTOR_INSTALL_TREE=TREE),
                          capture_output=True, text=True, timeout=300)


def keyring_labels(*attributes):
    """The labels of the keyring's items with these attributes, as secret-tool lists them."""
    found = subprocess.run(["secret-tool", "search", "--all", *attributes], capture_output=True, text=True,
                           timeout=30)
    return sorted(line[len("label = "):] for line in found.stdout.splitlines() if line.startswith("label = "))


class Home(unittest.TestCase):
    def setUp(self):
        self.outside = tempfile.mkdtemp(prefix="vantor-install-outside-")

    def tearDown(self):
        shutil.rmtree(self.outside)
        for path in (os.path.join(HOME, ".local"), VANTOR, os.path.join(DATA, APP), os.path.join(DATA, "applications"),
                     os.path.join(DATA, "icons"), os.path.join(DATA, "VantorDesktopCredentials"), CONFIG, CACHE):
            if os.path.islink(path) or os.path.isfile(path):
                os.remove(path)
            elif os.path.isdir(path):
                shutil.rmtree(path)

    def assertInstalled(self, version):
        self.assertEqual(os.readlink(os.path.join(ROOT, "current")), version)
        self.assertEqual(sorted(os.listdir(ROOT)), [version, "current"])

    def assertRefused(self, done, *sentence):
        self.assertNotEqual(done.returncode, 0, done.stdout)
        self.assertEqual(done.stdout, "")
        self.assertTrue(done.stderr.startswith("install: ") and done.stderr.endswith("\n"), done.stderr)
        for words in sentence + ("nothing was changed",):
            self.assertIn(words, done.stderr)
        # Then the way on.
        self.assertRegex(done.stderr, r"nothing was changed\. [A-Z][^\n]+\.\n$")


class Refusals(Home):
    def updated_to(self, version):
        """The install as the program's self-update leaves it: the new version's
        folder beside, "current" swapped to it in one rename, the old one gone."""
        old = os.readlink(os.path.join(ROOT, "current"))
        os.rename(os.path.join(ROOT, old), os.path.join(ROOT, version))
        os.symlink(version, os.path.join(ROOT, ".current.next"))
        os.rename(os.path.join(ROOT, ".current.next"), os.path.join(ROOT, "current"))

    def test_an_older_version_does_not_replace_a_newer_one(self):
        done = install()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertInstalled(VERSION)
        major, minor, patch = (int(n) for n in VERSION.split("."))
        # Numbers by value: one more digit, though its text sorts first.
        wider = 10 ** len(str(patch))
        newer = [f"{major + 1}.0.0", f"{major}.{minor + 1}.0", f"{major}.{minor}.{patch + 1}",
                 f"{major}.{minor}.{wider}", f"{major}.{minor}.{patch + 1}-beta.1", f"{major}.{minor}.{patch}+build.5"]
        for version in newer:
            with self.subTest(installed=version):
                self.updated_to(version)
                before = snapshot(HOME, self.outside)
                self.assertRefused(install(), f"Vantor Games {version} is installed", f"newer than {VERSION}",
                                   "scripts/install --uninstall")
                self.assertEqual(snapshot(HOME, self.outside), before)
        with self.subTest("from the checkout, before anything is built or installed"):
            tools = os.path.join(self.outside, "bin")
            os.mkdir(tools)
            for name in ("cmake", "dpkg-query", "sudo", "apt-get", "npm"):
                with open(os.path.join(tools, name), "w") as f:
                    f.write(f'#!/bin/sh\necho {name} >>"{self.outside}/ran"\nexit 1\n')
                os.chmod(os.path.join(tools, name), 0o755)
            env = {name: value for name, value in os.environ.items() if name != "VANTOR_INSTALL_TREE"}
            env["PATH"] = tools + ":" + env["PATH"]
            before = snapshot(HOME)
            done = subprocess.run([INSTALL], env=env, capture_output=True, text=True, timeout=60)
            self.assertRefused(done, f"newer than {VERSION}")
            self.assertFalse(os.path.exists(os.path.join(self.outside, "ran")))
            self.assertEqual(snapshot(HOME), before)
        older = [f"{major}.{minor}.{patch}-rc.1"] + ([f"{major}.{minor}.{patch - 1}"] if patch else []) + \
            ([f"{major}.{minor}.{'9' * (len(str(patch)) - 1)}"] if patch >= 10 else [])
        for version in older:
            with self.subTest(installed=version):
                self.updated_to(version)
                done = install()
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(f"installed version {VERSION}", done.stdout)
                self.assertIn(f"removed {os.path.join(ROOT, version)}", done.stdout)
                self.assertInstalled(VERSION)
        again = install()
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn("nothing changed", again.stdout)

    def test_a_link_or_a_file_in_place_of_a_folder_of_its_own_is_refused(self):
        def linked(path):
            def a_link():
                target = os.path.join(self.outside, "target")
                if os.path.isdir(path):
                    shutil.move(path, target)
                else:
                    os.makedirs(os.path.join(target, "data", "desktop"))
                    with open(os.path.join(target, "data", "desktop", "library.json"), "w") as f:
                        f.write("{}")
                os.chmod(target, 0o755)
                os.symlink(target, path)
            return a_link

        def a_file(path):
            def a_file():
                with open(path, "w") as f:
                    f.write("someone else's\n")
            return a_file

        every = [(), ("--uninstall",), ("--uninstall", "--purge")]
        cases = [
            # what is put in place, the runs that refuse it, whether an install is there
            (VANTOR, linked(VANTOR), every, False),
            (VANTOR, linked(VANTOR), every, True),
            (ROOT, linked(ROOT), every, True),
            (VANTOR, a_file(VANTOR), every, False),
            (os.path.join(VANTOR, "data"), linked(os.path.join(VANTOR, "data")), [("--uninstall", "--purge")], True),
            (os.path.join(VANTOR, "data", "desktop"), linked(os.path.join(VANTOR, "data", "desktop")),
             [("--uninstall", "--purge")], True),
            (os.path.join(DATA, "VantorDesktopCredentials"), linked(os.path.join(DATA, "VantorDesktopCredentials")),
             [("--uninstall", "--purge")], True),
            (os.path.join(CONFIG, "vantor"), linked(os.path.join(CONFIG, "vantor")), [("--uninstall", "--purge")],
             True),
            (os.path.join(DATA, APP), linked(os.path.join(DATA, APP)), [("--uninstall",), ("--uninstall", "--purge")],
             True),
            (os.path.join(CACHE, APP), linked(os.path.join(CACHE, APP)), [("--uninstall",), ("--uninstall", "--purge")],
             True),
        ]
        for path, make, runs, installed in cases:
            with self.subTest(path=os.path.relpath(path, HOME), installed=installed, kind=make.__name__):
                try:
                    if installed:
                        self.assertEqual(install().returncode, 0)
                        os.makedirs(path, exist_ok=True)
                    make()
                    link = os.path.islink(path)
                    for args in runs:
                        before = snapshot(HOME, self.outside)
                        done = install(*args)
                        self.assertRefused(done, f"install: {path} must be a real directory" +
                                           (", not a link" if link else ""),
                                           "Put the folder it leads to in its place" if link else
                                           "Move that file elsewhere and run this again.")
                        self.assertEqual(snapshot(HOME, self.outside), before, args)
                finally:
                    self.tearDown()
                    self.setUp()

    def test_a_control_character_in_a_path_is_refused(self):
        cases = [
            # the variable, its last folder, and how that ends the path in the sentence
            ("HOME", "a\nb", "a\\nb'"),
            ("HOME", "tab\there", "tab\\there'"),
            ("XDG_DATA_HOME", "data\x7f", "data\\177'"),
            ("XDG_CONFIG_HOME", "config\u0085", "config\\302\\205'"),
            ("XDG_CACHE_HOME", "cache\x1b[1m", "cache\\E[1m'"),
        ]
        for variable, odd, shown in cases:
            for args in [(), ("--uninstall",), ("--uninstall", "--purge")]:
                with self.subTest(variable=variable, value=odd, args=args):
                    folder = os.path.join(self.outside, odd)
                    os.makedirs(folder, exist_ok=True)
                    env = dict(os.environ)
                    env[variable] = folder
                    if variable == "HOME":
                        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
                            del env[name]
                    before = snapshot(HOME, self.outside)
                    done = install(*args, env=env)
                    self.assertRefused(done, f"install: {variable} is ", shown, "control character such as a newline")
                    self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
                    self.assertEqual(snapshot(HOME, self.outside), before)


class Purge(Home):
    def test_the_purge_removes_the_keyring_key_and_the_empty_folders_it_made(self):
        # A folder that was there before stays, empty or not.
        os.makedirs(os.path.join(DATA, "applications"), mode=0o700)
        before = set(snapshot(HOME))
        done = install()
        self.assertEqual(done.returncode, 0, done.stderr)
        # The key made by the programs' own data protection, and another
        # program's item of the same purpose under its own schema.
        made = subprocess.run([PEER], capture_output=True, text=True, timeout=60)
        self.assertEqual((made.returncode, made.stdout), (0, "secret_service\n"), made.stderr)
        subprocess.run(["secret-tool", "store", "--label", "Another program's key", "purpose", "master-key",
                        "program", "another"], input="another", text=True, check=True, timeout=30)
        self.assertEqual(keyring_labels(*KEY_ATTRIBUTES), ["Vantor data protection key"])
        # The player's data, and a folder the install made that now holds something else.
        os.makedirs(os.path.join(VANTOR, "data", "desktop"), mode=0o700)
        with open(os.path.join(VANTOR, "data", "desktop", "library.json"), "w") as f:
            f.write("{}")
        with open(os.path.join(LAUNCHER_FOLDER, "another-tool"), "w") as f:
            f.write("#!/bin/sh\n")

        kept = install("--uninstall")
        self.assertEqual(kept.returncode, 0, kept.stderr)
        self.assertIn("kept the player's data", kept.stdout)
        self.assertEqual(keyring_labels(*KEY_ATTRIBUTES), ["Vantor data protection key"])

        purged = install("--uninstall", "--purge")
        self.assertEqual(purged.returncode, 0, purged.stderr)
        self.assertEqual(purged.stderr, "")
        self.assertIn("removed the Vantor data protection key from the keyring", purged.stdout)
        self.assertEqual(keyring_labels(*KEY_ATTRIBUTES), [])
        self.assertEqual(keyring_labels("purpose", "master-key"), ["Another program's key"])
        left = set(snapshot(HOME))
        self.assertEqual(sorted(left - before),
                         [os.path.join(HOME, ".local"), LAUNCHER_FOLDER, os.path.join(LAUNCHER_FOLDER, "another-tool")])
        self.assertEqual(sorted(before - left), [])

        again = install("--uninstall", "--purge")
        self.assertEqual((again.returncode, again.stderr), (0, ""))
        self.assertIn("nothing to remove", again.stdout)
        subprocess.run(["secret-tool", "clear", "purpose", "master-key", "program", "another"], check=True, timeout=30)

    def test_the_purge_removes_the_games_of_a_moved_library_and_only_those(self):
        ours, unrecorded = hashlib.sha256(b"game_sample").hexdigest(), hashlib.sha256(b"another").hexdigest()
        not_installed = hashlib.sha256(b"game_later").hexdigest()
        # The library's root as a move makes it, and what else may come to be in it.
        for name, others in [("Vantor Library-Ab12Cd", False), ("Vantor Library-Ef34Gh", True)]:
            with self.subTest(others=others):
                try:
                    self.assertEqual(install().returncode, 0)
                    library = os.path.join(self.outside, "disk", name)
                    os.makedirs(os.path.join(library, "games", ours, "content", "bin"))
                    with open(os.path.join(library, "games", ours, "content", "bin", "Game.exe"), "wb") as f:
                        f.write(b"\x7fELF game")
                    if others:
                        os.makedirs(os.path.join(library, "games", unrecorded))
                        with open(os.path.join(library, "notes.txt"), "w") as f:
                            f.write("the player's own\n")
                    journal = os.path.join(VANTOR, "data", "desktop", "library", "journal.json")
                    os.makedirs(os.path.dirname(journal), mode=0o700)
                    with open(journal, "w") as f:
                        f.write('{"version":7,"records":{"%s":{"game_id":"game_sample"},"%s":{"game_id":"game_later"}},'
                                '"location":"%s","updates":[]}' % (ours, not_installed, library))

                    purged = install("--uninstall", "--purge")
                    self.assertEqual(purged.returncode, 0, purged.stderr)
                    self.assertFalse(os.path.exists(VANTOR))
                    if others:
                        self.assertIn(f"removed the games of the moved library {library}; what else is there stays",
                                      purged.stdout)
                        self.assertEqual(sorted(snapshot(library)),
                                         [os.path.join(library, "games"), os.path.join(library, "games", unrecorded),
                                          os.path.join(library, "notes.txt")])
                    else:
                        self.assertIn(f"removed the moved library {library}", purged.stdout)
                        self.assertFalse(os.path.exists(library))
                    self.assertTrue(os.path.isdir(os.path.dirname(library)))
                finally:
                    self.tearDown()
                    self.setUp()

    def test_the_purge_removes_the_autostart_folder_left_empty(self):
        autostart = os.path.join(CONFIG, "autostart")
        for others in (False, True):
            with self.subTest(another_programs_entry=others):
                try:
                    self.assertEqual(install().returncode, 0)
                    # The start-at-login entry as the program writes it, in the folder it made.
                    os.makedirs(autostart, mode=0o700)
                    with open(os.path.join(autostart, "Vantor.desktop"), "w") as f:
                        f.write("[Desktop Entry]\nType=Application\nName=Vantor\nExec=vantor-desktop-ui --background\n")
                    if others:
                        with open(os.path.join(autostart, "another.desktop"), "w") as f:
                            f.write("[Desktop Entry]\nType=Application\nName=Another\nExec=another\n")
                    purged = install("--uninstall", "--purge")
                    self.assertEqual(purged.returncode, 0, purged.stderr)
                    if others:
                        self.assertEqual(os.listdir(autostart), ["another.desktop"])
                    else:
                        self.assertIn(f"removed the empty folder {autostart}", purged.stdout)
                        self.assertFalse(os.path.exists(autostart))
                finally:
                    self.tearDown()
                    self.setUp()

    def test_a_linked_config_folder_keeps_the_mode_of_the_link_handler_list(self):
        real = os.path.join(self.outside, "config")
        os.makedirs(real, mode=0o700)
        os.symlink(real, CONFIG)
        listing = os.path.join(real, "mimeapps.list")
        with open(listing, "w") as f:
            f.write("[Default Applications]\ntext/html=firefox-esr.desktop\n")
        os.chmod(listing, 0o640)
        scheme = "x-scheme-handler/vantor-desktop"
        for args in [(), ("--uninstall",), (), ("--uninstall", "--purge")]:
            with self.subTest(args=args):
                done = install(*args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertTrue(os.path.islink(CONFIG))
                self.assertFalse(os.path.islink(listing))
                self.assertEqual(oct(os.stat(listing).st_mode & 0o777), oct(0o640))
                with open(listing) as f:
                    lines = f.read().splitlines()
                self.assertIn("text/html=firefox-esr.desktop", lines)
                self.assertEqual(f"{scheme}={APP}.desktop;" in lines or f"{scheme}={APP}.desktop" in lines,
                                 not args, lines)

    def test_with_no_keyring_running_the_purge_starts_none_and_says_the_key_may_stay(self):
        # A session bus of its own, on which a Secret Service could be started on demand.
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        try:
            address = bus.stdout.readline().strip()
            self.assertEqual(install().returncode, 0)
            self.assertEqual(subprocess.run([PEER], capture_output=True, text=True, timeout=60).returncode, 0)
            purged = install("--uninstall", "--purge", env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address))
            self.assertEqual(purged.returncode, 0, purged.stderr)
            self.assertIn(f"removed {VANTOR}", purged.stdout)
            self.assertRegex(purged.stderr, r"^install: no keyring \(Secret Service\) runs on this session's bus, so "
                                            r"it was not searched for the \"Vantor data protection key\".*\n$")
            owner = subprocess.run(["gdbus", "call", "--address", address, "--dest", "org.freedesktop.DBus",
                                    "--object-path", "/org/freedesktop/DBus", "--method",
                                    "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.secrets"],
                                   capture_output=True, text=True, timeout=30)
            self.assertEqual(owner.stdout.strip(), "(false,)", owner.stderr)
            self.assertEqual(keyring_labels(*KEY_ATTRIBUTES), ["Vantor data protection key"])
        finally:
            bus.terminate()
            bus.wait()
            subprocess.run(["secret-tool", "clear", *KEY_ATTRIBUTES], timeout=30)

    def test_without_secret_tool_the_purge_says_the_key_may_stay(self):
        # The same tools on the path but secret-tool.
        tools = os.path.join(self.outside, "bin")
        os.mkdir(tools)
        for folder in ("/usr/local/bin", "/usr/bin", "/bin"):
            for name in os.listdir(folder) if os.path.isdir(folder) else []:
                if name != "secret-tool" and not os.path.exists(os.path.join(tools, name)):
                    os.symlink(os.path.join(folder, name), os.path.join(tools, name))
        env = dict(os.environ, PATH=tools)
        self.assertEqual(install(env=env).returncode, 0)
        made = subprocess.run([PEER], capture_output=True, text=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)

        purged = install("--uninstall", "--purge", env=env)
        self.assertEqual(purged.returncode, 0, purged.stderr)
        self.assertIn(f"removed {VANTOR}", purged.stdout)
        self.assertRegex(purged.stderr, r"^install: the keyring was not searched for the \"Vantor data protection "
                                        r"key\": secret-tool is not installed .*\n$")
        self.assertEqual(keyring_labels(*KEY_ATTRIBUTES), ["Vantor data protection key"])
        subprocess.run(["secret-tool", "clear", *KEY_ATTRIBUTES], check=True, timeout=30)


class DependencyStep(unittest.TestCase):
    """scripts/install-deps in a copy of its folder beside a frontend whose
    modules are current, with dpkg-query, id, sudo and apt-get played by
    stand-ins: the packages that dpkg-query calls missing, and the user not root."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vantor-install-deps-")
        os.makedirs(os.path.join(self.dir, "scripts"))
        shutil.copy(os.path.join(SOURCE, "scripts", "install-deps"), os.path.join(self.dir, "scripts"))
        frontend = os.path.join(self.dir, "frontend")
        os.makedirs(os.path.join(frontend, "node_modules"))
        with open(os.path.join(frontend, "package-lock.json"), "w") as f:
            f.write("{}\n")
        with open(os.path.join(frontend, "node_modules", ".install-stamp"), "w") as f:
            f.write(hashlib.sha256(b"{}\n").hexdigest() + "\n")
        self.tools = os.path.join(self.dir, "bin")
        os.makedirs(self.tools)
        self.log = os.path.join(self.dir, "log")
        stand_ins = {
            "dpkg-query": 'for p in $MISSING; do [ "$p" = "$3" ] && { echo not-installed; exit 0; }; done\n'
                          'echo installed\n',
            "id": "echo 1000\n",
            # Said on standard error, which the step leaves alone: it shows where sudo comes in the output.
            "sudo": 'echo "sudo $*" >&2\necho "sudo $*" >>"$LOG"\nexec "$@"\n',
            "apt-get": 'echo "apt-get $*" >>"$LOG"\n',
        }
        for name, body in stand_ins.items():
            path = os.path.join(self.tools, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + body)
            os.chmod(path, 0o755)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_step(self, missing, *args):
        env = dict(os.environ, PATH=self.tools + ":" + os.environ["PATH"], MISSING=" ".join(missing), LOG=self.log)
        return subprocess.run([os.path.join(self.dir, "scripts", "install-deps"), *args], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)

    def asked(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().splitlines()

    def test_the_install_asks_only_for_what_the_release_programs_need_and_says_so_first(self):
        test_tools = ["chromium", "clang-19", "ffmpeg", "libgtest-dev", "xvfb", "lintian"]
        done = self.run_step(["libwebkit2gtk-4.1-dev", "xdg-utils"] + test_tools, "--programs")
        self.assertEqual(done.returncode, 0, done.stdout)
        lines = done.stdout.splitlines()
        self.assertEqual(lines[:2], [
            "install-deps: these Debian packages are needed to build and run the release programs and are missing: "
            "libwebkit2gtk-4.1-dev xdg-utils",
            "install-deps: installing them with apt-get through sudo"])
        self.assertTrue(all(line.startswith("sudo ") for line in lines[2:]), lines)
        self.assertEqual(self.asked()[-2:], [
            "sudo apt-get install -y -qq --no-install-recommends libwebkit2gtk-4.1-dev xdg-utils",
            "apt-get install -y -qq --no-install-recommends libwebkit2gtk-4.1-dev xdg-utils"])

    def test_nothing_is_said_or_asked_when_all_are_there(self):
        for args in [("--programs",), ()]:
            with self.subTest(args=args):
                done = self.run_step([], *args)
                self.assertEqual((done.returncode, done.stdout), (0, ""))
                self.assertEqual(self.asked(), [])

    def test_the_full_step_names_the_test_tools_too(self):
        done = self.run_step(["chromium", "g++"])
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertIn("install-deps: these Debian packages are needed to build the programs and run the tests and are "
                      "missing: g++ chromium\n", done.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
