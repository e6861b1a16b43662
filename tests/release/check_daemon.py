#!/usr/bin/python3
"""Checks a release build's daemon, configured as CI configures it (no
reviewed mods release named), for what only test builds may hold: no
address under example.org and no all-zero source commit among its strings
(the test mods manifest), and, started on a data directory of its own, a
`mod` answer with the phase "unavailable" and a check refused.

check_daemon.py DAEMON
"""
import hashlib
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time


def fail(message):
    print(f"release check: {message}", file=sys.stderr)
    sys.exit(1)


def strings(path):
    with open(path, "rb") as f:
        data = f.read()
    return [m.group().decode("ascii") for m in re.finditer(rb"[\x20-\x7e]{6,}", data)]


def exchange(runtime, data, command):
    name = "vantor-desktop-" + hashlib.sha256(os.path.realpath(data).encode()).hexdigest()
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(5)
        # By its name inside the folder: the whole path may be longer than a
        # socket address holds.
        os.chdir(runtime)
        s.connect(name)
        body = json.dumps({"version": 16, "command": command}, separators=(",", ":")).encode()
        s.sendall(struct.pack(">I", len(body)) + body)
        head = b""
        while len(head) < 4:
            head += s.recv(4 - len(head)) or fail("the daemon closed the connection")
        size = struct.unpack(">I", head)[0]
        answer = b""
        while len(answer) < size:
            answer += s.recv(size - len(answer)) or fail("the daemon closed the connection")
        return json.loads(answer)


def main():
    daemon = sys.argv[1]
    found = strings(daemon)
    for text in found:
        if "example.org" in text:
            fail(f"an example.org address in {daemon}: {text[:120]}")
        if "0" * 40 in text:
            fail(f"an all-zero commit in {daemon}: {text[:120]}")
    folder = tempfile.mkdtemp(prefix="vantor-release-check-")
    try:
        runtime = os.path.join(folder, "run")
        data = os.path.join(folder, "data")
        os.makedirs(runtime, mode=0o700)
        os.makedirs(data, mode=0o700)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder, "XDG_RUNTIME_DIR": runtime,
               "XDG_DATA_HOME": os.path.join(folder, "share"), "XDG_CONFIG_HOME": os.path.join(folder, "config")}
        process = subprocess.Popen([daemon, "--data-dir", data], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=env)
        try:
            answer = None
            for _ in range(100):
                try:
                    answer = exchange(runtime, data, {"mod": {"action": {"kind": "status"}}})
                    break
                except OSError:
                    time.sleep(0.1)
            if answer is None:
                fail("the daemon did not answer")
            snapshot = answer.get("snapshot") or {}
            if answer.get("state") != "mod" or snapshot.get("phase") != "unavailable":
                fail(f"its mod answer is {answer}")
            check = exchange(runtime, data, {"mod": {"action": {"kind": "check"}}})
            if check.get("state") != "mod_rejected":
                fail(f"a check was not refused: {check}")
        finally:
            process.stdin.close()
            try:
                process.wait(15)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"release check: {daemon}: {len(found)} strings, none from a test manifest; mod answers "
          f"{json.dumps(snapshot, separators=(',', ':'))}")


if __name__ == "__main__":
    main()
