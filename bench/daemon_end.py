#!/usr/bin/python3
"""How long the daemon takes to end, with nothing of its own in flight.

Two builds of vantor-desktop-daemon (A and B) are started in turn against one
platform stand-in (tests/platform/standin.py), each on a data directory whose
saved sign-in it restores, and on a second data directory that holds no
sign-in. Once the restore has ended (the account watch shows "signed_in", or
"signed_out" for the directory without one) and the stand-in has no request
left open, only the end is timed: from the "shutdown" command's bytes being
sent on an already open connection (or from the daemon's standard input being
closed, or SIGTERM sent) to the kernel reporting the process gone (a pidfd).
Nothing else is timed. The saved refresh token is used once: each restore saves the next one,
so the signed-in directory carries the chain from run to run; a run whose
restore does not sign in is signed in with the test account's password
before its end, and counted in the notes.

A and B alternate (A B, then B A) in every round; the figures are the
median, minimum and maximum per build and case, and the B/A ratio of the
medians. Speed is read only as that ratio within one run.

  /usr/bin/python3 bench/daemon_end.py --a OLD/vantor-desktop-daemon \\
      --b build/debug/daemon/vantor-desktop-daemon [--runs 30] \\
      [--ends shutdown,closed_input,sigterm] [--work DIR] [--json FILE]

Both builds must be test builds (they read VANTOR_PLATFORM_ENDPOINTS). Each
run's figures are printed as a JSON line (with the stand-in's requests
during the end), then the table. A run slower than 12 ms is counted in the
notes: on a shared machine up to a third of the ends take 15-30 ms in
either build, so the medians of two runs of the same binary differ by up to
about 10%; read a ratio against that.
"""

import argparse
import hashlib
import json
import os
import select
import signal
import socket
import statistics
import struct
import subprocess
import tempfile
import time
import urllib.request

PROTOCOL_VERSION = 16


def frame(body):
    data = body.encode()
    return struct.pack(">I", len(data)) + data


def read_frame(sock):
    head = b""
    while len(head) < 4:
        got = sock.recv(4 - len(head))
        if not got:
            return None
        head += got
    (n,) = struct.unpack(">I", head)
    body = b""
    while len(body) < n:
        got = sock.recv(n - len(body))
        if not got:
            return None
        body += got
    return json.loads(body)


class StandIn:
    def __init__(self, source, folder):
        self.folder = folder
        self.log_file = open(os.path.join(folder, "standin.log"), "wb")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(source, "tests/platform/standin.py"), "--dir", folder],
            stdin=subprocess.PIPE, stdout=self.log_file, stderr=subprocess.STDOUT)
        endpoints = os.path.join(folder, "endpoints.json")
        end = time.monotonic() + 30
        while not os.path.exists(endpoints):
            if time.monotonic() > end or self.process.poll() is not None:
                raise RuntimeError("the stand-in did not start")
            time.sleep(0.05)
        time.sleep(0.1)
        with open(endpoints) as f:
            self.endpoints = json.load(f)
        self.endpoints_file = endpoints
        self.control = "http://127.0.0.1:%d" % self.endpoints["control_port"]

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.control + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.loads(answer.read())

    def log(self):
        return self.call("GET", "/log")

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def open_requests(log):
    return [e for e in log if not e.get("completed") and not e.get("disconnected")]


def refresh_grants(log):
    return [e for e in log if e.get("path") == "/auth/v1/token" and e.get("query") == "grant_type=refresh_token"]


