"""Memory of the desktop program while the sample game plays, beside a blank
WebKitGTK window, same run.

  ui/tests/with-display.sh /usr/bin/python3 bench/desktop_memory.py \\
      build/debug/ui/vantor-desktop-ui build/debug/bench/desktop_memory_anchor \\
      tests/platform/standin.py build/debug/tests/vantor-sample-game

Ours: the program (test build, under WebKitGTK's WebDriver) in a fresh home
against the seeded stand-in, signed in, on the sample game's store page,
the game installed from its buy panel and playing ("Stop" shown, its process
running). The figure is the proportional set size (PSS) of every process of
the program: the program, its web and network processes and its daemon,
read once the sum has stopped changing by more than 1% for two seconds. The
game's own process is not the program's: it is printed beside, not counted.
The anchor: blank_webview.cpp (a window of the main window's size, about:blank)
and its web processes, read the same way. Rounds alternate; prints each
round by process, the medians with their spread and the ratio.
"""
import os
import subprocess
import sys
import tempfile

from desktop_figures import (BUY_ACTION, Driven, Home, Platform, home_processes, named, settled_pss, spread,
                             stop_home, wait_until, window_geometry)

ROUNDS = int(os.environ.get("VANTOR_FIGURE_ROUNDS", "5"))
GAME = "SampleGame.exe"


def wait_text(page, text, seconds=120):
    if page.until_buy_action(text, seconds=seconds) != text:
        raise RuntimeError(f"the buy panel reads {page.buy_action()!r}, not {text!r}")


def ours_round(platform, program, folder):
    home = Home(folder)
    driven = Driven(platform.webdriver, program, home)
    try:
        page = driven.page
        page.sign_in()
        page.open_sample_game()
        wait_text(page, "Install game")
        page.click(BUY_ACTION, "Install game")
        wait_text(page, "Play")
        page.click(BUY_ACTION, "Play")
        if not wait_until(lambda: named(home, GAME), 30):
            raise RuntimeError("the game does not run")
        wait_text(page, "Stop")
        shares = settled_pss(lambda: home_processes(home))
        if not named(home, GAME):
            raise RuntimeError("the game ended while it was measured")
        game = shares.pop(GAME, 0)
        page.click(BUY_ACTION, "Stop")
        wait_until(lambda: not named(home, GAME), 30)
        return shares, game
    finally:
        driven.close()
        home.remove()


def anchor_round(anchor, folder):
    home = Home(folder)
    process = subprocess.Popen([anchor], env=home.env(os.environ), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        window_geometry("^Blank WebKitGTK$")
        # The page's own process exists before its memory is worth reading.
        wait_until(lambda: named(home, "WebKitWebProcess"), 30)
        return settled_pss(lambda: home_processes(home))
    finally:
        process.terminate()
        process.wait(20)
        stop_home(home)
        home.remove()


def kib(shares):
    return sum(shares.values())


def main():
    program, anchor, standin, sample_game = sys.argv[1:5]
    folder = tempfile.mkdtemp(prefix="vantor-memory-figure-")
    platform = Platform(standin, sample_game, folder)
    ours, games, anchors = [], [], []
    try:
        for number in range(ROUNDS):
            anchors.append(anchor_round(anchor, folder))
            shares, game = ours_round(platform, program, folder)
            ours.append(shares)
            games.append(game)
            parts = ", ".join(f"{name} {value / 1024:.1f}" for name, value in sorted(shares.items()))
            anchor_parts = ", ".join(f"{name} {value / 1024:.1f}" for name, value in sorted(anchors[-1].items()))
            print(f"round {number + 1}: ours {kib(shares) / 1024:.1f} MiB ({parts}; the game {game / 1024:.1f}"
                  f" beside); anchor {kib(anchors[-1]) / 1024:.1f} MiB ({anchor_parts})", flush=True)
    finally:
        platform.close()
    totals = [kib(s) for s in ours]
    anchor_totals = [kib(s) for s in anchors]
    print("PSS while the game plays, every process of the program, its daemon included: ours "
          + spread(totals, "MiB", 1 / 1024, 1))
    for name in sorted({n for s in ours for n in s}):
        print(f"  {name}: " + spread([s.get(name, 0) for s in ours], "MiB", 1 / 1024, 1))
    print("  the game's own process (not counted): " + spread(games, "MiB", 1 / 1024, 1))
    print("anchor (a blank WebKitGTK window): " + spread(anchor_totals, "MiB", 1 / 1024, 1))
    for name in sorted({n for s in anchors for n in s}):
        print(f"  {name}: " + spread([s.get(name, 0) for s in anchors], "MiB", 1 / 1024, 1))
    print("ratio ours / anchor: " + spread([o / a for o, a in zip(totals, anchor_totals)], "", 1, 2))


if __name__ == "__main__":
    main()
