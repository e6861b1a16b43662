"""The stand-in's answers to the signed-in store: the front page, listings'
likes, the player's library games, comments, remix releases, discovery
queues, the passport and store events.

A small store per stand-in keeps likes, the library and queues, so that a
save or a like is read back; each route hands its default answer to
StandIn.serve, so a script for the same path still comes first and every
request is logged. Control: POST /store/events/throttle {"times": n,
"retry_after": text or null} answers the next n store-event batches 429.

The assistant: its status, a thread (empty, under the asked id), the
history cleared (204), and "/v1/store/assistant/turns:stream" answering a
short turn as an event stream (start, text, done); tests script other
streams through /script (chunk sizes split CR LF, stalls, content types,
errors). "/v1/private-version-links:redeem" answers a production version of
the sample game for a day from now, to a body {"token": 43 characters}.
"""

import asyncio
import datetime
import json
import os
import secrets

from aiohttp import web

JSON = [["Content-Type", "application/json"]]
CATALOGUE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "catalogue")


def answer(body, status=200, headers=None):
    return {"status": status, "body": json.dumps(body, separators=(",", ":")), "headers": headers or JSON}


def refused(status, code):
    return answer({"error": {"code": code}}, status)


class Store:
    def __init__(self, standin):
        self.standin = standin
        self.likes = {}  # game -> (liked, total)
        self.library = []  # [{"gameId", "favorite"}], newest first
        self.queues = 0
        self.comments = 0
        self.throttle = {"times": 0, "retry_after": None}
        self.sales = GameSales(standin)

    def sample_game(self, request):
        with open(os.path.join(CATALOGUE, "game_sample.json")) as f:
            text = f.read()
        return json.loads(text.replace("{cdn}", f"{request.scheme}://{request.host}"))

    async def body(self, request):
        try:
            return json.loads(await request.read() or b"null")
        except ValueError:
            return None

    async def front_page(self, request):
        if request.query.get("platform") != "windows":
            return await self.standin.serve(request, refused(400, "invalid_request"))
        row = {"key": "featured", "kind": "featured", "title": "Featured", "tag": None,
               "items": [self.sample_game(request)]}
        return await self.standin.serve(request, answer(
            {"lineupId": "lineup_home", "servedId": "fps_home_1", "platform": "windows", "rows": [row]}))

    async def likes_read(self, request):
        liked, total = self.likes.get(request.match_info["game"], (False, 12))
        return await self.standin.serve(request, answer({"liked": liked, "total": total}))

    async def likes_set(self, request):
        game = request.match_info["game"]
        body = await self.body(request)
        if not isinstance(body, dict) or not isinstance(body.get("liked"), bool):
            return await self.standin.serve(request, refused(400, "invalid_request"))
        liked, total = self.likes.get(game, (False, 12))
        if body["liked"] != liked:
            total += 1 if body["liked"] else -1
        self.likes[game] = (body["liked"], total)
        return await self.standin.serve(request, answer({"liked": body["liked"], "total": total}))

    def entry(self, game):
        return next((e for e in self.library if e["gameId"] == game), None)

    async def library_games(self, request):
        if request.query.get("ownership") == "owned":
            items = [{"game": {"gameId": g}, "owned": True} for g in sorted(self.sales.owned)]
            return await self.standin.serve(request, answer({"items": items[:100], "nextCursor": None}))
        entries = [e for e in self.library if request.query.get("favorite") != "true" or e["favorite"]]
        items = [{"game": {"gameId": e["gameId"]}, "favorite": e["favorite"]} for e in entries[:100]]
        return await self.standin.serve(request, answer({"items": items}))

    async def library_add(self, request):
        game = request.match_info["game"]
        if self.entry(game) is None:
            self.library.insert(0, {"gameId": game, "favorite": False})
        return await self.standin.serve(request, answer({"gameId": game, "operation": "add"}))

    async def library_change(self, request):
        game = request.match_info["game"]
        body = await self.body(request)
        entry = self.entry(game)
        if entry is None:
            return await self.standin.serve(request, refused(404, "not_found"))
        if not isinstance(body, dict) or not isinstance(body.get("favorite"), bool):
            return await self.standin.serve(request, refused(400, "invalid_request"))
        entry["favorite"] = body["favorite"]
        return await self.standin.serve(request, answer({"gameId": game, "operation": "patch"}))

    async def comment(self, request):
        body = await self.body(request)
        if not isinstance(body, dict) or not isinstance(body.get("bodyMarkdown"), str):
            return await self.standin.serve(request, refused(400, "invalid_request"))
        self.comments += 1
        return await self.standin.serve(request, answer({"id": f"comment_new_{self.comments}", "revision": 1}))

    async def spin_release(self, request):
        game = request.match_info["game"]
        platform = request.query.get("platform")
        if platform != "windows":
            return await self.standin.serve(request, refused(404, "release_unavailable"))
        return await self.standin.serve(request, answer({
            "gameId": game, "platform": platform, "clientSha256": "sha256:" + "0" * 64, "clientSize": 1024,
            "artifactDelivery": {"url": f"{request.scheme}://{request.host}/files/{game}-client.zip"}}))

    async def queue_create(self, request):
        self.queues += 1
        return await self.standin.serve(request, answer({"queueId": f"queue_{self.queues}"}))

    async def queue_read(self, request):
        items = [{"gameId": "game_sample"}, {"gameId": "game_orbit"}]
        return await self.standin.serve(request, answer({"queueId": request.match_info["queue"], "items": items}))

    async def discovery_events(self, request):
        return await self.standin.serve(request, answer({"accepted": 1}))

    async def passport(self, request):
        item = {"ownedItemId": "owned_lantern", "definitionId": "def_lantern", "obtainedAt": "2025-01-02T03:04:05Z",
                "presentation": {"name": "Lantern"}}
        return await self.standin.serve(request, answer({"items": [item], "nextCursor": None}))

    async def store_events(self, request):
        if self.throttle["times"] > 0:
            self.throttle["times"] -= 1
            headers = list(JSON)
            if self.throttle["retry_after"] is not None:
                headers.append(["Retry-After", self.throttle["retry_after"]])
            return await self.standin.serve(request, answer({"error": {"code": "rate_limited"}}, 429, headers))
        return await self.standin.serve(request, answer({"accepted": True}))

    async def control_throttle(self, request):
        value = await request.json()
        self.throttle = {"times": int(value.get("times", 1)), "retry_after": value.get("retry_after")}
        return web.json_response({"ok": True})


