"""The stand-in's parties, party invitations and party chat over the social
model of social.py.

Model members (set with /social/model or /social/update):
  "party"            the player's party as the platform sends it, or null:
                     {"id", "version", "leaderUserId", "memberLimit",
                      "state": "active", "members": [{"userId",
                      "displayName", "joinedOrder"}], "activity"}
  "invitationsIncoming", "invitationsOutgoing"   the home's invitation items
                     ({"direction", "invitation": {"id", "version"},
                       "party": {...}, "inviter" | "invitee": {...}})
  "friendParties"    friend id -> the party a join answers with (the player
                     added as a member)
  "goneParties"      party ids answered 410 "gone"
  "inviteRefusals"   invited id -> [status, code]: that invitation's answer
  "channelConversations"  the items of "/v1/me/channel-conversations"
  "channelMessages"  conversation id -> its message items (paged as the
                     lists are; "after" keeps the larger sequences)

Changes of a named party and answers to invitations check "If-Match"
against the version: missing 428, stale 412; every change raises the
party's version. Only the leader disbands, kicks and hands over (403
"not_party_leader"); an invitation beyond "memberLimit" is 409
"party_full"; a second party is 409 "already_in_party". A party message
is stored in the party's general conversation, made on the first message.
Scripts for a path still come first.
"""

import copy

from social import answer, now_text, refused

PARTY = "/v1/social/parties"


def version_check(request, version):
    sent = request.headers.get("If-Match")
    if sent is None:
        return refused(428, "precondition_required")
    if sent != f'"{version}"':
        return refused(412, "precondition_failed")
    return None


def wrap(handler):
    """A model route, a script first."""
    async def route(self, request):
        model = self.social.model(request)
        if model is None or self.social.scripted(request):
            return await self.social.standin.serve(request)
        try:
            body = await request.json() if await request.read() else None
        except ValueError:
            return await self.social.standin.serve(request, refused(400, "invalid_request"))
        return await self.social.standin.serve(request, await handler(self, request, model, body))
    return route


