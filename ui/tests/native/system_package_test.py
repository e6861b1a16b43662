"""The Debian package of a built release tree (cpack -G DEB): it holds only
the programs, the menu entry, the icon, the metainfo and the daemon's
AppArmor profile (with the copyright and changelog that Debian asks of
every package), lintian finds no error, the desktop's validators pass its
entry and metainfo, and unpacked with dpkg-deb -x into a temporary folder
its program starts on the virtual display, says that the system's package
manager updates it and writes no link handler into the home: the package's
menu entry handles the links.

Run as root where the package is not installed (CI), it is installed with
apt-get and purged again: its profile is a conffile that dpkg -L lists,
loaded where AppArmor runs, disabled where the parser cannot read it (so
that the boot's load of all profiles still passes), and gone after the
purge with the cache entry that boot's load writes; the scripts' branch where AppArmor runs is also run with stand-ins
of the parser and aa-enabled, as this machine's kernel has no AppArmor.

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
DAEMON = "vantor-desktop-daemon"
PROFILE = f"/etc/apparmor.d/{DAEMON}"
DISABLED = f"/etc/apparmor.d/disable/{DAEMON}"
SOURCE_PROFILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "desktop", "apparmor", DAEMON)
PARSER = "/sbin/apparmor_parser"
SIZES = ["16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256", "512x512"]


def wait_until(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    return condition()


def installed():
    status = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", "vantor-desktop"], capture_output=True,
                            text=True)
    return status.returncode == 0 and status.stdout not in ("", "not-installed", "config-files")


def parse(path):
    """Read only: nothing loaded into a kernel, no cache; a file from standard
    input, where the parser looks for no disabling link."""
    if os.path.isdir(path):
        return subprocess.run([PARSER, "-Q", "-K", path], capture_output=True, text=True)
    with open(path, "rb") as f:
        return subprocess.run([PARSER, "-Q", "-K"], stdin=f, capture_output=True, text=True)


def boot_load():
    return parse("/etc/apparmor.d")


def apparmor_runs():
    return subprocess.run(["aa-enabled", "--quiet"], capture_output=True).returncode == 0 if shutil.which(
        "aa-enabled") else False


def loaded_profiles():
    with open("/sys/kernel/security/apparmor/profiles", encoding="utf-8") as f:
        return f.read()


def stand_in(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)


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
            + [f"./usr/share/icons/hicolor/{size}/apps/{APP}.png" for size in SIZES]
            + [f"./etc/apparmor.d/{DAEMON}"])
        self.assertEqual(files, expected)
        for line in listing:
            self.assertRegex(line, r"^[-d]rw[-x]r-[-x]r-[-x] root/root ")
        control = subprocess.run(["dpkg-deb", "--info", self.package], capture_output=True, text=True,
                                 check=True).stdout
        # Each script executable, the profile a conffile.
        for script in ("postinst", "prerm", "postrm"):
            self.assertRegex(control, rf"lines\s+\*\s+{script}\s+#!/bin/sh\n")
        conffiles = subprocess.run(["dpkg-deb", "--info", self.package, "conffiles"], capture_output=True, text=True,
                                   check=True).stdout
        self.assertEqual(conffiles.split(), [PROFILE])

    def test_installed_with_its_apparmor_profile_and_purged_without_it(self):
        if os.geteuid() != 0 or not shutil.which("apt-get"):
            self.skipTest("installing the package takes root and apt-get")
        if installed():
            self.skipTest("vantor-desktop is installed on this machine, which the test leaves as it is")
        parser = PARSER if os.access(PARSER, os.X_OK) else None
        # The boot's load of every profile, as the system runs it, before and after.
        loads_before = parser is not None and boot_load().returncode == 0
        apt = ["apt-get", "-y", "-q", "--no-install-recommends", "-o", "DPkg::Lock::Timeout=300"]
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        try:
            done = subprocess.run(apt + ["install", os.path.abspath(self.package)], env=env, capture_output=True,
                                  text=True, stdin=subprocess.DEVNULL)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            listed = subprocess.run(["dpkg", "-L", "vantor-desktop"], capture_output=True, text=True,
                                    check=True).stdout.split()
            self.assertIn(PROFILE, listed)
            with open(PROFILE, encoding="utf-8") as f, open(SOURCE_PROFILE, encoding="utf-8") as source:
                self.assertEqual(f.read(), source.read())
            conffiles = subprocess.run(["dpkg-query", "-W", "-f=${Conffiles}", "vantor-desktop"], capture_output=True,
                                       text=True, check=True).stdout.split()
            self.assertIn(PROFILE, conffiles)
            if parser is None:
                self.assertFalse(os.path.lexists(DISABLED))
            elif parse(PROFILE).returncode == 0:
                self.assertFalse(os.path.lexists(DISABLED))
                if apparmor_runs():
                    self.assertIn(f"{DAEMON} (unconfined)", loaded_profiles())
            else:
                # This system's parser knows no user-namespace rule.
                self.assertEqual(os.readlink(DISABLED), f"../{DAEMON}")
                if loads_before:
                    loaded = boot_load()
                    self.assertEqual(loaded.returncode, 0, loaded.stderr)
            self.scripts_where_apparmor_runs()
            # The compiled profile as the boot's load of all profiles caches it,
            # in the folder of this kernel's features.
            cached = self.boot_cache_entry()

            done = subprocess.run(apt + ["remove", "--purge", "vantor-desktop"], env=env, capture_output=True,
                                  text=True, stdin=subprocess.DEVNULL)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertFalse(installed())
            self.assertFalse(os.path.lexists(PROFILE))
            self.assertFalse(os.path.lexists(DISABLED))
            if cached:
                self.assertFalse(os.path.lexists(cached))
            if apparmor_runs():
                self.assertNotIn(f"{DAEMON} (unconfined)", loaded_profiles())
        finally:
            if installed():
                subprocess.run(apt + ["remove", "--purge", "vantor-desktop"], env=env, capture_output=True,
                               stdin=subprocess.DEVNULL)

    def boot_cache_entry(self):
        """The profile's entry in the parser's cache folder, written as the
        boot's load writes it (and gone again with what was made for it when
        the test ends); none without a parser."""
        if not os.access(PARSER, os.X_OK):
            return None
        folder = subprocess.run([PARSER, "--print-cache-dir"], capture_output=True, text=True,
                                check=True).stdout.strip()
        made, top = None, folder
        while not os.path.isdir(top):
            made, top = top, os.path.dirname(top)
        os.makedirs(folder, exist_ok=True)
        entry = os.path.join(folder, DAEMON)
        with open(entry, "wb") as f:
            f.write(b"compiled profile")
        def remove():
            if made:
                shutil.rmtree(made)
            elif os.path.lexists(entry):
                os.remove(entry)

        self.addCleanup(remove)
        return entry

    def scripts_where_apparmor_runs(self):
        """The installed maintainer scripts with stand-ins of aa-enabled and
        apparmor_parser in place of the system's (and no other parser on
        their PATH), which write down how they were called."""
        probe = "--skip-kernel-load --skip-cache --quiet"
        # Loaded without a cache entry (-K), which nothing would remove.
        load = f"-r -K {PROFILE}"
        unload = f"-R {PROFILE}"
        # (what, script, argument, AppArmor runs, parser reads it, load's status, link before,
        #  calls, link after); None: no stand-in at all.
        cases = [
            ("it runs: loaded, the link made here taken away", "postinst", "configure", True, True, 0,
             f"../{DAEMON}", [probe, load], None),
            ("the load fails: the install goes on", "postinst", "configure", True, True, 1, None, [probe, load],
             None),
            ("the player disabled it with aa-disable: kept so", "postinst", "configure", True, True, 0, PROFILE,
             [probe], PROFILE),
            ("AppArmor does not run: read, not loaded", "postinst", "configure", False, True, 0, None, [probe],
             None),
            ("a parser that cannot read it: disabled", "postinst", "configure", True, False, 0, None, [probe],
             f"../{DAEMON}"),
            ("no parser: nothing done", "postinst", "configure", None, None, 0, None, [], None),
            ("removed: unloaded", "prerm", "remove", True, True, 0, None, [unload], None),
            ("upgraded: kept loaded", "prerm", "upgrade", True, True, 0, None, [], None),
            ("removed where AppArmor does not run", "prerm", "remove", False, True, 0, None, [], None),
        ]
        for what, script, argument, runs, reads, load_status, before, calls, after in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as stubs:
                log = os.path.join(stubs, "calls")
                open(log, "w").close()
                if runs is not None:
                    stand_in(stubs, "aa-enabled", f"exit {0 if runs else 1}")
                    stand_in(stubs, "apparmor_parser",
                             f'echo "$*" >>{log}\ncase " $* " in *" -r "*) exit {load_status} ;; esac\n'
                             f"exit {0 if reads else 1}")
                if os.path.lexists(DISABLED):
                    os.remove(DISABLED)
                if before:
                    os.symlink(before, DISABLED)
                # No sbin on the path: the system's parser is not found.
                env = {"PATH": f"{stubs}:/usr/bin:/bin", "LC_ALL": "C"}
                done = subprocess.run([f"/var/lib/dpkg/info/vantor-desktop.{script}", argument], env=env,
                                      capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                with open(log, encoding="utf-8") as f:
                    self.assertEqual(f.read().splitlines(), calls)
                self.assertEqual(os.readlink(DISABLED) if os.path.lexists(DISABLED) else None, after)
        # The machine's own state again, as its own parser makes it.
        if os.path.lexists(DISABLED):
            os.remove(DISABLED)
        subprocess.run(["/var/lib/dpkg/info/vantor-desktop.postinst", "configure"], check=True, capture_output=True)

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
