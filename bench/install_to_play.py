"""The sample game's install in the real desktop program, from "Install game"
pressed to "Play" shown, beside max(curl of the same archive from the same
stand-in, bsdtar -xf of it + sync), same run.

  ui/tests/with-display.sh /usr/bin/python3 bench/install_to_play.py \\
      build/debug/ui/vantor-desktop-ui tests/platform/standin.py build/debug/tests/vantor-sample-game

Each round starts the program (test build, under WebKitGTK's WebDriver) in a
fresh home against the seeded stand-in, signs in from the header, opens the
sample game's store page and presses its "Install game". The page itself
times it: performance.now() at the press, and in the first animation frame
after the button reads "Play" (the frame that shows it). The stand-in's log
splits ours: the press to the release request and to the archive's request,
and the archive's request to "Play". Beside it, in the same round and the same home's file
system, the anchor: curl of the archive (TLS, the stand-in's CA) into a
file, and bsdtar -xf of that file into a fresh folder + sync -f, five times
each; the round's anchor is the larger of the two medians (the daemon
unpacks as it downloads, so the slower of the two bounds what it can do).

Prints each round, then the medians with their spread and the ratio.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

from desktop_figures import BUY_ACTION, Driven, Home, Platform, median, spread

ROUNDS = int(os.environ.get("VANTOR_FIGURE_ROUNDS", "5"))
ANCHOR_RUNS = 5

WATCH = """
const [selector] = arguments;
window.figure = { pressed: null, play: null, texts: [] };
const button = document.querySelector(selector);
const seen = () => {
  const now = document.querySelector(selector);
  const text = now ? now.textContent : null;
  const texts = window.figure.texts;
  if (texts.length === 0 || texts[texts.length - 1][0] !== text) texts.push([text, performance.now()]);
  if (text === 'Play' && window.figure.play === null) {
    window.figure.play = 0;
    requestAnimationFrame(() => { window.figure.play = performance.now(); });
  }
};
new MutationObserver(seen).observe(document.body, { subtree: true, childList: true, characterData: true });
window.figure.pressed = performance.now();
button.click();
return window.figure.pressed;
"""


def timed(argv, **kwargs):
    started = time.monotonic()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, **kwargs)
    return time.monotonic() - started


def anchor(platform, work):
    """Medians of curl -o and bsdtar -xf + sync -f, in seconds."""
    url = platform.endpoints["api_origin"] + "/files/sample-game.zip"
    archive = os.path.join(work, "archive.zip")
    curl, bsdtar = [], []
    for run in range(ANCHOR_RUNS):
        curl.append(timed(["curl", "-sf", "--cacert", platform.endpoints["ca_bundle"], "-o", archive, url]))
        folder = os.path.join(work, f"unpacked-{run}")
        os.mkdir(folder)
        bsdtar.append(timed(["sh", "-c", f"bsdtar -xf '{archive}' -C '{folder}' && sync -f '{folder}'"]))
    return median(curl), median(bsdtar), os.path.getsize(archive)


def install_round(platform, program, folder):
    home = Home(folder)
    driven = Driven(platform.webdriver, program, home)
    try:
        page = driven.page
        page.sign_in()
        page.open_sample_game()
        if page.until_buy_action("Install game") != "Install game":
            raise RuntimeError(f"the buy panel offers {page.buy_action()!r}, not the install")
        logged = len(platform.log())
        pressed_at = time.monotonic()
        page.script(WATCH, BUY_ACTION)
        figure = page.eventually("return window.figure.play ? window.figure : null", seconds=120)
        if not figure:
            raise RuntimeError(f"no Play: {page.script('return window.figure')}")
        ours = (figure["play"] - figure["pressed"]) / 1000
        requests = platform.log()[logged:]
        release = next((r for r in requests if r["path"].endswith("/game_sample/release")), None)
        downloads = [r for r in requests if r["path"] == "/files/sample-game.zip"]
        download = downloads[0] if downloads else None
        parts = {}
        if release and download:
            # The stand-in's clock is this machine's monotonic clock; the
            # press is timed here just before the script that presses.
            parts = {"to_release_request": release["time"] - pressed_at,
                     "to_archive_request": download["time"] - pressed_at,
                     "archive_request_to_play": pressed_at + ours - download["time"]}
        texts = [[text, round(at - figure["pressed"])] for text, at in figure["texts"]]
        work = tempfile.mkdtemp(prefix="anchor-", dir=home.path)
        curl, bsdtar, size = anchor(platform, work)
        # More than one means the first attempt failed and was retried.
        parts["archive_requests"] = len(downloads)
        return ours, curl, bsdtar, size, parts, texts
    finally:
        driven.close()
        home.remove()


def main():
    program, standin, sample_game = sys.argv[1:4]
    folder = tempfile.mkdtemp(prefix="vantor-install-figure-")
    platform = Platform(standin, sample_game, folder)
    rounds = []
    try:
        for number in range(ROUNDS):
            ours, curl, bsdtar, size, parts, texts = install_round(platform, program, folder)
            rounds.append((ours, curl, bsdtar, parts))
            split = "  ".join(f"{k} {v * 1000:.0f} ms" for k, v in parts.items() if k != "archive_requests")
            print(f"round {number + 1}: ours {ours * 1000:.0f} ms ({split}); curl {curl * 1000:.1f} ms, "
                  f"bsdtar+sync {bsdtar * 1000:.1f} ms; archive {size} bytes, requested "
                  f"{parts['archive_requests']} time(s); the button read (text, ms) {json.dumps(texts)}",
                  flush=True)
    finally:
        platform.close()
    ours = [r[0] for r in rounds]
    anchors = [max(r[1], r[2]) for r in rounds]
    ratios = [o / a for o, a in zip(ours, anchors)]
    print("install pressed to Play shown: ours " + spread(ours, "ms", 1000, 0))
    print("anchor max(curl, bsdtar -xf + sync): " + spread(anchors, "ms", 1000, 1))
    print("  curl " + spread([r[1] for r in rounds], "ms", 1000, 1) + ", bsdtar -xf + sync "
          + spread([r[2] for r in rounds], "ms", 1000, 1))
    for key in ("to_release_request", "to_archive_request", "archive_request_to_play"):
        values = [r[3][key] for r in rounds if key in r[3]]
        if values:
            print(f"  ours, {key.replace('_', ' ')}: " + spread(values, "ms", 1000, 0))
    print("ratio ours / anchor: " + spread(ratios, "", 1, 1))


if __name__ == "__main__":
    main()
