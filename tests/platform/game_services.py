"""The store's play-activity endpoint of the stand-in, for the play events
of launched games.

  POST /v1/store/games/{id}/activity   answers 204; scripts for the path come
      first (StandIn.serve), before the 401s below, and every request is also
      in the common log.

Each request joins the activity log, in the order of arrival:

  {"game", "body" (the body as text), "content_type", "authorization" (the
   bearer token, or null without a bearer), "status" (the answer),
   "occurred_at_ms" (the body's "occurredAt" read by Python's datetime, in
   Unix milliseconds; null when it does not read), "event_id_bytes" (the
   length of what follows "dsk_" in "eventId" decoded as URL-safe Base64;
   null when it does not decode)}

  PUT|DELETE /v1/games/{id}/presence   the presence lease: a JSON body
      {"leaseGeneration", "revision"} of unsigned integers (else 400). A PUT
      of an older generation, or of an older revision in the current one,
      gets 409 {"error": {"code": "lease_conflict", "currentLeaseGeneration"}};
      any other PUT becomes the current lease (200). A DELETE of a newer
      generation than the current one ends the lease (204); any other gets
      the 409. Scripts for the path come first (a scripted 409 with its own
      currentLeaseGeneration). A body sent as application/protobuf is read as
      a PresenceLeaseRequest and answered in the platform's messages: a
      PresenceLeaseReceipt (200, a DELETE's too) or a PresenceProblemEnvelope.
  GET /v1/matchmaking/tickets/{id}, POST /v1/matchmaking/tickets/{id}:cancel
      scripted answers only (POST /session/answer on the path); 404
      {"error": {"code": "not_found"}} without one.

Both join the lease log: {"method", "path", "body" (text; a protocol-buffer
body as the JSON text {"leaseGeneration", "revision"}), "content_type", "key"
(Idempotency-Key, or null), "status"}.

Control calls:

  POST /store/activity/unauthorized {"times": n, "bearer": "pt_…" (optional)}
      the next n requests that carry that bearer (any bearer without it)
      get 401; n = 0 ends it.
  POST /store/activity/take   -> the activity log, which is then cleared.
  POST /presence/take         -> the lease log, which is then cleared.
"""

import base64
import binascii
import json
from datetime import datetime

from aiohttp import web

UNAUTHORIZED = {"status": 401, "body": json.dumps({"error": {"code": "unauthorized"}}),
                "headers": [["Content-Type", "application/json"]]}


def occurred_at_ms(value):
    text = value.get("occurredAt") if isinstance(value, dict) else None
    if not isinstance(text, str):
        return None
    try:
        moment = datetime.fromisoformat(text)
    except ValueError:
        return None
    if moment.tzinfo is None:
        return None
    return round(moment.timestamp() * 1000)


def event_id_bytes(value):
    text = value.get("eventId") if isinstance(value, dict) else None
    if not isinstance(text, str) or not text.startswith("dsk_"):
        return None
    rest = text[len("dsk_"):]
    try:
        return len(base64.b64decode(rest + "=" * (-len(rest) % 4), altchars=b"-_", validate=True))
    except (binascii.Error, ValueError):
        return None


