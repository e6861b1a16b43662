#!/usr/bin/python3
"""Our encoding and decoding of each message against independent peers.

For each text fixture (a message with every field set):
- `protoc --decode_raw` of our encoding shows the field numbers and wire
  types of the table below, written from the message definitions as the
  platform documents them, not from our .proto files;
- `protoc --encode` of the fixture gives our encoder's bytes;
- Python's protobuf, run as pure Python, decodes our bytes to the fixture's
  message, and we decode its encoding to the same message.

Usage: peers_test.py PEER PROTO_DIR FIXTURE_DIR
"""

import os
import subprocess
import sys
import tempfile
import unittest

os.environ["PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION"] = "python"

PEER, PROTO_DIR, FIXTURES = sys.argv[1:4]
del sys.argv[1:4]

V, L = "varint", "length-delimited"

# Message -> {field number: (wire type, nested message or None)}.
FIELDS = {
    "StorePage": {1: (L, "StoreItem"), 2: (L, None), 3: (L, "StoreSection"), 4: (L, "StoreBundle")},
    "StoreItem": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, None), 6: (L, "StoreTags"),
                  7: (L, "StoreMedia"), 8: (L, "StorePrice"), 9: (L, None)},
    "StoreSection": {1: (L, None), 2: (L, None), 3: (L, None)},
    "StoreTags": {1: (L, None)},
    "StoreBundle": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, "StoreBundleContent"),
                    6: (L, "StorePrice"), 7: (L, None)},
    "StoreBundleContent": {1: (L, None), 2: (L, None), 3: (V, None), 4: (L, "StoreMedia")},
    "StoreMedia": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, None)},
    "StorePrice": {1: (V, None), 2: (L, None), 3: (L, None), 4: (V, None), 5: (L, None)},
    "CheckoutQuote": {1: (L, None), 2: (L, None), 3: (L, None), 4: (V, None), 5: (V, None), 6: (L, None),
                      7: (L, "QuotedCheckoutLine"), 8: (V, None), 9: (L, "CheckoutHttpReceipt"), 10: (L, None),
                      11: (L, "QuotedCheckoutBundle")},
    "QuotedCheckoutLine": {1: (L, None), 2: (L, None), 3: (L, None), 4: (V, None), 5: (V, None), 6: (V, None)},
    "QuotedCheckoutBundle": {1: (L, None), 2: (L, None), 3: (L, None), 4: (V, None), 5: (V, None), 6: (L, None)},
    "CheckoutHttpReceipt": {1: (L, None), 2: (L, None), 3: (V, None), 4: (L, "CheckoutReceiptItem")},
    "CheckoutReceiptItem": {1: (L, None), 2: (L, None)},
    "CheckoutAcknowledged": {1: (L, None), 2: (V, None), 3: (V, None)},
    "StoreBundlePrice": {1: (L, None), 2: (L, None), 3: (V, None), 4: (V, None), 5: (V, None), 6: (L, None),
                         7: (V, None)},
    "StoreOwnedItems": {1: (L, None)},
    "ProblemEnvelope": {1: (L, "Problem")},
    "Problem": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (V, None), 6: (L, None), 7: (L, None),
                8: (L, None), 9: (V, None)},
    "PresenceProblemEnvelope": {1: (L, "PresenceProblem")},
    "PresenceProblem": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (V, None), 6: (V, None)},
    "AnalyticsProblemEnvelope": {1: (L, "AnalyticsProblem")},
    "AnalyticsProblem": {1: (L, None), 2: (L, None), 3: (V, None), 4: (V, None), 5: (L, None)},
    "HostProblem": {1: (L, None), 2: (L, None), 3: (V, None), 4: (L, None), 5: (L, None), 6: (L, None),
                    7: (V, None)},
    "RealtimeServerFrame": {1: (L, None), 2: (L, "RealtimeEnvelope"), 3: (L, None), 4: (V, None),
                            5: (L, "RealtimeResourceRef")},
    "RealtimeResourceRef": {1: (L, None), 2: (L, None)},
    "RealtimeEnvelope": {1: (L, None), 2: (L, None), 3: (L, "RealtimeAggregate"), 4: (L, None), 5: (L, None),
                         6: (L, None), 7: (V, None), 8: (L, "PlayerJoinStatus"), 9: (L, "AccountRatingCommitted"),
                         10: (L, "PlayerPurchaseStatus"), 11: (L, "PlayerInventoryRevision"),
                         12: (L, "PlayerMessagingRevision"), 13: (L, "PlayerChannelRevision"),
                         14: (L, "PlayerNearbyGrantCommitted"), 15: (L, "PlayerLeaveCompletion"),
                         16: (L, "PlayerSparksPurchaseStatus"), 17: (L, "EmptyNotice"), 18: (L, "EmptyNotice")},
    "RealtimeAggregate": {1: (L, None), 2: (L, None), 3: (V, None)},
    "RealtimeAuthorizeResponse": {1: (L, None), 2: (L, None), 3: (L, None)},
    "PlayerJoinStatus": {1: (L, None), 2: (L, None), 3: (L, None), 4: (V, None), 5: (L, None),
                         6: (L, "PlayerJoinAcceptance"), 7: (L, "PlayerJoinReservation"), 8: (L, "PlayerJoinFailure"),
                         9: (L, "PlayerJoinStart")},
    "PlayerJoinAcceptance": {1: (L, None), 2: (V, None), 3: (V, None), 4: (L, None)},
    "PlayerJoinReservation": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (V, None), 6: (V, None)},
    "PlayerJoinFailure": {1: (L, None), 2: (V, None)},
    "PlayerJoinStart": {1: (V, None), 2: (L, None), 3: (L, None)},
    "PlayerLeaveCompletion": {1: (L, "SessionLeaveReceipt"), 2: (L, None), 3: (L, None)},
    "SessionLeaveReceipt": {1: (L, None), 2: (L, None), 3: (V, None), 4: (L, None)},
    "PlayerPurchaseStatus": {1: (L, None), 2: (L, None), 3: (V, None), 4: (L, None), 5: (L, "PlayerPurchaseReceipt"),
                             6: (L, None)},
    "PlayerPurchaseReceipt": {1: (L, None), 2: (V, None), 3: (V, None), 4: (L, "PlayerPurchaseReceiptItem")},
    "PlayerPurchaseReceiptItem": {1: (L, None), 2: (L, None)},
    "PlayerSparksPurchaseStatus": {1: (L, None), 2: (L, None), 3: (V, None), 4: (L, None),
                                   5: (L, "PlayerSparksPurchaseReceipt"), 6: (L, None)},
    "PlayerSparksPurchaseReceipt": {1: (L, None), 2: (V, None), 3: (V, None), 4: (L, None)},
    "AccountRatingSnapshot": {1: (V, None), 2: (V, None), 3: (V, None)},
    "AccountRatingCommitted": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, None),
                               6: (L, "AccountRatingSnapshot"), 7: (L, "AccountRatingSnapshot"), 8: (V, None),
                               9: (V, None)},
    "PlayerRatingProjection": {1: (L, None), 2: (L, None), 3: (L, "AccountRatingSnapshot")},
    "PlayerInventoryRevision": {1: (L, None), 2: (V, None)},
    "PlayerMessagingRevision": {1: (V, None)},
    "PlayerChannelRevision": {1: (L, None), 2: (V, None)},
    "PlayerNearbyGrantCommitted": {1: (L, None)},
    "EmptyNotice": {},
    "PlayerSnapshotResponse": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, "PlayerSnapshot")},
    "PlayerSnapshot": {1: (L, "PlayerJoinStatus"), 2: (L, "PlayerRatingProjection"), 3: (L, "PlayerInventoryRevision")},
}

