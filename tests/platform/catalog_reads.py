"""The stand-in's answers to the catalogue's reads of comments, updates,
store items (protocol buffers), the item list, ideas and pictures.

Each route computes its default answer and hands it to StandIn.serve, so a
script for the same path still comes first and every request is logged.
Any game, idea or comment id gets the same sample answers, named after it.
"""

import json
import os

import store_fixtures

PROTO_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "daemon", "src", "platform_protocol")
JSON = [["Content-Type", "application/json"]]


def answer(body, headers=JSON):
    return {"status": 200, "body": body if isinstance(body, str) else json.dumps(body), "headers": headers}


def page_for(request, page):
    """The list's only page, or, asked for with the cursor that page gives,
    the empty last page after it, so a reader that follows the cursors gets
    each entry once."""
    if page.get("nextCursor") and request.query.get("cursor") == page["nextCursor"]:
        return dict(page, items=[], nextCursor=None)
    return page


def comment(game, n, state="visible"):
    return {"id": f"comment_{n}", "gameId": game, "state": state, "authorDisplayName": f"Player {n}",
            "bodyMarkdown": f"Comment number {n}.", "score": n, "replyCount": 0,
            "createdAt": f"2025-01-0{n}T10:00:00Z", "updatedAt": f"2025-01-0{n}T10:05:00Z", "revision": 2}


def update(n):
    return {"activationId": f"act_{n}", "reason": "release", "activatedAt": f"2025-02-0{n}T09:00:00Z",
            "releaseNote": {"title": f"Update {n}", "markdown": "Short."}}


def idea(origin, idea_id):
    return {"id": idea_id, "title": "Floating gardens", "body": "Islands you tend.", "tags": ["garden", "sky"],
            "likeCount": 12, "author": {"displayName": "Ada", "kind": "player", "playerId": "player_ada",
                                        "handle": "ada"},
            "createdAt": "2025-01-05T08:00:00Z", "status": "being_made", "activeClaimCount": 1, "madeCount": 0,
            "commentCount": 1, "deleted": False,
            "images": [{"url": f"{origin}/v1/ideas/{idea_id}/images/img_1"}],
            "claims": [{"id": "claim_1", "state": "active", "claimedAt": "2025-01-06T08:00:00Z",
                        "deadlineAt": "2025-03-06T08:00:00Z", "claimant": {"handle": "bo_builds"}}]}


# The catalogue's item as its pages show it; the item purchases quote its
# offer the same way.
LANTERN = {"id": "item_lantern", "name": "Lantern", "sparks": 40}


def catalog_item(origin, game, item):
    return {"item": {"itemId": item, "gameId": game, "name": LANTERN["name"], "description": "Lights the way.",
                     "tags": ["light"],
                     "price": {"sparksAmount": LANTERN["sparks"], "zoneId": "zone-eu", "offerId": f"offer_{item}"},
                     "media": [{"assetId": "asset_1", "kind": "IMAGE", "url": f"{origin}/v1/assets/asset_1",
                                "expiresAt": "2030-01-01T00:00:00Z",
                                "variants": [{"size": 512, "url": store_fixtures.image_url(origin, game, item)}]}]},
            "gameTitle": "Sample Game"}


