"""The desktop program's first start to the store's first content, beside
blank_webview.cpp's window loading a page, same run.

  ui/tests/with-display.sh /usr/bin/python3 bench/first_content.py \\
      build/debug/ui/vantor-desktop-ui build/debug/bench/desktop_memory_anchor \\
      tests/platform/standin.py build/debug/tests/vantor-sample-game [FRONTEND_DIST]

Both are timed from outside, the same way: from the program's start (a fresh
home: no data directory, no daemon, no web caches) to the first frame on the
display whose pixels show the content, read from the X server every few
milliseconds.

- Ours (a plain start, no automation) against the seeded stand-in: the
  content is the store's featured game, its title over its art at the top of
  the page; its place and pixels are taken once beforehand from a run under
  the WebDriver, once the page had settled. The art of the first card below
  it is timed too, and what the first content waits on: the page's first
  paint (the header's logo), the daemon's start (seen among the program's
  children) and the platform requests (path, start→end, from the stand-in's
  log).
- The anchor: blank_webview.cpp loading a local page of a heading and a
  line of text; the content is the heading.
- The static frontend: blank_webview.cpp loading the program's own built
  frontend (FRONTEND_DIST, by default the frontend-dist folder beside the
  program) from a plain local file server, with no program and no daemon
  behind it; the content is the header's logo, as in ours. Ours against it
  is the program's own share of the page's first paint; it against the
  anchor is the page's own start.
- The static page: blank_webview.cpp loading, from the same kind of file
  server, the store home as ours drew it once settled (its document with
  the pictures inline and no script, beside the built frontend's styles and
  fonts); the content is the featured game's title, as in ours. It is what
  drawing that page costs the web view alone, whatever made it: ours against
  it is the whole program's share (its start, the daemon, the script and
  the reads).

Rounds alternate the four, each round starting with the next of them;
prints each round, the medians with their spread and the ratios (the goals:
ours at most 1.3 the anchor, our header at most 1.05 the static
frontend's).
"""
import os
import subprocess
import sys
import tempfile
import time

from desktop_figures import (TITLE, Driven, FileServer, Home, Platform, Screen, command, page_copy, same_pixels,
                             spread, static_page, stop_home, window_geometry)

ROUNDS = int(os.environ.get("VANTOR_FIGURE_ROUNDS", "5"))
POLL = 0.003

ANCHOR_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Page</title></head>
<body style="margin:0;background:#fff;font-family:sans-serif">
<h1 style="position:absolute;left:40px;top:40px;margin:0;font-size:32px;color:#123">Sample Game</h1>
<p style="position:absolute;left:40px;top:100px;margin:0">A page of a heading and a line of text.</p>
</body></html>
"""
# The anchor page's heading, on the display (the windows open at the origin).
ANCHOR_REGION = (40, 40, 240, 40)
# A point inside either window: the display's background there is black
# until the window is first drawn.
WINDOW_POINT = (600, 700, 1, 1)
BLACK = b"\0\0\0\0"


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
    first card below is timed too. Also the settled page as a document of
    its own (page_copy)."""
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
        for name, selector in (("header", ".app-header .logo"), ("title", ".hero-title"),
                               ("art", ".catalog-card .catalog-frame")):
            left, top, w, h = rect_of(page, selector)
            if not (0 <= left < width and 0 <= top < height):
                raise RuntimeError(f"{selector} is out of sight")
            region = (x + left, y + top, min(w, width - left), min(h, height - top))
            regions.append((name, region, screen.grab(*region)))
        snapshot = page_copy(page)
        if not page.script(first, TITLE):
            raise RuntimeError("the carousel moved on while it was read")
        return regions, snapshot
    finally:
        driven.close()
        home.remove()


def reference(argv, env, regions, screen, seconds=20):
    """The regions' pixels once a program has settled on its page, one start
    for them all."""
    process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(seconds / 4)
        last = None
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            now = [screen.grab(*region) for region in regions]
            if now == last:
                return now
            last = now
            time.sleep(1)
        raise RuntimeError("the page never settles")
    finally:
        process.terminate()
        process.wait(20)


def children(pid):
    """The process's children, from every one of its threads."""
    out = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                out += [int(c) for c in f.read().split()]
    except OSError:
        pass
    return out


