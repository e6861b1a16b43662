#!/usr/bin/python3
"""Reads the stand-in's request log (JSON on stdin) with Python's sentry-sdk:
prints, for each upload, its headers and the JSON of each event item."""
import json
import sys

from sentry_sdk.envelope import Envelope

out = []
for entry in json.load(sys.stdin):
    envelope = Envelope.deserialize(bytes.fromhex(entry["body_hex"]))
    events = [item.payload.json for item in envelope.items if item.headers.get("type") == "event"]
    out.append({"path": entry["path"], "headers": entry["headers"], "time": entry["time"],
                "envelope_headers": envelope.headers, "events": events})
json.dump(out, sys.stdout)
