#!/usr/bin/python3
"""The turn stream's rules written again, independently, in Python: the
event-stream decoder and the readers of the seven events, fed a stream in
given pieces as the daemon's turn is. One input per line (hex): the piece
sizes, comma-separated, a newline, then the stream's bytes. One output per
line (hex): a JSON array of the events the turn sends, in the desktop's
form, followed by "invalid_response" when the turn stops on a fault.

Store games and items are not ported: the caller's streams hold none."""

import json
import re
import sys

LIMIT = 262144
ULID = re.compile(r"[0-9A-HJKMNP-TV-Z]{26}")
DATE = re.compile(r"(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|[+-](\d{2}):(\d{2}))")
CREATE = "https://web.test/create?prompt="


class Fault(Exception):
    pass


class Decoder:
    def __init__(self):
        self.buffer = b""
        self.name = None
        self.data = []
        self.size = 0

    def feed(self, chunk):
        self.buffer += chunk
        events = []
        while True:
            cut = None
            for i, byte in enumerate(self.buffer):
                if byte == 0x0A:
                    cut = (i, i + 1)
                    break
                if byte == 0x0D:
                    if i + 1 == len(self.buffer):
                        break  # a CR at the end waits for what follows
                    cut = (i, i + 2 if self.buffer[i + 1] == 0x0A else i + 1)
                    break
            if cut is None:
                break
            raw, self.buffer = self.buffer[:cut[0]], self.buffer[cut[1]:]
            try:
                line = raw.decode("utf-8")
            except UnicodeDecodeError:
                raise Fault()
            self.line(line, events)
        if len(self.buffer) > LIMIT:
            raise Fault()
        return events

    def line(self, line, events):
        if line == "":
            if self.data:
                events.append((self.name or "message", "\n".join(self.data)))
            self.name, self.data, self.size = None, [], 0
            return
        if line.startswith(":"):
            return
        field, _, value = line.partition(":")
        if value.startswith(" "):
            value = value[1:]
        if field == "event":
            self.name = value
        elif field == "data":
            self.data.append(value)
            self.size += len(value.encode()) + 1
            if self.size > LIMIT:
                raise Fault()


def chars(text, n):
    return text[:n].strip()


def single_line(text, n):
    return chars(text.replace("\r", " ").replace("\n", " "), n)


def ulid(text, prefix):
    return isinstance(text, str) and text.startswith(prefix) and len(text) == len(prefix) + 26 and \
        ULID.fullmatch(text[len(prefix):]) is not None


def token_id(text):
    return isinstance(text, str) and 1 <= len(text) <= 128 and re.fullmatch(r"[A-Za-z0-9_-]+", text) is not None


def lower_name(text, digits):
    rest = "a-z0-9_" if digits else "a-z_"
    return isinstance(text, str) and len(text) <= 40 and re.fullmatch(f"[a-z][{rest}]*", text) is not None


def date(text):
    m = DATE.fullmatch(text)
    if not m:
        return False
    year, month, day, hour, minute, second = (int(g) for g in m.groups()[:6])
    days = [31, 29 if year % 4 == 0 and (year % 100 or year % 400 == 0) else 28, 31, 30, 31, 30, 31, 31, 30, 31,
            30, 31]
    if not 1 <= month <= 12 or not 1 <= day <= days[month - 1] or hour > 23 or minute > 59 or second > 59:
        return False
    if m.group(9) and (int(m.group(9)) > 23 or int(m.group(10)) > 59):
        return False
    return True


def text_of(obj, key):
    value = obj.get(key) if isinstance(obj, dict) else None
    return value if isinstance(value, str) else None


def blocks(value):
    out = []
    for element in value[:8]:
        if not isinstance(element, dict) or element.get("type") != "create":
            continue  # games and items are not ported
        create = element.get("create")
        prompt = text_of(create, "prompt")
        href = text_of(create, "href")
        if prompt is None or href is None or not href.startswith(CREATE):
            continue
        prompt = chars(prompt, 8000)
        if prompt and not any(b["kind"] == "create" for b in out):
            out.append({"kind": "create", "prompt": prompt})
    return out