PROTOS = sorted(f for f in os.listdir(PROTO_DIR) if f.endswith(".proto"))
FIXTURE_NAMES = sorted(f[: -len(".txtpb")] for f in os.listdir(FIXTURES) if f.endswith(".txtpb"))


def run(args, data):
    done = subprocess.run(args, input=data, capture_output=True, check=False)
    if done.returncode != 0:
        raise AssertionError(f"{args[0]} failed: {done.stderr.decode(errors='replace')}")
    return done.stdout


def fixture_text(name):
    with open(os.path.join(FIXTURES, name + ".txtpb"), "rb") as f:
        return f.read()


def raw_tree(text):
    """`protoc --decode_raw` output as a list of (number, kind, children)."""
    root, stack = [], []
    current = root
    for line in text.splitlines():
        line = line.strip()
        if not line:
            continue
        if line == "}":
            current = stack.pop()
            continue
        if line.endswith("{"):
            node = (int(line[:-1].strip()), "message", [])
            current.append(node)
            stack.append(current)
            current = node[2]
            continue
        number, value = line.split(":", 1)
        value = value.strip()
        if value == '""':
            kind = "empty"
        elif value.startswith('"'):
            kind = "string"
        elif value.startswith("0x"):
            kind = "fixed64" if len(value) > 10 else "fixed32"
        else:
            kind = "varint"
        current.append((int(number), kind, []))
    return root


