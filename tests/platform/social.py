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
                       "homeDelayMs" (the home answers that much later)}
                      replaces that player's model (members left out are empty)
"""

import asyncio
import json

from aiohttp import web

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
                  "messagesUnread": 0, "inboxUnread": 0, "pageSize": 20, "messagingRevision": 1})
    return model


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
        body = {"messagingState": {"revision": model["messagingRevision"], "cursor": "m1"},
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

    async def list_page(self, request, name):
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
        return await self.standin.serve(request, answer(self.page(model[name], offset, limit)))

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

    async def control_model(self, request):
        value = await request.json()
        model = empty_model()
        model.update({k: v for k, v in value.items() if k != "playerId"})
        self.models[value["playerId"]] = model
        return web.json_response({"ok": True})


def add_routes(app, control, standin):
    """Adds the routes; call before the stand-in's catch-all route."""
    social = Social(standin)
    app.router.add_get("/v1/social/home", social.home)
    app.router.add_get("/v1/social/friends", social.plain("friends"))
    app.router.add_get("/v1/social/blocks", social.plain("blocks"))
    app.router.add_get("/v1/social/conversations", social.plain("conversations"))
    app.router.add_get("/v1/social/friend-requests", social.by_direction("incoming", "outgoing"))
    app.router.add_get("/v1/social/party-invitations",
                       social.by_direction("invitationsIncoming", "invitationsOutgoing"))
    control.router.add_post("/social/model", social.control_model)
    return social
