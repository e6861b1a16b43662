"""The release build's configure takes only a reviewed mods manifest: the
test manifest under any name (told by its content) fails the configure, and
so does each manifest that the daemon's own reader refuses (not JSON, a
field missing, files that are not a list), with the reader's reason; another
manifest that reads configures. One tree, configured again for each.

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

    def test_refused_manifests_name_their_reason_and_another_configures(self):
        with open(TEST_MANIFEST) as source:
            text = source.read()
        missing = json.loads(text)
        del missing["java"]
        not_a_list = json.loads(text)
        not_a_list["version"] += ".1"
        not_a_list["files"] = "not a list"
        reader = "does not read as the daemon reads it: "
        cases = [
            ("a copy of the test manifest", self.manifest("reviewed.json", text), "holds no test manifest"),
            ("not JSON", self.manifest("broken.json", '{"id": "x",\n'), reader + "EOF while parsing a value"),
            ("a field missing", self.manifest("missing.json", json.dumps(missing)), reader + "missing field `java`"),
            ("files not a list", self.manifest("files.json", json.dumps(not_a_list)),
             reader + 'invalid type: string "not a list", expected a sequence'),
        ]
        build = os.path.join(self.dir, "build")
        for name, path, reason in cases:
            with self.subTest(name):
                done = configure(path, build)
                self.assertNotEqual(done.returncode, 0, done.stdout)
                self.assertIn(reason, " ".join(done.stderr.split()))
        fields = json.loads(text)
        fields["version"] += ".1"
        done = configure(self.manifest("another.json", json.dumps(fields)), build)
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
