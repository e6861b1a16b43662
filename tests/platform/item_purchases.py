"""The stand-in's item purchases paid in Sparks: a model of the purchase
requests of a game (create, fetch, accept, decline, acknowledge), the
player's Sparks balance (a purchase is paid from it, a credited Sparks pack
adds to it), and the player's purchase history (empty unless a test scripts
it). Bodies are the platform's messages, written and read by Python's
protobuf from the daemon's own .proto files.

A body-carrying call repeated with the same Idempotency-Key on the same path
gets the first answer again and changes nothing. A scripted answer for the
path comes first and leaves the model as it was. Offers cost 50 Sparks each;
a bundle holds two items of 20 (40 in all, 50 bought alone).

Control (on the control port):
  POST /items/settings {"accept_to": "purchased" | "pending", "drop": ["accept", ...] (the next such call is
                        applied and its answer dropped), "hold": [...] (applied, answered 5 s later),
                        "balance": {"amount", "revision"},
                        "fail": {"accept": 503, ...} (the next such call is applied and answered with that
                        status, no body), "next_create": {"version": n, "expires_in_ms": n} (the next
                        created request starts at that version and expires that long after its creation)}
  GET  /items/state    {"requests": {id: {"state", "version", "acknowledged"}}, "creates": n,
                        "held": n (held answers begun), "balance": {"amount", "revision"}}
"""

import datetime
import json
import os

from aiohttp import web

import proto_modules
from catalog_reads import LANTERN, answer as json_answer

PROTO_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "daemon", "src", "platform_protocol")
STATES = {"awaiting_approval": 1, "pending": 2, "purchased": 3, "rejected": 4, "declined": 5, "expired": 6,
          "manual_review": 7}


def load_modules(out=None):
    files = [os.path.join(PROTO_DIR, name) for name in ("checkout.proto", "commerce.proto", "bodies.proto")]
    return tuple(proto_modules.compiled(PROTO_DIR, files, ("checkout_pb2", "commerce_pb2", "bodies_pb2"), out))


# The store catalogue's own offer is quoted as the catalogue shows it; any
# other offer is an item of 50 Sparks.
# The offers the stand-in's pages show, at the prices they show: the Shop's
# Lantern and the sample game's own shop (store_fixtures.sound_page).
CATALOGUE_OFFERS = {f"offer_{LANTERN['id']}": (LANTERN["id"], LANTERN["sparks"]),
                    "offer_sword": ("item_sword", 120), "offer.shield": ("item_shield", 80)}
ITEM_NAMES = {LANTERN["id"]: LANTERN["name"], "item_sword": "Ember Sword", "item_shield": "Oak Shield"}


