"""scripts/lib/run-fuzzers, the fuzz stage's runner, with stand-in targets
(small scripts that answer as a libFuzzer target does): a failing target is
named with its exit status beside a clean one, and a list of clean targets
longer than the cores, ending in shuffled order, exits 0 run after run.

fuzz_run_test.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv[1])
RUNNER = os.path.join(SOURCE, "scripts", "lib", "run-fuzzers")

# Ends after a short, varying wait, with the status it is named for; the
# clean ones print libFuzzer's final statistics line.
TARGET = """#!/bin/sh
sleep 0.0$(( $(od -An -N1 -tu1 /dev/urandom) % 5 ))
[ {status} -eq 0 ] && echo "stat::number_of_executed_units: 7"
echo "target log of {name}"
exit {status}
"""


class FuzzRunnerTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vantor-fuzz-run-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def targets(self, statuses):
        paths = []
        for name, status in statuses:
            path = os.path.join(self.dir, name)
            with open(path, "w") as out:
                out.write(TARGET.format(name=name, status=status))
            os.chmod(path, 0o755)
            paths.append(path)
        listing = os.path.join(self.dir, "fuzzers.txt")
        with open(listing, "w") as out:
            out.write("\n".join(paths) + "\n")
        return listing

    def run_list(self, listing):
        return subprocess.run([RUNNER, "1", listing, os.path.join(self.dir, "artifacts")], cwd=SOURCE,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=120)

    def test_a_failing_target_is_named_with_its_status(self):
        listing = self.targets([("clean_fuzzer", 0), ("crashing_fuzzer", 3)])
        done = self.run_list(listing)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("fuzz: clean_fuzzer: 7 runs in 1 s, no crash", done.stdout)
        self.assertNotIn("crashing_fuzzer", done.stdout)
        self.assertIn("fuzz: crashing_fuzzer FAILED with exit status 3", done.stderr)
        # Its log's end, and the closing line that names it.
        self.assertIn("target log of crashing_fuzzer", done.stderr)
        self.assertIn("fuzz: 1 target(s) failed: crashing_fuzzer (exit status 3)", done.stderr)
        self.assertNotIn("clean_fuzzer", done.stderr)

    def test_clean_targets_exit_0_twenty_runs_in_a_row(self):
        count = 2 * os.cpu_count() + 3
        listing = self.targets([(f"clean_{i}_fuzzer", 0) for i in range(count)])
        for run in range(20):
            done = self.run_list(listing)
            self.assertEqual(done.returncode, 0, f"run {run}: " + done.stdout + done.stderr)
            self.assertEqual(done.stderr, "", f"run {run}")
            self.assertEqual(len(done.stdout.splitlines()), count, f"run {run}: " + done.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
