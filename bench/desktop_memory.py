"""Memory of the desktop program beside a blank WebKitGTK window, same run.

Run on a display (ui/tests/with-display.sh gives a virtual one):
  ui/tests/with-display.sh /usr/bin/python3 bench/desktop_memory.py \\
      build/debug/ui/vantor-desktop-ui build/debug/bench/desktop_memory_anchor

For each program: the time from start to its window being mapped, and the
proportional set size (PSS) of the program and its web processes (every
descendant but the daemon) once the page has settled: the sum stops
changing by more than 1% over two seconds. Prints both and the ratio.
"""
import os
import subprocess
import sys
import time

ROUNDS = 3


def descendants(pid):
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                pass
    out, frontier = [], [pid]
    while frontier:
        parent = frontier.pop()
        for child, ppid in parents.items():
            if ppid == parent:
                out.append(child)
                frontier.append(child)
    return out


def command(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().split(b"\0")[0].decode(errors="replace")
    except OSError:
        return ""


def pss_kib(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def total_pss(pid):
    pids = [pid] + [p for p in descendants(pid) if not command(p).endswith("vantor-desktop-daemon")]
    return sum(pss_kib(p) for p in pids)


def measure(program, title):
    started = time.monotonic()
    process = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title],
                   stdout=subprocess.DEVNULL, check=True, timeout=60)
    mapped = time.monotonic() - started
    # The page's own process exists before its memory is worth reading.
    while not any(command(p).endswith("WebKitWebProcess") for p in descendants(process.pid)):
        time.sleep(0.05)
    last, stable_since = 0, time.monotonic()
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        time.sleep(0.25)
        now = total_pss(process.pid)
        if abs(now - last) > last / 100:
            last, stable_since = now, time.monotonic()
        elif time.monotonic() - stable_since >= 2:
            break
    process.terminate()
    process.wait(20)
    return mapped, last


def main():
    ours, anchor = sys.argv[1], sys.argv[2]
    results = {"ours": [], "anchor": []}
    for _ in range(ROUNDS):
        results["anchor"].append(measure(anchor, "^Blank WebKitGTK$"))
        results["ours"].append(measure(ours, "^Vantor Games$"))
    for name, runs in results.items():
        for mapped, pss in runs:
            print("%-6s start-to-map %.2f s  PSS %.1f MiB" % (name, mapped, pss / 1024))
    median = lambda values: sorted(values)[len(values) // 2]
    ours_pss = median([pss for _, pss in results["ours"]])
    anchor_pss = median([pss for _, pss in results["anchor"]])
    ours_map = median([m for m, _ in results["ours"]])
    anchor_map = median([m for m, _ in results["anchor"]])
    print("median PSS: ours %.1f MiB, anchor %.1f MiB, ratio %.2f (goal at most 1.3)"
          % (ours_pss / 1024, anchor_pss / 1024, ours_pss / anchor_pss))
    print("median start-to-map: ours %.2f s, anchor %.2f s, ratio %.2f"
          % (ours_map, anchor_map, ours_map / anchor_map))


if __name__ == "__main__":
    main()
