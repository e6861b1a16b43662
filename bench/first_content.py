"""The desktop program's first start to the store's first content, beside
blank_webview.cpp's window loading a page, same run.

  ui/tests/with-display.sh /usr/bin/python3 bench/first_content.py \\
      build/debug/ui/vantor-desktop-ui build/debug/bench/desktop_memory_anchor \\
      tests/platform/standin.py build/debug/tests/vantor-sample-game

Both are timed from outside, the same way: from the program's start (a fresh
home: no data directory, no daemon, no web caches) to the first frame on the
display whose pixels show the content, read from the X server every few
milliseconds.

- Ours (a plain start, no automation) against the seeded stand-in: the
  content is the store's featured game, its title over its art at the top of
  the page; its place and pixels are taken once beforehand from a run under
  the WebDriver, once the page had settled. The art of the first card below
  it is timed too.
- The anchor: blank_webview.cpp loading a local page of a heading and a
  line of text; the content is the heading.

Rounds alternate; prints each round, the medians with their spread and the
ratio (the goal is at most 1.2).
"""
import os
import subprocess
import sys
import tempfile
import time

from desktop_figures import TITLE, Driven, Home, Platform, Screen, median, same_pixels, spread, stop_home, window_geometry

ROUNDS = int(os.environ.get("VANTOR_FIGURE_ROUNDS", "5"))
POLL = 0.003

ANCHOR_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Page</title></head>
<body style="margin:0;background:#fff;font-family:sans-serif">
<h1 style="position:absolute;left:40px;top:40px;margin:0;font-size:32px;color:#123">Sample Game</h1>
<p style="position:absolute;left:40px;top:100px;margin:0">A page of a heading and a line of text.</p>
</body></html>
"""
# The anchor page's heading, on the display (the window opens at the origin).
ANCHOR_REGION = (40, 40, 240, 40)


def rect_of(page, selector):
    """The element's rectangle in the window, in device pixels."""
    return page.script("const r = document.querySelector(arguments[0])?.getBoundingClientRect();"
                       "const s = window.devicePixelRatio;"
                       "return r ? [r.left * s, r.top * s, r.width * s, r.height * s].map(Math.round) : null;",
                       selector)


def calibrate(platform, program, folder, screen):
    """Where the store's first content is and what it shows once the page has
    settled: [(name, region, pixels)]. The first content is the featured
    game's title over its art, at the top of the store, while it shows the
    carousel's first game (it moves on after some seconds); the art of the
    first card below is timed too."""
    home = Home(folder)
    driven = Driven(platform.webdriver, program, home)
    try:
        page = driven.page
        first = "return document.querySelector('.hero-title')?.textContent === arguments[0]"
        if not page.eventually(first + " && [...document.images].every((i) => i.complete)", TITLE):
            raise RuntimeError("the store shows no featured game")
        x, y, width, height = window_geometry("^Vantor Games$")
        inner = page.script("return [window.innerWidth, window.innerHeight]")
        if inner != [width, height]:
            raise RuntimeError(f"the page ({inner}) does not fill the window ({width}x{height})")
        time.sleep(1)
        regions = []
        for name, selector in (("title", ".hero-title"), ("art", ".catalog-card .catalog-frame")):
            left, top, w, h = rect_of(page, selector)
            if not (0 <= left < width and 0 <= top < height):
                raise RuntimeError(f"{selector} is out of sight")
            region = (x + left, y + top, min(w, width - left), min(h, height - top))
            regions.append((name, region, screen.grab(*region)))
        if not page.script(first, TITLE):
            raise RuntimeError("the carousel moved on while it was read")
        return regions
    finally:
        driven.close()
        home.remove()


def reference(argv, env, region, screen, seconds=20):
    """The region's pixels once a program has settled on its page."""
    process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(seconds / 4)
        last = None
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            now = screen.grab(*region)
            if now == last:
                return now
            last = now
            time.sleep(1)
        raise RuntimeError("the page never settles")
    finally:
        process.terminate()
        process.wait(20)


def first_frames(argv, env, targets, screen, home, limit=60):
    """Seconds from the start to the first frame showing each target
    ({name: (region, pixels)})."""
    found = {}
    started = time.monotonic()
    process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while len(found) < len(targets) and time.monotonic() - started < limit:
            for name, (region, pixels) in targets.items():
                if name in found:
                    continue
                at = time.monotonic()
                grab = screen.grab(*region)
                if grab == pixels or same_pixels(grab, pixels):
                    found[name] = at - started
            time.sleep(POLL)
    finally:
        if home:
            stop_home(home)
        process.terminate()
        process.wait(30)
    missing = set(targets) - set(found)
    if missing:
        raise RuntimeError(f"{argv[0]} never showed {sorted(missing)}")
    return found


def main():
    program, anchor, standin, sample_game = sys.argv[1:5]
    folder = tempfile.mkdtemp(prefix="vantor-first-content-")
    page = os.path.join(folder, "page.html")
    with open(page, "w") as f:
        f.write(ANCHOR_PAGE)
    # The pointer away from the window: no hover changes what is drawn.
    subprocess.run(["xdotool", "mousemove", "1599", "999"], check=True)
    screen = Screen()
    platform = Platform(standin, sample_game, folder)
    ours, art, anchors = [], [], []
    try:
        regions = calibrate(platform, program, folder, screen)
        home = Home(folder)
        anchor_pixels = reference([anchor, "file://" + page], home.env(os.environ), ANCHOR_REGION, screen)
        home.remove()
        for number in range(ROUNDS):
            home = Home(folder)
            seen = first_frames([anchor, "file://" + page], home.env(os.environ),
                                {"heading": (ANCHOR_REGION, anchor_pixels)}, screen, None)
            home.remove()
            anchors.append(seen["heading"])
            home = Home(folder)
            seen = first_frames([program], home.env(platform.env),
                                {name: (region, pixels) for name, region, pixels in regions}, screen, home)
            home.remove()
            ours.append(seen["title"])
            art.append(seen["art"])
            print(f"round {number + 1}: ours featured game {seen['title'] * 1000:.0f} ms, the first card's art "
                  f"{seen['art'] * 1000:.0f} ms; anchor {anchors[-1] * 1000:.0f} ms", flush=True)
    finally:
        platform.close()
    ratios = [o / a for o, a in zip(ours, anchors)]
    print("first start to the store's first content (the featured game): ours " + spread(ours, "ms", 1000, 0))
    print("  the first card's art: " + spread(art, "ms", 1000, 0))
    print("anchor (blank_webview.cpp loading a page): " + spread(anchors, "ms", 1000, 0))
    print("ratio ours / anchor: " + spread(ratios, "", 1, 2) + " (goal at most 1.2); to the card's art: "
          + spread([a / b for a, b in zip(art, anchors)], "", 1, 2))
    print(f"median of ratios {median(ratios):.2f}")


if __name__ == "__main__":
    main()
