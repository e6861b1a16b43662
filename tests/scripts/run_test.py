"""scripts/run --data-dir prints where its daemon listens: a socket path that
names the daemon's socket file in the runtime folder, for a runtime folder
short enough that the socket's address holds its path and for one too long
for that. It says, as the README does, that the window's pages are linked
to no daemon, and the control command it prints reaches its daemon. The real script runs in a copy of its folder on the built daemon
and control tool, with the seeded stand-in platform; its build steps
(install-deps, cmake) are stand-ins, and so is the window test program,
which waits until the test lets it close.

run_test.py SOURCE_DIR DAEMON CONTROL SAMPLE_GAME
"""
import json
import os
import re
import shlex
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.path.abspath(sys.argv[1])
DAEMON, CONTROL, SAMPLE_GAME = (os.path.abspath(path) for path in sys.argv[2:5])

# sun_path's size: a longer path is bound through a descriptor of its folder.
ADDRESS_ROOM = 108
SOCKET_NAME = len("vantor-desktop-") + 64

# The window: up until the test's file appears, then closed with status 0.
WINDOW = """#!/bin/sh
for _ in $(seq 1200); do
  [ -e "$RUN_TEST_CLOSE" ] && exit 0
  sleep 0.05
done
exit 1
"""


def wait_until(condition, seconds=60.0):
    end = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() >= end:
            return value
        time.sleep(0.05)


class RunScript(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vr-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.tree = os.path.join(self.dir, "tree")
        shutil.copytree(os.path.join(SOURCE, "scripts"), os.path.join(self.tree, "scripts"))
        os.makedirs(os.path.join(self.tree, "tests"))
        os.symlink(os.path.join(SOURCE, "tests", "platform"), os.path.join(self.tree, "tests", "platform"))
        self.stand_in(os.path.join(self.tree, "scripts", "install-deps"), "#!/bin/sh\n")
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.bin)
        self.stand_in(os.path.join(self.bin, "cmake"), "#!/bin/sh\n")
        build = os.path.join(self.tree, "build", "debug")
        for program, place in ((DAEMON, "daemon"), (CONTROL, "daemon"), (SAMPLE_GAME, "tests")):
            os.makedirs(os.path.join(build, place), exist_ok=True)
            os.symlink(program, os.path.join(build, place, os.path.basename(program)))
        os.makedirs(os.path.join(build, "ui", "tests"))
        self.stand_in(os.path.join(build, "ui", "tests", "vantor-ui-test-shell"), WINDOW)

    @staticmethod
    def stand_in(path, text):
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def test_the_printed_socket_is_the_daemons_own_file(self):
        short = os.path.join(self.dir, "r")
        long = os.path.join(self.dir, "a-runtime-folder-whose-path-is-longer-than-a-socket-address-holds")
        self.assertLess(len(short) + 1 + SOCKET_NAME, ADDRESS_ROOM, "this temporary folder is too deep")
        self.assertGreaterEqual(len(long) + 1 + SOCKET_NAME, ADDRESS_ROOM)
        for runtime in (short, long):
            with self.subTest(runtime=len(runtime)):
                self.check_printed_socket(runtime)

    def check_printed_socket(self, runtime):
        os.mkdir(runtime, 0o700)
        home = runtime + "-home"
        os.mkdir(home, 0o700)
        data = os.path.join(home, "data")
        close = os.path.join(home, "close")
        out = os.path.join(home, "out")
        env = {name: value for name, value in os.environ.items()
               if not name.startswith(("VANTOR_", "XDG_", "DBUS_", "WAYLAND_"))}
        env.update(PATH=self.bin + ":" + env.get("PATH", "/usr/bin:/bin"), DISPLAY=":404", HOME=home,
                   XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=os.path.join(home, "share"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), RUN_TEST_CLOSE=close)
        with open(out, "w", encoding="utf-8") as output:
            script = subprocess.Popen([os.path.join(self.tree, "scripts", "run"), "--data-dir", data], env=env,
                                      stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT)

        def said():
            with open(out, encoding="utf-8", errors="replace") as f:
                return f.read()

        def printed():
            return said() if re.search(r"^  socket .*\n", said(), re.M) else ""
        try:
            wait_until(lambda: printed() or script.poll() is not None)
            text = printed()
            self.assertTrue(text, said())
            pid = int(re.search(r"started the daemon \(pid (\d+)\)", text).group(1))
            path = re.search(r"^  socket +(.*)$", text, re.M).group(1)
            # The file in the runtime folder, which a client reaches.
            self.assertEqual(os.path.dirname(path), runtime)
            self.assertTrue(stat.S_ISSOCK(os.stat(path).st_mode), path)
            self.assertEqual(self.status_at(path)["pid"], pid)
            # The window's pages reach no daemon, in the README's words; the
            # control command as printed reaches this one.
            window = re.search(r"^  the window +(.*)$", text, re.M).group(1)
            self.assertIn('"Vantor Games is disconnected"', window)
            with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
                self.assertTrue(window in " ".join(f.read().split()), "the README does not say: " + window)
            ask = re.search(r"^  ask the daemon +(.*)$", text, re.M).group(1)
            answer = subprocess.run(shlex.split(ask), cwd=self.tree, env=env, capture_output=True, text=True,
                                    timeout=60)
            self.assertEqual(answer.returncode, 0, answer.stderr)
            self.assertIn(f'"pid":{pid},', answer.stdout)
        finally:
            open(close, "w").close()
            try:
                status = script.wait(60)
            except subprocess.TimeoutExpired:
                script.kill()
                status = script.wait()
        self.assertEqual(status, 0, said())
        self.assertIn("run: the daemon stopped with status 0", said())

    @staticmethod
    def status_at(path):
        """The daemon's answer to a status request at that path."""
        body = json.dumps({"version": 16, "command": "status"}).encode()
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
            client.settimeout(30)
            # The folder's descriptor reaches a path longer than an address holds.
            folder = os.open(os.path.dirname(path), os.O_PATH | os.O_DIRECTORY)
            try:
                client.connect("/proc/self/fd/%d/%s" % (folder, os.path.basename(path)))
            finally:
                os.close(folder)
            client.sendall(struct.pack(">I", len(body)) + body)
            head = b""
            while len(head) < 4:
                head += client.recv(4 - len(head))
            size = struct.unpack(">I", head)[0]
            answer = b""
            while len(answer) < size:
                piece = client.recv(size - len(answer))
                if not piece:
                    break
                answer += piece
        return json.loads(answer)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[5:], verbosity=2)
