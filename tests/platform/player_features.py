"""The stand-in's idea service, identity profile and preferences,
notification preferences and referrals, for the signed-in player.

Ideas keep their revision, likes, comments and claims (the catalogue's
sample ideas keep their likes only); a post names images
uploaded before through a slot on the creator-media origin (a PUT whose
size must be the slot's). The profile, the identity preferences and the
notification preferences are guarded by their version or revision and
answer 409 to a stale one. Invitations answer 202 the first time an address
is invited and 200 after. Every route hands its answer to StandIn.serve, so
a script for the same path still comes first and every request is logged.
"""

import datetime
import json
import re

from store import answer, refused

MAX_IMAGE = 5 * 1024 * 1024
CLAIM_LIMIT = 3


class PlayerFeatures:
    def __init__(self, standin):
        self.standin = standin
        self.media_origin = ""
        self.catalogue = None  # its reads answer the ideas posted elsewhere
        self.ideas = {}  # id -> idea
        self.sample_likes = {}  # the catalogue's sample ideas liked here: id -> {"liked", "likeCount"}
        self.posts = {}  # idempotency key -> idea id
        self.images = {}  # id -> {"contentType", "byteLength", "uploaded"}
        self.counter = 0
        self.profile = {"handle": None, "displayName": "Local Player", "version": 1, "needsProfileSetup": True}
        self.birthday = None
        self.preferences = {"language": "en", "contentRegion": "", "version": 1}
        self.notifications = {"revision": 1, "ideaUpdatesEmail": True, "friendRequestPush": True,
                               "friendAcceptedPush": True, "commentReplyPush": True}
        self.invited = set()

    def next_id(self, prefix):
        self.counter += 1
        return f"{prefix}_{self.counter}"

    async def serve(self, request, value, status=200):
        return await self.standin.serve(request, answer(value, status))

    async def refuse(self, request, status, code):
        return await self.standin.serve(request, refused(status, code))

    async def body(self, request):
        try:
            value = json.loads(await request.read() or b"null")
        except ValueError:
            return None
        return value if isinstance(value, dict) else None

    # ---- ideas ----

    def view(self, idea):
        claim = next((c for c in idea["claims"] if c["state"] == "active"), None)
        return {"id": idea["id"], "title": idea["title"], "body": idea["body"], "tags": idea["tags"],
                "likeCount": idea["likeCount"], "createdAt": "2026-01-02T03:04:05Z",
                "status": "being_made" if claim else "open", "activeClaimCount": 1 if claim else 0,
                "madeCount": 0, "commentCount": len(idea["comments"]), "revision": idea["revision"],
                "claims": [{"id": c["id"], "state": c["state"], "claimedAt": c["claimedAt"],
                            "deadlineAt": c["deadlineAt"], "claimant": {"handle": self.profile["handle"]}}
                           for c in idea["claims"] if c["state"] == "active"],
                "viewer": {"liked": idea["liked"], "ownClaimId": claim["id"] if claim else None,
                           "canClaim": claim is None, "canEdit": True, "canDelete": True}}

    def idea_of(self, request):
        idea = self.ideas.get(request.match_info["idea"])
        return idea if idea and not idea["deleted"] else None

    async def post_idea(self, request):
        key = request.headers.get("Idempotency-Key", "")
        body = await self.body(request)
        if not key or body is None or not isinstance(body.get("title"), str) or not body["title"].strip():
            return await self.refuse(request, 400, "invalid_request")
        if key in self.posts:
            return await self.serve(request, {"id": self.posts[key]}, 201)
        for image in body.get("imageIds", []):
            if not self.images.get(image, {}).get("uploaded"):
                return await self.refuse(request, 422, "image_not_ready")
        if any(i["title"] == body["title"] and not i["deleted"] for i in self.ideas.values()):
            return await self.refuse(request, 409, "idea_duplicate")
        idea_id = self.next_id("idea")
        self.ideas[idea_id] = {"id": idea_id, "title": body["title"], "body": body.get("body", ""),
                               "tags": body.get("tags", []), "likeCount": 0, "liked": False, "revision": 1,
                               "deleted": False, "comments": [], "claims": [], "game": None}
        self.posts[key] = idea_id
        return await self.serve(request, {"id": idea_id}, 201)

    async def read_idea(self, request):
        idea = self.idea_of(request)
        if idea is None and request.match_info["idea"] not in self.ideas and self.catalogue is not None:
            return await self.catalogue.one_idea(request)
        if idea is None:
            return await self.refuse(request, 404, "not_found")
        return await self.serve(request, self.view(idea))

    async def edit_idea(self, request):
        idea = self.idea_of(request)
        body = await self.body(request)
        if idea is None:
            return await self.refuse(request, 404, "not_found")
        if body is None or body.get("expectedRevision") != idea["revision"]:
            return await self.refuse(request, 409, "revision_conflict")
        for name in ("title", "body"):
            if name in body:
                idea[name] = body[name]
        idea["revision"] += 1
        return await self.serve(request, {"id": idea["id"], "revision": idea["revision"], "deleted": False})

    async def delete_idea(self, request):
        idea = self.idea_of(request)
        if idea is None:
            return await self.refuse(request, 404, "not_found")
        idea["deleted"] = True
        idea["revision"] += 1
        return await self.serve(request, {"id": idea["id"], "revision": idea["revision"], "deleted": True})

    async def like(self, request):
        idea = self.idea_of(request)
        body = await self.body(request)
        name = request.match_info["idea"]
        if idea is None and name not in self.ideas and self.catalogue is not None:
            # Every other id is one of the catalogue's sample ideas, each with 12 likes.
            idea = self.sample_likes.setdefault(name, {"liked": False, "likeCount": 12})
        if idea is None:
            return await self.refuse(request, 404, "not_found")
        if body is None or not isinstance(body.get("liked"), bool):
            return await self.refuse(request, 400, "invalid_request")
        if body["liked"] != idea["liked"]:
            idea["likeCount"] += 1 if body["liked"] else -1
            idea["liked"] = body["liked"]
        return await self.serve(request, {"liked": idea["liked"], "total": idea["likeCount"]})

    async def comment(self, request):
        idea = self.idea_of(request)
        body = await self.body(request)
        if idea is None:
            return await self.refuse(request, 404, "not_found")
        if body is None or not isinstance(body.get("body"), str):
            return await self.refuse(request, 400, "invalid_request")
        comment = {"id": self.next_id("comment"), "body": body["body"]}
        idea["comments"].append(comment)
        return await self.serve(request, comment, 201)

    async def delete_comment(self, request):
        idea = self.idea_of(request)
        if idea is None:
            return await self.refuse(request, 404, "not_found")
        idea["comments"] = [c for c in idea["comments"] if c["id"] != request.match_info["comment"]]
        return await self.serve(request, {})

    def active_claims(self):
        return [c for i in self.ideas.values() if not i["deleted"] for c in i["claims"] if c["state"] == "active"]

    async def claim(self, request):
        idea = self.idea_of(request)
        if idea is None:
            return await self.refuse(request, 404, "not_found")
        if any(c["state"] == "active" for c in idea["claims"]):
            return await self.refuse(request, 409, "already_claimed")
        if len(self.active_claims()) >= CLAIM_LIMIT:
            return await self.refuse(request, 409, "claim_limit")
        # A claim runs for seven days from now, as the platform's do.
        now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        claim = {"id": self.next_id("claim"), "state": "active", "claimedAt": now.strftime("%Y-%m-%dT%H:%M:%SZ"),
                 "deadlineAt": (now + datetime.timedelta(days=7)).strftime("%Y-%m-%dT%H:%M:%SZ")}
        idea["claims"].append(claim)
        return await self.serve(request, claim, 201)

    def claim_of(self, request):
        idea = self.idea_of(request)
        if idea is None:
            return None, None
        return idea, next((c for c in idea["claims"] if c["id"] == request.match_info["claim"]), None)

    async def release(self, request):
        idea, claim = self.claim_of(request)
        if claim is None:
            return await self.refuse(request, 404, "not_found")
        if claim["state"] != "active":
            return await self.refuse(request, 409, "claim_not_active")
        claim["state"] = "released"
        return await self.serve(request, claim)

    async def link(self, request):
        idea, claim = self.claim_of(request)
        body = await self.body(request)
        if claim is None:
            return await self.refuse(request, 404, "not_found")
        if idea["game"] is not None:
            return await self.refuse(request, 409, "game_already_linked")
        if body is None or not isinstance(body.get("gameId"), str):
            return await self.refuse(request, 400, "invalid_request")
        idea["game"] = body["gameId"]
        return await self.serve(request, {"claimId": claim["id"], "gameId": body["gameId"]})

    async def image_slot(self, request):
        body = await self.body(request)
        length = body.get("byteLength") if body else None
        kind = body.get("contentType") if body else None
        if not isinstance(length, int) or not 0 < length <= MAX_IMAGE or kind not in (
                "image/png", "image/jpeg", "image/webp"):
            return await self.refuse(request, 400, "invalid_request")
        image_id = self.next_id("img")
        self.images[image_id] = {"contentType": kind, "byteLength": length, "uploaded": False}
        return await self.serve(request, {"imageId": image_id, "uploadUrl": f"{self.media_origin}/uploads/{image_id}",
                                          "method": "PUT", "headers": {"Content-Type": kind}})

    async def upload(self, request):
        image = self.images.get(request.match_info["image"])
        data = await request.read()
        if image is None or image["uploaded"]:
            return await self.standin.serve(request, {"status": 403, "body": ""})
        if len(data) != image["byteLength"] or request.headers.get("Content-Type") != image["contentType"]:
            return await self.standin.serve(request, {"status": 400, "body": ""})
        image["uploaded"] = True
        return await self.standin.serve(request, {"status": 200, "body": ""})

    async def liked_ideas(self, request):
        items = [self.view(i) for i in self.ideas.values() if i["liked"] and not i["deleted"]]
        return await self.serve(request, {"items": items[:50], "nextCursor": None})

    async def claimed_ideas(self, request):
        items = [{"claim": {"state": c["state"], "deadlineAt": c["deadlineAt"]}, "idea": self.view(i)}
                 for i in self.ideas.values() if not i["deleted"] for c in i["claims"]]
        return await self.serve(request, {"items": items[:50], "nextCursor": None})

    async def link_candidates(self, request):
        return await self.serve(request, {"items": []})

    # ---- identity ----

    async def age_read(self, request):
        band = None
        if self.birthday:
            years = 2026 - int(self.birthday[:4])
            band = "child" if years < 13 else "teen" if years < 18 else "adult"
        return await self.serve(request, {"ageBand": band})

    async def age_save(self, request):
        body = await self.body(request)
        if body is None or not re.fullmatch(r"\d{4}-\d{2}-\d{2}", str(body.get("birthday", ""))):
            return await self.refuse(request, 400, "invalid_request")
        if self.birthday is not None:
            return await self.refuse(request, 409, "age_declaration_locked")
        self.birthday = body["birthday"]
        return await self.serve(request, {"ok": True})

    async def profile_read(self, request):
        return await self.serve(request, self.profile)

    async def profile_change(self, request, setup):
        body = await self.body(request)
        if body is None or not isinstance(body.get("displayName"), str):
            return await self.refuse(request, 400, "invalid_request")
        if body.get("expectedVersion") != self.profile["version"]:
            return await self.refuse(request, 409, "version_conflict")
        if setup:
            if self.profile["handle"] is not None:
                return await self.refuse(request, 409, "handle_locked")
            if not re.fullmatch(r"[a-z][a-z0-9_]{2,23}", str(body.get("handle", ""))):
                return await self.refuse(request, 400, "invalid_request")
            self.profile["handle"] = body["handle"]
            self.profile["needsProfileSetup"] = False
        self.profile["displayName"] = body["displayName"]
        self.profile["version"] += 1
        return await self.serve(request, self.profile)

    async def profile_setup(self, request):
        return await self.profile_change(request, True)

    async def profile_update(self, request):
        return await self.profile_change(request, False)

    async def preferences_read(self, request):
        return await self.serve(request, self.preferences)

    async def preferences_save(self, request):
        body = await self.body(request)
        if body is None or body.get("expectedVersion") != self.preferences["version"]:
            return await self.refuse(request, 409, "version_conflict")
        self.preferences = {"language": body.get("language", ""), "contentRegion": body.get("contentRegion", ""),
                            "version": self.preferences["version"] + 1}
        return await self.serve(request, self.preferences)

    async def notifications_read(self, request):
        return await self.serve(request, self.notifications)

    async def notifications_save(self, request):
        body = await self.body(request)
        if body is None or body.get("expectedRevision") != self.notifications["revision"]:
            return await self.refuse(request, 409, "revision_conflict")
        for name in ("ideaUpdatesEmail", "friendRequestPush", "friendAcceptedPush", "commentReplyPush"):
            if isinstance(body.get(name), bool):
                self.notifications[name] = body[name]
        self.notifications["revision"] += 1
        return await self.serve(request, self.notifications)

    # ---- referrals ----

    async def invite(self, request):
        body = await self.body(request)
        email = body.get("email") if body else None
        if not isinstance(email, str) or "@" not in email:
            return await self.refuse(request, 400, "invalid_email")
        if self.profile["handle"] is None:
            return await self.refuse(request, 409, "profile_setup_required")
        again = email.lower() in self.invited
        self.invited.add(email.lower())
        return await self.serve(request, {"email": email}, 200 if again else 202)

    async def progress(self, request):
        handle = self.profile["handle"]
        value = {"referredCount": 0, "goal": 5, "invitationsRemainingToday": max(0, 10 - len(self.invited)),
                 "stamp": {"state": "locked"}}
        if handle is not None:
            value["handle"] = handle
            value["inviteUrl"] = f"https://vantor.games/r/{handle}"
        return await self.serve(request, value)