CROCKFORD = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"
CHECKOUT = "https://checkout.vantor.test"


def later(days=1):
    at = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=days)
    return at.strftime("%Y-%m-%dT%H:%M:%SZ")


class GameSales:
    """Game purchases through the hosted checkout."""

    def __init__(self, standin):
        self.standin = standin
        self.purchases = {}  # purchase id -> purchase
        self.owned = set()

    async def create(self, request):
        game = request.match_info["game"]
        if game in self.owned:
            return await self.standin.serve(request, refused(409, "already_owned"))
        purchase_id = "gpu_" + "".join(secrets.choice(CROCKFORD) for _ in range(26))
        session = "cs_live_" + secrets.token_hex(12)
        purchase = {"purchaseId": purchase_id, "gameId": game, "state": "pending", "currency": "EUR",
                    "amountMinor": 1999, "checkoutUrl": f"{CHECKOUT}/g/pay/{session}",
                    "checkoutExpiresAt": later()}
        self.purchases[purchase_id] = purchase
        return await self.standin.serve(request, answer(purchase, 201))

    async def read(self, request):
        purchase = self.purchases.get(request.match_info["purchase"])
        if purchase is None:
            return await self.standin.serve(request, refused(404, "not_found"))
        shown = dict(purchase)
        if shown["state"] != "pending":
            shown.pop("checkoutUrl", None)
        return await self.standin.serve(request, answer(shown))

    async def control_settle(self, request):
        value = await request.json()
        purchase = self.purchases[value["purchaseId"]]
        purchase["state"] = value["state"]
        if value["state"] == "paid":
            self.owned.add(purchase["gameId"])
        return web.json_response({"ok": True})

    async def control_own(self, request):
        self.owned.add((await request.json())["gameId"])
        return web.json_response({"ok": True})


PACKS = [{"packId": "sparks_500", "displayName": "500 Sparks", "sparksAmount": 500, "currency": "EUR",
          "fiatMinorAmount": 499},
         {"packId": "sparks_1200", "displayName": "1,200 Sparks", "sparksAmount": 1200, "currency": "EUR",
          "fiatMinorAmount": 999}]