def first_frames(argv, env, targets, screen, home, limit=60, optional=()):
    """Seconds from the start to the first frame showing each target
    ({name: (region, pixels)}; the optional ones are given up on 3 seconds
    after the others), the start itself (this process's monotonic clock), when
    the window was first drawn and when its daemon was seen started."""
    found = {}
    started = time.monotonic()
    process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not all(name in found for name in targets) and time.monotonic() - started < limit:
            if "window" not in found and screen.grab(*WINDOW_POINT) != BLACK:
                found["window"] = time.monotonic() - started
            if home and "daemon" not in found and any(command(c) == "vantor-desktop-daemon"
                                                       for c in children(process.pid)):
                found["daemon"] = time.monotonic() - started
            for name, (region, pixels) in targets.items():
                if name in found:
                    continue
                at = time.monotonic()
                grab = screen.grab(*region)
                if grab == pixels or same_pixels(grab, pixels):
                    found[name] = at - started
            required = [found.get(name) for name in targets if name not in optional]
            if all(required) and time.monotonic() - started > max(required) + 3:
                break
            time.sleep(POLL)
    finally:
        if home:
            stop_home(home)
        process.terminate()
        process.wait(30)
    missing = set(targets) - set(found) - set(optional)
    if missing:
        raise RuntimeError(f"{argv[0]} never showed {sorted(missing)}")
    return found, started


def platform_requests(platform, started, until):
    """The platform requests of a start, in order: (path, query, start, end)
    in seconds from the start (the stand-in's clock is this machine's
    monotonic clock)."""
    return [(r["path"], r.get("query") or "", r["time"] - started, (r.get("end") or r["time"]) - started)
            for r in platform.log()
            if started <= r["time"] <= started + until]


def ratio_line(name, values, goal):
    return f"{name}: " + spread(values, "", 1, 2) + f" (goal at most {goal})"