def add_routes(app, standin):
    """Adds the routes; call before the stand-in's catch-all route. Set
    `media_origin` on the result once the creator-media port is known."""
    p = PlayerFeatures(standin)
    r = app.router
    r.add_post("/v1/ideas", p.post_idea)
    r.add_post("/v1/ideas/images", p.image_slot)
    r.add_get("/v1/ideas/{idea}", p.read_idea)
    r.add_patch("/v1/ideas/{idea}", p.edit_idea)
    r.add_delete("/v1/ideas/{idea}", p.delete_idea)
    r.add_put("/v1/ideas/{idea}/like", p.like)
    r.add_post("/v1/ideas/{idea}/comments", p.comment)
    r.add_delete("/v1/ideas/{idea}/comments/{comment}", p.delete_comment)
    r.add_post("/v1/ideas/{idea}/claims", p.claim)
    r.add_post("/v1/ideas/{idea}/claims/{claim}/release", p.release)
    r.add_put("/v1/ideas/{idea}/claims/{claim}/game", p.link)
    r.add_put("/uploads/{image}", p.upload)
    r.add_get("/v1/me/idea-likes", p.liked_ideas)
    r.add_get("/v1/me/idea-claims", p.claimed_ideas)
    r.add_get("/v1/me/idea-link-candidates", p.link_candidates)
    r.add_get("/v1/identity/me/age-declaration", p.age_read)
    r.add_put("/v1/identity/me/age-declaration", p.age_save)
    r.add_get("/v1/identity/me/profile", p.profile_read)
    r.add_patch("/v1/identity/me/profile", p.profile_update)
    r.add_post("/v1/identity/me/profile/setup", p.profile_setup)
    r.add_get("/v1/identity/me/preferences", p.preferences_read)
    r.add_put("/v1/identity/me/preferences", p.preferences_save)
    r.add_get("/v1/social/notification-preferences", p.notifications_read)
    r.add_put("/v1/social/notification-preferences", p.notifications_save)
    r.add_post("/v1/referrals/invitations", p.invite)
    r.add_get("/v1/referrals/me", p.progress)
    return p
