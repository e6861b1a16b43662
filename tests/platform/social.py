"""The stand-in's social home and its five list paths over a small model.

Each signed-in player (by the account token) has a model: friends, friend
requests both ways, blocks, party invitations both ways, conversations,
presence settings, the party and the unread counts. "/v1/social/home"
embeds the first page of each list; the list paths page the rest with
"limit" and "cursor" (the cursor is the next item's offset, "o<n>").
Scripts for the same path still come first, and every request is logged.

Control port:
  POST /social/model  {"playerId": id, and any of "friends", "incoming",
                       "outgoing", "blocks", "invitationsIncoming",
                       "invitationsOutgoing", "conversations" (lists of the
                       platform's items), "presenceSettings", "party",
                       "messagesUnread", "inboxUnread", "pageSize",
                       "homeDelayMs" (the home answers that much later),
                       "messagingCursor" (the home's, "m1" by default),
                       "players" (id -> {"displayName", "handle"}: who exists),
                       "friendCode" (text or null), "friendCodeRevision",
                       "holdMessagesMs" (a message POST is stored, then its
                       answer held that long)}
                      replaces that player's model (members left out are empty)
  POST /social/update {"playerId": id, ...}  as /social/model, but changes
                      only the members given
  POST /social/token {"token": t, "playerId": id}   t is an account token of
                      that player (for tests whose sessions are their own)
  GET  /social/state?playerId=id   that player's model as it stands, with
                      "threads" (peer -> messages in sequence order),
                      "presence" (the last PUT body, or null), "reads"
                      (peer -> last read sequence) and "posts" (every message
                      POST seen, repeats included, as [peer, key])

  Notifications: the model's "notifications" (platform items, paged like
  the lists), "/read" (sets "readAt") and "/dismiss" (removes it), 404 for an
  unknown id; "reports" (every report POST body with its key): a report of a
  target with an open report under another key answers 409
  "idempotency_conflict", else 201 echoing the target.

The realtime session (the WebSocket at "/v1/realtime" of the API origin,
"autoping" off, frames made by python3-protobuf from our .proto files):

  POST /social/realtime  {"lifetimeMs": n (600000), "subprotocolAnswer":
                          text (the authorisation's "subprotocol"),
                          "plans": [plan, ...] (one per connection, in
                          order), "default": plan (after them)}
                         turns it on (until /reset) and clears its log
  plan: {"handshakeDelayMs": n, "subprotocol": text | null (no header),
         "pong": bool (true), "onAuthenticate": [step, ...],
         "onReauthenticate": [step, ...]}
  step: {"frame": RealtimeServerFrame as JSON} | {"bytes_hex": h} |
        {"text": t} | {"size": n} (n bytes of binary) | {"close": true} |
        {"reset": true} (TCP reset) | {"delayMs": n} | {"ping": h} |
        {"pong": h} (unasked, payload hex h) | {"end": true} (TLS close and
        FIN, no close frame) | {"messagesFile": path} (binary messages,
        each behind a 4-byte big-endian length, each send's time.monotonic
        in the log's "sends"); any step with "logSend": true logs its send
        so too
  plan: also {"refuse": true}: the upgrade is answered 403
  A game's player-events stream authorises with POST "/v1/realtime:authorize"
  (protocol buffers): the config's "gameGrants" answer in turn, then
  "gameGrant": {"expiresInMs": n (lifetimeMs), "capabilitySize": n (a
  short "game-cap-N"), "subprotocol": text, "status": n (200)}.
  POST /social/realtime/push  a step for the open connection -> {"sent": bool}
  GET  /social/realtime/log   {"authorizations": [time, ...], "attempts":
                               [{"time", "path", "headers"}], "events":
                               [{"time", "connection", "kind" ("frame",
                               "text", "ping", "pong", "closed"), and for
                               frames "type", "capability", "cursor",
                               "topics" (null when absent), "fields"
                               (numbers present), "hex"}],
                               "gameAuthorizations": [{"time", "gameId"}]}

POST "/v1/social/realtime:authorize" (while on, scripts first) answers a
fresh "capability", "expiresAt" lifetimeMs ahead and the subprotocol.

The changing routes (friend requests and answers, removal, blocks, the
friend code, presence settings, messages, "/read", presence) work on the
model. Revisions are checked: "If-Match" on the friend code's DELETE and
"expectedRevision" in the bodies, a mismatch answering 409 "conflict". A
message POST with an Idempotency-Key already seen answers the first answer
again and stores nothing. A script for a path still comes first and then
changes nothing in the model: failures and stalls per route are scripts.
"""