class CatalogReads:
    def __init__(self, standin, folder):
        self.standin = standin
        self.folder = folder
        self.pictures = os.path.join(folder, "pictures")
        self.module = None

    # Made at the first request that needs them: the other tests of the
    # stand-in do not wait for protoc, ImageMagick and cwebp.
    @property
    def store(self):
        if self.module is None:
            self.module = store_fixtures.load_store_module(PROTO_DIR, self.folder)
        return self.module

    def picture(self, name):
        if not os.path.isdir(self.pictures):
            store_fixtures.write_pictures(self.pictures)
        with open(os.path.join(self.pictures, name), "rb") as f:
            return f.read()

    def serve(self, request, default):
        return self.standin.serve(request, default)

    async def comments(self, request):
        game = request.match_info["game"]
        items = [comment(game, n) for n in (1, 2)] + [comment(game, 3, state="hidden")]
        page = {"items": items, "total": 3, "nextCursor": "comments_2"}
        return await self.serve(request, answer(page_for(request, page)))

    async def replies(self, request):
        game = request.match_info["game"]
        return await self.serve(request, answer({"items": [comment(game, 4)], "total": 1}))

    async def updates(self, request):
        page = {"items": [update(n) for n in range(1, 6)], "nextCursor": "updates_2"}
        return await self.serve(request, answer(page_for(request, page)))

    async def update_detail(self, request):
        n = request.match_info["activation"].removeprefix("act_")
        note = {"title": f"Update {n}", "markdown": f"# Update {n}\n\nEverything that changed."}
        return await self.serve(request, answer({"releaseNote": note}))

    async def store_items(self, request):
        page = store_fixtures.sound_page(self.store, f"{request.scheme}://{request.host}", request.match_info["game"])
        default = {"status": 200, "body_hex": page.SerializeToString().hex(),
                   "headers": [["Content-Type", "application/protobuf"]]}
        return await self.serve(request, default)

    async def item_list(self, request):
        origin = f"{request.scheme}://{request.host}"
        items = [catalog_item(origin, "game_sample", LANTERN["id"]), catalog_item(origin, "game_orbit", LANTERN["id"])]
        return await self.serve(request, answer({"items": items, "nextCursor": ""}))

    async def ideas(self, request):
        origin = f"{request.scheme}://{request.host}"
        page = {"items": [idea(origin, "idea_gardens"), {"id": 5}], "nextCursor": "ideas_2"}
        return await self.serve(request, answer(page_for(request, page)))

    async def one_idea(self, request):
        origin = f"{request.scheme}://{request.host}"
        return await self.serve(request, answer(idea(origin, request.match_info["idea"])))

    async def idea_comments(self, request):
        items = [{"id": "idea_comment_1", "author": {"displayName": "Bo", "kind": "player", "playerId": "player_bo"},
                  "body": "I would play this.", "createdAt": "2025-01-07T08:00:00Z"}]
        return await self.serve(request, answer({"items": items}))

    def image(self, name, kind):
        return {"status": 200, "body_hex": self.picture(name).hex(), "headers": [["Content-Type", kind]]}

    async def item_image(self, request):
        return await self.serve(request, self.image("picture.png", "image/png"))

    async def game_image(self, request):
        return await self.serve(request, self.image("picture.jpg", "image/jpeg"))

    async def idea_image(self, request):
        return await self.serve(request, self.image("picture.webp", "image/webp"))

    async def passport_image(self, request):
        return await self.serve(request, self.image("picture.png", "image/png"))


def add_routes(app, standin, folder):
    """Adds the routes; call before the stand-in's catch-all route."""
    reads = CatalogReads(standin, folder)
    item_variant = "/store/items/{item}/publications/{pub}/images/{image}/variants/{size}"
    game_variant = "/v1/store/games/{game}/publications/{pub}/images/{image}/variants/{size}"
    routes = [
        ("/v1/store/games/{game}/comments", reads.comments),
        ("/v1/store/games/{game}/comments/{parent}/replies", reads.replies),
        ("/v1/store/games/{game}/updates", reads.updates),
        ("/v1/store/games/{game}/updates/{activation}", reads.update_detail),
        ("/v1/games/{game}/store/items", reads.store_items),
        ("/v1/store/items", reads.item_list),
        ("/v1/ideas", reads.ideas),
        ("/v1/ideas/{idea}", reads.one_idea),
        ("/v1/ideas/{idea}/comments", reads.idea_comments),
        ("/v1/ideas/{idea}/images/{image}", reads.idea_image),
        ("/v1/games/{game}" + item_variant, reads.item_image),
        ("/v1/me/games/{game}" + item_variant, reads.item_image),
        (game_variant, reads.game_image),
        ("/v1/me" + game_variant.removeprefix("/v1"), reads.game_image),
        ("/passport/{name}", reads.passport_image),
    ]
    for path, handler in routes:
        app.router.add_get(path, handler)
    return reads