def turn(value):
    if not isinstance(value, dict):
        return None
    thread, turn_id, message, created, outcome = (text_of(value, k) for k in
                                                  ("threadId", "turnId", "message", "createdAt", "outcome"))
    if None in (thread, turn_id, message, created, outcome) or not ulid(thread, "sth_") or \
            not ulid(turn_id, "sat_") or len(created.encode()) > 64 or not date(created) or \
            outcome not in ("answered", "refused"):
        return None
    reply = value.get("reply")
    if not isinstance(reply, dict) or not isinstance(reply.get("actions"), list) or len(reply["actions"]) > 3 or \
            text_of(reply, "text") is None:
        return None
    out = {"threadId": thread, "turnId": turn_id, "message": chars(message, 500), "createdAt": created,
           "reply": {"text": chars(reply["text"], 1200), "outcome": outcome, "blocks": [], "actions": []}}
    if outcome == "answered":
        if not isinstance(reply.get("blocks"), list):
            return None
        out["reply"]["blocks"] = blocks(reply["blocks"])
        out["reply"]["actions"] = [a if isinstance(a, dict) else None for a in reply["actions"]]
    return out


def read(name, data):
    """An event, "skip", or raises Fault."""
    if name not in ("start", "text", "tool", "blocks", "action", "done", "error"):
        return "skip"
    try:
        value = json.loads(data)
    except ValueError:
        raise Fault()
    if name == "start":
        replay = value.get("replay") if isinstance(value, dict) else None
        if not ulid(text_of(value, "threadId"), "sth_") or not ulid(text_of(value, "turnId"), "sat_") or \
                not isinstance(replay, bool):
            raise Fault()
        return {"type": "start", "threadId": value["threadId"], "turnId": value["turnId"], "replay": replay}
    if name == "text":
        text = text_of(value, "text")
        if text is None or len(text) > 2000:
            raise Fault()
        return {"type": "text", "text": text}
    if name == "tool":
        fields = [text_of(value, k) for k in ("id", "name", "status", "label")]
        if None in fields or not token_id(fields[0]) or fields[2] not in ("running", "done", "error"):
            raise Fault()
        return {"type": "tool", "id": fields[0], "name": fields[1] if lower_name(fields[1], True) else "unknown",
                "status": fields[2], "label": single_line(fields[3], 60)}
    if name == "blocks":
        if not isinstance(value, dict) or not isinstance(value.get("blocks"), list):
            raise Fault()
        return {"type": "blocks", "blocks": blocks(value["blocks"])}
    if name == "action":
        index = value.get("index") if isinstance(value, dict) else None
        if type(index) is not int or index not in (0, 1, 2):
            raise Fault()
        if not isinstance(value.get("action"), dict):
            return "skip"
        return {"type": "action", "index": index, "action": value["action"]}
    if name == "done":
        read_turn = turn(value)
        if read_turn is None:
            raise Fault()
        return {"type": "done", "turn": read_turn}
    error = value.get("error") if isinstance(value, dict) else None
    code = text_of(error, "code")
    if code is None:
        raise Fault()
    reason = text_of(error, "reason")
    return {"type": "error", "code": code if lower_name(code, False) else "assistant_unavailable",
            "reason": reason if reason in ("environment_budget", "daily_cap", "provider") else None}


def turn_of(sizes, stream):
    decoder = Decoder()
    sent = []
    at = 0
    for size in sizes:
        chunk, at = stream[at:at + size], at + size
        if not chunk:
            break
        try:
            events = decoder.feed(chunk)
        except Fault:
            return sent + ["invalid_response"]
        for name, data in events:
            try:
                event = read(name, data)
            except Fault:
                return sent + ["invalid_response"]
            if event == "skip":
                continue
            sent.append(event)
            if event["type"] in ("done", "error"):
                return sent
    return sent


def main():
    with open(sys.argv[1]) as inputs:
        for line in inputs:
            raw = bytes.fromhex(line.strip())
            head, _, stream = raw.partition(b"\n")
            sizes = [int(s) for s in head.decode().split(",") if s]
            print(json.dumps(turn_of(sizes, stream), separators=(",", ":")).encode().hex())


main()
