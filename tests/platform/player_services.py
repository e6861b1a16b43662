"""The player services a launched game's Player Host calls, for the upstream
codec's tests. Bodies both ways are the platform's messages, read and
written by Python's protobuf (pure Python) from the daemon's own .proto
files.

Control (on the control port):
  POST /player/script {"path", "request" (the message type the request body
      must decode as; absent: no body expected), then either
        "answer" (a message type) and "json" (the answer in protobuf's JSON
        form, read by json_format), status 200 unless "status" says
        otherwise,
      or "status" and "problem" (a ProblemEnvelope in JSON form)}
      becomes a script of the stand-in for the path (StandIn.serve): used
      once, by the first request of the path, whatever the route in front.
  GET /player/log -> one entry per request to a scripted path, in order:
      {"method", "path", "raw_path" (as sent, escapes kept), "query", "key"
       (Idempotency-Key, or null), "if_match" (If-Match, or null),
       "identity" (the X-Vantor-Platform, -Release-ID and -Build-ID values
       joined by " ", or null without them), "content_type" (or null), "body" (the body as protobuf text format;
       "" for an empty body; null when it does not decode as the message)}
"""

import glob
import os

os.environ.setdefault("PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION", "python")

from aiohttp import web  # noqa: E402

import proto_modules  # noqa: E402

PROTO_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "daemon", "src", "platform_protocol")
PACKAGE = "vantor.platform.v1."


class PlayerServices:
    def __init__(self, standin):
        self.standin = standin
        self.modules = None
        self.expected = {}  # path -> request message type or None

    def message(self, name):
        if self.modules is None:
            files = sorted(glob.glob(os.path.join(PROTO_DIR, "*.proto")))
            self.modules = proto_modules.compiled(PROTO_DIR, files,
                                                  [os.path.basename(f)[:-len(".proto")] + "_pb2" for f in files])
        from google.protobuf import symbol_database
        return symbol_database.Default().GetSymbol(PACKAGE + name)()

    async def control_script(self, request):
        from google.protobuf import json_format
        wanted = await request.json()
        if "problem" in wanted:
            answer = json_format.ParseDict(wanted["problem"], self.message("ProblemEnvelope"))
        else:
            answer = json_format.ParseDict(wanted.get("json", {}), self.message(wanted["answer"]))
        if wanted.get("request"):
            self.message(wanted["request"])  # a type of the package
        self.expected[wanted["path"]] = wanted.get("request")
        self.standin.scripts.append({
            "path": wanted["path"], "status": wanted.get("status", 200), "body_hex": answer.SerializeToString().hex(),
            "headers": [["Content-Type", "application/protobuf"], ["Cache-Control", "no-store"]]})
        return web.json_response({"ok": True})

    def decoded(self, kind, body):
        from google.protobuf import message as pb_message, text_format
        if kind is None:
            return "" if not body else None
        parsed = self.message(kind)
        try:
            parsed.ParseFromString(body)
        except pb_message.DecodeError:
            return None
        return text_format.MessageToString(parsed)

    async def control_log(self, request):
        entries = []
        for entry in self.standin.log:
            if entry["path"] not in self.expected:
                continue
            headers = {k.lower(): v for k, v in entry["headers"]}
            identity = [headers.get(h) for h in ("x-vantor-platform", "x-vantor-release-id", "x-vantor-build-id")]
            entries.append({"method": entry["method"], "path": entry["path"], "raw_path": entry.get("raw_path"),
                            "query": entry["query"], "key": headers.get("idempotency-key"),
                            "if_match": headers.get("if-match"),
                            "identity": " ".join(identity) if all(identity) else None,
                            "content_type": headers.get("content-type"),
                            "body": self.decoded(self.expected[entry["path"]], bytes.fromhex(entry["body_hex"]))})
        return web.json_response(entries)


def add_routes(control, standin):
    services = PlayerServices(standin)
    control.router.add_post("/player/script", services.control_script)
    control.router.add_get("/player/log", services.control_log)
    return services