class Peers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        run(["protoc", f"-I{PROTO_DIR}", f"--python_out={cls.tmp.name}"] + PROTOS, b"")
        sys.path.insert(0, cls.tmp.name)
        from google.protobuf.internal import api_implementation

        assert api_implementation.Type() == "python", api_implementation.Type()
        import importlib

        cls.modules = [importlib.import_module(p[: -len(".proto")] + "_pb2") for p in PROTOS]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def python_class(self, name):
        for module in self.modules:
            if hasattr(module, name):
                return getattr(module, name)
        raise KeyError(name)

    def ours(self, name):
        return run([PEER, "encode", name], fixture_text(name))

    def test_every_message_has_a_fixture(self):
        top_level = {"StorePage", "CheckoutQuote", "CheckoutAcknowledged", "StoreBundlePrice", "StoreOwnedItems",
                     "ProblemEnvelope", "PresenceProblemEnvelope", "AnalyticsProblemEnvelope", "HostProblem",
                     "RealtimeServerFrame", "RealtimeAuthorizeResponse", "PlayerSnapshotResponse",
                     "SessionLeaveReceipt"}
        self.assertEqual(set(FIXTURE_NAMES), top_level)

    def test_decode_raw_shows_the_documented_numbers_and_wire_types(self):
        seen = {}

        def check(message, nodes, path):
            table = FIELDS[message]
            seen.setdefault(message, set())
            for number, kind, children in nodes:
                where = f"{path}.{number}"
                self.assertIn(number, table, f"{where}: {message} has no field {number}")
                wire, nested = table[number]
                seen[message].add(number)
                if wire == V:
                    self.assertEqual(kind, "varint", where)
                elif nested is not None:
                    # An empty message shows as empty text.
                    self.assertIn(kind, ("message", "empty"), where)
                    check(nested, children, where)
                else:
                    # Text or bytes may happen to read as a message.
                    self.assertIn(kind, ("string", "message", "empty"), where)

        for name in FIXTURE_NAMES:
            with self.subTest(name):
                check(name, raw_tree(run(["protoc", "--decode_raw"], self.ours(name)).decode()), name)
        # Together the fixtures set every field of every message.
        for message, table in FIELDS.items():
            self.assertEqual(seen.get(message, set()), set(table), message)

    def test_protoc_encodes_the_fixtures_to_our_bytes(self):
        for name in FIXTURE_NAMES:
            with self.subTest(name):
                theirs = run(["protoc", f"-I{PROTO_DIR}", f"--encode=vantor.platform.v1.{name}"] + PROTOS,
                             fixture_text(name))
                self.assertEqual(self.ours(name).hex(), theirs.hex())

    def test_python_reads_ours_and_we_read_pythons(self):
        from google.protobuf import text_format

        for name in FIXTURE_NAMES:
            with self.subTest(name):
                cls = self.python_class(name)
                expected = text_format.Parse(fixture_text(name).decode(), cls())
                self.assertEqual(cls.FromString(self.ours(name)), expected)
                theirs = expected.SerializeToString()
                self.assertEqual(theirs.hex(), self.ours(name).hex())
                decoded = run([PEER, "decode", name], theirs).decode()
                self.assertEqual(text_format.Parse(decoded, cls()), expected)

    def test_python_and_we_refuse_the_same_bodies(self):
        # Each refused by the rules; Python's reader refuses them too.
        refused = ["0a01ff", "00", "0e", "0a0561", "1202" + "0a03616263", "0c", "20ffffffffffffffffffff01"]
        cls = self.python_class("RealtimeServerFrame")
        from google.protobuf.message import DecodeError

        for body in refused:
            with self.subTest(body):
                with self.assertRaises((DecodeError, UnicodeDecodeError)):
                    cls.FromString(bytes.fromhex(body))
                done = subprocess.run([PEER, "decode", "RealtimeServerFrame"], input=bytes.fromhex(body),
                                      capture_output=True, check=False)
                self.assertEqual(done.returncode, 1, done.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=1)
