"""What the WebDriver tests of the real program share: waiting, a free
port, JSON over HTTP (the WebDriver's and the stand-in's control calls) and
a blank-picture check."""
import json
import socket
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
