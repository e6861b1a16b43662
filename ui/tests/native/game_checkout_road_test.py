"""A running game's purchase in the real desktop program: the store's sample
game is a hosted program (Python) that opens its player-events stream and
asks its Player Host for a checkout; the player installs and plays it from
its store page, the purchase window opens over the game with the quote, a
real click confirms it there, and the platform's purchase request is bought
at its next version while the main window shows the purchase complete.

The program runs with "--automation" (test builds only) under WebKitGTK's
WebDriver, on a virtual display in a throw-away home (with-display.sh),
with its own daemon signed in on the seeded platform stand-in, whose
release answer for the sample game is scripted to the program below.
Checked by the page's DOM, the windows on the display, the daemon's log and
the stand-in's purchase requests; pictures go to VANTOR_TEST_OUTPUT.

game_checkout_road_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import os
import subprocess
import sys
import time
import unittest

from webdriver_support import (RoadPage, confirm_in_purchase_window, http, purchase_window_armed, purchase_windows,
                               wait_until)

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
GAME = "game_sample"
PROTOS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "daemon", "src",
                      "platform_protocol")

# The game: its events stream first (whose first readiness switches the
# daemon's checkout screen on: the game waits for the heartbeat after the
# snapshot), then one checkout request, its answer printed to its log.
GAME_PROGRAM = """#!/usr/bin/python3
import os, socket, threading, time
path = os.environ['VANTOR_PLAYER_HOST_SOCKET']
ready = threading.Event()
def messages(data):
    count, at = 0, 0
    while at < len(data):
        size, shift = 0, 0
        while at < len(data):
            byte = data[at]
            at += 1
            size |= (byte & 0x7f) << shift
            shift += 7
            if byte < 0x80:
                break
        if at + size > len(data):
            break
        at += size
        count += 1
    return count
def events():
    s = socket.socket(socket.AF_UNIX)
    s.connect(path)
    s.sendall(b'GET /v1/events HTTP/1.1\\r\\nHost: game\\r\\nAccept: application/protobuf\\r\\n\\r\\n')
    got = b''
    while chunk := s.recv(65536):
        got += chunk
        if b'\\r\\n\\r\\n' in got and messages(got.split(b'\\r\\n\\r\\n', 1)[1]) >= 2:
            ready.set()
threading.Thread(target=events, daemon=True).start()
ready.wait(60)
time.sleep(0.5)
body = bytes.fromhex('BODY')
s = socket.socket(socket.AF_UNIX)
s.connect(path)
s.sendall(b'POST /v1/op/request_checkout HTTP/1.1\\r\\nHost: game\\r\\nContent-Type: application/protobuf\\r\\n'
          b'Idempotency-Key: road-k1\\r\\nContent-Length: ' + str(len(body)).encode() + b'\\r\\n\\r\\n' + body)
got = b''
while chunk := s.recv(65536):
    got += chunk
print('checkout=' + got.split(b'\\r\\n', 1)[0].decode(), flush=True)
time.sleep(600)
"""


def checkout_request():
    """CheckoutRequest {request_id "road1", one offer_a}, as protoc writes it, in hex."""
    encoded = subprocess.run(
        ["protoc", "--encode=vantor.platform.v1.CheckoutRequest", f"--proto_path={PROTOS}", "commerce.proto",
         "sparks.proto"], input=b'request_id: "road1" lines { offer_id: "offer_a" quantity: 1 }',
        capture_output=True, check=True).stdout
    return encoded.hex()


class GameCheckoutRoadTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "game-checkout"

    def requests_state(self):
        return http("GET", self.control + "/items/state")["requests"]

    def test_a_running_games_purchase(self):
        http("POST", self.control + "/store/release/script", {
            "game": GAME, "kind": "program", "origin": self.endpoints["api_origin"],
            "files": {"app/game.py": GAME_PROGRAM.replace("BODY", checkout_request())},
            "executable": "app/game.py"})
        # The game's player state and a realtime feed that says it is alive
        # and stays open: the stream becomes ready.
        player = http("POST", self.control + "/auth/session", {})["user_id"]
        http("POST", self.control + "/player-events", {
            "game": GAME, "snapshot": {"playerId": player, "gameId": GAME, "cursor": "c0", "snapshot": {}},
            "pages": [{"items": [], "nextCursor": ""}]})
        http("POST", self.control + "/social/realtime", {"default": {"onAuthenticate": [
            {"frame": {"type": "control.alive", "cursor": "c0"}}, {"delayMs": 600000}, {"close": True}]}})
        http("POST", self.control + "/captcha", {"mode": "token"})
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        self.sign_in(EMAIL, PASSWORD)

        # Installed and played from its store page.
        self.open_sample_game()
        self.click(".game-acquisition .buy-action", "Install game")
        self.assertEqual(self.until_buy_action("Play", seconds=180), "Play", self.describe())
        self.click(".game-acquisition .buy-action", "Play")

        # The game's checkout: the main window shows the quote, and the
        # purchase window opens over the game once it is ready.
        text = self.eventually("return document.querySelector('dialog.item-detail[open]')?.textContent ?? null",
                               seconds=60)
        self.assertIn("50 Sparks", text or "", self.describe() + self.daemon_log()[-3000:])
        windows = wait_until(lambda: purchase_windows(), 30)
        self.assertEqual(len(windows or []), 1, "the purchase window shows")
        self.assertEqual(self.requests_state()["road1"]["state"], "awaiting_approval")
        started = [line for line in self.daemon_log().splitlines() if " game_started " in line]
        self.assertTrue(started, "the daemon started the game")
        # Its buttons arm once it has had the focus for a moment.
        self.assertTrue(wait_until(lambda: purchase_window_armed(windows[0]), 30), "the purchase window arms")
        self.display_shot("window")

        # Confirmed in the purchase window by a real click: bought at the platform.
        confirm_in_purchase_window(windows[0])
        bought = wait_until(lambda: self.requests_state()["road1"]["state"] == "purchased", 30)
        self.assertTrue(bought, str(self.requests_state()))
        self.assertEqual(self.requests_state()["road1"]["version"], 2)
        self.assertTrue(self.eventually("return document.querySelector('dialog.item-detail[open]')"
                                        "?.textContent.includes('Purchase complete')", seconds=30), self.describe())
        time.sleep(0.5)
        self.display_shot("purchased")
        self.shot("purchased", "dialog.item-detail[open]")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
