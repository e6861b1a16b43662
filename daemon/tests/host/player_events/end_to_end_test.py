#!/usr/bin/python3
"""Platform bodies to a game's player events, end to end.

The stand-in (tests/platform/player_events.py) serves a game's player-state
snapshot, its pages of unacknowledged purchase requests and its realtime
WebSocket from JSON fixtures; a Python client fetches them over TLS, as the
player-events stream does, and feeds the bodies to the driver, which writes
the game's varint-delimited `PlayerEvent`s. protoc reads every message out.

Usage: end_to_end_test.py DRIVER STANDIN PROTO_DIR
"""

import asyncio
import json
import os
import shutil
import ssl
import struct
import subprocess
import sys
import tempfile
import unittest
import urllib.request

DRIVER, STANDIN, PROTO_DIR = sys.argv[1:4]
del sys.argv[1:4]

SNAPSHOT = {
    "playerId": "player-1", "gameId": "g1", "cursor": "c0",
    "snapshot": {
        "joins": [{"joinOperationId": "op1", "targetKind": "queue", "stage": "reserving", "version": "3",
                   "queue": "ranked", "start": {"attempt": 1, "region": "eu-west", "reason": "first"}}],
        "ratings": [{"queue": "ranked", "system": "elo", "current": {"value": "-20", "games": "4", "version": "2"}}],
        "inventories": [{"inventoryId": "bag", "version": "18446744073709551615"}],
    },
}

PAGES = [
    {"items": [{"requestId": "r1", "gameId": "g1", "gameName": "G", "version": "2", "state": "CHECKOUT_STATE_PURCHASED",
                "expiresAt": "2030-01-01T00:00:00Z", "totalSparks": "5",
                "receipt": {"receiptId": "rc1", "completedAt": "2024-05-01T08:30:00Z", "totalSparks": "5",
                            "items": [{"offerId": "o1", "ownedItemIds": ["i1"]}]}}],
     "nextCursor": "page-2"},
    {"items": [{"requestId": "r2", "gameId": "g1", "gameName": "G", "version": "1", "state": "CHECKOUT_STATE_DECLINED",
                "expiresAt": "2030-01-01T00:00:00Z", "errorCode": "denied"}],
     "nextCursor": ""},
]


def envelope(type_, **payload):
    return dict({"eventId": "e", "type": type_, "occurredAt": "2024-05-01T00:00:00Z"}, **payload)


FRAMES = [
    {"type": "control.events", "cursor": "c1", "events": [
        envelope("join.status", joinStatus={"joinOperationId": "op1", "targetKind": "world", "stage": "ready",
                                            "version": "4",
                                            "reservation": {"worldId": "w1", "sessionId": "s1", "region": "eu",
                                                            "connectionGeneration": "7", "grantVersion": "1"}}),
        envelope("party.changed", partyChanged={}),
        envelope("friends.changed", friendsChanged={}),
        envelope("dm.changed", messagingRevision={"revision": "9"}),
        envelope("channel.changed", channelRevision={"worldId": "w1", "revision": "3"}),
        envelope("inventory.changed", inventoryRevision={"inventoryId": "bag", "version": "2"}),
        envelope("sparks_purchase.status", sparksPurchaseStatus={
            "requestId": "sp1", "gameId": "g1", "version": "1", "state": "purchased",
            "receipt": {"receiptId": "rc", "completedAtUnixMsec": "1", "sparksCredited": "100",
                        "provider": "google_play"}}),
        envelope("session.leave_completed", leaveCompletion={
            "receipt": {"operationId": "lv1", "sessionId": "s1", "connectionGeneration": "7",
                        "acceptedAt": "2024-05-01T10:00:00+02:00"},
            "completedAt": "2024-05-01T08:30:00Z", "proof": "complete_roster"}),
        envelope("account.rating_committed.v1", ratingCommitted={
            "matchId": "m", "settlementId": "st", "sessionId": "s1", "queue": "ranked", "system": "elo",
            "before": {"value": "1500", "games": "10", "version": "4"},
            "after": {"value": "1490", "games": "11", "version": "5"}, "delta": "-10", "committedAtUnixMsec": "9"}),
    ]},
    {"type": "control.alive", "cursor": "c1"},
]

EXPECTED_TYPES = ["control.snapshot", "purchase.status", "purchase.status", "join.status", "party.changed",
                  "friends.changed", "dm.changed", "channel.changed", "inventory.changed", "sparks_purchase.status",
                  "session.leave_completed", "account.rating_committed.v1", "control.heartbeat"]


def varint_messages(data):
    messages, at = [], 0
    while at < len(data):
        size = shift = 0
        while True:
            byte = data[at]
            at += 1
            size |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                break
        messages.append(data[at:at + size])
        at += size
    return messages


def protoc_decode(message):
    done = subprocess.run(["protoc", "--decode=vantor.platform.v1.PlayerEvent", f"-I{PROTO_DIR}",
                           "player_event.proto"], input=message, capture_output=True, check=True)
    return done.stdout.decode()


class PlayerEventsEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vantor-player-events-")
        cls.addClassCleanup(shutil.rmtree, cls.dir, True)
        cls.standin = subprocess.Popen(["/usr/bin/python3", STANDIN, "--dir", cls.dir], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE)
        assert cls.standin.stdout.readline().strip() == b"ready"
        with open(os.path.join(cls.dir, "endpoints.json"), encoding="utf-8") as f:
            endpoints = json.load(f)
        cls.api = endpoints["api_origin"]
        cls.control = f"http://127.0.0.1:{endpoints['control_port']}"
        cls.tls = ssl.create_default_context(cafile=endpoints["ca_bundle"])

    @classmethod
    def tearDownClass(cls):
        cls.standin.stdin.close()
        cls.standin.wait(10)
        cls.standin.stdout.close()

    def script(self, game, frames, pages=PAGES):
        request = urllib.request.Request(self.control + "/player-events", method="POST",
                                         data=json.dumps({"game": game, "snapshot": SNAPSHOT, "pages": pages,
                                                          "frames": frames}).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            answer.read()

    def get(self, path):
        with urllib.request.urlopen(self.api + path, context=self.tls, timeout=10) as answer:
            self.assertEqual(answer.headers["Content-Type"], "application/protobuf")
            return answer.read()

    def bodies(self, game):
        """The stream's fetches: the snapshot, the pages by cursor, the WebSocket's binary messages."""
        out = [(b"s", self.get(f"/v1/games/{game}/player-state"))]
        cursor = ""
        while True:
            query = "state=unacknowledged&limit=1" + (f"&cursor={cursor}" if cursor else "")
            page = self.get(f"/v1/games/{game}/economy/purchase-requests?{query}")
            out.append((b"p", page))
            cursor = self.next_cursor(page)
            if not cursor:
                break
        out += [(b"r", frame) for frame in asyncio.run(self.realtime())]
        return out

    def next_cursor(self, page):
        # Field 2 of the page; found with protoc rather than by hand.
        done = subprocess.run(["protoc", "--decode=vantor.platform.v1.CheckoutRecoveryPage", f"-I{PROTO_DIR}",
                               "commerce.proto"], input=page, capture_output=True, check=True)
        for line in done.stdout.decode().splitlines():
            if line.startswith("next_cursor:"):
                return json.loads(line.split(":", 1)[1])
        return ""

    async def realtime(self):
        import aiohttp
        frames = []
        async with aiohttp.ClientSession() as session:
            async with session.ws_connect(self.api.replace("https://", "wss://") + "/v1/realtime", ssl=self.tls,
                                          protocols=("vantor.realtime.v2",)) as socket:
                self.assertEqual(socket.protocol, "vantor.realtime.v2")
                async for message in socket:
                    self.assertEqual(message.type, aiohttp.WSMsgType.BINARY)
                    frames.append(message.data)
        return frames

    def drive(self, bodies):
        data = b"".join(kind + struct.pack(">I", len(body)) + body for kind, body in bodies)
        done = subprocess.run([DRIVER], input=data, capture_output=True, timeout=60)
        return done.returncode, [protoc_decode(m) for m in varint_messages(done.stdout)]

    def test_every_body_reaches_the_game_as_events(self):
        self.script("g1", FRAMES)
        status, events = self.drive(self.bodies("g1"))
        self.assertEqual(status, 0)
        types = [json.loads(e.splitlines()[1].split(":", 1)[1]) for e in events]
        self.assertEqual(types, EXPECTED_TYPES)
        for version, event in enumerate(events, start=1):
            self.assertIn(f'cursor: "e1_{version}"\n', event)
            self.assertIn('player_id: "player-1"\n', event)
        self.assertIn("inventory_id: \"bag\"\n    version: 18446744073709551615", events[0])
        self.assertIn("value: -20", events[0])
        self.assertIn("state: CHECKOUT_STATE_PURCHASED", events[1])
        self.assertIn("completed_at_unix_msec: 1714552200000", events[1])
        self.assertIn('error_code: "denied"', events[2])
        self.assertIn("party {\n}", events[4])
        self.assertIn("friends {\n}", events[5])
        self.assertIn("dm {\n  revision: 9\n}", events[6])
        self.assertIn('channel {\n  handle_id: "w1"\n  revision: 3\n}', events[7])
        self.assertIn("provider: PAYMENT_PROVIDER_GOOGLE_PLAY", events[9])
        self.assertIn('proof: "complete_roster"', events[10])
        self.assertIn("delta: -10", events[11])
        self.assertNotIn("{", events[12])

    def test_a_refused_frame_ends_the_batch(self):
        frames = [{"type": "control.events", "cursor": "c1", "events": [
            envelope("party.changed", partyChanged={}),
            envelope("inventory.changed", inventoryRevision={"inventoryId": "bag", "version": "0"}),
            envelope("friends.changed", friendsChanged={}),
        ]}]
        self.script("g2", frames, pages=[{"items": [], "nextCursor": ""}])
        status, events = self.drive(self.bodies("g2"))
        self.assertEqual(status, 1)
        self.assertEqual([e.splitlines()[1] for e in events],
                         ['type: "control.snapshot"', 'type: "party.changed"'])

    def test_a_refused_message_ends_the_stream(self):
        frames = [{"type": "control.events", "cursor": "c1", "events": [envelope("party.changed", friendsChanged={})]},
                  {"type": "control.alive", "cursor": "c1"}]
        self.script("g3", frames, pages=[{"items": [], "nextCursor": ""}])
        status, events = self.drive(self.bodies("g3"))
        self.assertEqual(status, 2)
        self.assertEqual([e.splitlines()[1] for e in events], ['type: "control.snapshot"'])


if __name__ == "__main__":
    unittest.main()
