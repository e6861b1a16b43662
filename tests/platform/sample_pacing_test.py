#!/usr/bin/python3
"""The seeded stand-in's sample game archive, fetched with curl: whole and
at once by default, spread over many pieces with --pace-sample-seconds.

sample_pacing_test.py STANDIN
"""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

STANDIN = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "standin.py")


class SamplePacingTest(unittest.TestCase):
    def fetch(self, *options):
        """The archive's bytes as served, the seed's digest, and how many
        receptions curl saw."""
        folder = tempfile.mkdtemp(prefix="vantor-sample-pacing-")
        self.addCleanup(shutil.rmtree, folder, True)
        # A program as small as the real sample game: a few TLS records at most.
        program = os.path.join(folder, "game")
        with open(program, "wb") as f:
            f.write(os.urandom(6000))
        standin = subprocess.Popen(["/usr/bin/python3", STANDIN, "--dir", folder, "--seed", "--sample-game", program,
                                    *options], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(standin.wait, 10)
        self.addCleanup(standin.stdin.close)
        self.assertEqual(standin.stdout.readline().strip(), b"ready")
        with open(os.path.join(folder, "endpoints.json"), encoding="utf-8") as f:
            endpoints = json.load(f)
        with open(os.path.join(folder, "seed.json"), encoding="utf-8") as f:
            archive = json.load(f)["game_archive"]
        body = os.path.join(folder, "fetched.zip")
        done = subprocess.run(["curl", "-sS", "--max-time", "60", "--cacert", endpoints["ca_bundle"], "-o", body,
                               "--trace-ascii", "-", endpoints["api_origin"] + "/files/" + archive["served_as"]],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(body, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        return digest, archive["sha256"], len(re.findall(r"^<= Recv data", done.stdout, re.M))

    def test_the_archive_comes_whole_and_paced_in_many_pieces(self):
        served, seeded, at_once = self.fetch()
        self.assertEqual(served, seeded)
        self.assertLessEqual(at_once, 2)
        served, seeded, paced = self.fetch("--pace-sample-seconds", "2")
        self.assertEqual(served, seeded)
        # Forty pieces 50 ms apart: even a busy reader sees most apart.
        self.assertGreaterEqual(paced, 10)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
