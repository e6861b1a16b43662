"""A hosted game's world channels at the stand-in: each channel's state and
messages from a JSON fixture, answered with the platform's messages
(ChannelState, ChannelReceipt, ChannelPage). Off until a fixture is loaded;
scripts for a path (StandIn.serve) always come first.

Control:
  POST /channels/fixture {"channels": {key: {"state": {"revision",
      "cursor"}, "messages": [ChannelMessage in JSON form, ...]}},
      "receipt": ChannelReceipt in JSON form} replaces the fixture; an empty
      object turns the model off.
  GET  /channels/log -> {"sent": [{"channel", "text", "sessionId",
      "generation", "key"}, ...]} the messages posted, in order.

Platform routes (with a fixture):
  GET  /v1/games/{g}/worlds/{w}/channels/{k}/state     the channel's state
  GET  /v1/games/{g}/worlds/{w}/channels/{k}/messages  newest first, `limit`
      of them, below the `cursor` (a sequence) or above `after` (oldest
      first); nextCursor when more are left
  POST /v1/games/{g}/worlds/{w}/channels/{k}/messages  the fixture's
      receipt, its sequence one past the channel's last message
  An unknown channel is 404 "channel_not_found".
"""

import json
import os

from aiohttp import web

PROTOBUF = [["Content-Type", "application/protobuf"], ["Cache-Control", "no-store"]]
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "host_channels.json")


class HostChannels:
    def __init__(self, standin, services):
        self.standin = standin
        self.services = services  # player_services.PlayerServices: the message types
        self.fixture = {}
        self.sent = []

    def answer(self, kind, value, status=200):
        from google.protobuf import json_format
        message = json_format.ParseDict(value, self.services.message(kind))
        return {"status": status, "body_hex": message.SerializeToString().hex(), "headers": PROTOBUF}

    async def control_fixture(self, request):
        wanted = await request.json()
        if wanted.get("file") == "default":
            with open(FIXTURE, encoding="utf-8") as f:
                wanted = json.load(f)
        self.fixture = wanted
        self.sent.clear()
        return web.json_response({"ok": True})

    async def control_log(self, request):
        return web.json_response({"sent": self.sent})

    def page(self, messages, query):
        limit = int(query.get("limit", "2"))
        ordered = sorted(messages, key=lambda m: int(m["sequence"]))
        if "after" in query:
            window = [m for m in ordered if int(m["sequence"]) > int(query["after"])][:limit]
            more = len([m for m in ordered if int(m["sequence"]) > int(query["after"])]) > limit
        else:
            below = [m for m in reversed(ordered)
                     if "cursor" not in query or int(m["sequence"]) < int(query["cursor"])]
            window, more = below[:limit], len(below) > limit
        page = {"revision": str(max([int(m["sequence"]) for m in ordered] or [0])), "items": window}
        if more and "after" not in query:
            page["nextCursor"] = window[-1]["sequence"]
        return page

    async def channel(self, request):
        body = await request.read()
        default = None
        channels = self.fixture.get("channels")
        if channels is not None:
            key, what = request.match_info["key"], request.match_info["what"]
            channel = channels.get(key)
            if channel is None:
                default = self.answer("ProblemEnvelope",
                                      {"error": {"code": "channel_not_found", "message": "no such channel"}}, 404)
            elif what == "state" and request.method == "GET":
                default = self.answer("ChannelState", channel["state"])
            elif what == "messages" and request.method == "GET":
                default = self.answer("ChannelPage", self.page(channel.get("messages", []), request.query))
            elif what == "messages" and request.method == "POST":
                sent = self.services.message("ChannelMessageBody")
                sent.ParseFromString(body)
                self.sent.append({"channel": key, "text": sent.text, "sessionId": sent.session.session_id,
                                  "generation": sent.session.generation,
                                  "key": request.headers.get("Idempotency-Key")})
                receipt = dict(self.fixture["receipt"])
                receipt["sequence"] = str(1 + max([int(m["sequence"]) for m in channel.get("messages", [])] or [0]))
                default = self.answer("ChannelReceipt", receipt)
        return await self.standin.serve(request, default)


def add_routes(platform, control, standin, services):
    """Adds the routes; call before the stand-in's catch-all route."""
    model = HostChannels(standin, services)
    platform.router.add_route("*", "/v1/games/{game}/worlds/{world}/channels/{key}/{what}", model.channel)
    control.router.add_post("/channels/fixture", model.control_fixture)
    control.router.add_get("/channels/log", model.control_log)
    return model
