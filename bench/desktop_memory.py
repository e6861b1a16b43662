"""Memory of the desktop program on the store home and while the sample game
plays, beside a blank WebKitGTK window, same run.

  ui/tests/with-display.sh /usr/bin/python3 bench/desktop_memory.py \\
      build/debug/ui/vantor-desktop-ui build/debug/bench/desktop_memory_anchor \\
      tests/platform/standin.py build/debug/tests/vantor-sample-game [FRONTEND_DIST]

Ours: the program (test build, under WebKitGTK's WebDriver) in a fresh home
against the seeded stand-in, read twice: on the store home as it first
opens (signed out, the catalogue's cards and their pictures shown), then
signed in, on the sample game's store page, the game installed from its buy
panel and playing ("Stop" shown, its process running). The figure is the
proportional set size (PSS) of every process of the program: the program,
its web and network processes and its daemon, read once the sum has stopped
changing by more than 1% for two seconds. The game's own process is not the
program's: it is printed beside, not counted. The kernel's PSS splits a
library's pages with every other program that maps them, so it moves with
whatever else runs on the machine (another WebKit program halves the
anchor's share of WebKit): beside it each process's anonymous share (heaps,
stacks, caches: its own pages) and its PSS alone, each page split among the
measured processes only (as on an otherwise idle machine; needs root for
the page map's frame numbers), with the ratios of both.
The anchor: blank_webview.cpp (a window of the main window's size, about:blank)
and its web processes, read the same way. Beside it the static page: the
same window loading, from a plain local file server, the store home as ours
first drew it (its document with the pictures inline and no script, beside
the built frontend's styles and fonts: FRONTEND_DIST, by default the
frontend-dist folder beside the program), what that page costs the web view
alone. And the same window opening a page over HTTPS (a local server whose
certificate it refuses after the handshake), for what any WebKitGTK
program's first HTTPS connection costs: the system's root certificates
parsed in its network process. Rounds alternate; prints each round by
process, the medians with their spread and the ratios.
"""
import os
import subprocess
import sys
import tempfile

from desktop_figures import (GAME, Driven, FileServer, Home, Platform, home_processes, named, page_copy,
                             sample_game_road, settled_shares, spread, static_page, stop_home, wait_until,
                             window_geometry)

ROUNDS = int(os.environ.get("VANTOR_FIGURE_ROUNDS", "5"))


def ours_round(platform, program, folder, copy_page):
    """({"home": shares, "game": shares}, the game's own KiB, the store home
    as a document of its own when copy_page, else None), shares being (PSS,
    anonymous, PSS alone) by command."""
    home = Home(folder)
    driven = Driven(platform.webdriver, program, home)
    try:
        page = driven.page

        def read_home():
            shares = settled_shares(lambda: home_processes(home))
            # Read after the figure: the copy itself takes the page's memory.
            return shares, page_copy(page) if copy_page else None

        def read_playing():
            shares = settled_shares(lambda: home_processes(home))
            if not named(home, GAME):
                raise RuntimeError("the game ended while it was measured")
            return shares

        (at_home, copy), playing = sample_game_road(page, home, read_home, read_playing)
        game = playing[0].pop(GAME, 0)
        for shares in playing[1:]:
            shares.pop(GAME, 0)
        return {"home": at_home, "game": playing}, game, copy
    finally:
        driven.close()
        home.remove()