class Daemon:
    def __init__(self, binary, data, env, stderr_path):
        self.data = data
        self.env = env
        self.stderr = open(stderr_path, "ab")
        self.process = subprocess.Popen([binary, "--data-dir", data], stdin=subprocess.PIPE,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr, env=env)
        self.pidfd = os.pidfd_open(self.process.pid)
        real = os.path.realpath(data)
        self.socket_path = os.path.join(env["XDG_RUNTIME_DIR"],
                                        "vantor-desktop-" + hashlib.sha256(real.encode()).hexdigest())

    def connect(self):
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.settimeout(15)
        sock.connect(self.socket_path)
        return sock

    def request(self, command):
        with self.connect() as sock:
            sock.sendall(frame('{"version":%d,"command":%s}' % (PROTOCOL_VERSION, command)))
            return read_frame(sock)

    def wait_answering(self, limit=20):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            if self.process.poll() is not None:
                raise RuntimeError("the daemon ended at start: %s" % self.process.returncode)
            try:
                if self.request('"status"') is not None:
                    return
            except OSError:
                pass
            time.sleep(0.01)
        raise RuntimeError("the daemon never answered")

    def watch_until(self, statuses, limit=20):
        """The account watch's snapshots until one has a status in `statuses`."""
        sock = self.connect()
        sock.sendall(frame('{"version":%d,"command":"account_watch"}' % PROTOCOL_VERSION))
        end = time.monotonic() + limit
        seen = []
        try:
            while time.monotonic() < end:
                sock.settimeout(max(0.1, end - time.monotonic()))
                value = read_frame(sock)
                if value is None:
                    break
                account = value.get("account")
                if not account:
                    continue
                seen.append(account.get("status"))
                if account.get("status") in statuses:
                    return account, seen
        except socket.timeout:
            pass
        finally:
            sock.close()
        raise RuntimeError("account never reached %s: %s" % (statuses, seen))

    def wait_exit(self, limit):
        """True once the process is gone (its pidfd readable), False past `limit` seconds."""
        poller = select.poll()
        poller.register(self.pidfd, select.POLLIN)
        if not poller.poll(limit * 1000):
            return False
        return True

    def reap(self):
        code = self.process.wait(10)
        os.close(self.pidfd)
        self.stderr.close()
        return code

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        os.close(self.pidfd)
        self.stderr.close()


def sign_in_with_password(standin, daemon):
    ready = daemon.request('"auth_password_begin"')
    if not ready or ready.get("state") != "auth_password_ready":
        raise RuntimeError("password begin: %s" % ready)
    captcha = standin.call("POST", "/captcha/token", {})["token"]
    command = {"auth_password": {"email": "player@vantor.test", "password": "local-player-password",
                                 "captcha_token": captcha, "attempt": ready["attempt"]}}
    started = daemon.request(json.dumps(command, separators=(",", ":")))
    if not started or started.get("state") != "account":
        raise RuntimeError("password sign-in: %s" % started)
    daemon.watch_until({"signed_in"})


def wait_quiet(standin, limit=20):
    """Until the stand-in has no request open and no new one for 300 ms."""
    end = time.monotonic() + limit
    last = None
    quiet_since = None
    while time.monotonic() < end:
        log = standin.log()
        state = (len(log), len(open_requests(log)))
        now = time.monotonic()
        if state[1] == 0 and state == last:
            if quiet_since is None:
                quiet_since = now
            elif now - quiet_since >= 0.3:
                return log
        else:
            quiet_since = None
        last = state
        time.sleep(0.05)
    raise RuntimeError("the stand-in never went quiet: %s open" % last[1])


def one_run(standin, binary, data, env, stderr_path, signed, end_kind):
    """Start, let the restore end, go quiet, then time only the end."""
    daemon = Daemon(binary, data, env, stderr_path)
    try:
        daemon.wait_answering()
        account, seen = daemon.watch_until({"signed_in", "signed_out", "error", "rate_limited"})
        re_signed = False
        if signed and account["status"] != "signed_in":
            sign_in_with_password(standin, daemon)
            re_signed = True
        if not signed and account["status"] != "signed_out":
            raise RuntimeError("a directory without a sign-in restored as %s" % account["status"])
        log = wait_quiet(standin)
        in_flight = len(open_requests(refresh_grants(log)))
        if end_kind == "shutdown":
            sock = daemon.connect()
            bytes_ = frame('{"version":%d,"command":"shutdown"}' % PROTOCOL_VERSION)
            started = time.perf_counter()
            sock.sendall(bytes_)
            answered = read_frame(sock)
            answered_at = time.perf_counter()
            gone = daemon.wait_exit(15)
            ended = time.perf_counter()
            sock.close()
        elif end_kind == "sigterm":
            answered, answered_at = None, None
            started = time.perf_counter()
            daemon.process.send_signal(signal.SIGTERM)
            gone = daemon.wait_exit(15)
            ended = time.perf_counter()
        else:
            answered, answered_at = None, None
            started = time.perf_counter()
            daemon.process.stdin.close()
            gone = daemon.wait_exit(15)
            ended = time.perf_counter()
        if not gone:
            raise RuntimeError("the daemon did not end within 15 s")
        code = daemon.reap()
        daemon = None
        during = [e.get("method", "") + " " + e.get("path", "") +
                  (" %.1f ms" % ((e["end"] - e["time"]) * 1000) if e.get("end") and e.get("time") else "")
                  for e in standin.log()[len(log):]]
        return {
            "requests_during_end": during,
            "seconds": ended - started,
            "answer_seconds": None if answered_at is None else answered_at - started,
            "answer": None if answered is None else answered.get("state"),
            "exit": code,
            "re_signed": re_signed,
            "refresh_in_flight": in_flight,
            "restore_seen": seen,
        }
    finally:
        if daemon is not None:
            daemon.kill()


