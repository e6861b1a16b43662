#!/usr/bin/python3
"""The player-events stream benchmark's Python side.

  messages DIR COUNT EVENTS   writes DIR/realtime.json (the stand-in's
                              realtime config: the messages sent one by
                              one, then a close) and DIR/messages.bin
                              (the messages, each behind a 4-byte length)
  reader COUNT EVENTS         the game: GET /v1/events on
                              $VANTOR_PLAYER_HOST_SOCKET; at the end the
                              arrival (time.monotonic) of the last frame of
                              each of the last COUNT messages of EVENTS
  relay DIR                   the anchor: the same messages length-prefixed
                              (varint) over an AF_UNIX socket to a reader in
                              a child process; prints {"sends", "arrivals"}
"""

import json
import os
import socket
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def read_frames(sock, skip, expected, arrivals):
    """Reads varint-delimited records after `skip` bytes until `expected` or the end."""
    buf = b""
    while len(buf) < skip:
        chunk = sock.recv(1 << 20)
        if not chunk:
            return
        buf += chunk
    buf = buf[skip:]
    at = 0
    while expected is None or len(arrivals) < expected:
        # One record whole in `buf`, else read more.
        size = shift = 0
        pos = at
        complete = False
        while pos < len(buf):
            byte = buf[pos]
            pos += 1
            size |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                complete = pos + size <= len(buf)
                break
        if complete:
            at = pos + size
            arrivals.append(time.monotonic())
            continue
        chunk = sock.recv(1 << 20)
        if not chunk:
            return
        buf = buf[at:] + chunk
        at = 0


def varint(n):
    out = b""
    while n >= 0x80:
        out += bytes([(n & 0x7F) | 0x80])
        n >>= 7
    return out + bytes([n])


def messages(out_dir, count, events):
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "platform"))
    os.environ.setdefault("PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION", "python")
    import player_events
    frame = player_events.message("RealtimeServerFrame")
    bodies = []
    for number in range(count):
        frame.Clear()
        frame.type = "control.events"
        frame.cursor = f"c{number + 1}"
        for index in range(events):
            envelope = frame.events.add()
            envelope.event_id = f"e{number}-{index}"
            envelope.type = "inventory.changed"
            envelope.occurred_at = "2024-05-01T00:00:00Z"
            envelope.inventory_revision.inventory_id = f"bag-{index}"
            envelope.inventory_revision.version = number + 1
        bodies.append(frame.SerializeToString())
    steps = [{"messagesFile": os.path.join(out_dir, "messages.bin")}, {"delayMs": 500}, {"close": True}]
    with open(os.path.join(out_dir, "realtime.json"), "w", encoding="utf-8") as f:
        json.dump({"default": {"onAuthenticate": steps}}, f)
    with open(os.path.join(out_dir, "messages.bin"), "wb") as f:
        for body in bodies:
            f.write(struct.pack(">I", len(body)) + body)


def reader(count, events):
    sock = socket.socket(socket.AF_UNIX)
    sock.connect(os.environ["VANTOR_PLAYER_HOST_SOCKET"])
    sock.sendall(b"GET /v1/events HTTP/1.1\r\nHost: game\r\nAccept: application/protobuf\r\n\r\n")
    arrivals = []
    read_frames(sock, 99, None, arrivals)
    # The realtime frames come last; a message's last frame is its arrival.
    frames = arrivals[len(arrivals) - count * events:] if len(arrivals) >= count * events else []
    print("arrivals=" + json.dumps(frames[events - 1::events]), flush=True)
    time.sleep(300)


def relay(out_dir):
    bodies = []
    with open(os.path.join(out_dir, "messages.bin"), "rb") as f:
        data = f.read()
    at = 0
    while at < len(data):
        (size,) = struct.unpack(">I", data[at:at + 4])
        bodies.append(data[at + 4:at + 4 + size])
        at += 4 + size
    path = os.path.join(out_dir, "relay.sock")
    if os.path.exists(path):
        os.unlink(path)
    server = socket.socket(socket.AF_UNIX)
    server.bind(path)
    server.listen(1)
    child = subprocess.Popen([sys.executable, __file__, "relay-reader", path, str(len(bodies))],
                             stdout=subprocess.PIPE)
    conn, _ = server.accept()
    sends = []
    for body in bodies:
        sends.append(time.monotonic())
        conn.sendall(varint(len(body)) + body)
    conn.close()
    arrivals = json.loads(child.stdout.read())
    child.wait()
    print(json.dumps({"sends": sends, "arrivals": arrivals}))


def relay_reader(path, count):
    sock = socket.socket(socket.AF_UNIX)
    sock.connect(path)
    arrivals = []
    read_frames(sock, 0, count, arrivals)
    print(json.dumps(arrivals), flush=True)


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "messages":
        messages(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif mode == "reader":
        reader(int(sys.argv[2]), int(sys.argv[3]))
    elif mode == "relay":
        relay(sys.argv[2])
    elif mode == "relay-reader":
        relay_reader(sys.argv[2], int(sys.argv[3]))