import asyncio
import datetime
import json
import socket
import struct
import time

from aiohttp import WSMsgType, web

import player_events
import social_rivals

JSON = [["Content-Type", "application/json"]]

LISTS = {
    "friends": "friends",
    "incoming": "friendRequests/incoming",
    "outgoing": "friendRequests/outgoing",
    "blocks": "blocks",
    "invitationsIncoming": "partyInvitations/incoming",
    "invitationsOutgoing": "partyInvitations/outgoing",
    "conversations": "conversations",
}


def answer(body, status=200):
    return {"status": status, "body": json.dumps(body, separators=(",", ":")), "headers": JSON}


def refused(status, code):
    return answer({"error": {"code": code}}, status)


def empty_model():
    model = {name: [] for name in LISTS}
    model.update({"presenceSettings": {"shareActivity": True, "revision": 0}, "party": None,
                  "messagesUnread": 0, "inboxUnread": 0, "pageSize": 20, "messagingRevision": 1,
                  "messagingCursor": "m1", "players": {}, "friendCode": None, "friendCodeRevision": 0, "holdMessagesMs": 0,
                  "threads": {}, "presence": None, "reads": {}, "posts": [], "sent": {},
                  "notifications": [], "reports": []})
    return model


CODE_ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"


def now_text(ahead_ms=0):
    moment = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(milliseconds=ahead_ms)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z"


SUBPROTOCOL = "vantor.realtime.v2"


