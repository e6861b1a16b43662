"""The stand-in's rivals: the rival list and the requests both ways, paged
as the other social lists are ("limit", "cursor" "o<n>"), their changes, and
a comparison per rival. Members of a player's social model (see social.py's
/social/model):

  "rivals", "rivalsIncoming", "rivalsOutgoing"  lists of the platform's items
  "comparisons"  rival id -> the comparison answer
  "games"        the game ids a request may name (absent: any)

POST /v1/social/rival-requests {"playerId", "gameId"?} adds an outgoing
request for a known player (404 "not_found"), of a known game (404
"game_not_found"), and 409 "conflict" when that player is already a rival or
asked; ".../{player}/accept|decline" take an incoming request (accept makes
a rival), ".../cancel" an outgoing one; DELETE /v1/social/rivals/{player}
ends a rivalry. Scripts for a path come first, as everywhere.
"""

import functools


def add_routes(app, social):
    # social.py imports this module: its names are taken once it is whole.
    from social import Social, answer, now_text, refused

    def items(request, name):
        model = social.model(request)
        return [] if model is None else model.setdefault(name, [])

    async def rivals(request):
        return await social.list_page(request, None, items(request, "rivals"))

    async def requests(request):
        direction = request.rel_url.query.get("direction")
        if direction not in ("incoming", "outgoing"):
            return await social.standin.serve(request, refused(400, "invalid_request"))
        name = "rivalsIncoming" if direction == "incoming" else "rivalsOutgoing"
        return await social.list_page(request, None, items(request, name))

    def listed(model, name, player_id):
        return any(item.get("playerId") == player_id for item in model.setdefault(name, []))

    def without(model, name, player_id):
        kept = [item for item in model.setdefault(name, []) if item.get("playerId") != player_id]
        found = len(kept) != len(model[name])
        model[name] = kept
        return found

    async def request_rival(self, request, model, body):
        target = (body or {}).get("playerId")
        game = (body or {}).get("gameId")
        if not isinstance(target, str) or self.person(model, target) is None:
            return refused(404, "not_found")
        if game is not None and "games" in model and game not in model["games"]:
            return refused(404, "game_not_found")
        if listed(model, "rivals", target) or listed(model, "rivalsOutgoing", target):
            return refused(409, "conflict")
        entry = {**self.person(model, target), "updatedAt": now_text()}
        if game is not None:
            entry["gameId"] = game
        model["rivalsOutgoing"].append(entry)
        return answer({}, 201)

    async def answer_request(self, request, model, body):
        target, verb = request.match_info["player"], request.match_info["verb"]
        if verb == "cancel":
            return {"status": 204, "body": ""} if without(model, "rivalsOutgoing", target) else refused(404, "not_found")
        if verb not in ("accept", "decline"):
            return refused(404, "not_found")
        taken = [item for item in model.setdefault("rivalsIncoming", []) if item.get("playerId") == target]
        if not taken:
            return refused(404, "not_found")
        without(model, "rivalsIncoming", target)
        if verb == "accept":
            model.setdefault("rivals", []).append({**taken[0], "updatedAt": now_text()})
        return {"status": 204, "body": ""}

    async def end_rivalry(self, request, model, body):
        found = without(model, "rivals", request.match_info["player"])
        return {"status": 204, "body": ""} if found else refused(404, "not_found")

    async def compare(request):
        model = social.model(request)
        if model is None:
            return await social.standin.serve(request, refused(401, "unauthorized"))
        found = model.get("comparisons", {}).get(request.match_info["player"])
        return await social.standin.serve(request, refused(404, "not_found") if found is None else answer(found))

    def changing(handler):
        return functools.partial(Social.changing(handler), social)

    app.router.add_get("/v1/social/rivals", rivals)
    app.router.add_get("/v1/social/rival-requests", requests)
    app.router.add_post("/v1/social/rival-requests", changing(request_rival))
    app.router.add_post("/v1/social/rival-requests/{player}/{verb}", changing(answer_request))
    app.router.add_delete("/v1/social/rivals/{player}", changing(end_rivalry))
    app.router.add_get("/v1/social/rivals/{player}/compare", compare)
