"""A game's player-event sources: the player-state snapshot, the pages of
unacknowledged purchase requests and the realtime WebSocket, answered from
JSON fixtures made into protocol-buffer bodies by Python's protobuf (the
daemon's own .proto files, compiled with protoc).

  POST /player-events  {"game": id,
                        "snapshot": PlayerSnapshotResponse as JSON,
                        "pages": [CheckoutRecoveryPage as JSON, ...],
                        "frames": [RealtimeServerFrame as JSON, ...]}

GET "/v1/games/{id}/player-state" answers the snapshot; GET
"/v1/games/{id}/economy/purchase-requests?state=unacknowledged&limit=1"
answers the page that the "cursor" pair names ("" the first, then each
page's "nextCursor"; GET /player-events/log lists their raw queries as
{"pageQueries"}); "/v1/realtime" upgrades to a WebSocket (subprotocol
"vantor.realtime.v2") that sends each frame as one binary message and
closes, unless social.py's realtime session is scripted (then it serves,
and answers a game's POST "/v1/realtime:authorize" too). A game without fixtures, and any other purchase-request call, goes
on to item_purchases.py's handler of the same path.
"""

import glob
import os

os.environ.setdefault("PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION", "python")

from aiohttp import web  # noqa: E402

import proto_modules  # noqa: E402

PROTO_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "daemon", "src", "platform_protocol")
PACKAGE = "vantor.platform.v1."
PROTOBUF = "application/protobuf"
# A game's player session takes only protocol-buffer answers marked no-store.
ANSWER_HEADERS = [["Content-Type", PROTOBUF], ["Cache-Control", "no-store"]]


def message(name):
    """A fresh message of the package, its modules compiled on first use."""
    if PACKAGE + "PlayerSnapshotResponse" not in _compiled:
        files = sorted(glob.glob(os.path.join(PROTO_DIR, "*.proto")))
        proto_modules.compiled(PROTO_DIR, files, [os.path.basename(f)[:-len(".proto")] + "_pb2" for f in files])
        _compiled.add(PACKAGE + "PlayerSnapshotResponse")
    from google.protobuf import symbol_database
    return symbol_database.Default().GetSymbol(PACKAGE + name)()


_compiled = set()


def body_of(name, fixture):
    from google.protobuf import json_format
    return json_format.ParseDict(fixture, message(name)).SerializeToString()


class PlayerEvents:
    def __init__(self, standin):
        self.standin = standin
        self.games = {}  # game -> {"snapshot": bytes, "pages": {cursor: bytes}, "frames": [bytes]}
        # The item purchases' handler of the same path, for every call that
        # is not a fixture's page.
        self.pages_fallback = None
        self.page_queries = []  # the raw query of every fixture game's page call

    async def control(self, request):
        fixture = await request.json()
        pages = {}
        cursor = ""
        for page in fixture.get("pages", []):
            pages[cursor] = body_of("CheckoutRecoveryPage", page)
            cursor = page.get("nextCursor", "")
        self.games[fixture["game"]] = {
            "snapshot": body_of("PlayerSnapshotResponse", fixture.get("snapshot", {})),
            "pages": pages,
            "frames": [body_of("RealtimeServerFrame", frame) for frame in fixture.get("frames", [])],
        }
        self.last_game = fixture["game"]
        return web.json_response({})

    async def control_log(self, request):
        return web.json_response({"pageQueries": self.page_queries})

    async def player_state(self, request):
        game = self.games.get(request.match_info["game"])
        if game is None:
            return await self.standin.serve(request)
        return await self.standin.serve(request, {"status": 200, "body_hex": game["snapshot"].hex(),
                                                  "headers": ANSWER_HEADERS})

    async def purchase_pages(self, request):
        game = self.games.get(request.match_info["game"])
        query = request.query
        if game is None or query.get("state") != "unacknowledged" or query.get("limit") != "1":
            if self.pages_fallback is not None:
                return await self.pages_fallback(request)
            return await self.standin.serve(request)
        self.page_queries.append(request.rel_url.raw_query_string)
        page = game["pages"].get(query.get("cursor", ""))
        if page is None:
            return await self.standin.serve(request, {"status": 404, "body": ""})
        return await self.standin.serve(request, {"status": 200, "body_hex": page.hex(),
                                                  "headers": ANSWER_HEADERS})

    async def realtime(self, request):
        # The social session's WebSocket, while a test scripts one.
        social = getattr(self.standin, "social_realtime", None)
        if social is not None and social.active:
            return await social.serve(request)
        socket = web.WebSocketResponse(protocols=("vantor.realtime.v2",))
        await socket.prepare(request)
        game = self.games.get(getattr(self, "last_game", None), {"frames": []})
        for frame in game["frames"]:
            await socket.send_bytes(frame)
        await socket.close()
        return socket


def add_routes(app, control, standin):
    """Before item_purchases.py's routes: the pages' GET is served here."""
    events = PlayerEvents(standin)
    app.router.add_get("/v1/games/{game}/player-state", events.player_state)
    app.router.add_get("/v1/games/{game}/economy/purchase-requests", events.purchase_pages)
    app.router.add_get("/v1/realtime", events.realtime)
    control.router.add_post("/player-events", events.control)
    control.router.add_get("/player-events/log", events.control_log)
    return events
