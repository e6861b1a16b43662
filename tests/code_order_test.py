"""A program's code order (bench/code_order.py): the list still names the
program's functions, and the program linked with it has the functions of its
start together at the beginning of its code.

  /usr/bin/python3 code_order_test.py LIST PROGRAM [--linked-in-order]
"""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))

from code_order import REST_PART, START_PART  # noqa: E402

# Below this share of names still found, the list has gone stale: the
# program's start is spread over its code again.
FOUND_AT_LEAST = 0.85
# Room for the padding between functions, and for the few objects of the
# static C++ run time that are not split by function.
SPAN_AT_MOST = 1.1

SYMBOL = re.compile(r"^([0-9a-f]+) (.{7}) (\S+)\s+([0-9a-f]+)\s+(?:\.(?:hidden|protected|internal)\s+)?(\S+)$")


def parts(path):
    start, rest, current = [], [], None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line == START_PART:
                current = start
            elif line == REST_PART:
                current = rest
            elif line and not line.startswith("#"):
                if current is None:
                    raise AssertionError("a name before the start's part")
                current.append(line)
    return start, rest


def functions(binary):
    """{name: [(section, address, size)]} of the binary's defined functions:
    functions local to a source can share a name."""
    out = subprocess.run(["objdump", "-t", "-w", binary], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        # address, seven flags (F: a function), section, size, visibility, name
        match = SYMBOL.match(line)
        if match and match.group(2)[6] == "F" and int(match.group(4), 16):
            found.setdefault(match.group(5), []).append(
                (match.group(3), int(match.group(1), 16), int(match.group(4), 16)))
    return found


class CodeOrder(unittest.TestCase):
    def test_the_list_is_well_formed(self):
        start, rest = parts(ORDER)
        self.assertTrue(start, "the start's part is empty")
        self.assertTrue(rest, "the road's part is empty")
        for name in start + rest:
            self.assertNotRegex(name, r"\s", "one symbol name a line")
        self.assertEqual(len(set(start + rest)), len(start + rest), "a name listed twice")

    def test_the_list_names_the_programs_functions(self):
        start, rest = parts(ORDER)
        defined = functions(PROGRAM)
        names = start + rest
        found = sum(name in defined for name in names)
        self.assertGreaterEqual(
            found / len(names), FOUND_AT_LEAST,
            f"{found} of {len(names)} names are the program's functions: "
            "write the list again with bench/code_order.py")

    @unittest.skipUnless("--linked-in-order" in sys.argv, "the program is not linked in the list's order")
    def test_the_start_sits_together_at_the_beginning(self):
        start, _ = parts(ORDER)
        defined = functions(PROGRAM)
        placed = [each for name in set(start) for each in defined.get(name, ()) if each[0] == ".text"]
        self.assertTrue(placed)
        everything = [address for named in defined.values() for section, address, _ in named if section == ".text"]
        begin = min(everything)
        end = max(address + size for _, address, size in placed)
        total = sum(size for _, _, size in placed)
        self.assertLessEqual(end - begin, total * SPAN_AT_MOST,
                             f"the start's {len(placed)} functions ({total} bytes) span {end - begin} bytes")


if __name__ == "__main__":
    ORDER, PROGRAM = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]])
