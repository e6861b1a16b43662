"""The daemon's AppArmor profile, as the package installs it and as the
README gives it for a per-user install, read by the system's AppArmor
parser without loading it into a kernel. A parser that knows the
user-namespace rule (AppArmor 4.0 on) reads each profile as it is; one that
does not (Debian 12's 3.0) reads it with its ABI pinned to its own and
without the one rule, which are then the only lines it lacks, so that the
rest of the text is still checked.

apparmor_profile_test.py SOURCE_DIR
"""
import os
import re
import subprocess
import sys
import unittest

SOURCE = os.path.abspath(sys.argv[1])
PROFILE = os.path.join(SOURCE, "ui", "desktop", "apparmor", "vantor-desktop-daemon")
PARSER = "/sbin/apparmor_parser"
ABI = "abi <abi/4.0>,"
RULE = "userns,"


def parse(text):
    # -Q: nothing loaded into the kernel; -K: no cache read or written. From
    # standard input, the parser looks for no link that disables the profile
    # (an installed package's own may be there).
    return subprocess.run([PARSER, "-Q", "-K"], input=text, capture_output=True, text=True)


def knows_the_rule():
    return parse("profile probe flags=(unconfined) {\n  userns,\n}\n").returncode == 0


class AppArmorProfile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        assert os.access(PARSER, os.X_OK), "apparmor_parser is missing: scripts/install-deps installs it"
        with open(PROFILE, encoding="utf-8") as f:
            cls.text = f.read()

    def test_it_allows_user_namespaces_to_the_packaged_daemon_and_confines_nothing(self):
        lines = [line.strip() for line in self.text.splitlines()]
        self.assertIn(ABI, lines)
        self.assertIn("include <tunables/global>", lines)
        self.assertIn("profile vantor-desktop-daemon /usr/bin/vantor-desktop-daemon flags=(unconfined) {", lines)
        self.assertIn(RULE, lines)
        self.assertIn("include if exists <local/vantor-desktop-daemon>", lines)
        rules = [line for line in lines if line and not line.startswith("#")]
        self.assertEqual(len(rules), 6, rules)

    def test_the_parser_reads_it(self):
        self.readable(self.text)

    def test_the_readmes_profile_for_a_per_user_install_is_read_too(self):
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        found = re.search(r"\n\n((?:    .*\n|\n)*?    abi <abi/4\.0>,\n(?:    .*\n|\n)*?    \}\n)", readme)
        self.assertTrue(found, "the README gives no profile")
        text = "\n".join(line[4:] for line in found.group(1).splitlines()) + "\n"
        # The program's own folder of each version, as scripts/install lays it out.
        self.assertIn("profile vantor-desktop-daemon /home/player/.local/share/Vantor/program/*/vantor-desktop-daemon "
                      "flags=(unconfined) {", text)
        self.assertIn("\n  userns,\n", text)
        self.readable(text)
        # Loaded once, writing no cache entry of its own; checked
        # from standard input, as parse() reads it.
        self.assertIn("`sudo apparmor_parser -r /etc/apparmor.d/vantor-desktop-daemon`", readme)
        self.assertIn("`/usr/sbin/apparmor_parser -Q -K < /etc/apparmor.d/vantor-desktop-daemon`", readme)
        self.assertNotIn("-W", " ".join(re.findall(r"`[^`]*apparmor_parser[^`]*`", readme)))

    def readable(self, text):
        version = subprocess.run([PARSER, "--version"], capture_output=True, text=True).stdout.splitlines()[0]
        if knows_the_rule():
            parsed = parse(text)
            self.assertEqual(parsed.returncode, 0, version + "\n" + parsed.stderr)
            return
        # The parser's own newest ABI stands in for 4.0.
        own = sorted(name for name in os.listdir("/etc/apparmor.d/abi") if re.fullmatch(r"\d+\.\d+", name))
        self.assertTrue(own, "the parser has no ABI of its own")
        lessened = text.replace(ABI, f"abi <abi/{own[-1]}>,", 1)
        lessened = "\n".join(line for line in lessened.splitlines() if line.strip() != RULE) + "\n"
        self.assertEqual(len(text.splitlines()) - len(lessened.splitlines()), 1)
        # As it is, this parser refuses it: the package's scripts disable it here.
        self.assertNotEqual(parse(text).returncode, 0, version)
        parsed = parse(lessened)
        self.assertEqual(parsed.returncode, 0, version + "\n" + parsed.stderr)
        print(f"{version}: read without its ABI 4.0 and its user-namespace rule, which it does not know")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