class Realtime:
    """The social realtime WebSocket, as scripted by the control calls."""

    def __init__(self, social):
        self.social = social
        self.clear()

    def clear(self):
        self.active = False
        self.config = {}
        self.connections = 0
        self.current = None
        self.current_request = None
        self.authorizations = []
        self.attempts = []
        self.events = []
        self.capabilities = 0
        self.game_authorizations = []
        self.sends = []

    def plan(self, number):
        plans = self.config.get("plans", [])
        if number < len(plans):
            return plans[number]
        return self.config.get("default", {})

    async def authorize(self, request):
        if not self.active or self.social.scripted(request) or self.social.model(request) is None:
            return await self.social.standin.serve(request)
        self.authorizations.append(time.monotonic())
        self.capabilities += 1
        body = {"capability": f"cap-{self.capabilities}",
                "expiresAt": now_text(self.config.get("lifetimeMs", 600000)),
                "subprotocol": self.config.get("subprotocolAnswer", SUBPROTOCOL)}
        return await self.social.standin.serve(request, answer(body))

    async def authorize_game(self, request):
        if not self.active or self.social.scripted(request):
            return await self.social.standin.serve(request)
        asked = player_events.message("RealtimeAuthorizeRequest")
        asked.ParseFromString(await request.read())
        number = len(self.game_authorizations)
        self.game_authorizations.append({"time": time.monotonic(), "gameId": asked.game_id})
        grants = self.config.get("gameGrants", [])
        grant = grants[number] if number < len(grants) else self.config.get("gameGrant", {})
        answer_ = player_events.message("RealtimeAuthorizeResponse")
        size = grant.get("capabilitySize")
        answer_.capability = "c" * size if size is not None else f"game-cap-{number + 1}"
        answer_.expires_at = now_text(grant.get("expiresInMs", self.config.get("lifetimeMs", 600000)))
        answer_.subprotocol = grant.get("subprotocol", SUBPROTOCOL)
        return await self.social.standin.serve(request, {"status": grant.get("status", 200),
                                                         "body_hex": answer_.SerializeToString().hex(),
                                                         "headers": player_events.ANSWER_HEADERS})

    def logger(self, number):
        """The log of one connection: a connection from before a reset goes
        on writing into the log that the reset dropped, not into the new one."""
        events = self.events

        def log(kind, **fields):
            events.append({"time": time.monotonic(), "connection": number, "kind": kind, **fields})
        return log

    async def step(self, ws, request, number, step):
        if "delayMs" in step:
            await asyncio.sleep(step["delayMs"] / 1000)
        if ws.closed:
            return False
        if step.get("logSend"):
            self.sends.append(time.monotonic())
        if "frame" in step:
            await ws.send_bytes(player_events.body_of("RealtimeServerFrame", step["frame"]))
        elif "bytes_hex" in step:
            await ws.send_bytes(bytes.fromhex(step["bytes_hex"]))
        elif "text" in step:
            await ws.send_str(step["text"])
        elif "size" in step:
            await ws.send_bytes(b"\0" * step["size"])
        elif "messagesFile" in step:
            with open(step["messagesFile"], "rb") as f:
                data = f.read()
            at = 0
            while at < len(data):
                (size,) = struct.unpack(">I", data[at:at + 4])
                self.sends.append(time.monotonic())
                await ws.send_bytes(data[at + 4:at + 4 + size])
                at += 4 + size
        elif "ping" in step:
            await ws.ping(bytes.fromhex(step["ping"]))
        elif "pong" in step:
            await ws.pong(bytes.fromhex(step["pong"]))
        elif step.get("close"):
            await ws.close()
        elif step.get("end"):
            request.transport.close()
        elif step.get("reset"):
            sock = request.transport.get_extra_info("socket")
            if sock is not None:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            request.transport.abort()
        return True

    async def steps(self, ws, request, number, steps):
        for step in steps:
            try:
                await self.step(ws, request, number, step)
            except (ConnectionError, RuntimeError):
                return

    def read_frame(self, data):
        frame = player_events.message("RealtimeClientFrame")
        try:
            frame.ParseFromString(data)
        except Exception:  # noqa: BLE001 -- anything unreadable is logged as such
            return {"type": None, "hex": data.hex()}
        return {"type": frame.type,
                "capability": frame.capability if frame.HasField("capability") else None,
                "cursor": frame.cursor if frame.HasField("cursor") else None,
                "topics": list(frame.topics.types) if frame.HasField("topics") else None,
                "fields": sorted(f.number for f, _ in frame.ListFields()),
                "hex": data.hex()}

    async def serve(self, request):
        number = self.connections
        self.connections += 1
        plan = self.plan(number)
        log = self.logger(number)
        self.attempts.append({"time": time.monotonic(), "path": request.path_qs,
                              "headers": [[k.decode("latin-1"), v.decode("latin-1")]
                                          for k, v in request.raw_headers]})
        if plan.get("handshakeDelayMs"):
            await asyncio.sleep(plan["handshakeDelayMs"] / 1000)
        if plan.get("refuse"):
            log("closed")
            return web.Response(status=403)
        chosen = plan.get("subprotocol", SUBPROTOCOL)
        headers = {} if chosen is None or chosen == SUBPROTOCOL else {"Sec-WebSocket-Protocol": chosen}
        protocols = (SUBPROTOCOL,) if chosen == SUBPROTOCOL else ()
        ws = web.WebSocketResponse(protocols=protocols, autoping=False, max_msg_size=0)
        ws.headers.update(headers)  # kept beside the handshake's own
        if request.transport is None:  # the client gave up during the stall
            log("closed")
            return web.Response(status=499)
        await ws.prepare(request)
        self.current, self.current_request = ws, request
        tasks = []
        async for msg in ws:
            if msg.type == WSMsgType.BINARY:
                frame = self.read_frame(msg.data)
                log("frame", **frame)
                follow = {"authenticate": "onAuthenticate", "reauthenticate": "onReauthenticate"}.get(frame["type"])
                if follow and plan.get(follow):
                    tasks.append(asyncio.ensure_future(self.steps(ws, request, number, plan[follow])))
            elif msg.type == WSMsgType.TEXT:
                log("text", text=msg.data)
            elif msg.type == WSMsgType.PING:
                log("ping", payload=msg.data.hex())
                if plan.get("pong", True):
                    await ws.pong(msg.data)
            elif msg.type == WSMsgType.PONG:
                log("pong")
            else:
                break
        log("closed")
        for task in tasks:
            task.cancel()
        if self.current is ws:
            self.current = None
        return ws

    async def control_start(self, request):
        self.clear()
        self.config = await request.json()
        # The .proto files are compiled now, not while a connection waits.
        player_events.message("RealtimeClientFrame")
        self.active = True
        return web.json_response({"ok": True})

    async def control_push(self, request):
        step = await request.json()
        if self.current is None or self.current.closed:
            return web.json_response({"sent": False})
        try:
            sent = await self.step(self.current, self.current_request, self.connections - 1, step)
        except (ConnectionError, RuntimeError):
            sent = False
        return web.json_response({"sent": sent})

    async def control_log(self, request):
        return web.json_response({"authorizations": self.authorizations, "attempts": self.attempts,
                                  "events": self.events, "gameAuthorizations": self.game_authorizations,
                                  "sends": self.sends})


