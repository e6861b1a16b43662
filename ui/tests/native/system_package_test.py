"""The Debian package of a built release tree (cpack -G DEB): it holds only
the programs, the menu entry, the icon and the metainfo (with the copyright
and changelog that Debian asks of every package), lintian finds no error,
the desktop's validators pass its entry and metainfo, and unpacked with
dpkg-deb -x into a temporary folder (nothing is installed on the machine)
its program starts on the virtual display, says that the system's package
manager updates it and writes no link handler into the home: the package's
menu entry handles the links.

Run on a display of its own: sh ui/tests/with-display.sh /usr/bin/python3 system_package_test.py BUILD_DIR
"""
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

TREE = os.path.abspath(sys.argv[1])
APP = "games.vantor.desktop"
SIZES = ["16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256", "512x512"]


def wait_until(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    return condition()


class SystemPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vantor-package-")
        made = subprocess.run(["cpack", "-G", "DEB", "-B", cls.dir], cwd=TREE, capture_output=True, text=True)
        assert made.returncode == 0, made.stdout + made.stderr
        (cls.package,) = glob.glob(os.path.join(cls.dir, "vantor-desktop_*.deb"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_it_holds_only_the_programs_entry_icon_and_metainfo(self):
        listing = subprocess.run(["dpkg-deb", "--contents", self.package], capture_output=True, text=True,
                                 check=True).stdout.splitlines()
        files = sorted(line.split()[5] for line in listing if not line.startswith("d"))
        expected = sorted(
            [f"./usr/bin/{name}" for name in ("vantor-desktop-control", "vantor-desktop-daemon",
                                              "vantor-desktop-game-init", "vantor-desktop-ui")]
            + [f"./usr/share/applications/{APP}.desktop", f"./usr/share/metainfo/{APP}.metainfo.xml",
               f"./usr/share/icons/hicolor/scalable/apps/{APP}.svg",
               "./usr/share/doc/vantor-desktop/copyright", "./usr/share/doc/vantor-desktop/changelog.gz"]
            + [f"./usr/share/icons/hicolor/{size}/apps/{APP}.png" for size in SIZES])
        self.assertEqual(files, expected)
        for line in listing:
            self.assertRegex(line, r"^[-d]rw[-x]r-[-x]r-[-x] root/root ")

    def test_lintian_finds_no_error(self):
        found = subprocess.run(["lintian", "--tag-display-limit", "0", self.package], capture_output=True, text=True)
        errors = [line for line in found.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], found.stdout + found.stderr)

    def test_the_unpacked_program_starts_and_leaves_its_updates_to_the_system(self):
        tree = os.path.join(self.dir, "tree")
        subprocess.run(["dpkg-deb", "-x", self.package, tree], check=True)
        entry = os.path.join(tree, "usr", "share", "applications", APP + ".desktop")
        metainfo = os.path.join(tree, "usr", "share", "metainfo", APP + ".metainfo.xml")
        for command in (["desktop-file-validate", entry], ["appstreamcli", "validate", "--no-net", metainfo]):
            checked = subprocess.run(command, capture_output=True, text=True)
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

        program = subprocess.Popen([os.path.join(tree, "usr", "bin", "vantor-desktop-ui")],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            shown = wait_until(lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "^Vantor Games$"],
                capture_output=True, text=True).stdout.split(), 60)
            self.assertTrue(shown, "the window shows")
            data = os.environ.get("XDG_DATA_HOME") or os.path.join(os.environ["HOME"], ".local", "share")
            log = os.path.join(data, "Vantor", "data", "desktop", "diagnostics", "app.log")

            def said():
                try:
                    with open(log, encoding="utf-8", errors="replace") as f:
                        return [line for line in f if "update_unavailable" in line]
                except OSError:
                    return []

            lines = wait_until(said, 30)
            self.assertTrue(lines, "the program says why it does not update itself")
            self.assertTrue(re.search(r"reason=.?installed by the system's package manager", lines[0]), lines[0])
            program.send_signal(signal.SIGTERM)
            self.assertEqual(program.wait(60), 0)
            config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.environ["HOME"], ".config")
            applications = os.path.join(data, "applications")
            self.assertEqual(os.listdir(applications) if os.path.isdir(applications) else [], [])
            self.assertFalse(os.path.exists(os.path.join(config, "mimeapps.list")))
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
