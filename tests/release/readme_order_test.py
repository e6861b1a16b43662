"""The README's commands in the order it gives them, on one tree: the
per-user install (scripts/install, which configures build/release without
its tests and builds the release programs) on a throw-away home, then the
system package command exactly as the README writes it, on the same tree,
which must build and pack the package; then the uninstall with --purge
leaves nothing of the program in the home.

The release tree's build is its cost (about 11 minutes cold on 2 cores);
CI runs it as its release build (scripts/test with VANTOR_ALSO_RELEASE).
On a tree whose build/release another configure made, the order is still
run, but the tree is not the one a first install makes.

readme_order_test.py SOURCE_DIR
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv[1])
TREE = os.path.join(SOURCE, "build", "release")


def readme_command(pattern):
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        found = re.search(pattern, " ".join(f.read().split()))
    assert found, pattern
    return found.group(1)


class ReadmeOrder(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="vantor-readme-order-")
        self.env = {name: value for name, value in os.environ.items()
                    if not name.startswith("XDG_") and name != "VANTOR_INSTALL_TREE"}
        self.env["HOME"] = self.home
        # The compiler cache stays the caller's: the home's would start empty.
        cache = subprocess.run(["ccache", "--get-config", "cache_dir"], capture_output=True, text=True)
        if cache.returncode == 0 and cache.stdout.strip():
            self.env.setdefault("CCACHE_DIR", cache.stdout.strip())

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def run_step(self, command):
        print("readme order:", command, flush=True)
        done = subprocess.run(["bash", "-c", command], cwd=SOURCE, env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, f"{command}\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}")
        return done

    def test_the_package_command_after_the_install(self):
        fresh = not os.path.exists(os.path.join(TREE, "CMakeCache.txt"))
        install = readme_command(r"\s(scripts/install) # build the release programs")
        package = readme_command(r"For a system-wide install, build the Debian package instead: `([^`]+)`")
        self.assertIn("cpack -G DEB", package)

        self.run_step(install)
        with open(os.path.join(TREE, "CMakeCache.txt"), encoding="utf-8") as f:
            cache = f.read()
        version = re.search(r"^VANTOR_VERSION:INTERNAL=(.*)$", cache, re.M).group(1)
        if fresh:
            self.assertIn("VANTOR_BUILD_TESTS:BOOL=OFF", cache)
        current = os.path.join(self.home, ".local", "share", "Vantor", "program", "current")
        self.assertEqual(os.readlink(current), version)

        for old in glob.glob(os.path.join(TREE, "package", "vantor-desktop_*.deb")):
            os.remove(old)
        self.run_step(package)
        self.assertEqual(glob.glob(os.path.join(TREE, "package", "vantor-desktop_*.deb")),
                         [os.path.join(TREE, "package", f"vantor-desktop_{version}_amd64.deb")])

        self.run_step(install + " --uninstall --purge")
        left = subprocess.run(["find", self.home, "-mindepth", "1", "-iname", "*vantor*"], capture_output=True,
                              text=True, check=True).stdout.split()
        self.assertEqual(left, [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
