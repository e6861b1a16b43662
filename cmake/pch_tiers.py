#!/usr/bin/python3
"""Picks each target's precompiled header from what its sources include.

Input lines: "<target>\t<source>;<source>...". Output lines: "<target>\t<tier>",
the tier one of "none", "base" and "protocol", with "_asio" after it for a
target whose sources include Asio (only those link the Asio library, which
Asio's headers refer to). A source that reaches the protocol's answers saves
several seconds with the larger header; one that reaches only the json codec
pays about as much to load it, so a target takes the larger header only when
its sources gain from it overall.
"""

import os
import re
import sys

INCLUDE = re.compile(rb'^\s*#\s*include\s*"([^"]+)"', re.M)
ASIO = re.compile(rb'^\s*#\s*include\s*<boost/asio', re.M)
# Seconds of one GCC compile, the protocol header against the base one: what
# a source that includes the answers gains, what one that includes only the
# json codec loses, and what one that includes neither loses.
PROTOCOL_GAIN, BASE_LOSS, OTHER_LOSS = 2.7, 2.4, 1.9


def main():
    source_dir, listing = sys.argv[1], sys.argv[2]
    roots = [os.path.join(source_dir, r) for r in ("daemon/src", "", "ui/src", "daemon/tests", "ui/tests")]
    base = os.path.join(source_dir, "daemon/src/json/codec.h")
    protocol = os.path.join(source_dir, "daemon/src/protocol/response.h")
    reached = {}

    def resolve(name, here):
        for root in [here] + roots:
            path = os.path.normpath(os.path.join(root, name))
            if os.path.isfile(path):
                return path
        return None

    def reaches(path):
        # Which of the two headers, and whether Asio, a file includes,
        # directly or not.
        if path in reached:
            return reached[path]
        reached[path] = frozenset()  # an include cycle reaches nothing more
        found = set()
        if path in (base, protocol):
            found.add(path)
        try:
            text = open(path, "rb").read()
        except OSError:
            text = b""
        if ASIO.search(text):
            found.add("asio")
        here = os.path.dirname(path)
        for name in INCLUDE.findall(text):
            target = resolve(name.decode(), here)
            if target:
                found |= reaches(target)
        reached[path] = frozenset(found)
        return reached[path]

    for line in open(listing):
        target, _, sources = line.rstrip("\n").partition("\t")
        counts = {"protocol": 0, "base": 0, "other": 0}
        asio = False
        sources = list(filter(None, sources.split(";")))
        # A C source cannot take a C++ header.
        if any(s.endswith(".c") for s in sources):
            print(f"{target}\tnone")
            continue
        for source in sources:
            if not source.endswith((".cpp", ".cc")):
                continue
            found = reaches(os.path.normpath(source))
            asio = asio or "asio" in found
            kind = "protocol" if protocol in found else "base" if base in found else "other"
            counts[kind] += 1
        if counts["protocol"] + counts["base"] == 0:
            tier = "none"
        elif PROTOCOL_GAIN * counts["protocol"] > BASE_LOSS * counts["base"] + OTHER_LOSS * counts["other"]:
            tier = "protocol"
        else:
            tier = "base"
        if tier != "none" and asio:
            tier += "_asio"
        print(f"{target}\t{tier}")


if __name__ == "__main__":
    main()
