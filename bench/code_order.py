"""Writes the order in which the daemon's and the desktop program's functions
are laid out (daemon/code-order.txt, ui/code-order.txt), from what a
player's road runs of them: first what runs until the store home has
settled, then what signing in, the game's page, its install and its play add.
The link puts those functions together at the start of each program's code,
so that the few pages of it that a start touches are all it keeps in memory,
where the kernel's read-around kept most of its code before.

  ui/tests/with-display.sh /usr/bin/python3 bench/code_order.py \\
      build/o2/ui/vantor-desktop-ui tests/platform/standin.py \\
      build/o2/tests/vantor-sample-game

Give it a test build made as the release is (-O2). Both programs run under
Valgrind's callgrind, which names every function that ran; the road takes
a minute or two. Names the code no longer has are passed over by the link,
so a list gone stale only loses its gain: `daemon_code_order_test` and
`ui_code_order_test` say when too many of them are gone.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from desktop_figures import Driven, Home, Platform, home_processes, sample_game_road  # noqa: E402

DAEMON = "vantor-desktop-daemon"

HEADER = "# The functions of {name} in the order that its link lays them out; written by bench/code_order.py."
START_PART = "# Until the store home has settled:"
REST_PART = "# Then signing in, a game's page, its install and its play:"

UNDER_CALLGRIND = """#!/bin/sh
exec valgrind --tool=callgrind --demangle=no --dump-instr=no --callgrind-out-file='{out}' '{binary}' "$@"
"""


def under_callgrind(path, binary, out):
    with open(path, "w") as f:
        f.write(UNDER_CALLGRIND.format(binary=binary, out=out))
    os.chmod(path, 0o755)


def programs_under_callgrind(program, folder):
    """The program's folder again, with the program copied and its daemon
    (which it starts from beside itself) run under callgrind; and a script
    that runs the program under callgrind too."""
    here = os.path.dirname(os.path.realpath(program))
    there = os.path.join(folder, "program")
    os.mkdir(there)
    for name in os.listdir(here):
        source = os.path.realpath(os.path.join(here, name))
        if name == os.path.basename(program):
            shutil.copy2(source, os.path.join(there, name))
        elif name != DAEMON:
            os.symlink(source, os.path.join(there, name))
    daemon = os.path.realpath(os.path.join(here, DAEMON))
    under_callgrind(os.path.join(there, DAEMON), daemon, os.path.join(folder, "daemon.%p"))
    copy = os.path.join(there, os.path.basename(program))
    script = os.path.join(folder, "program.sh")
    under_callgrind(script, copy, os.path.join(folder, "program.%p"))
    return script, copy, daemon


def functions_of(path, binary):
    """Every function of the binary that ran, by its symbol name. The file
    names each object and function once in full, then by number."""
    objects, functions, ran = {}, {}, set()
    in_binary = False

    def name(table, text):
        match = re.match(r"\((\d+)\)(?: (.*))?$", text)
        if not match:
            return text
        if match.group(2) is not None:
            table[match.group(1)] = match.group(2)
        return table[match.group(1)]

    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("ob="):
                in_binary = os.path.realpath(name(objects, line[3:])) == binary
            elif line.startswith("fn="):
                function = name(functions, line[3:])
                if in_binary and not function.startswith(("0x", "(")):
                    ran.add(function)
            elif line.startswith("cob="):
                name(objects, line[4:])
            elif line.startswith("cfn="):
                name(functions, line[4:])
    return ran


def under_callgrind_in(home):
    """{binary: pid} of the home's processes that callgrind runs."""
    found = {}
    for pid, _ in home_processes(home):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().split(b"\0")
        except OSError:
            continue
        # valgrind, its options, then the binary it runs.
        if any(b"callgrind" in part for part in command[:3]):
            binary = next((p for p in command[1:] if p.startswith(b"/")), None)
            if binary:
                found[os.fsdecode(binary)] = str(pid)
    return found


def dump(pids):
    for pid in pids:
        subprocess.run(["callgrind_control", "--dump", pid], check=True, stdout=subprocess.DEVNULL)


def road(platform, program, folder):
    """{binary: pid}, each having written what ran until the store home
    settled (its first dump) and what ran after (its second)."""
    home = Home(folder)
    driven = Driven(platform.webdriver, program, home)
    try:
        def at_home():
            time.sleep(5)
            pids = under_callgrind_in(home)
            if len(pids) != 2:
                raise RuntimeError(f"callgrind runs {sorted(pids)}, not the program and its daemon")
            dump(pids.values())
            return pids

        # Under callgrind every step takes many times as long.
        pids, _ = sample_game_road(driven.page, home, at_home, lambda: None, seconds=240)
        time.sleep(2)
        dump(pids.values())
        return pids
    finally:
        driven.close()
        home.remove()


def write_order(path, name, start, rest):
    # Sorted within each part, so that a new list's change reads plainly.
    with open(path, "w") as f:
        f.write(HEADER.format(name=name) + "\n" + START_PART + "\n")
        f.writelines(function + "\n" for function in sorted(start))
        f.write(REST_PART + "\n")
        f.writelines(function + "\n" for function in sorted(rest - start))
    print(f"{name}: {len(start)} functions until the store home, {len(rest - start)} more on the road: {path}")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    program, standin, sample = sys.argv[1:4]
    if not shutil.which("valgrind") or not shutil.which("callgrind_control"):
        sys.exit("code_order.py needs Valgrind (apt install valgrind)")
    folder = tempfile.mkdtemp(prefix="vantor-code-order-")
    try:
        script, copy, daemon = programs_under_callgrind(program, folder)
        platform = Platform(standin, sample, folder)
        try:
            pids = road(platform, script, folder)
        finally:
            platform.close()
        source = os.path.dirname(HERE)
        for binary, kind, out in ((daemon, "daemon", "daemon/code-order.txt"),
                                  (copy, "program", "ui/code-order.txt")):
            pid = pids[binary]
            start = functions_of(os.path.join(folder, f"{kind}.{pid}.1"), binary)
            rest = functions_of(os.path.join(folder, f"{kind}.{pid}.2"), binary)
            if not start:
                raise RuntimeError(f"callgrind named none of {binary}'s functions")
            write_order(os.path.join(source, out), os.path.basename(binary), start, rest)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