class Social:
    def __init__(self, standin):
        self.standin = standin
        self.models = {}  # player id -> model

    def player(self, request):
        auth = self.standin.auth
        return auth.account_tokens.get(auth.bearer(request)) if auth else None

    def model(self, request):
        player = self.player(request)
        return None if player is None else self.models.setdefault(player, empty_model())

    @staticmethod
    def page(items, offset, limit):
        body = {"items": items[offset:offset + limit]}
        if offset + limit < len(items):
            body["hasMore"] = True
            body["nextCursor"] = f"o{offset + limit}"
        return body

    async def home(self, request):
        model = self.model(request)
        if model is None:
            return await self.standin.serve(request, refused(401, "unauthorized"))
        if model.get("homeDelayMs"):
            await asyncio.sleep(model["homeDelayMs"] / 1000)
        size = model["pageSize"]
        body = {"messagingState": {"revision": model["messagingRevision"], "cursor": model["messagingCursor"]},
                "presenceSettings": model["presenceSettings"], "party": model["party"],
                "notifications": {"unread": model["inboxUnread"]},
                "friendRequests": {}, "partyInvitations": {}}
        for name, pointer in LISTS.items():
            first = self.page(model[name], 0, size)
            outer, _, inner = pointer.partition("/")
            if inner:
                body[outer][inner] = first
            else:
                body[outer] = first
        body["conversations"]["unread"] = model["messagesUnread"]
        return await self.standin.serve(request, answer(body))

    async def list_page(self, request, name, items=None):
        model = self.model(request)
        if model is None:
            return await self.standin.serve(request, refused(401, "unauthorized"))
        query = request.rel_url.query
        try:
            limit = int(query.get("limit", "20"))
            cursor = query.get("cursor")
            offset = int(cursor[1:]) if cursor else 0
            if limit < 1 or offset < 0 or (cursor and not cursor.startswith("o")):
                raise ValueError
        except ValueError:
            return await self.standin.serve(request, refused(400, "invalid_request"))
        items = model[name] if items is None else items
        return await self.standin.serve(request, answer(self.page(items, offset, limit)))

    def by_direction(self, incoming, outgoing):
        async def route(request):
            direction = request.rel_url.query.get("direction")
            if direction not in ("incoming", "outgoing"):
                return await self.standin.serve(request, refused(400, "invalid_request"))
            return await self.list_page(request, incoming if direction == "incoming" else outgoing)
        return route

    def plain(self, name):
        async def route(request):
            return await self.list_page(request, name)
        return route

    def scripted(self, request):
        return any(script.get("path") in (request.path, "*") for script in self.standin.scripts)

    def changing(handler):
        """A model route, a script first; a token of no known player gets
        what an unscripted path gets."""
        async def route(self, request):
            model = self.model(request)
            if model is None:
                return await self.standin.serve(request)
            if self.scripted(request):
                return await self.standin.serve(request)
            try:
                body = await request.json() if await request.read() else None
            except ValueError:
                return await self.standin.serve(request, refused(400, "invalid_request"))
            return await self.standin.serve(request, await handler(self, request, model, body))
        return route

    @staticmethod
    def person(model, player_id):
        known = model["players"].get(player_id)
        if known is None:
            return None
        return {"playerId": player_id, **known}

    def listed(self, model, name, player_id):
        return any(item.get("playerId") == player_id for item in model[name])

    @changing
    async def request_friend(self, request, model, body):
        target = (body or {}).get("playerId")
        if not isinstance(target, str) or self.person(model, target) is None:
            return refused(404, "not_found")
        if not self.listed(model, "outgoing", target) and not self.listed(model, "friends", target):
            model["outgoing"].append({**self.person(model, target), "createdAt": now_text()})
        return answer({})

    @changing
    async def answer_request(self, request, model, body):
        target, verb = request.match_info["player"], request.match_info["verb"]
        name = "outgoing" if verb == "cancel" else "incoming"
        if verb not in ("accept", "decline", "cancel") or not self.listed(model, name, target):
            return refused(404, "not_found")
        model[name] = [item for item in model[name] if item.get("playerId") != target]
        if verb == "accept":
            model["friends"].append(self.person(model, target) or {"playerId": target})
        return answer({})

    @changing
    async def remove_friend(self, request, model, body):
        target = request.match_info["player"]
        if not self.listed(model, "friends", target):
            return refused(404, "not_found")
        model["friends"] = [item for item in model["friends"] if item.get("playerId") != target]
        return {"status": 204, "body": ""}

    @changing
    async def block(self, request, model, body):
        target = request.match_info["player"]
        if request.method == "PUT":
            if self.person(model, target) is None:
                return refused(404, "not_found")
            if not self.listed(model, "blocks", target):
                model["blocks"].append(self.person(model, target))
        else:
            model["blocks"] = [item for item in model["blocks"] if item.get("playerId") != target]
        return {"status": 204, "body": ""}

    def code_answer(self, model):
        return answer({"code": model["friendCode"], "revision": model["friendCodeRevision"]})

    @changing
    async def friend_code(self, request, model, body):
        if request.method == "GET":
            return refused(404, "not_found") if model["friendCode"] is None else self.code_answer(model)
        if request.headers.get("If-Match") != f'"{model["friendCodeRevision"]}"':
            return refused(409, "conflict")
        model["friendCode"] = None
        model["friendCodeRevision"] += 1
        return self.code_answer(model)

    @changing
    async def rotate_code(self, request, model, body):
        if (body or {}).get("expectedRevision") != model["friendCodeRevision"]:
            return refused(409, "conflict")
        n = model["friendCodeRevision"] + 1
        digits = "".join(CODE_ALPHABET[(n * 7 + i * 11) % len(CODE_ALPHABET)] for i in range(16))
        model["friendCode"] = "-".join(digits[i:i + 4] for i in range(0, 16, 4))
        model["friendCodeRevision"] = n
        return self.code_answer(model)

    @changing
    async def resolve_code(self, request, model, body):
        code = (body or {}).get("code")
        for standin_model in self.models.values():
            if standin_model is not model and standin_model["friendCode"] == code:
                owner = next(p for p, m in self.models.items() if m is standin_model)
                return answer(self.person(model, owner) or {"playerId": owner})
        return refused(404, "not_found")

    @changing
    async def by_handle(self, request, model, body):
        handle = request.match_info["handle"]
        for player_id, known in model["players"].items():
            if known.get("handle") == handle:
                relationship = "friends" if self.listed(model, "friends", player_id) else "none"
                return answer({**self.person(model, player_id), "relationship": relationship})
        return refused(404, "not_found")

    @changing
    async def presence_settings(self, request, model, body):
        settings = model["presenceSettings"]
        share = (body or {}).get("shareActivity")
        if not isinstance(share, bool):
            return refused(400, "invalid_request")
        if (body or {}).get("expectedRevision") != settings["revision"]:
            return refused(409, "conflict")
        model["presenceSettings"] = {"shareActivity": share, "revision": settings["revision"] + 1}
        return answer(model["presenceSettings"])

    @changing
    async def presence(self, request, model, body):
        model["presence"] = body if request.method == "PUT" else None
        return {"status": 204, "body": ""}

    @changing
    async def post_message(self, request, model, body):
        peer = request.match_info["player"]
        key = request.headers.get("Idempotency-Key")
        model["posts"].append([peer, key])
        if not key:
            return refused(400, "invalid_request")
        if key in model["sent"]:
            return model["sent"][key]
        text = (body or {}).get("text")
        if not isinstance(text, str) or not text:
            return refused(400, "invalid_request")
        if self.person(model, peer) is None:
            return refused(404, "not_found")
        thread = model["threads"].setdefault(peer, [])
        message = {"id": f"dm-{len(model['sent']) + 1}", "sequence": len(thread) + 1,
                   "senderId": self.player(request), "text": text, "createdAt": now_text()}
        thread.append(message)
        model["sent"][key] = answer(message, 201)
        if model["holdMessagesMs"]:
            return {**model["sent"][key], "delay_ms": model["holdMessagesMs"]}
        return model["sent"][key]

    @changing
    async def read(self, request, model, body):
        peer = request.match_info["player"]
        sequence = (body or {}).get("sequence")
        if not isinstance(sequence, int) or isinstance(sequence, bool) or sequence < 0:
            return refused(400, "invalid_request")
        model["reads"][peer] = max(model["reads"].get(peer, 0), sequence)
        return answer({"lastReadSequence": model["reads"][peer]})

    async def messages(self, request):
        model = self.model(request)
        if model is None:
            return await self.standin.serve(request)
        if request.method == "POST":
            return await self.post_message(request)
        thread = model["threads"].get(request.match_info["player"], [])
        query = request.rel_url.query
        try:
            after = int(query.get("after", "-1"))
            thread = [m for m in thread if m["sequence"] > after]
        except ValueError:
            return await self.standin.serve(request, refused(400, "invalid_request"))
        return await self.list_page(request, None, thread)

    async def notifications(self, request):
        return await self.list_page(request, "notifications")

    @changing
    async def update_notification(self, request, model, body):
        target, verb = request.match_info["id"], request.match_info["verb"]
        found = [n for n in model["notifications"] if n.get("id") == target]
        if verb not in ("read", "dismiss") or not found:
            return refused(404, "not_found")
        if verb == "read":
            found[0]["readAt"] = found[0].get("readAt") or now_text()
        else:
            model["notifications"] = [n for n in model["notifications"] if n.get("id") != target]
        return {"status": 204, "body": ""}

    @changing
    async def report(self, request, model, body):
        key = request.headers.get("Idempotency-Key")
        target = (body or {}).get("target")
        if not key or not isinstance(target, dict) or not isinstance((body or {}).get("reason"), str):
            return refused(400, "invalid_request")
        model["reports"].append({"key": key, "body": body})
        for earlier in model["reports"][:-1]:
            if earlier["body"].get("target") == target and earlier["key"] != key:
                return refused(409, "idempotency_conflict")
        number = sum(1 for r in model["reports"] if r["key"] != key) + 1
        return answer({"id": f"report-{number}", "target": target, "status": "open"}, 201)

    async def control_update(self, request):
        value = await request.json()
        model = self.models.setdefault(value["playerId"], empty_model())
        model.update({k: v for k, v in value.items() if k != "playerId"})
        return web.json_response({"ok": True})

    async def control_token(self, request):
        value = await request.json()
        self.standin.auth.account_tokens[value["token"]] = value["playerId"]
        return web.json_response({"ok": True})

    async def control_state(self, request):
        return web.json_response(self.models.get(request.rel_url.query.get("playerId"), None))

    async def control_model(self, request):
        value = await request.json()
        model = empty_model()
        model.update({k: v for k, v in value.items() if k != "playerId"})
        self.models[value["playerId"]] = model
        return web.json_response({"ok": True})