class GameServices:
    def __init__(self, standin):
        self.standin = standin
        self.activity = []
        self.refusals = None  # [times, bearer or None]
        self.leases = {}  # game -> [generation, revision]
        self.lease_log = []
        self.tickets = None  # the matchmaking model (matchmaking.py)
        self.messages = None  # player_services.PlayerServices: the message types

    def refuse(self, bearer):
        if self.refusals is None or bearer is None or self.refusals[1] not in (None, bearer):
            return False
        self.refusals[0] -= 1
        if self.refusals[0] <= 0:
            self.refusals = None
        return True

    async def activity_route(self, request):
        body = await request.read()
        value = request.headers.get("Authorization")
        bearer = value[len("Bearer "):] if value is not None and value.startswith("Bearer ") else None
        try:
            parsed = json.loads(body)
        except ValueError:
            parsed = None
        entry = {"game": request.match_info["game"], "body": body.decode("utf-8", "replace"),
                 "content_type": request.headers.get("Content-Type"), "authorization": bearer,
                 "occurred_at_ms": occurred_at_ms(parsed), "event_id_bytes": event_id_bytes(parsed)}
        self.activity.append(entry)
        scripted = any(s.get("path") in (request.path, "*") for s in self.standin.scripts)
        default = UNAUTHORIZED if not scripted and self.refuse(bearer) else {"status": 204}
        response = await self.standin.serve(request, default)
        entry["status"] = response.status
        return response

    def lease_answer(self, method, game, parsed):
        fields = [parsed.get(k) if isinstance(parsed, dict) else None for k in ("leaseGeneration", "revision")]
        if not all(isinstance(v, int) and not isinstance(v, bool) and 0 <= v < 2**64 for v in fields):
            return {"status": 400, "body": json.dumps({"error": {"code": "invalid_request"}}),
                    "headers": [["Content-Type", "application/json"]]}
        generation, revision = fields
        current = self.leases.get(game, [0, 0])
        conflict = {"status": 409, "body": json.dumps({"error": {"code": "lease_conflict",
                                                                 "currentLeaseGeneration": current[0]}}),
                    "headers": [["Content-Type", "application/json"]]}
        if method == "PUT":
            if generation < current[0] or (generation == current[0] and revision < current[1]):
                return conflict
            self.leases[game] = [generation, revision]
            return {"status": 200, "body": json.dumps({"leaseGeneration": generation, "revision": revision}),
                    "headers": [["Content-Type", "application/json"]]}
        if generation <= current[0]:
            return conflict
        self.leases[game] = [generation, 0]
        return {"status": 204}

    def protobuf_lease_answer(self, method, game, parsed):
        """The JSON answer of lease_answer in the platform's messages."""
        from google.protobuf import json_format
        answer = self.lease_answer(method, game, parsed)
        status = answer["status"]
        if status < 300:
            generation, revision = self.leases[game] if method == "PUT" else (parsed["leaseGeneration"], 1)
            message = self.messages.message("PresenceLeaseReceipt")
            message.lease_generation, message.revision = generation, revision
        else:
            error = json.loads(answer["body"])["error"]
            message = json_format.ParseDict({"error": {"code": error["code"], "message": error["code"]}},
                                            self.messages.message("PresenceProblemEnvelope"))
            message.error.current_lease_generation = error.get("currentLeaseGeneration", 0)
        # The platform answers a release with its receipt, not an empty 204.
        return {"status": 200 if status == 204 else status, "body_hex": message.SerializeToString().hex(),
                "headers": [["Content-Type", "application/protobuf"], ["Cache-Control", "no-store"]]}

    async def lease_route(self, request):
        body = await request.read()
        content_type = request.headers.get("Content-Type")
        protobuf = content_type == "application/protobuf" and self.messages is not None
        text = body.decode("utf-8", "replace")
        if protobuf:
            message = self.messages.message("PresenceLeaseRequest")
            try:
                message.ParseFromString(body)
                parsed = {"leaseGeneration": message.lease_generation, "revision": message.revision}
                text = json.dumps(parsed)
            except Exception:  # noqa: BLE001 - any bytes that are no message
                parsed = None
        else:
            try:
                parsed = json.loads(body) if body else None
            except ValueError:
                parsed = None
        entry = {"method": request.method, "path": request.path, "body": text, "content_type": content_type,
                 "key": request.headers.get("Idempotency-Key")}
        self.lease_log.append(entry)
        game = request.match_info.get("game")
        default = None
        if game is not None:
            default = (self.protobuf_lease_answer if protobuf else self.lease_answer)(request.method, game, parsed)
        if game is None and self.tickets is not None:
            # The matchmaking model's ticket, when it is on (matchmaking.py).
            default = self.tickets.ticket_answer(request.method, request.match_info["ticket"], request.headers, body)
        response = await self.standin.serve(request, default)
        entry["status"] = response.status
        return response

    async def control_lease_take(self, request):
        taken, self.lease_log = self.lease_log, []
        return web.json_response(taken)

    async def control_unauthorized(self, request):
        spec = await request.json()
        times = spec.get("times", 1)
        self.refusals = [times, spec.get("bearer")] if times > 0 else None
        return web.json_response({"ok": True})

    async def control_take(self, request):
        taken, self.activity = self.activity, []
        return web.json_response(taken)


def add_routes(platform, control, standin):
    """Adds the routes; call before the stand-in's catch-all route."""
    services = GameServices(standin)
    platform.router.add_post("/v1/store/games/{game}/activity", services.activity_route)
    control.router.add_post("/store/activity/unauthorized", services.control_unauthorized)
    control.router.add_post("/store/activity/take", services.control_take)
    platform.router.add_put("/v1/games/{game}/presence", services.lease_route)
    platform.router.add_delete("/v1/games/{game}/presence", services.lease_route)
    platform.router.add_get("/v1/matchmaking/tickets/{ticket}", services.lease_route)
    platform.router.add_post("/v1/matchmaking/tickets/{ticket}", services.lease_route)
    control.router.add_post("/presence/take", services.control_lease_take)
    return services