def main():
    program, anchor, standin, sample_game = sys.argv[1:5]
    dist = sys.argv[5] if len(sys.argv) > 5 else os.path.join(os.path.dirname(program), "frontend-dist")
    folder = tempfile.mkdtemp(prefix="vantor-first-content-")
    page = os.path.join(folder, "page.html")
    with open(page, "w") as f:
        f.write(ANCHOR_PAGE)
    # The pointer away from the window: no hover changes what is drawn.
    subprocess.run(["xdotool", "mousemove", "1599", "999"], check=True)
    screen = Screen()
    files = FileServer(dist)
    platform = Platform(standin, sample_game, folder)
    ours, art, anchors, anchor_window, statics, static_window, parts = [], [], [], [], [], [], {}
    settled, settled_header = [], []
    snapshot_files = None
    try:
        regions, snapshot = calibrate(platform, program, folder, screen)
        header = next(region for name, region, _ in regions if name == "header")
        title = next(region for name, region, _ in regions if name == "title")
        snapshot_files = FileServer(static_page(folder, snapshot, dist))
        home = Home(folder)
        anchor_pixels = reference([anchor, "file://" + page], home.env(os.environ), [ANCHOR_REGION], screen)[0]
        home.remove()
        home = Home(folder)
        static_pixels = reference([anchor, files.address], home.env(os.environ), [header], screen)[0]
        home.remove()
        if not same_pixels(static_pixels, regions[0][2]):
            print("note: the static frontend's header differs from ours in some pixels", flush=True)
        home = Home(folder)
        header_pixels, title_pixels = reference([anchor, snapshot_files.address], home.env(os.environ),
                                              [header, title], screen)
        home.remove()
        settled_targets = {"header": (header, header_pixels), "title": (title, title_pixels)}
        if not same_pixels(title_pixels, regions[1][2]):
            print("note: the static page's featured game differs from ours in some pixels", flush=True)
        def blank():
            home = Home(folder)
            anchor_seen, _ = first_frames([anchor, "file://" + page], home.env(os.environ),
                                          {"heading": (ANCHOR_REGION, anchor_pixels)}, screen, None)
            home.remove()
            anchors.append(anchor_seen["heading"])
            anchor_window.append(anchor_seen.get("window"))

        def static_frontend():
            home = Home(folder)
            static_seen, _ = first_frames([anchor, files.address], home.env(os.environ),
                                          {"header": (header, static_pixels)}, screen, None)
            home.remove()
            statics.append(static_seen["header"])
            static_window.append(static_seen.get("window"))

        def static_store():
            home = Home(folder)
            settled_seen, _ = first_frames([anchor, snapshot_files.address], home.env(os.environ), settled_targets,
                                           screen, None)
            home.remove()
            settled.append(settled_seen["title"])
            settled_header.append(settled_seen["header"])

        def program_start():
            home = Home(folder)
            seen, started = first_frames([program], home.env(platform.env),
                                         {name: (region, pixels) for name, region, pixels in regions}, screen, home,
                                         optional=("art",))
            home.remove()
            return seen, started

        # Each round starts with the next side, so that none always runs
        # first (a cold cache) or right after another's start.
        sides = [blank, static_frontend, static_store, program_start]
        for number in range(ROUNDS):
            order = sides[number % len(sides):] + sides[:number % len(sides)]
            for side in order:
                if side is program_start:
                    seen, started = side()
                else:
                    side()
            ours.append(seen["title"])
            if "art" in seen:
                art.append(seen["art"])
            requests = platform_requests(platform, started, seen["title"])
            catalogue = [end for path, query, _, end in requests
                         if path == "/v1/store/games" and "price" not in query and "shelf=" not in query]
            steps = {"window drawn": seen.get("window"), "page's first paint": seen.get("header"),
                     "daemon started": seen.get("daemon"),
                     "first platform request": requests[0][2] if requests else None,
                     "catalogue answered": max(catalogue) if catalogue else None,
                     "first game": seen["title"]}
            for name, at in steps.items():
                if at is not None:
                    parts.setdefault(name, []).append(at)
            # Every read of the start, also those after its first content: the
            # catalogue's first page, and the price shelves (asked with a price).
            first_pages = [query for path, query, _, _ in platform_requests(platform, started, 3600)
                           if path == "/v1/store/games" and "cursor=" not in query]
            asked = sum(1 for query in first_pages if "price" not in query and "shelf=" not in query)
            parts.setdefault("catalogue asked (times)", []).append(asked)
            parts.setdefault("price shelves asked (times)", []).append(len(first_pages) - asked)
            print(f"round {number + 1}: ours featured game {seen['title'] * 1000:.0f} ms, the first card's art "
                  f"{seen.get('art', float('nan')) * 1000:.0f} ms; anchor {anchors[-1] * 1000:.0f} ms "
                  f"(its window drawn at {anchor_window[-1] * 1000:.0f}); static frontend's header "
                  f"{statics[-1] * 1000:.0f} ms (its window drawn at {static_window[-1] * 1000:.0f}); static page's "
                  f"featured game {settled[-1] * 1000:.0f} ms (its header {settled_header[-1] * 1000:.0f})\n  ours: "
                  + ", ".join(f"{name} {at * 1000:.0f}" for name, at in steps.items() if at is not None)
                  + f"; the catalogue asked {asked} times, the price shelves {len(first_pages) - asked}; "
                  + "platform requests until the first content (start→end): "
                  + ", ".join(f"{path}{'?' + query if query else ''} {begin * 1000:.0f}→{end * 1000:.0f}"
                              for path, query, begin, end in requests),
                  flush=True)
    finally:
        platform.close()
        files.close()
        if snapshot_files:
            snapshot_files.close()
    print("first start to the store's first content (the featured game): ours " + spread(ours, "ms", 1000, 0))
    if art:
        print(f"  the first card's art ({len(art)} of {len(ours)} rounds): " + spread(art, "ms", 1000, 0))
    for name, values in parts.items():
        if name.endswith("(times)"):
            print(f"  {name}: " + spread(values, "", 1, 0))
        else:
            print(f"  {name} at ({len(values)} of {len(ours)} rounds): " + spread(values, "ms", 1000, 0))
    print("anchor (blank_webview.cpp loading a page): " + spread(anchors, "ms", 1000, 0))
    print("  its window drawn at: " + spread(anchor_window, "ms", 1000, 0))
    print("static frontend (blank_webview.cpp loading the built frontend), its header: "
          + spread(statics, "ms", 1000, 0))
    print("  its window drawn at: " + spread(static_window, "ms", 1000, 0))
    print("static page (blank_webview.cpp loading the settled store home, no script), its featured game: "
          + spread(settled, "ms", 1000, 0) + "; its header: " + spread(settled_header, "ms", 1000, 0))
    print(ratio_line("ratio ours / anchor", [o / a for o, a in zip(ours, anchors)], 1.3))
    print(ratio_line("ratio our header / the static frontend's", [h / s for h, s in zip(parts["page's first paint"],
                                                                                       statics)], 1.05))
    print("  the static frontend / anchor: " + spread([s / a for s, a in zip(statics, anchors)], "", 1, 2))
    print("  the static page / anchor: " + spread([s / a for s, a in zip(settled, anchors)], "", 1, 2))
    print("  ours / the static page (the program's whole share): "
          + spread([o / s for o, s in zip(ours, settled)], "", 1, 2))


if __name__ == "__main__":
    main()
