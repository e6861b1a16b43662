"""What the WebDriver tests of the real program share: waiting, a free
port, JSON over HTTP (the WebDriver's and the stand-in's control calls), the
stand-in, WebKitGTK's WebDriver and its sessions, and a blank-picture
check."""
import json
import os
import shutil
import signal
import socket
import subprocess
import struct
import time
import urllib.error
import urllib.request
import zlib


def wait_until(condition, seconds=60.0, step=0.2):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def http(method, url, body=None, timeout=60):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(url, data=data, method=method, headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as answer:
            text = answer.read().decode()
    except urllib.error.HTTPError as error:
        text = error.read().decode()
    return json.loads(text) if text else None


def distinct_bytes(png):
    """Distinct byte values of a PNG's pixel data: a blank picture has very few."""
    at, chunks = 8, []
    while at < len(png):
        (length,) = struct.unpack(">I", png[at:at + 4])
        if png[at + 4:at + 8] == b"IDAT":
            chunks.append(png[at + 8:at + 8 + length])
        at += length + 12
    return len(set(zlib.decompress(b"".join(chunks))))


DRIVER = shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver"


def start_standin(standin, folder, *options):
    """The stand-in serving from folder: its process (which ends when its
    input closes), its endpoints file and the endpoints."""
    process = subprocess.Popen(["/usr/bin/python3", standin, "--dir", folder, *options], stdin=subprocess.PIPE)
    endpoints_file = os.path.join(folder, "endpoints.json")
    assert wait_until(lambda: os.path.exists(endpoints_file), 30), "the stand-in starts"
    time.sleep(0.2)
    with open(endpoints_file, encoding="utf-8") as f:
        return process, endpoints_file, json.load(f)


def stop_standin(process):
    process.stdin.close()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def start_driver(env):
    """WebKitGTK's WebDriver in a process group of its own, and its address once it is ready."""
    port = free_port()
    process = subprocess.Popen([DRIVER, f"--port={port}", "--host=127.0.0.1"], env=env, start_new_session=True)
    address = f"http://127.0.0.1:{port}"

    def ready():
        try:
            return http("GET", address + "/status", timeout=2)["value"]["ready"]
        except (OSError, ValueError, KeyError, TypeError):
            return False

    assert wait_until(ready, 30), "the WebDriver listens"
    return process, address


def stop_driver(process):
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(10)
        except (subprocess.TimeoutExpired, ProcessLookupError):
            process.kill()
            process.wait()


def new_session(driver, program):
    """A session driving the program (test builds honour "--automation"): its address."""
    session = http("POST", driver + "/session", {"capabilities": {"alwaysMatch": {
        "webkitgtk:browserOptions": {"binary": program, "args": ["--automation"]}}}}, timeout=120)
    value = session.get("value", {})
    assert "sessionId" in value, f"a session starts: {session}"
    return f"{driver}/session/{value['sessionId']}"


def end_session(session):
    try:
        http("DELETE", session, timeout=30)
    except OSError:
        pass
