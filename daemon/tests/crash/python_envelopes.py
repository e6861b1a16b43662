#!/usr/bin/python3
"""Envelopes made by Python's sentry-sdk, one per line as JSON texts: an
exception event with its stack and page data in tags and contexts, and a
message event with an attachment item beside it."""
import json
import sys

from sentry_sdk.envelope import Envelope, Item, PayloadRef
from sentry_sdk.utils import event_from_exception

try:
    {}["missing"]
except KeyError:
    event, _ = event_from_exception(sys.exc_info(), client_options={"with_locals": False})
event.update({
    "event_id": "9f0e1d2c3b4a49588776655443322110",
    "level": "error",
    "tags": {"page": "https://vantor.games/account?token=abc", "owner": "player@vantor.test"},
    "contexts": {"page": {"href": "https://vantor.games/x?session=1#frag"}},
    "breadcrumbs": {"values": [{"message": "clicked"}]},
    "timestamp": "2026-01-01T00:00:00Z",
})
first = Envelope(headers={"event_id": event["event_id"]})
first.add_event(event)

second = Envelope(headers={})
second.add_event({"message": "slow page \u00e9", "level": "warning"})
second.add_item(Item(payload=PayloadRef(bytes=b"\x00\x01binary\n"), type="attachment"))

for envelope in (first, second):
    print(json.dumps(envelope.serialize().decode("utf-8")))
