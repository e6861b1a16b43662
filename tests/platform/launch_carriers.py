"""A world session's one-shot launch carrier at the stand-in: POST
/v1/sessions/{s}:launch answered with a SignedLaunchEnvelope made by Python's
protobuf from a JSON fixture, its payload_b64 the standard base64 of the
payload's JSON text.

Control:
  POST /launch/script {"session": s,
      "payload": the payload in its JSON form (the LaunchPayload message's
          camelCase names),
      "text": the JSON copy as written (default: the payload, compact),
      "b64": the base64 copy as written (default: base64 of the text),
      "status": s (default 200), "problem": {"code", "retryable"} (an error
          answer's ProblemEnvelope), "content_type", "cache_control" (default
          "application/protobuf" and "no-store"), "delay_ms": the answer held}
      the session's answer from then on, for every launch request.
  GET /launch/log -> one entry per launch request, in order: {"session",
      "key" (Idempotency-Key), "client_ref", "carrier" (the SessionLaunchBody's
      texts), "identity" (X-Vantor-Platform, -Release-ID, -Build-ID joined by
      " ", or null)}.
"""

import asyncio
import base64
import json

from aiohttp import web


class LaunchCarriers:
    def __init__(self, services):
        self.services = services  # player_services.PlayerServices: the message types
        self.scripts = {}
        self.log = []

    async def control_script(self, request):
        wanted = await request.json()
        self.scripts[wanted["session"]] = wanted
        return web.json_response({"ok": True})

    async def control_log(self, request):
        return web.json_response(self.log)

    def body(self, script):
        from google.protobuf import json_format
        if "problem" in script:
            envelope = json_format.ParseDict({"error": script["problem"]}, self.services.message("ProblemEnvelope"))
            return envelope.SerializeToString()
        payload = script["payload"]
        text = script.get("text", json.dumps(payload, separators=(",", ":")))
        b64 = script.get("b64", base64.b64encode(text.encode()).decode())
        envelope = self.services.message("SignedLaunchEnvelope")
        envelope.alg = "EdDSA"
        envelope.kid = "k-1"
        envelope.sig = "not-examined"
        envelope.payload_b64 = b64
        json_format.ParseDict(payload, envelope.payload)
        return envelope.SerializeToString()

    async def answer(self, request, session):
        """The launch answer of `session`, or None when none is scripted."""
        script = self.scripts.get(session)
        if script is None:
            return None
        raw = await request.read()
        body = self.services.message("SessionLaunchBody")
        body.ParseFromString(raw)
        headers = request.headers
        identity = [headers.get(h) for h in ("X-Vantor-Platform", "X-Vantor-Release-ID", "X-Vantor-Build-ID")]
        self.log.append({"session": session, "key": headers.get("Idempotency-Key"), "client_ref": body.client_ref,
                         "carrier": body.carrier.decode("utf-8", "replace"),
                         "identity": " ".join(identity) if all(identity) else None})
        if script.get("delay_ms"):
            await asyncio.sleep(script["delay_ms"] / 1000)
        response = web.Response(status=script.get("status", 200), body=self.body(script))
        response.headers["Content-Type"] = script.get("content_type", "application/protobuf")
        response.headers["Cache-Control"] = script.get("cache_control", "no-store")
        return response


def add_routes(control, services):
    carriers = LaunchCarriers(services)
    control.router.add_post("/launch/script", carriers.control_script)
    control.router.add_get("/launch/log", carriers.control_log)
    return carriers