class ItemPurchases:
    def __init__(self, standin):
        self.standin = standin
        self.modules = None
        self.requests = {}
        self.answers = {}  # (path, key) -> first answer
        self.creates = 0
        self.accept_to = "purchased"
        self.drop = []
        self.hold = []
        self.held = 0
        self.fail = {}
        self.next_create = {}
        self.balance = {"amount": 1000, "revision": 1}

    @property
    def pb(self):
        if self.modules is None:
            self.modules = load_modules()
        return self.modules

    def quote(self, request):
        checkout, _, _ = self.pb
        quote = checkout.CheckoutQuote(request_id=request["id"], game_id=request["game"], game_name="Sky Farm",
                                       version=request["version"], state=STATES[request["state"]],
                                       expires_at=request.get("expires_at", "2099-01-01T00:00:00Z"))
        for offer, item, price in request["lines"]:
            quote.lines.add(offer_id=offer, item_id=item, name=ITEM_NAMES.get(item, item.capitalize()), quantity=1,
                            unit_sparks=price, line_sparks=price)
        quote.total_sparks = sum(price for _, _, price in request["lines"])
        if request["state"] == "purchased":
            quote.receipt.receipt_id = "rcpt_" + request["id"][:8]
            quote.receipt.completed_at = "2025-03-01T10:00:00Z"
            quote.receipt.total_sparks = quote.total_sparks
            for offer, item, _ in request["lines"]:
                quote.receipt.items.add(offer_id=offer, owned_item_ids=[item + "_1"])
        if request["bundle"]:
            key, version = request["bundle"]
            quote.bundle.key = key
            quote.bundle.version = version
            quote.bundle.name = "Starter"
            quote.bundle.items_sparks = 50
            quote.bundle.save_percent = 20
        return quote.SerializeToString()

    def answer(self, body, status=200):
        return {"status": status, "body_hex": body.hex(), "headers": [["Content-Type", "application/protobuf"]]}

    def model(self, request, body, game, rest):
        checkout, commerce, bodies = self.pb
        if request.method == "POST" and rest == "":
            create = commerce.CheckoutRequest.FromString(body)
            self.creates += 1
            if create.bundle.key:
                lines = [("bundle_a", "gem", 20), ("bundle_b", "ruby", 20)]
                bundle = (create.bundle.key, create.bundle.version)
            else:
                lines = [(line.offer_id, *CATALOGUE_OFFERS.get(line.offer_id, ("item_" + line.offer_id, 50)))
                         for line in create.lines]
                bundle = None
            entry = {"id": create.request_id, "game": game, "state": "awaiting_approval",
                     "version": self.next_create.get("version", 1), "lines": lines, "bundle": bundle,
                     "acknowledged": False}
            if "expires_in_ms" in self.next_create:
                at = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(
                    milliseconds=self.next_create["expires_in_ms"])
                entry["expires_at"] = at.strftime("%Y-%m-%dT%H:%M:%S.") + f"{at.microsecond // 1000:03d}Z"
            self.next_create = {}
            self.requests[create.request_id] = entry
            return self.answer(self.quote(entry), 201), "create"
        request_id, _, verb = rest.lstrip("/").partition(":")
        entry = self.requests.get(request_id)
        if entry is None or entry["game"] != game:
            return {"status": 404, "body": ""}, None
        if request.method == "GET" and not verb:
            return self.answer(self.quote(entry)), None
        version = bodies.PurchaseDecision.FromString(body).version
        if verb in ("accept", "decline"):
            if entry["state"] != "awaiting_approval" or version != entry["version"]:
                return {"status": 409, "body": ""}, verb
            entry["state"] = self.accept_to if verb == "accept" else "declined"
            entry["version"] += 1
            if entry["state"] == "purchased":
                # The purchase is paid from the balance, as the platform's is.
                total = sum(price for _, _, price in entry["lines"])
                self.balance = {"amount": self.balance["amount"] - total, "revision": self.balance["revision"] + 1}
            return self.answer(self.quote(entry)), verb
        if verb == "ack":
            entry["acknowledged"] = True
            ack = checkout.CheckoutAcknowledged(request_id=request_id, version=version, acknowledged=True)
            return self.answer(ack.SerializeToString()), "ack"
        return {"status": 404, "body": ""}, None

    async def purchase_requests(self, request):
        body = await request.read()
        game = request.match_info["game"]
        rest = request.path.split("/economy/purchase-requests", 1)[1]
        # A scripted answer stands in for the platform: the model is not touched.
        if any(script.get("path") in (request.path, "*") for script in self.standin.scripts):
            return await self.standin.serve(request)
        key = request.headers.get("Idempotency-Key")
        remembered = (request.path, key)
        if key and remembered in self.answers:
            return await self.standin.serve(request, self.answers[remembered])
        answer, kind = self.model(request, body, game, rest)
        if key:
            self.answers[remembered] = answer
        if kind in self.drop:
            self.drop.remove(kind)
            answer = {"status": 200, "drop": True}
        if kind in self.fail:
            answer = {"status": self.fail.pop(kind), "body": ""}
        kind = kind or "fetch"
        if kind in self.hold:
            self.hold.remove(kind)
            self.held += 1
            answer = dict(answer, delay_ms=5000)
        return await self.standin.serve(request, answer)

    def credit(self, amount):
        """A credited Sparks pack raises the balance, at a new revision."""
        self.balance = {"amount": self.balance["amount"] + amount, "revision": self.balance["revision"] + 1}

    async def read_balance(self, request):
        body = dict(self.balance, schema="vantor.economy.player-balance.v1")
        return await self.standin.serve(request, json_answer(body))

    async def read_receipts(self, request):
        body = {"schema": "vantor.economy.player-receipts.v1", "receipts": [], "nextCursor": None}
        return await self.standin.serve(request, json_answer(body))

    async def settings(self, request):
        values = json.loads(await request.text() or "{}")
        self.accept_to = values.get("accept_to", self.accept_to)
        self.drop = list(values.get("drop", self.drop))
        self.hold = list(values.get("hold", self.hold))
        self.fail = dict(values.get("fail", self.fail))
        self.next_create = dict(values.get("next_create", self.next_create))
        self.balance = values.get("balance", self.balance)
        return web.json_response({})

    async def state(self, request):
        return web.json_response({"creates": self.creates, "held": self.held, "balance": self.balance, "requests": {
            k: {"state": v["state"], "version": v["version"], "acknowledged": v["acknowledged"]}
            for k, v in self.requests.items()}})


def add_routes(app, control, standin):
    items = ItemPurchases(standin)
    app.router.add_route("*", "/v1/games/{game}/economy/purchase-requests", items.purchase_requests)
    app.router.add_route("*", "/v1/games/{game}/economy/purchase-requests/{rest:.*}", items.purchase_requests)
    app.router.add_get("/v1/economy/me/balance", items.read_balance)
    app.router.add_get("/v1/economy/me/receipts", items.read_receipts)
    control.router.add_post("/items/settings", items.settings)
    control.router.add_get("/items/state", items.state)
    return items
