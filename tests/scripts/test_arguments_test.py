"""scripts/test's own arguments: `--load` or `--load=N` anywhere among them
starts the busy loops beside ctest, which gets the other arguments in their
order; a count that is no number is refused before anything runs. The real
script runs in a copy of its folder, its stages' programs (install-deps,
git, cmake, the fuzzers, npx, ctest) replaced by stand-ins: ctest's notes
its arguments, VANTOR_UNDER_LOAD and the busy loops that run beside it.

test_arguments_test.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv[1])

# Each loop of scripts/lib/load.sh runs while its flag file, in a folder of
# mktemp's under TMPDIR, is there: their count is that of the processes
# whose arguments name it, awaited (they start apart from the script) for
# up to 10 s until it is the one expected.
CTEST = """#!/bin/sh
printf '%s\\n' "$@" >"$NOTES/arguments"
echo "${VANTOR_UNDER_LOAD:-}" >"$NOTES/under_load"
tries=0
while :; do
  loops=$(ps -eo args= | grep -c "^bash -c .* load $TMPDIR/tmp\\.[^ ]*/on ")
  [ "$loops" = "$EXPECTED_LOOPS" ] || [ "$tries" -ge 100 ] && break
  tries=$((tries + 1))
  sleep 0.1
done
echo "$loops" >"$NOTES/loops"
"""


class TestArguments(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vantor-test-arguments-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.tree = os.path.join(self.dir, "tree")
        shutil.copytree(os.path.join(SOURCE, "scripts"), os.path.join(self.tree, "scripts"))
        os.makedirs(os.path.join(self.tree, "frontend"))
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.bin)
        for name in ("install-deps", "fuzz"):
            self.stand_in(os.path.join(self.tree, "scripts", name), "#!/bin/sh\n")
        for name in ("git", "clang-format", "cmake", "npx"):
            self.stand_in(os.path.join(self.bin, name), "#!/bin/sh\n")
        self.stand_in(os.path.join(self.bin, "ctest"), CTEST)
        self.notes = os.path.join(self.dir, "notes")
        self.temporary = os.path.join(self.dir, "tmp")
        os.makedirs(self.notes)
        os.makedirs(self.temporary)

    @staticmethod
    def stand_in(path, text):
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def run_script(self, arguments, loops=0):
        env = {name: value for name, value in os.environ.items() if not name.startswith("VANTOR_")}
        env.update(PATH=self.bin + ":" + env.get("PATH", "/usr/bin:/bin"), NOTES=self.notes, TMPDIR=self.temporary,
                   EXPECTED_LOOPS=str(loops))
        # On one core (the first this test may use): `--load` is two loops,
        # and ctest's job count four.
        core = str(min(os.sched_getaffinity(0)))
        return subprocess.run(["taskset", "-c", core, os.path.join(self.tree, "scripts", "test"), *arguments],
                              env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=120)

    def clear_notes(self):
        for name in os.listdir(self.notes):
            os.remove(os.path.join(self.notes, name))

    def note(self, name):
        with open(os.path.join(self.notes, name), encoding="utf-8") as f:
            return f.read()

    def test_load_is_taken_anywhere_and_the_rest_goes_to_ctest(self):
        # arguments, then ctest's arguments after its preset and job count, and the loops beside it
        cases = [
            (["--load"], ["-LE", "no_load"], 2),
            (["-L", "unit", "--load"], ["-LE", "no_load", "-L", "unit"], 2),
            (["-R", "a test", "--load=3", "-L", "unit"], ["-LE", "no_load", "-R", "a test", "-L", "unit"], 3),
            (["-L", "unit"], ["-L", "unit"], 0),
            ([], [], 0),
        ]
        for arguments, passed, loops in cases:
            with self.subTest(arguments=arguments):
                self.clear_notes()
                done = self.run_script(arguments, loops)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertEqual(self.note("arguments").splitlines(), ["--preset", "debug", "-j4", *passed])
                self.assertEqual(self.note("under_load").strip(), "1" if loops else "")
                self.assertEqual(int(self.note("loops")), loops)

    def test_a_count_that_is_no_number_is_refused_before_anything_runs(self):
        for arguments in (["-L", "unit", "--load=x"], ["--load="], ["--load=-1", "-L", "unit"]):
            with self.subTest(arguments=arguments):
                self.clear_notes()
                done = self.run_script(arguments)
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertIn("test: --load=N takes a number of busy loops", done.stderr)
                self.assertEqual(os.listdir(self.notes), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
