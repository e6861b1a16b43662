"""A game's party at the stand-in: the player's party of each game and the
writes of its data, answered with the platform's GamePartySnapshot (written
by Python's protobuf from the snapshot's JSON form). Parties come from the
fixtures in host_party/parties.json, where a member "$me" is the player who
asks. Scripts for a path (StandIn.serve) come first.

Control:
  POST /party/model {"gameId", "fixture"} the game's party is that fixture
      (by name); {"gameId", "party": {...}} that JSON form itself
  GET  /party/model?gameId=g   {"party": the party as it stands, "writes":
      [{"path", "key" (Idempotency-Key), "value", "expectedVersion"}] (every
      write to the game's party, whatever party it met)}

Platform routes:
  GET /v1/games/{g}/party                       the party (404 without one)
  PUT /v1/games/{g}/party/data/{key}            a PartyDataWrite body; 409
  PUT /v1/games/{g}/party/members/me/data/{key}     "version_conflict" unless
      its expectedVersion is the party's version, else the entry is set (an
      empty value removes it) in the party's or the player's own data, the
      version goes up by one and the party is the answer
"""

import copy
import json
import os

from aiohttp import web

PROTOBUF = [["Content-Type", "application/protobuf"], ["Cache-Control", "no-store"]]
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "host_party", "parties.json")


class HostParty:
    def __init__(self, standin, services):
        self.standin = standin
        self.services = services  # player_services.PlayerServices: the message types
        self.parties = {}  # game -> JSON form of GamePartySnapshot
        self.writes = {}  # game -> [write]

    def player(self, request):
        auth = self.standin.auth
        return auth.account_tokens.get(auth.bearer(request)) if auth else None

    def answer(self, kind, value, status=200):
        from google.protobuf import json_format
        message = json_format.ParseDict(value, self.services.message(kind))
        return {"status": status, "body_hex": message.SerializeToString().hex(), "headers": PROTOBUF}

    def problem(self, status, code):
        return self.answer("ProblemEnvelope", {"error": {"code": code, "message": code}}, status)

    def snapshot(self, party, player):
        seen = copy.deepcopy(party)
        # The message's maps are lists of entries.
        entries = lambda data: [{"key": k, "value": v} for k, v in data.items()]  # noqa: E731
        seen["data"] = entries(seen.get("data", {}))
        for member in seen.get("members", []):
            if member.get("userId") == "$me":
                member["userId"] = player
            member["data"] = entries(member.get("data", {}))
        return self.answer("GamePartySnapshot", seen)

    async def route(self, request):
        game = request.match_info["game"]
        if any(s.get("path") in (request.path, "*") for s in self.standin.scripts) or game not in self.parties:
            return await self.standin.serve(request)
        party, player = self.parties[game], self.player(request)
        rest = request.match_info.get("rest")
        if request.method == "GET" and rest is None:
            return await self.standin.serve(request, self.snapshot(party, player))
        write = self.services.message("PartyDataWrite")
        write.ParseFromString(await request.read())
        key = rest.rpartition("/")[2]
        self.writes.setdefault(game, []).append({
            "path": request.path, "key": request.headers.get("Idempotency-Key"),
            "value": write.value, "expectedVersion": write.expected_version})
        if write.expected_version != int(party.get("version", "0")):
            return await self.standin.serve(request, self.problem(409, "version_conflict"))
        if rest.startswith("members/me/"):
            data = next(m for m in party["members"] if m["userId"] == "$me").setdefault("data", {})
        else:
            data = party.setdefault("data", {})
        if write.value:
            data[key] = write.value
        else:
            data.pop(key, None)
        party["version"] = str(int(party["version"]) + 1)
        return await self.standin.serve(request, self.snapshot(party, player))

    async def control_set(self, request):
        wanted = await request.json()
        if "fixture" in wanted:
            with open(FIXTURES, encoding="utf-8") as fixtures:
                wanted["party"] = json.load(fixtures)[wanted["fixture"]]
        self.parties[wanted["gameId"]] = wanted["party"]
        return web.json_response({"ok": True})

    async def control_get(self, request):
        game = request.rel_url.query.get("gameId")
        return web.json_response({"party": self.parties.get(game), "writes": self.writes.get(game, [])})


def add_routes(app, control, standin, services):
    """Adds the routes; call before the stand-in's catch-all route."""
    parties = HostParty(standin, services)
    app.router.add_route("GET", "/v1/games/{game}/party", parties.route)
    app.router.add_route("PUT", "/v1/games/{game}/party/{rest:(data|members/me/data)/[^/]+}", parties.route)
    control.router.add_post("/party/model", parties.control_set)
    control.router.add_get("/party/model", parties.control_get)
    return parties
