#!/usr/bin/python3
"""A daemon for the desktop program's tests, started by the program as its
own helper (`vantor-desktop-daemon --data-dir DIR`): it answers the
connection's watches with a signed-in player, an empty library and social
home, and a game's purchase prompt that the test scripts, and records every
request it reads.

The test talks to it through the folder named by VANTOR_FAKE_DAEMON (made
before the program starts):
- `requests.jsonl`: each request's command, one JSON line each, as read;
- `prompt.json`: written by the test, the prompt (or null) that the
  checkout watch is sent next; read every 100 ms.
A `game_checkout` decision is recorded and answered with the prompt in the
state it leads to ("confirm" → "purchased", "cancel" or "dismiss" → no
prompt), sent to the watch as well. Every other command is rejected. It
ends when its standard input does, as the daemon does.
"""
import hashlib
import json
import os
import socket
import struct
import sys
import threading
import time

VERSION = 16
PLAYER = {"userId": "p_road", "name": "Road Player", "handle": "road_player"}
FOLDER = os.environ["VANTOR_FAKE_DAEMON"]

lock = threading.Lock()
checkout = {"revision": 1, "prompt": None}
watchers = []


def frame(state, **fields):
    body = json.dumps(dict({"state": state, "version": VERSION}, **fields)).encode()
    return struct.pack(">I", len(body)) + body


def read_exact(conn, size):
    data = b""
    while len(data) < size:
        chunk = conn.recv(size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def record(command):
    with lock, open(os.path.join(FOLDER, "requests.jsonl"), "a", encoding="utf-8") as f:
        f.write(json.dumps(command) + "\n")


def publish():
    """The current snapshot to every checkout watch (lock held)."""
    data = frame("game_checkout", checkout=checkout)
    for conn in list(watchers):
        try:
            conn.sendall(data)
        except OSError:
            watchers.remove(conn)


def set_prompt(prompt):
    checkout["revision"] += 1
    checkout["prompt"] = prompt
    publish()


def decide(action):
    prompt = checkout["prompt"]
    if prompt is None or prompt["id"] != action.get("promptId"):
        return frame("game_checkout_rejected", problem="expired")
    kind = action.get("kind")
    if kind == "confirm":
        if action.get("version") != prompt["version"]:
            return frame("game_checkout_rejected", problem="changed")
        set_prompt(dict(prompt, state="purchased", decided=True, version=prompt["version"] + 1))
    elif kind in ("cancel", "dismiss"):
        set_prompt(None)
    return frame("game_checkout", checkout=checkout)


def sparks_snapshot():
    return {"playerId": PLAYER["userId"], "balance": {"amount": 500, "revision": 1},
            "catalog": {"sandbox": True, "packs": [], "canPurchaseSparks": True, "purchaseBlockReason": ""},
            "pending": None, "checkout": None, "problem": None}


def answer(command):
    """The frame for one command, and whether the connection stays a watch."""
    name = command if isinstance(command, str) else next(iter(command), None)
    body = None if isinstance(command, str) else command[name]
    if name == "watch":
        return frame("ready", instance=f"{os.getpid()}-1", pid=os.getpid(), host_interface_version=6), True
    if name == "account_watch":
        return frame("account", account={"revision": 1, "status": "signed_in", "player": PLAYER,
                                         "problem": None, "deleteAfter": None}), True
    if name == "library_watch":
        return frame("library", library={
            "revision": 1, "playerId": PLAYER["userId"], "target": "windows-amd64", "items": [], "updates": [],
            "preferences": {"notifications": True, "bytesPerSecond": 0, "pauseWhilePlaying": False,
                            "scheduleStart": 0, "scheduleEnd": 0, "pauseUpdates": False},
            "storage": {"usedBytes": 0, "availableBytes": 1 << 40, "reclaimableBytes": 0,
                        "location": os.path.join(FOLDER, "Games")}, "checkingUpdates": False, "movingStorage": False, "managementProblem": None}), True
    if name == "social_watch":
        return frame("social", social={
            "revision": 1, "availability": "available", "playerId": PLAYER["userId"], "problem": None,
            "live": True, "friends": [], "incomingRequests": [], "outgoingRequests": [], "blocked": [],
            "presenceSettings": {"shareActivity": True, "revision": 0}, "party": None, "incomingInvitations": [], "outgoingInvitations": [],
            "conversations": [], "outbox": [], "messagesUnread": 0, "inboxUnread": 0, "messagesRevision": 0,
            "partyChatRevision": 0, "inboxRevision": 0, "presentation": None, "consent": None,
            "navigation": None}), True
    if name == "game_checkout_watch":
        return frame("game_checkout", checkout=checkout), True
    if name == "game_checkout" and body.get("player_id") == PLAYER["userId"]:
        return decide(body.get("action") or {}), False
    if name == "sparks" and body.get("player_id") == PLAYER["userId"]:
        return frame("sparks", snapshot=sparks_snapshot(), checkout_url=None, account_revision=0), False
    return frame("rejected", code="catalog_unavailable"), False


def serve(conn):
    with conn:
        header = read_exact(conn, 4)
        if header is None:
            return
        body = read_exact(conn, struct.unpack(">I", header)[0])
        if body is None:
            return
        command = json.loads(body).get("command")
        record(command)
        with lock:
            data, watch = answer(command)
            conn.sendall(data)
            name = command if isinstance(command, str) else next(iter(command), None)
            if watch and name == "game_checkout_watch":
                watchers.append(conn)
        if watch:
            # A watch is held until the program lets it go.
            while conn.recv(4096):
                pass
            with lock:
                if conn in watchers:
                    watchers.remove(conn)


def follow_script():
    path = os.path.join(FOLDER, "prompt.json")
    seen = None
    while True:
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError:
            text = None
        if text and text != seen:
            seen = text
            with lock:
                set_prompt(json.loads(text))
        time.sleep(0.1)


def main():
    sys.stderr = open(os.path.join(FOLDER, "fake-daemon.log"), "a", encoding="utf-8", buffering=1)
    data_dir = sys.argv[sys.argv.index("--data-dir") + 1]
    os.makedirs(data_dir, mode=0o700, exist_ok=True)
    name = "vantor-desktop-" + hashlib.sha256(os.path.realpath(data_dir).encode()).hexdigest()
    # Bound by its name inside the folder: the whole path may be longer
    # than a socket address holds.
    os.chdir(os.environ["XDG_RUNTIME_DIR"])
    path = name
    if os.path.exists(path):
        os.unlink(path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    old_mask = os.umask(0o177)
    try:
        server.bind(path)
    finally:
        os.umask(old_mask)
    server.listen(16)
    threading.Thread(target=follow_script, daemon=True).start()

    def accept():
        while True:
            conn, _ = server.accept()
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    sys.stdin.buffer.read()
    os.unlink(path)


if __name__ == "__main__":
    main()