def anchor_round(anchor, folder, address=None):
    home = Home(folder)
    process = subprocess.Popen([anchor] + ([address] if address else []), env=home.env(os.environ),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window_geometry("^Blank WebKitGTK$")
        # The page's own process exists before its memory is worth reading.
        wait_until(lambda: named(home, "WebKitWebProcess"), 30)
        return settled_shares(lambda: home_processes(home))
    finally:
        process.terminate()
        process.wait(20)
        stop_home(home)
        home.remove()


def kib(shares):
    return sum(shares.values())


def parts(shares):
    pss, anon, alone = shares
    return ", ".join(f"{name} {pss[name] / 1024:.1f}/{anon.get(name, 0) / 1024:.1f}/{alone.get(name, 0) / 1024:.1f}"
                     for name in sorted(pss))


def by_process(label, readings):
    """The total and each process's PSS, anonymous share and PSS alone over
    the rounds."""

    def line(pick):
        return "; ".join(f"{kind} " + spread([pick(r[index]) for r in readings], "MiB", 1 / 1024, 1)
                         for index, kind in ((0, "PSS"), (1, "anonymous"), (2, "PSS alone")))

    print(f"{label}: " + line(kib))
    for name in sorted({n for r in readings for n in r[0]}):
        print(f"  {name}: " + line(lambda shares: shares.get(name, 0)))


FIGURES = (("home", "on the store home"), ("game", "while the game plays"))


def main():
    program, anchor, standin, sample_game = sys.argv[1:5]
    dist = sys.argv[5] if len(sys.argv) > 5 else os.path.join(os.path.dirname(program), "frontend-dist")
    folder = tempfile.mkdtemp(prefix="vantor-memory-figure-")
    platform = Platform(standin, sample_game, folder)
    ours, games, anchors, statics, secure = [], [], [], [], []
    files = None
    secure_page = os.path.join(folder, "secure")
    os.makedirs(secure_page)
    with open(os.path.join(secure_page, "index.html"), "w") as f:
        f.write("<!doctype html><title>Secure</title><h1>Secure</h1>\n")
    secure_files = FileServer(secure_page, tls=True)
    try:
        for number in range(ROUNDS):
            anchors.append(anchor_round(anchor, folder))
            secure.append(anchor_round(anchor, folder, secure_files.address))
            readings, game, copy = ours_round(platform, program, folder, copy_page=files is None)
            ours.append(readings)
            games.append(game)
            # The first round's copy serves every round.
            files = files or FileServer(static_page(folder, copy, dist))
            statics.append(anchor_round(anchor, folder, files.address))
            print(f"round {number + 1} (MiB, PSS/anonymous/PSS alone): anchor {kib(anchors[-1][0]) / 1024:.1f}"
                  f" ({parts(anchors[-1])}); static page {kib(statics[-1][0]) / 1024:.1f} ({parts(statics[-1])});"
                  f" an HTTPS page {kib(secure[-1][0]) / 1024:.1f} ({parts(secure[-1])})", flush=True)
            for key, label in FIGURES:
                print(f"  ours {label} {kib(readings[key][0]) / 1024:.1f} ({parts(readings[key])})", flush=True)
            print(f"  the game {game / 1024:.1f} beside", flush=True)
    finally:
        platform.close()
        secure_files.close()
        if files:
            files.close()
    by_process("anchor (a blank WebKitGTK window)", anchors)
    by_process("the same window on its first HTTPS page (not a ratio's anchor)", secure)
    network = "WebKitNetworkProcess"
    print("  its network process beyond the blank window's, PSS alone: "
          + spread([s[2].get(network, 0) - a[2].get(network, 0) for s, a in zip(secure, anchors)], "MiB", 1 / 1024, 1))
    by_process("static page (the same window showing the store home as static files)", statics)
    for key, label in FIGURES:
        by_process(f"ours {label}, every process of the program, its daemon included", [r[key] for r in ours])
    print("  the game's own process (not counted): " + spread(games, "MiB", 1 / 1024, 1))
    for index, kind in ((0, "PSS"), (2, "PSS alone")):
        anchor_totals = [kib(a[index]) for a in anchors]
        if not all(anchor_totals):
            continue
        for key, label in FIGURES:
            totals = [kib(r[key][index]) for r in ours]
            print(f"ratio ours / anchor {label}, {kind}: "
                  + spread([o / a for o, a in zip(totals, anchor_totals)], "", 1, 2))
        static_totals = [kib(s[index]) for s in statics]
        print(f"  the static page / anchor, {kind}: "
              + spread([s / a for s, a in zip(static_totals, anchor_totals)], "", 1, 2))
        print(f"  ours on the store home / the static page, {kind}: "
              + spread([kib(r["home"][index]) / s for r, s in zip(ours, static_totals)], "", 1, 2))


if __name__ == "__main__":
    main()