def summary(values):
    ms = [v * 1000 for v in values]
    return statistics.median(ms), min(ms), max(ms)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--a", required=True, help="daemon A (the anchor)")
    parser.add_argument("--b", required=True, help="daemon B")
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--source", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        help="the source tree whose tests/platform/standin.py is run")
    parser.add_argument("--work", help="folder for the run (default: a new temporary one)")
    parser.add_argument("--ends", default="shutdown,closed_input", help="of shutdown, closed_input, sigterm")
    parser.add_argument("--json", help="every run's figures, written here")
    args = parser.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="daemon-end-bench-")
    os.makedirs(work, exist_ok=True)
    home = os.path.join(work, "home")
    runtime = os.path.join(work, "run")
    for folder in (os.path.join(home, "share"), os.path.join(home, "config"), runtime,
                   os.path.join(work, "standin")):
        os.makedirs(folder, exist_ok=True)
    os.chmod(runtime, 0o700)
    standin = StandIn(os.path.abspath(args.source), os.path.join(work, "standin"))
    env = dict(os.environ)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.update({"XDG_RUNTIME_DIR": runtime, "XDG_DATA_HOME": os.path.join(home, "share"),
                "XDG_CONFIG_HOME": os.path.join(home, "config"),
                "VANTOR_PLATFORM_ENDPOINTS": standin.endpoints_file})
    builds = {"A": os.path.abspath(args.a), "B": os.path.abspath(args.b)}
    dirs = {True: os.path.join(work, "data-signed-in"), False: os.path.join(work, "data-signed-out")}
    for d in dirs.values():
        os.makedirs(d, exist_ok=True)
        os.chmod(d, 0o700)

    results = []
    try:
        # The saved sign-in, once, outside every timed run.
        first = Daemon(builds["A"], dirs[True], env, os.path.join(work, "daemon-A.stderr"))
        try:
            first.wait_answering()
            first.watch_until({"signed_out"})
            sign_in_with_password(standin, first)
            first.request('"shutdown"')
            first.wait_exit(15)
            first.reap()
        except BaseException:
            first.kill()
            raise
        ends = args.ends.split(",")
        for i in range(args.runs):
            for end_kind in ends:
                for signed in (True, False):
                    order = ("A", "B") if i % 2 == 0 else ("B", "A")
                    for build in order:
                        r = one_run(standin, builds[build], dirs[signed], env,
                                    os.path.join(work, "daemon-%s.stderr" % build), signed, end_kind)
                        r.update({"build": build, "end": end_kind, "signed_in": signed, "round": i})
                        results.append(r)
                        print(json.dumps(r), flush=True)
    finally:
        standin.close()
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)

    print()
    print("A = %s\nB = %s\nruns per build and case: %d" % (builds["A"], builds["B"], args.runs))
    print("%-13s %-10s %-5s %9s %9s %9s   %s" % ("end", "sign-in", "build", "median ms", "min ms", "max ms",
                                                  "notes"))
    for end_kind in ends:
        for signed in (True, False):
            medians = {}
            for build in ("A", "B"):
                rows = [r for r in results if r["end"] == end_kind and r["signed_in"] == signed
                        and r["build"] == build]
                med, lo, hi = summary([r["seconds"] for r in rows])
                medians[build] = med
                notes = []
                if any(r["exit"] != 0 for r in rows):
                    notes.append("exit codes %s" % sorted({r["exit"] for r in rows}))
                if any(r["re_signed"] for r in rows):
                    notes.append("%d signed in again by password" % sum(r["re_signed"] for r in rows))
                if any(r["refresh_in_flight"] for r in rows):
                    notes.append("%d with a refresh in flight" % sum(bool(r["refresh_in_flight"]) for r in rows))
                during = sum(bool(r["requests_during_end"]) for r in rows)
                if during:
                    notes.append("%d with requests during the end" % during)
                slow = [r["seconds"] for r in rows if r["seconds"] > 0.012]
                notes.append("%d over 12 ms" % len(slow))
                answers = [r["answer_seconds"] for r in rows if r["answer_seconds"] is not None]
                if answers:
                    notes.append("answer median %.1f ms" % (statistics.median(answers) * 1000))
                print("%-13s %-10s %-5s %9.1f %9.1f %9.1f   %s" % (end_kind, "yes" if signed else "no", build,
                                                                  med, lo, hi, "; ".join(notes)))
            print("%-13s %-10s %-5s %9.3f" % (end_kind, "yes" if signed else "no", "B/A", medians["B"] / medians["A"]))


if __name__ == "__main__":
    main()