class SparksShop:
    """Sparks packs and checkout sessions by idempotency key."""

    def __init__(self, standin):
        self.standin = standin
        self.orders = {}  # key -> order
        self.keys = []
        self.wallet = None  # the player's balance (item_purchases.ItemPurchases)

    async def packs(self, request):
        return await self.standin.serve(request, answer({
            "schema": "vantor.economy.sparks-packs.v1", "sandbox": False, "packs": PACKS,
            "canPurchaseSparks": True, "purchaseBlockReason": None}))

    def session_of(self, order):
        body = dict(order["pack"])
        body.update({"schema": "vantor.economy.sparks-checkout-session.v1", "orderId": order["orderId"],
                     "status": order["status"], "checkoutSessionId": order["session"],
                     "expiresAt": order["expiresAt"], "complete": False})
        if order["status"] == "open":
            body["checkoutUrl"] = f"{CHECKOUT}/c/pay/{order['session']}"
            body["fulfillment"] = {"state": "pending"}
        elif order["status"] == "paid":
            body["fulfillment"] = {"state": "credited", "receipt": {
                "receiptId": order["orderId"].replace("spo_", "rcp_"), "commandId": "cmd_" + order["session"][8:],
                "sparksAmount": order["pack"]["sparksAmount"], "creditedAt": order["expiresAt"]}}
        return body

    async def session(self, request):
        key = request.headers.get("Idempotency-Key", "")
        try:
            body = json.loads(await request.read() or b"null")
        except ValueError:
            body = None
        pack = next((p for p in PACKS if isinstance(body, dict) and p["packId"] == body.get("packId")), None)
        if not key or pack is None or list(body) != ["packId"]:
            return await self.standin.serve(request, refused(400, "invalid_request"))
        self.keys.append(key)
        order = self.orders.get(key)
        if order is None:
            order = {"pack": pack, "orderId": "spo_" + secrets.token_hex(8), "status": "open",
                     "session": "cs_live_" + secrets.token_hex(12), "expiresAt": later()}
            self.orders[key] = order
        return await self.standin.serve(request, answer(self.session_of(order), 201))

    async def cancel(self, request):
        key = request.headers.get("Idempotency-Key", "")
        self.keys.append(key)
        order = self.orders.get(key)
        if order is None:
            return await self.standin.serve(request, refused(404, "not_found"))
        if order["status"] == "open":
            order["status"] = "expired"
        return await self.standin.serve(request, answer(self.session_of(order)))

    async def control_settle(self, request):
        status = (await request.json())["status"]
        for order in self.orders.values():
            if order["status"] == "open":
                order["status"] = status
                # A paid order is credited at once, as its session says.
                if status == "paid" and self.wallet is not None:
                    self.wallet.credit(order["pack"]["sparksAmount"])
        return web.json_response({"ok": True})

    async def control_keys(self, request):
        return web.json_response(self.keys)


THREAD = "sth_0123456789ABCDEFGHJKMNPQRS"
TURN = "sat_0123456789ABCDEFGHJKMNPQRS"


def event_stream(events):
    """The text of an event stream: (name, data object) pairs, CR LF lines."""
    return "".join(f"event: {name}\r\ndata: {json.dumps(data, separators=(',', ':'))}\r\n\r\n"
                   for name, data in events)


def sample_turn(message="hello", text="Try Sample Game."):
    return {"threadId": THREAD, "turnId": TURN, "message": message, "createdAt": "2026-01-02T03:04:05Z",
            "outcome": "answered", "reply": {"text": text, "blocks": [], "actions": []}}


