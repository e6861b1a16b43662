"""scripts/run --data-dir prints where its daemon listens: a socket path that
names the daemon's socket file in the runtime folder, for a runtime folder
short enough that the socket's address holds its path and for one too long
for that. It says, as the README does, that the window's pages are linked
to no daemon, and the control command it prints, pasted into a shell in
another folder, reaches its daemon, also on a folder with a space and on
one given as a quoted "~/…", which is the home's. A relative --data-dir is
refused with its absolute form before anything starts, and a "~" that names
no home folder is refused as that. Started with the hang-up ignored
(nohup), the run and its local platform live through a hang-up of their
whole job; at its default, the hang-up ends them all; the README's nohup
line leaves nothing in the checkout. The real script runs in a copy of its folder on the
built daemon and control tool, with the seeded stand-in platform; its build
steps (install-deps, cmake) are stand-ins, and so is the window test
program, which waits until the test lets it close.

run_test.py SOURCE_DIR DAEMON CONTROL SAMPLE_GAME
"""
import json
import os
import pty
import re
import shlex
import shutil
import signal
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
        # Each build step leaves a mark: a refusal comes before any of them.
        self.steps = os.path.join(self.dir, "steps")
        self.stand_in(os.path.join(self.tree, "scripts", "install-deps"),
                      f"#!/bin/sh\necho install-deps >>'{self.steps}'\n")
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.bin)
        self.stand_in(os.path.join(self.bin, "cmake"), f"#!/bin/sh\necho cmake >>'{self.steps}'\n")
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

    def test_the_printed_command_pastes_for_a_quoted_home_and_a_space(self):
        # As a player writes them: the quotes are for the space, and leave
        # the "~" to the script. Each is the data directory as given, in the
        # home of the run (given, then the folder it names).
        for index, (given, named) in enumerate((("~/my games", "my games"),
                                                (None, "with space/it's data"),
                                                ("~/", ""))):
            with self.subTest(given=given or named):
                runtime = os.path.join(self.dir, f"p{index}")
                home = runtime + "-home"
                self.check_printed_socket(runtime, given or os.path.join(home, named), os.path.join(home, named))

    def environment(self, home, runtime):
        env = {name: value for name, value in os.environ.items()
               if not name.startswith(("VANTOR_", "XDG_", "DBUS_", "WAYLAND_")) and name != "TMPDIR"}
        env.update(PATH=self.bin + ":" + env.get("PATH", "/usr/bin:/bin"), DISPLAY=":404", HOME=home,
                   XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=os.path.join(home, "share"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), RUN_TEST_CLOSE=os.path.join(home, "close"),
                   TMPDIR=os.path.join(home, "tmp"))
        os.mkdir(env["TMPDIR"], 0o700)
        return env

    def test_a_relative_data_directory_is_refused_with_its_absolute_form(self):
        home = os.path.join(self.dir, "home")
        runtime = os.path.join(home, "run")
        os.makedirs(runtime, 0o700)
        env = self.environment(home, runtime)
        # The player's folder, not the checkout's, which the script moves to.
        here = os.path.join(home, "a folder")
        os.mkdir(here)
        run = os.path.join(self.tree, "scripts", "run")
        for given in ("games-here", "./games", "../elsewhere/games", "with space/and 'quote'"):
            with self.subTest(given=given):
                done = subprocess.run([run, "--data-dir", given], cwd=here, env=env, stdin=subprocess.DEVNULL,
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertEqual(done.stdout, "")
                said = "run: the data directory must be an absolute path, such as: "
                self.assertTrue(done.stderr.startswith(said) and done.stderr.count("\n") == 1, done.stderr)
                # The form it names, as a shell reads it, is this folder's.
                self.assertEqual(shlex.split(done.stderr[len(said):]),
                                 [run, "--data-dir", os.path.join(here, given)])
                # The README quotes it.
                with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
                    self.assertIn(f'("{said}scripts/run --data-dir …")', " ".join(f.read().split()))
                # Nothing ran: no build step, no local platform, no daemon.
                self.assertFalse(os.path.exists(self.steps), "a build step ran")
                self.assertEqual(os.listdir(env["TMPDIR"]), [])
                self.assertEqual(sorted(os.listdir(here)), [])
                self.assertEqual(os.listdir(runtime), [])
        # A "~" that names no home folder is no folder of this one's either.
        for given, home_is in (("~vantor-no-such-player/games", home), ("~/games", "a-relative-home")):
            with self.subTest(given=given, home=home_is):
                done = subprocess.run([run, "--data-dir", given], cwd=here, env={**env, "HOME": home_is},
                                      stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
                self.assertEqual((done.returncode, done.stdout), (1, ""), done.stderr)
                name = given.split("/")[0]
                self.assertEqual(done.stderr, "run: the data directory must be an absolute path, and "
                                 f'"{name}" names no home folder here: give the folder in full\n')
                self.assertFalse(os.path.exists(self.steps), "a build step ran")
                self.assertEqual(sorted(os.listdir(here)), [])
        # An empty one names no folder at all.
        done = subprocess.run([run, "--data-dir", ""], cwd=here, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual((done.returncode, done.stderr), (1, "usage: scripts/run [--data-dir ABSOLUTE_PATH]\n"))
        self.assertFalse(os.path.exists(self.steps), "a build step ran")

    def test_a_hang_up_of_the_job_leaves_a_run_started_with_it_ignored(self):
        # As nohup starts it, in a job of its own whose terminal then closes:
        # the hang-up goes to the whole job. Started with it at its default,
        # the run ends on it as before, its platform's folder removed.
        for ignored in (True, False):
            with self.subTest(ignored=ignored):
                self.check_hang_up(ignored)

    def test_the_readmes_nohup_line_leaves_nothing_in_the_checkout(self):
        # Typed in a terminal in the checkout, as the README gives it; nohup
        # writes its nohup.out only where its output is a terminal.
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            lines = re.findall(r"`(nohup scripts/run[^`]*)`", " ".join(f.read().split()))
        self.assertEqual(len(lines), 1, lines)
        home = os.path.join(self.dir, "nohup-line")
        runtime = os.path.join(home, "run")
        os.makedirs(runtime, 0o700)
        env = self.environment(home, runtime)
        # The desktop program: ends at once, leaving a mark that it ran.
        ran = os.path.join(home, "program-ran")
        self.stand_in(os.path.join(self.tree, "build", "debug", "ui", "vantor-desktop-ui"),
                      f"#!/bin/sh\necho ran >'{ran}'\n")
        before = tree_files(self.tree)
        terminal, side = pty.openpty()
        try:
            done = subprocess.run(["/bin/bash", "-c", lines[0] + "\nwait $!"], cwd=self.tree, env=env,
                                  stdin=subprocess.DEVNULL, stdout=side, stderr=side, timeout=120)
        finally:
            os.close(side)
            os.close(terminal)
        self.assertEqual(done.returncode, 0)
        self.assertTrue(os.path.exists(ran), "the run did not start the program")
        self.assertEqual(tree_files(self.tree), before)

    def check_hang_up(self, ignored):
        home = os.path.join(self.dir, "nohup" if ignored else "default")
        runtime = os.path.join(home, "run")
        os.makedirs(runtime, 0o700)
        env = self.environment(home, runtime)
        out = os.path.join(home, "out")
        start = ["/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""] if ignored else []
        with open(out, "w", encoding="utf-8") as output:
            script = subprocess.Popen([*start, os.path.join(self.tree, "scripts", "run"), "--data-dir",
                                       os.path.join(home, "data")], env=env, stdin=subprocess.DEVNULL,
                                      stdout=output, stderr=subprocess.STDOUT, process_group=0)
        witness = None

        def said():
            with open(out, encoding="utf-8", errors="replace") as f:
                return f.read()
        try:
            self.assertTrue(wait_until(lambda: re.search(r"^  socket ", said(), re.M) or script.poll() is not None),
                            said())
            self.assertIsNone(script.poll(), said())
            daemon = int(re.search(r"started the daemon \(pid (\d+)\)", said()).group(1))
            platform = platform_of(env["TMPDIR"])
            self.assertEqual(len(platform), 1, platform)
            platform = platform[0]
            folder = os.listdir(env["TMPDIR"])
            self.assertEqual(len(folder), 1, folder)
            if not ignored:
                for pid in (script.pid, daemon, platform):
                    self.assertFalse(ignores(pid, signal.SIGHUP), pid)
            # A process of the job that takes the hang-up as most do: it
            # shows that the hang-up came.
            witness = subprocess.Popen(["sleep", "300"], process_group=script.pid)
            os.killpg(script.pid, signal.SIGHUP)
            self.assertEqual(witness.wait(10), -signal.SIGHUP)
            if ignored:
                # A hang-up that they took ends them within moments; this one, never.
                lived = time.monotonic() + 2
                while time.monotonic() < lived:
                    self.assertIsNone(script.poll(), "the run ended on the hang-up: " + said())
                    for pid, what in ((daemon, "daemon"), (platform, "local platform")):
                        self.assertTrue(alive(pid), f"the {what} ended on the hang-up: " + said())
                    time.sleep(0.05)
                for pid in (script.pid, daemon, platform):
                    self.assertTrue(ignores(pid, signal.SIGHUP), pid)
                # The platform still serves, and the run still ends as asked.
                with open(os.path.join(env["TMPDIR"], folder[0], "endpoints.json"), encoding="utf-8") as f:
                    port = int(json.load(f)["api_origin"].rsplit(":", 1)[1])
                socket.create_connection(("127.0.0.1", port), timeout=30).close()
                open(env["RUN_TEST_CLOSE"], "w").close()
                self.assertEqual(script.wait(60), 0, said())
                self.assertIn("run: the daemon stopped with status 0", said())
            else:
                self.assertTrue(wait_until(lambda: script.poll() is not None, 60), said())
            for pid in (daemon, platform):
                self.assertTrue(wait_until(lambda: not alive(pid), 60), pid)
            self.assertTrue(wait_until(lambda: not os.listdir(env["TMPDIR"]), 60), "the platform's folder is left")
        finally:
            open(env["RUN_TEST_CLOSE"], "w").close()
            for process in (witness, script):
                if process is not None and process.poll() is None:
                    process.kill()
                    process.wait()

    def check_printed_socket(self, runtime, given=None, data=None):
        os.mkdir(runtime, 0o700)
        home = runtime + "-home"
        os.mkdir(home, 0o700)
        data = data or os.path.join(home, "data")
        given = given or data
        close = os.path.join(home, "close")
        out = os.path.join(home, "out")
        env = self.environment(home, runtime)
        with open(out, "w", encoding="utf-8") as output:
            script = subprocess.Popen([os.path.join(self.tree, "scripts", "run"), "--data-dir", given], env=env,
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
            # The daemon's own folder, the one the player named.
            self.assertEqual(re.search(r"^  data directory +(.*)$", text, re.M).group(1),
                             os.path.realpath(data).rstrip("/") or "/")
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
            # Pasted into a shell in another folder than the checkout.
            ask = re.search(r"^  ask the daemon +(.*)$", text, re.M).group(1)
            answer = subprocess.run(["/bin/bash", "-c", ask], cwd=home, env=env, capture_output=True, text=True,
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


def tree_files(top):
    """Every path below the folder, links not followed."""
    return sorted(os.path.relpath(os.path.join(folder, name), top)
                  for folder, folders, files in os.walk(top) for name in folders + files)


def alive(pid):
    """Whether the process runs (one ended but not yet reaped does not)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


def ignores(pid, sig):
    """The kernel drops the signal for the process: ignored, no handler, and
    not blocked for a thread to wait for."""
    with open(f"/proc/{pid}/status", encoding="utf-8") as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    bit = 1 << (sig - 1)
    return bool(int(fields["SigIgn"], 16) & bit) and not int(fields["SigCgt"], 16) & bit \
        and not int(fields["SigBlk"], 16) & bit


def platform_of(tmp):
    """The stand-in platforms running on a folder made in this temporary folder."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv = [word.decode(errors="replace") for word in f.read().split(b"\0") if word]
        except OSError:
            continue
        if (any(word.endswith("standin.py") for word in argv) and "--dir" in argv
                and argv.index("--dir") + 1 < len(argv) and argv[argv.index("--dir") + 1].startswith(tmp + "/")
                and alive(entry)):
            found.append(int(entry))
    return found


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[5:], verbosity=2)
