"""Scripted answers of the stand-in for a launched game's player-session
calls (protocol-buffer answers on any path), and the log of those calls
with the token each one carried.

  POST /session/answer {"path": "/v1/games/g/x", "status": 200,
                        "content_type": "application/protobuf" (null: no Content-Type),
                        "cache_control": "no-store" (null or left out: none),
                        "body_hex": "0801", "delay_ms": n, "times": n}
      the next n answers of the path (any method), after the delay
  GET  /session/log    [{"method", "path", "authorization" (null: none), "idempotency_key",
                         "content_type", "headers": [[n, v]], "body_hex", "completed", "disconnected"}]
      the calls below "/v1/games/" and "/v1/sessions/", in order

Both live in the stand-in's own scripts and log, so POST /reset clears them.
"""

from aiohttp import web


def header(entry, name):
    for key, value in entry["headers"]:
        if key.lower() == name.lower():
            return value
    return None


class SessionAnswers:
    def __init__(self, standin):
        self.standin = standin

    async def control_answer(self, request):
        spec = await request.json()
        headers = []
        content_type = spec.get("content_type", "application/protobuf")
        if content_type is not None:
            headers.append(["Content-Type", content_type])
        if spec.get("cache_control") is not None:
            headers.append(["Cache-Control", spec["cache_control"]])
        self.standin.scripts.append({"path": spec["path"], "status": spec.get("status", 200), "headers": headers,
                                     "body_hex": spec.get("body_hex", ""), "delay_ms": spec.get("delay_ms", 0),
                                     "times": spec.get("times", 1)})
        return web.json_response({"ok": True})

    async def control_log(self, request):
        calls = [{"method": entry["method"], "path": entry["path"],
                  "authorization": header(entry, "Authorization"),
                  "idempotency_key": header(entry, "Idempotency-Key"),
                  "content_type": header(entry, "Content-Type"), "headers": entry["headers"],
                  "body_hex": entry["body_hex"],
                  "completed": entry["completed"], "disconnected": entry["disconnected"]}
                 for entry in self.standin.log if entry["path"].startswith(("/v1/games/", "/v1/sessions/"))]
        return web.json_response(calls)


def add_routes(control, standin):
    answers = SessionAnswers(standin)
    control.router.add_post("/session/answer", answers.control_answer)
    control.router.add_get("/session/log", answers.control_log)
    return answers
