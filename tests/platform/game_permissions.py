"""The stand-in's game permission records, one per player and game.

GET "/v1/me/game-permissions/{game}" answers the player's record of that
game (404 when there is none); PUT with {"decisions": [{"permission",
"state"}], "expectedRevision": n} answers 409 "conflict" unless n is the
record's revision, else sets each named permission's state, raises the
revision by one and answers the record. Scripts for the path come first
and then change nothing.

Control port:
  POST /permissions/record {"playerId", "gameId", "record": {...}}  replaces
                           that record ("gameId", "buildId", "revision",
                           "permissions", "catalog" as the platform has them)
  GET  /permissions/record?playerId=id&gameId=g  the record as it stands
"""

import json

from aiohttp import web


def answer(body, status=200):
    return {"status": status, "body": json.dumps(body, separators=(",", ":")),
            "headers": [["Content-Type", "application/json"]]}


class GamePermissions:
    def __init__(self, standin):
        self.standin = standin
        self.records = {}  # (player, game) -> record

    def player(self, request):
        auth = self.standin.auth
        return auth.account_tokens.get(auth.bearer(request)) if auth else None

    async def route(self, request):
        player = self.player(request)
        if player is None or any(s.get("path") in (request.path, "*") for s in self.standin.scripts):
            return await self.standin.serve(request)
        record = self.records.get((player, request.match_info["game"]))
        if record is None:
            return await self.standin.serve(request, answer({"error": {"code": "not_found"}}, 404))
        if request.method == "GET":
            return await self.standin.serve(request, answer(record))
        try:
            body = json.loads(await request.read())
            decisions, expected = body["decisions"], body["expectedRevision"]
        except (ValueError, KeyError, TypeError):
            return await self.standin.serve(request, answer({"error": {"code": "invalid_request"}}, 400))
        if expected != record["revision"]:
            return await self.standin.serve(request, answer({"error": {"code": "conflict"}}, 409))
        for decision in decisions:
            for entry in record["permissions"]:
                if entry.get("permission") == decision.get("permission"):
                    entry["state"] = decision.get("state")
        record["revision"] += 1
        return await self.standin.serve(request, answer(record))

    async def control_set(self, request):
        value = await request.json()
        self.records[(value["playerId"], value["gameId"])] = value["record"]
        return web.json_response({"ok": True})

    async def control_get(self, request):
        query = request.rel_url.query
        return web.json_response(self.records.get((query.get("playerId"), query.get("gameId"))))


def add_routes(app, control, standin):
    """Adds the routes; call before the stand-in's catch-all route."""
    permissions = GamePermissions(standin)
    app.router.add_route("GET", "/v1/me/game-permissions/{game}", permissions.route)
    app.router.add_route("PUT", "/v1/me/game-permissions/{game}", permissions.route)
    control.router.add_post("/permissions/record", permissions.control_set)
    control.router.add_get("/permissions/record", permissions.control_get)
    return permissions