def add_routes(app, control, standin):
    """Adds the routes; call before the stand-in's catch-all route."""
    social = Social(standin)
    realtime = Realtime(social)
    social.realtime = realtime
    standin.social_realtime = realtime
    standin.reset_hooks.append(realtime.clear)
    # The WebSocket's path is player_events.py's, which hands it on while on.
    app.router.add_post("/v1/social/realtime:authorize", realtime.authorize)
    app.router.add_post("/v1/realtime:authorize", realtime.authorize_game)
    control.router.add_post("/social/realtime", realtime.control_start)
    control.router.add_post("/social/realtime/push", realtime.control_push)
    control.router.add_get("/social/realtime/log", realtime.control_log)
    app.router.add_get("/v1/social/notifications", social.notifications)
    app.router.add_post("/v1/social/notifications/{id}/{verb}", social.update_notification)
    app.router.add_post("/v1/social/reports", social.report)
    app.router.add_get("/v1/social/home", social.home)
    app.router.add_get("/v1/social/friends", social.plain("friends"))
    app.router.add_get("/v1/social/blocks", social.plain("blocks"))
    app.router.add_get("/v1/social/conversations", social.plain("conversations"))
    app.router.add_get("/v1/social/friend-requests", social.by_direction("incoming", "outgoing"))
    app.router.add_get("/v1/social/party-invitations",
                       social.by_direction("invitationsIncoming", "invitationsOutgoing"))
    app.router.add_post("/v1/social/friend-requests", social.request_friend)
    app.router.add_post("/v1/social/friend-requests/{player}/{verb}", social.answer_request)
    app.router.add_delete("/v1/social/friends/{player}", social.remove_friend)
    app.router.add_route("PUT", "/v1/social/blocks/{player}", social.block)
    app.router.add_delete("/v1/social/blocks/{player}", social.block)
    app.router.add_route("GET", "/v1/social/friend-code", social.friend_code)
    app.router.add_delete("/v1/social/friend-code", social.friend_code)
    app.router.add_post("/v1/social/friend-code/rotate", social.rotate_code)
    app.router.add_post("/v1/social/friend-codes/resolve", social.resolve_code)
    app.router.add_get("/v1/social/players/by-handle/{handle}", social.by_handle)
    app.router.add_route("PUT", "/v1/social/presence-settings", social.presence_settings)
    app.router.add_route("PUT", "/v1/social/presence", social.presence)
    app.router.add_delete("/v1/social/presence", social.presence)
    app.router.add_get("/v1/social/conversations/{player}/messages", social.messages)
    app.router.add_post("/v1/social/conversations/{player}/messages", social.messages)
    app.router.add_post("/v1/social/conversations/{player}/read", social.read)
    control.router.add_post("/social/model", social.control_model)
    control.router.add_get("/social/state", social.control_state)
    control.router.add_post("/social/token", social.control_token)
    control.router.add_post("/social/update", social.control_update)
    import social_parties  # noqa: E402  (it reads this module's helpers)
    social_parties.add_routes(app, social)
    social_rivals.add_routes(app, social)
    return social