class Parties:
    def __init__(self, social):
        self.social = social
        self.made = 0

    def me(self, request):
        return self.social.player(request)

    def member(self, model, player_id, order):
        person = model["players"].get(player_id, {})
        return {"userId": player_id, **person, "joinedOrder": order}

    def changed(self, party):
        party["version"] += 1
        return answer({"party": party})

    def named(self, request, model, party_id):
        """The player's party under that id, or the refusal."""
        if party_id in model.get("goneParties", []):
            return None, refused(410, "gone")
        party = model["party"]
        if party is None or party.get("id") != party_id:
            return None, refused(404, "not_found")
        return party, version_check(request, party["version"])

    @wrap
    async def create(self, request, model, body):
        if model["party"] is not None:
            return refused(409, "already_in_party")
        self.made += 1
        me = self.me(request)
        model["party"] = {"id": f"pty-{self.made}", "version": 1, "leaderUserId": me, "memberLimit": 4,
                          "state": "active", "members": [self.member(model, me, 1)]}
        return answer({"party": model["party"]}, 201)

    @wrap
    async def current(self, request, model, body):
        if model["party"] is None:
            return refused(404, "not_found")
        return answer(model["party"])

    @wrap
    async def one(self, request, model, body):
        party_id = request.match_info["party"]
        if party_id in model.get("goneParties", []):
            return refused(410, "gone")
        party = model["party"]
        if party is None or party.get("id") != party_id:
            return refused(404, "not_found")
        return answer(party)

    @wrap
    async def invite(self, request, model, body):
        party = model["party"]
        if party is None:
            return refused(404, "not_found")
        invitee = (body or {}).get("invitedUserId")
        if not isinstance(invitee, str):
            return refused(400, "invalid_request")
        refusal = model.get("inviteRefusals", {}).get(invitee)
        if refusal:
            return refused(refusal[0], refusal[1])
        pending = [i for i in model["invitationsOutgoing"] if i["party"]["id"] == party["id"]]
        if len(party["members"]) + len(pending) >= party["memberLimit"]:
            return refused(409, "party_full")
        model["invitationsOutgoing"].append({
            "direction": "outgoing",
            "invitation": {"id": f"inv-{party['id']}-{invitee}-{len(pending) + 1}", "version": 1},
            "party": {"id": party["id"], "leaderUserId": party["leaderUserId"],
                      "memberCount": len(party["members"]), "memberLimit": party["memberLimit"]},
            "invitee": {"playerId": invitee, **model["players"].get(invitee, {})}})
        return answer({"party": party}, 201)

    @wrap
    async def current_activity(self, request, model, body):
        party = model["party"]
        if party is None:
            return refused(404, "not_found")
        return self.set_activity(request, model, party, body)

    def set_activity(self, request, model, party, body):
        if not isinstance(body, dict) or "gameId" not in body:
            return refused(400, "invalid_request")
        game = body["gameId"]
        party["activity"] = None if game is None else {"gameId": game, "setByUserId": self.me(request)}
        return self.changed(party)

    def find_invitation(self, model, invitation_id, names):
        for name in names:
            for item in model[name]:
                if item["invitation"]["id"] == invitation_id:
                    return name, item
        return None, None

    @wrap
    async def answer_invitation(self, request, model, body):
        invitation_id, verb = request.match_info["invitation"], request.match_info.get("verb", "withdraw")
        names = ["invitationsOutgoing"] if verb == "withdraw" else ["invitationsIncoming"]
        name, item = self.find_invitation(model, invitation_id, names)
        if item is None or verb not in ("accept", "decline", "withdraw"):
            return refused(404, "not_found")
        stale = version_check(request, item["invitation"]["version"])
        if stale:
            return stale
        if verb == "accept" and model["party"] is not None:
            return refused(409, "already_in_party")
        model[name] = [i for i in model[name] if i is not item]
        if verb != "accept":
            return {"status": 204, "body": ""}
        me = self.me(request)
        leader = item["party"]["leaderUserId"]
        model["party"] = {"id": item["party"]["id"], "version": 1, "leaderUserId": leader,
                          "memberLimit": item["party"].get("memberLimit", 4), "state": "active",
                          "members": [self.member(model, leader, 1), self.member(model, me, 2)]}
        return answer({"party": model["party"]})

    @wrap
    async def invitation(self, request, model, body):
        _, item = self.find_invitation(model, request.match_info["invitation"],
                                       ["invitationsIncoming", "invitationsOutgoing"])
        return refused(404, "not_found") if item is None else answer(item)

    @wrap
    async def join(self, request, model, body):
        friend = request.match_info["player"]
        party = model.get("friendParties", {}).get(friend)
        if party is None:
            return refused(404, "not_found")
        if model["party"] is not None and not (body or {}).get("leave"):
            return refused(409, "already_in_party")
        joined = copy.deepcopy(party)
        joined["members"].append(self.member(model, self.me(request), len(joined["members"]) + 1))
        joined["version"] = joined.get("version", 1) + 1
        model["party"] = joined
        return answer({"party": joined})

    @wrap
    async def operation(self, request, model, body):
        party, refusal = self.named(request, model, request.match_info["party"])
        if refusal:
            return refusal
        verb = request.match_info["verb"]
        me = self.me(request)
        if verb == "leave":
            model["party"] = None
            return {"status": 204, "body": ""}
        if party["leaderUserId"] != me:
            return refused(403, "not_party_leader")
        if verb == "disband":
            model["party"] = None
            return {"status": 204, "body": ""}
        if verb == "transfer-leader":
            target = (body or {}).get("userId")
            if not any(m["userId"] == target for m in party["members"]):
                return refused(404, "not_found")
            party["leaderUserId"] = target
            return self.changed(party)
        return refused(404, "not_found")

    @wrap
    async def kick(self, request, model, body):
        party, refusal = self.named(request, model, request.match_info["party"])
        if refusal:
            return refusal
        if party["leaderUserId"] != self.me(request):
            return refused(403, "not_party_leader")
        target = request.match_info["member"]
        if not any(m["userId"] == target for m in party["members"]):
            return refused(404, "not_found")
        party["members"] = [m for m in party["members"] if m["userId"] != target]
        return self.changed(party)

    @wrap
    async def activity(self, request, model, body):
        party, refusal = self.named(request, model, request.match_info["party"])
        if refusal:
            return refusal
        return self.set_activity(request, model, party, body)

    @wrap
    async def post_message(self, request, model, body):
        party = model["party"]
        if party is None or party["id"] != request.match_info["party"]:
            return refused(404, "not_found")
        text = (body or {}).get("text")
        if not isinstance(text, str) or not text:
            return refused(400, "invalid_request")
        conversations = model.setdefault("channelConversations", [])
        found = [c for c in conversations if c.get("scopeKind") == "party" and c.get("scopeId") == party["id"]
                 and c.get("channelKey") == "general"]
        if found:
            conversation = found[0]["id"]
        else:
            conversation = f"cc-{party['id']}"
            conversations.append({"id": conversation, "scopeKind": "party", "scopeId": party["id"],
                                  "channelKey": "general"})
        thread = model.setdefault("channelMessages", {}).setdefault(conversation, [])
        message = {"id": f"cm-{conversation}-{len(thread) + 1}", "conversationId": conversation,
                   "sequence": len(thread) + 1, "authorKind": "player", "playerId": self.me(request),
                   "text": text, "createdAt": now_text()}
        thread.append(message)
        return answer(message, 201)

    async def conversations(self, request):
        model = self.social.model(request)
        items = None if model is None else model.get("channelConversations", [])
        return await self.social.list_page(request, None, items)

    async def messages(self, request):
        model = self.social.model(request)
        if model is None:
            return await self.social.standin.serve(request)
        thread = model.get("channelMessages", {}).get(request.match_info["conversation"], [])
        try:
            after = int(request.rel_url.query.get("after", "-1"))
        except ValueError:
            return await self.social.standin.serve(request, refused(400, "invalid_request"))
        kept = [m for m in thread if not isinstance(m.get("sequence"), int) or m["sequence"] > after]
        return await self.social.list_page(request, None, kept)


def add_routes(app, social):
    parties = Parties(social)
    router = app.router
    one = "{party:[^/:]+}"
    router.add_post(PARTY, parties.create)
    router.add_get(PARTY + "/current", parties.current)
    router.add_post(PARTY + "/current/invitations", parties.invite)
    router.add_route("PUT", PARTY + "/current/activity", parties.current_activity)
    router.add_get(PARTY + "/" + one, parties.one)
    router.add_post(PARTY + "/" + one + ":{verb}", parties.operation)
    router.add_post(PARTY + "/" + one + "/members/{member:[^/:]+}:kick", parties.kick)
    router.add_route("PUT", PARTY + "/" + one + "/activity", parties.activity)
    router.add_post(PARTY + "/" + one + "/channels/general/messages", parties.post_message)
    invitation = "/v1/social/party-invitations/{invitation:[^/:]+}"
    router.add_get(invitation, parties.invitation)
    router.add_delete(invitation, parties.answer_invitation)
    router.add_post(invitation + ":{verb}", parties.answer_invitation)
    router.add_post("/v1/social/players/{player:[^/:]+}/party:join", parties.join)
    router.add_get("/v1/me/channel-conversations", parties.conversations)
    router.add_get("/v1/me/channel-conversations/{conversation}/messages", parties.messages)
    return parties
