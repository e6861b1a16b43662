"""The release build's configure takes only a reviewed mods manifest: the
test manifest under any name (told by its content), one that does not read
as JSON and one without a field the daemon reads each fail the configure
with their reason; another manifest that reads configures.

manifest_guard_test.py SOURCE_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv[1]
TEST_MANIFEST = os.path.join(SOURCE, "daemon", "src", "mods", "quillrock-release.json")


def configure(manifest, build):
    return subprocess.run(["cmake", "-S", SOURCE, "-B", build, "--preset", "release",
                           f"-DVANTOR_MODS_RELEASE_MANIFEST={manifest}"],
                          cwd=SOURCE, capture_output=True, text=True)


class ManifestGuardTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vantor-manifest-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def manifest(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w") as out:
            out.write(text)
        return path

    def test_refused_manifests_name_their_reason(self):
        with open(TEST_MANIFEST) as source:
            text = source.read()
        fields = json.loads(text)
        del fields["java"]
        cases = [
            ("a copy of the test manifest", self.manifest("reviewed.json", text), "holds no test manifest"),
            ("not JSON", self.manifest("broken.json", '{"id": "x",\n'), "does not read as a JSON object"),
            ("a field missing", self.manifest("missing.json", json.dumps(fields)), 'has no "java"'),
        ]
        for name, path, reason in cases:
            with self.subTest(name):
                done = configure(path, os.path.join(self.dir, "build-" + os.path.basename(path)))
                self.assertNotEqual(done.returncode, 0, done.stdout)
                self.assertIn(reason, " ".join(done.stderr.split()))

    def test_another_manifest_configures(self):
        fields = json.loads(open(TEST_MANIFEST).read())
        fields["version"] = fields["version"] + ".1"
        done = configure(self.manifest("reviewed.json", json.dumps(fields)), os.path.join(self.dir, "build"))
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