class Assistant:
    def __init__(self):
        self.flood = None

    async def control_flood(self, request):
        self.flood = await request.json()
        return web.json_response({"ok": True})

    async def flood_turn(self, request, standin, flood):
        entry, _ = await standin.record(request)
        entry["written"] = 0
        response = web.StreamResponse(status=200)
        response.headers["Content-Type"] = "text/event-stream"
        response.enable_chunked_encoding()
        try:
            await response.prepare(request)
            start = event_stream([("start", {"threadId": THREAD, "turnId": TURN, "replay": False})]).encode()
            await response.write(start)
            entry["written"] += len(start)
            text = event_stream([("text", {"text": "x" * flood["size"]})]).encode()
            for _ in range(flood["events"]):
                await response.write(text)
                entry["written"] += len(text)
            if flood.get("done"):
                await response.write(event_stream([("done", sample_turn())]).encode())
            await response.write_eof()
            standin.finish(entry)
        except (ConnectionResetError, ConnectionError):
            entry["disconnected"] = True
            raise asyncio.CancelledError()
        return response

    async def status(self, request, standin):
        return await standin.serve(request, answer(
            {"available": True, "consented": True, "consentVersion": "2026-01", "unavailableReason": None}))

    async def thread(self, request, standin):
        return await standin.serve(request, answer({"threadId": request.match_info["thread"], "turns": []}))

    async def history(self, request, standin):
        return await standin.serve(request, {"status": 204, "body": "", "headers": []})

    async def turn(self, request, standin):
        if self.flood is not None:
            flood, self.flood = self.flood, None
            return await self.flood_turn(request, standin, flood)
        events = [("start", {"threadId": THREAD, "turnId": TURN, "replay": False}),
                  ("text", {"text": "Try Sample Game."}), ("done", sample_turn())]
        return await standin.serve(request, {"status": 200, "body": event_stream(events),
                                             "headers": [["Content-Type", "text/event-stream"]]})

    async def redeem(self, request, standin):
        try:
            body = json.loads(await request.read() or b"null")
        except ValueError:
            body = None
        if not isinstance(body, dict) or list(body) != ["token"] or len(str(body["token"])) != 43:
            return await standin.serve(request, refused(400, "invalid_request"))
        expires = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=1)
        return await standin.serve(request, answer({
            "environmentId": "env_production", "gameId": "game_sample", "releaseId": "rel_private_1",
            "gameName": "Sample Game", "creatorId": "creator_1",
            "targets": [{"platform": "windows", "version": "1.0.0"}, {"platform": "linux", "version": "1.0.0"}],
            "expiresAt": expires.strftime("%Y-%m-%dT%H:%M:%SZ")}))


def add_routes(app, control, standin):
    """Adds the routes; call before the stand-in's catch-all route."""
    store = Store(standin)
    app.router.add_get("/v1/store/front-page", store.front_page)
    app.router.add_get("/v1/store/games/{game}/likes", store.likes_read)
    app.router.add_put("/v1/store/games/{game}/likes", store.likes_set)
    app.router.add_post("/v1/store/games/{game}/comments", store.comment)
    app.router.add_get("/v1/store/games/{game}/spin-release", store.spin_release)
    app.router.add_get("/v1/me/library/games", store.library_games)
    app.router.add_put("/v1/me/library/games/{game}", store.library_add)
    app.router.add_patch("/v1/me/library/games/{game}", store.library_change)
    app.router.add_post("/v1/me/discovery-queues", store.queue_create)
    app.router.add_get("/v1/me/discovery-queues/{queue}", store.queue_read)
    app.router.add_post("/v1/me/discovery-events", store.discovery_events)
    app.router.add_get("/v1/passport/me/items", store.passport)
    app.router.add_post("/v1/store/events", store.store_events)
    control.router.add_post("/store/events/throttle", store.control_throttle)
    app.router.add_post("/v1/store/games/{game}/purchases", store.sales.create)
    app.router.add_get("/v1/me/game-purchases/{purchase}", store.sales.read)
    control.router.add_post("/store/game-purchases/settle", store.sales.control_settle)
    control.router.add_post("/store/game-purchases/own", store.sales.control_own)
    shop = SparksShop(standin)
    store.sparks = shop
    app.router.add_get("/v1/economy/me/sparks-packs", shop.packs)
    app.router.add_post("/v1/economy/me/sparks-checkout-sessions", shop.session)
    app.router.add_post("/v1/economy/me/sparks-checkout-sessions/cancel", shop.cancel)
    control.router.add_post("/store/sparks/settle", shop.control_settle)
    control.router.add_get("/store/sparks/keys", shop.control_keys)
    assistant = Assistant()
    app.router.add_get("/v1/store/assistant/status", lambda r: assistant.status(r, standin))
    app.router.add_get("/v1/store/assistant/threads/{thread}", lambda r: assistant.thread(r, standin))
    app.router.add_delete("/v1/store/assistant/history", lambda r: assistant.history(r, standin))
    app.router.add_post("/v1/store/assistant/turns:stream", lambda r: assistant.turn(r, standin))
    app.router.add_post("/v1/private-version-links:redeem", lambda r: assistant.redeem(r, standin))
    control.router.add_post("/store/assistant/flood", assistant.control_flood)
    return store
