#!/usr/bin/python3
"""The stand-in's social realtime WebSocket, with python3-websockets as a
second client: the subprotocol, frames both ways, pings, pushes, faults and
the log, and the authorisation route.

social_realtime_test.py STANDIN
"""
import asyncio
import datetime
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import unittest
import urllib.request

import websockets

HERE = os.path.dirname(os.path.abspath(__file__))
STANDIN = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "standin.py")
sys.path.insert(0, HERE)
os.environ.setdefault("PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION", "python")
import player_events  # noqa: E402  (the .proto files, compiled)

SUBPROTOCOL = "vantor.realtime.v2"


class SocialRealtimeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vantor-social-realtime-")
        cls.addClassCleanup(shutil.rmtree, cls.dir, True)
        cls.standin = subprocess.Popen(["/usr/bin/python3", STANDIN, "--dir", cls.dir], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE)
        assert cls.standin.stdout.readline().strip() == b"ready"
        with open(os.path.join(cls.dir, "endpoints.json"), encoding="utf-8") as f:
            cls.endpoints = json.load(f)
        cls.api = cls.endpoints["api_origin"]
        cls.tls = ssl.create_default_context(cafile=cls.endpoints["ca_bundle"])
        cls.control_origin = f"http://127.0.0.1:{cls.endpoints['control_port']}"

    @classmethod
    def tearDownClass(cls):
        cls.standin.stdin.close()
        cls.standin.wait(10)

    def control(self, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.control_origin + path, data=data,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.load(answer)

    def setUp(self):
        self.control("/reset", {})

    def url(self):
        return "wss://" + self.api[len("https://"):] + "/v1/realtime"

    @staticmethod
    def client_frame(kind, capability=None, cursor=None):
        frame = player_events.message("RealtimeClientFrame")
        frame.type = kind
        if capability is not None:
            frame.capability = capability
        if cursor is not None:
            frame.cursor = cursor
        return frame.SerializeToString()

    @staticmethod
    def server_frame(data):
        frame = player_events.message("RealtimeServerFrame")
        frame.ParseFromString(data)
        return frame

    def test_frames_pings_and_pushes(self):
        self.control("/social/realtime", {"default": {"onAuthenticate": [
            {"frame": {"type": "control.ready"}}, {"text": "hello"}]}})

        async def talk():
            async with websockets.connect(self.url(), subprotocols=[SUBPROTOCOL], ssl=self.tls,
                                          ping_interval=None) as ws:
                self.assertEqual(ws.subprotocol, SUBPROTOCOL)
                await ws.send(self.client_frame("authenticate", "cap-x", "m1"))
                self.assertEqual(self.server_frame(await ws.recv()).type, "control.ready")
                self.assertEqual(await ws.recv(), "hello")
                pong = await ws.ping(b"vantor")
                await asyncio.wait_for(pong, 5)
                pushed = await asyncio.get_running_loop().run_in_executor(None, lambda: self.control(
                    "/social/realtime/push", {"frame": {"type": "control.events", "events": [
                        {"type": "dm.changed", "messagingRevision": {"revision": "3"}}]}}))
                self.assertEqual(pushed, {"sent": True})
                frame = self.server_frame(await ws.recv())
                self.assertEqual(frame.events[0].messaging_revision.revision, 3)
                big = await asyncio.get_running_loop().run_in_executor(
                    None, lambda: self.control("/social/realtime/push", {"size": 131073}))
                self.assertEqual(big, {"sent": True})
                self.assertEqual(len(await ws.recv()), 131073)
                await asyncio.get_running_loop().run_in_executor(
                    None, lambda: self.control("/social/realtime/push", {"close": True}))
                with self.assertRaises(websockets.ConnectionClosedOK):
                    await ws.recv()

        asyncio.run(talk())
        log = self.control("/social/realtime/log")
        self.assertEqual(len(log["attempts"]), 1)
        kinds = [event["kind"] for event in log["events"]]
        self.assertEqual(kinds[:2], ["frame", "ping"])
        first = log["events"][0]
        self.assertEqual((first["type"], first["capability"], first["cursor"], first["fields"]),
                         ("authenticate", "cap-x", "m1", [1, 2, 3]))
        self.assertEqual(log["events"][1]["payload"], b"vantor".hex())

    def test_subprotocols_and_no_pong(self):
        self.control("/social/realtime", {"plans": [{"subprotocol": "vantor.realtime.v3"}, {"subprotocol": None},
                                                    {"pong": False}]})

        async def talk():
            with self.assertRaises(websockets.InvalidHandshake):
                async with websockets.connect(self.url(), subprotocols=[SUBPROTOCOL], ssl=self.tls):
                    pass
            async with websockets.connect(self.url(), subprotocols=[SUBPROTOCOL], ssl=self.tls,
                                          ping_interval=None) as ws:
                self.assertIsNone(ws.subprotocol)
            async with websockets.connect(self.url(), subprotocols=[SUBPROTOCOL], ssl=self.tls,
                                          ping_interval=None) as ws:
                pong = await ws.ping(b"x")
                with self.assertRaises(asyncio.TimeoutError):
                    await asyncio.wait_for(asyncio.shield(pong), 0.5)

        asyncio.run(talk())
        self.assertEqual(len(self.control("/social/realtime/log")["attempts"]), 3)

    def test_authorization_answers_while_on(self):
        self.control("/social/token", {"token": "token-rt", "playerId": "rt"})
        self.control("/social/model", {"playerId": "rt"})

        def authorize():
            request = urllib.request.Request(self.api + "/v1/social/realtime:authorize", data=b"{}", method="POST",
                                             headers={"Authorization": "Bearer token-rt",
                                                      "Content-Type": "application/json"})
            try:
                with urllib.request.urlopen(request, timeout=10, context=self.tls) as answer:
                    return answer.status, json.load(answer)
            except urllib.error.HTTPError as error:
                return error.code, None

        self.assertEqual(authorize()[0], 404)  # off until a test turns it on
        self.control("/social/realtime", {"lifetimeMs": 2500})
        status, body = authorize()
        self.assertEqual(status, 200)
        self.assertEqual((body["capability"], body["subprotocol"]), ("cap-1", SUBPROTOCOL))
        expires = datetime.datetime.fromisoformat(body["expiresAt"].replace("Z", "+00:00"))
        ahead = (expires - datetime.datetime.now(datetime.timezone.utc)).total_seconds()
        self.assertTrue(2.0 < ahead <= 2.5, ahead)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
