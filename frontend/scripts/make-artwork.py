#!/usr/bin/python3
"""Draws the frontend's built-in pictures and the update film.

Every picture is our own drawing, made here from simple shapes: the
wordmark and product mark, the halftone drawings, the crossover mods'
pictures, the starter ideas' covers and the update screen's poster and
film. SVG sources go to frontend/artwork/ (or straight into src/assets when
the page uses the SVG itself); rsvg-convert, cwebp, ImageMagick and ffmpeg
turn them into the file types that their names promise.

Run from anywhere: /usr/bin/python3 frontend/scripts/make-artwork.py
"""

import math
import random
import subprocess
import tempfile
from pathlib import Path

FRONTEND = Path(__file__).resolve().parent.parent
SOURCES = FRONTEND / "artwork"
ASSETS = FRONTEND / "src" / "assets"
# The desktop's files of an install: the program's icon in the hicolor theme.
ICONS = FRONTEND.parent / "ui" / "desktop" / "icons" / "hicolor"
ICON_NAME = "games.vantor.desktop"
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512]

# The wordmark's letters as strokes on a 10 by 14 grid.
LETTERS = {
    "V": ["M0 0L5 14L10 0"],
    "A": ["M0 14L5 0L10 14", "M2.2 8.5H7.8"],
    "N": ["M0 14V0L10 14V0"],
    "T": ["M0 0H10", "M5 0V14"],
    "O": ["M5 0C9 0 10 3.5 10 7S9 14 5 14S0 10.5 0 7S1 0 5 0Z"],
    "R": ["M0 14V0H6C8.6 0 9.6 1.6 9.6 3.6S8.6 7.2 6 7.2H0", "M5.6 7.2L10 14"],
    "G": ["M9.6 2.4C8.8 0.8 7.2 0 5 0C1 0 0 3.5 0 7S1 14 5 14C8.2 14 10 12.2 10 9V7.4H5.6"],
    "M": ["M0 14V0L5 9L10 0V14"],
    "E": ["M10 0H0V14H10", "M0 7H8"],
    "S": ["M9.6 2.2C8.8 0.7 7.2 0 5 0C2.2 0 0.4 1.4 0.4 3.6C0.4 8.4 9.8 5.6 9.8 10.4C9.8 12.7 7.9 14 5 14C2.6 14 1 13.2 0 11.4"],
}


def write(path: Path, text: str) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def run(*args: str) -> None:
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def mark_paths() -> str:
    # Two offset chevrons: a "V" folded over itself.
    return (
        '<path d="M8 10h11l13 28 13-28h11L38 52h-12Z"/>'
        '<path d="M20 10h7l5 11 5-11h7l-12 25Z" opacity=".55"/>'
    )


def wordmark(colour: str) -> str:
    glyphs = []
    x = 0.0
    for char in "VANTOR GAMES":
        if char == " ":
            x += 8
            continue
        for d in LETTERS[char]:
            glyphs.append(f'<path transform="translate({x + 52:.1f} 16)" d="{d}"/>')
        x += 15
    width = 52 + x + 2
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width:.0f}" height="46" viewBox="0 0 {width:.0f} 46">'
        f'<g fill="{colour}" transform="translate(0 2.6) scale(.68)">{mark_paths()}</g>'
        f'<g fill="none" stroke="{colour}" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round">'
        + "".join(glyphs)
        + "</g></svg>\n"
    )


def product_mark() -> str:
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">'
        "<title>Vantor Games</title>"
        '<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#9a9aa0"/><stop offset="1" stop-color="#4a4a50"/>'
        "</linearGradient></defs>"
        f'<g fill="url(#g)">{mark_paths()}</g></svg>\n'
    )


def app_icon() -> str:
    # The product mark in light tones on a dark rounded square, so it reads
    # on light and dark menus alike.
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">'
        "<title>Vantor Games</title>"
        '<defs><linearGradient id="b" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#2c2c34"/><stop offset="1" stop-color="#121216"/></linearGradient>'
        '<linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#b4b4bc"/></linearGradient></defs>'
        '<rect x="2" y="2" width="60" height="60" rx="13" fill="url(#b)"/>'
        f'<g fill="url(#g)" transform="translate(7 8.5) scale(.78)">{mark_paths()}</g></svg>\n'
    )


def draw_icons() -> None:
    source = SOURCES / "brand" / "vantor-games-icon.svg"
    write(source, app_icon())
    write(ICONS / "scalable" / "apps" / f"{ICON_NAME}.svg", app_icon())
    for size in ICON_SIZES:
        target = ICONS / f"{size}x{size}" / "apps" / f"{ICON_NAME}.png"
        target.parent.mkdir(parents=True, exist_ok=True)
        run("rsvg-convert", "-w", str(size), "-h", str(size), "-o", str(target), str(source))
        run("convert", str(target), "-strip", str(target))


# Halftone drawings: each is a shape test over the unit square.
def inside_rect(x, y, x0, y0, x1, y1, r=0.0):
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 1e-9


def shape(name, x, y):
    if name == "empty":
        return inside_rect(x, y, 0.2, 0.42, 0.8, 0.8, 0.04) or (0.2 <= x <= 0.8 and 0.3 <= y <= 0.42 and abs(x - 0.5) > 0.12)
    if name == "library":
        return any(inside_rect(x, y, 0.16 + i * 0.18, 0.22 + (i % 2) * 0.05, 0.3 + i * 0.18, 0.8, 0.02) for i in range(4))
    if name == "search":
        d = math.hypot(x - 0.42, y - 0.42)
        handle = abs((x - y)) < 0.07 and 0.56 < x < 0.8 and 0.56 < y < 0.8
        return 0.16 < d < 0.25 or handle
    if name == "iphone":
        return inside_rect(x, y, 0.32, 0.14, 0.68, 0.86, 0.06) and not inside_rect(x, y, 0.36, 0.22, 0.64, 0.76, 0.01)
    if name == "mac":
        return (inside_rect(x, y, 0.18, 0.22, 0.82, 0.64, 0.03) and not inside_rect(x, y, 0.22, 0.26, 0.78, 0.6)) or inside_rect(
            x, y, 0.1, 0.66, 0.9, 0.72, 0.02
        )
    if name == "windows":
        return inside_rect(x, y, 0.16, 0.2, 0.84, 0.78, 0.03) and not inside_rect(x, y, 0.2, 0.3, 0.8, 0.74)
    if name == "android":
        return inside_rect(x, y, 0.3, 0.36, 0.7, 0.74, 0.05) or (math.hypot(x - 0.5, y - 0.34) < 0.2 and y < 0.33)
    if name == "browser":
        return 0.26 < math.hypot(x - 0.5, y - 0.5) < 0.32 or (abs(x - 0.5) < 0.02 and abs(y - 0.5) < 0.3) or (abs(y - 0.5) < 0.02 and abs(x - 0.5) < 0.3)
    if name == "passport":
        book = inside_rect(x, y, 0.26, 0.14, 0.74, 0.86, 0.03)
        return book and not (0.1 < math.hypot(x - 0.5, y - 0.45) < 0.14)
    raise ValueError(name)


HALFTONES = ["empty", "library", "search", "iphone", "mac", "windows", "android", "browser", "passport"]


def halftone(name: str) -> str:
    step = 20
    levels: dict[float, list[str]] = {}
    for row in range(800 // step):
        for col in range(800 // step):
            px, py = col * step + step / 2, row * step + step / 2
            if not shape(name, px / 800, py / 800):
                continue
            # Dots grow towards the lower right: the light falls from above.
            weight = round(4 + 12 * (px + py) / 1600)
            levels.setdefault(weight, []).append(f"M{px:.0f} {py:.0f}h0")
    paths = "".join(
        f'<path stroke-width="{w}" d="{"".join(d)}"/>' for w, d in sorted(levels.items())
    )
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="800" height="800" viewBox="0 0 800 800">'
        f'<g fill="none" stroke="#000" stroke-linecap="round">{paths}</g></svg>\n'
    )


MODS = [
    "quillrock", "ember-relay", "tidewright", "glassmoor", "copperleaf", "stormhaven",
    "lanternvale", "mossgate", "ironbloom", "skyreach", "duskmarrow", "frostpine",
]
IDEAS = [
    "garden-heist", "tiny-lighthouse", "robot-bakery", "moon-courier", "paper-kingdom",
    "cloud-racers", "deep-sea-diner", "clockwork-zoo", "pixel-postman", "volcano-golf",
]


def scene(seed: int, width: int, height: int) -> str:
    rng = random.Random(seed)
    hue = rng.randrange(360)
    sky = f"hsl({hue},55%,62%)"
    ground = f"hsl({(hue + 40) % 360},45%,38%)"
    shapes = []
    for _ in range(7):
        cx, cy = rng.uniform(0, width), rng.uniform(height * 0.2, height * 0.9)
        r = rng.uniform(height * 0.08, height * 0.3)
        light = rng.randrange(30, 80)
        shapes.append(f'<circle cx="{cx:.0f}" cy="{cy:.0f}" r="{r:.0f}" fill="hsl({(hue + rng.randrange(-60, 60)) % 360},60%,{light}%)" opacity=".8"/>')
    ridge = " ".join(f"L{x:.0f} {height * 0.7 + rng.uniform(-40, 30):.0f}" for x in range(0, width + 80, 80))
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" viewBox="0 0 {width} {height}">'
        f'<defs><linearGradient id="s" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="{sky}"/></linearGradient></defs>'
        f'<rect width="{width}" height="{height}" fill="url(#s)"/>'
        + "".join(shapes)
        + f'<path d="M0 {height} {ridge} L{width} {height}Z" fill="{ground}"/>'
        "</svg>\n"
    )


def flowers(width: int, height: int) -> str:
    rng = random.Random(7)
    parts = [f'<rect width="{width}" height="{height}" fill="#11141c"/>']
    for _ in range(26):
        cx, cy = rng.uniform(0, width), rng.uniform(height * 0.35, height)
        r = rng.uniform(20, 70)
        hue = rng.choice([330, 350, 20, 40, 280])
        petals = "".join(
            f'<ellipse cx="{cx + r * math.cos(a):.0f}" cy="{cy + r * math.sin(a):.0f}" rx="{r * 0.7:.0f}" ry="{r * 0.35:.0f}"'
            f' transform="rotate({math.degrees(a):.0f} {cx + r * math.cos(a):.0f} {cy + r * math.sin(a):.0f})"'
            f' fill="hsl({hue},70%,{rng.randrange(50, 75)}%)" opacity=".85"/>'
            for a in [i * math.tau / 6 for i in range(6)]
        )
        parts.append(f'<path d="M{cx:.0f} {cy:.0f}V{height}" stroke="#3c6e47" stroke-width="5"/>{petals}'
                     f'<circle cx="{cx:.0f}" cy="{cy:.0f}" r="{r * 0.3:.0f}" fill="#f2c14e"/>')
    return f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" viewBox="0 0 {width} {height}">{"".join(parts)}</svg>\n'


# The brand kit's banners and share images: (kind, width, height), drawn as
# small previews with the same proportions.
BANNERS = [
    ("x-header", 1500, 500),
    ("youtube-banner", 2560, 1440),
    ("linkedin-profile-banner", 1584, 396),
    ("linkedin-page-banner", 1128, 191),
    ("github-social-preview", 1280, 640),
    ("discord-banner", 960, 540),
    ("share-image", 1200, 630),
    ("share-image-live", 1200, 630),
]


def banner(seed: int, width: int, height: int, live: bool) -> str:
    # A dark scene with the white wordmark in the middle, a third of the width.
    backdrop = scene(seed, width, height).replace("#fff", "#0b1530")
    inner = wordmark("#fff").split(">", 1)[1].rsplit("</svg>", 1)[0]
    mark_width = 52 + 15 * 11 + 8 + 2
    scale = width / 3 / mark_width
    x = (width - mark_width * scale) / 2
    y = (height - 46 * scale) / 2
    badge = (
        f'<rect x="{width * 0.04:.0f}" y="{height * 0.08:.0f}" width="{height * 0.36:.0f}" height="{height * 0.12:.0f}" rx="{height * 0.06:.0f}" fill="#e0245e"/>'
        if live
        else ""
    )
    return backdrop.replace("</svg>", f'<rect width="{width}" height="{height}" fill="#0b1530" opacity=".45"/>{badge}<g transform="translate({x:.1f} {y:.1f}) scale({scale:.3f})">{inner}</g></svg>')


def draw_banners(tmp: Path) -> None:
    for index, (kind, width, height) in enumerate(BANNERS):
        source = SOURCES / "brand" / f"vantor-games-{kind}.svg"
        write(source, banner(300 + index, width, height, kind.endswith("live")))
        png = tmp / f"{kind}.png"
        run("rsvg-convert", "-w", "480", "-o", str(png), str(source))
        target = ASSETS / "brand" / "previews" / f"vantor-games-{kind}.jpg"
        target.parent.mkdir(parents=True, exist_ok=True)
        run("convert", str(png), "-strip", "-quality", "80", str(target))


def main() -> None:
    brand = ASSETS / "brand"
    write(brand / "vantor-games-logo-black.svg", wordmark("#000"))
    write(brand / "vantor-games-logo-white.svg", wordmark("#fff"))
    write(brand / "vantor-mark.svg", product_mark())
    draw_icons()
    for name in HALFTONES:
        write(ASSETS / "halftone" / f"{name}.svg", halftone(name))

    with tempfile.TemporaryDirectory() as work:
        tmp = Path(work)
        draw_banners(tmp)
        for index, slug in enumerate(MODS):
            source = SOURCES / "mods" / f"{slug}.svg"
            write(source, scene(100 + index, 640, 360))
            png = tmp / f"{slug}.png"
            run("rsvg-convert", "-o", str(png), str(source))
            target = ASSETS / "mods" / (f"{slug}.png" if index == 0 else f"{slug}.jpg")
            target.parent.mkdir(parents=True, exist_ok=True)
            if index == 0:
                run("convert", str(png), "-strip", f"PNG8:{target}")
            else:
                run("convert", str(png), "-strip", "-quality", "82", str(target))
        for index, name in enumerate(IDEAS):
            source = SOURCES / "ideas" / f"{name}.svg"
            write(source, scene(200 + index, 480, 270))
            png = tmp / f"{name}.png"
            run("rsvg-convert", "-o", str(png), str(source))
            target = ASSETS / "ideas" / "starter" / f"{name}.webp"
            target.parent.mkdir(parents=True, exist_ok=True)
            run("cwebp", "-quiet", "-q", "78", str(png), "-o", str(target))

        poster_source = SOURCES / "update" / "vantor-update-flowers.svg"
        write(poster_source, flowers(1600, 900))
        poster_png = tmp / "poster.png"
        run("rsvg-convert", "-w", "800", "-h", "450", "-o", str(poster_png), str(poster_source))
        poster = ASSETS / "update" / "vantor-update-flowers.webp"
        poster.parent.mkdir(parents=True, exist_ok=True)
        run("cwebp", "-quiet", "-q", "70", str(poster_png), "-o", str(poster))

        # The film: the poster drifting slowly under a breathing colour wash.
        big = tmp / "film.png"
        run("rsvg-convert", "-w", "1760", "-h", "990", "-o", str(big), str(poster_source))
        film = FRONTEND / "src" / "features" / "update" / "film" / "update-film.mp4"
        film.parent.mkdir(parents=True, exist_ok=True)
        run(
            "ffmpeg", "-y", "-loop", "1", "-framerate", "24", "-i", str(big),
            "-filter_complex",
            "[0:v]crop=1600:900:x='80+80*sin(2*PI*t/8)':y='45+45*cos(2*PI*t/8)',"
            "hue=h='20*sin(2*PI*t/8)',gblur=sigma=1.5,format=yuv420p[v]",
            "-map", "[v]", "-frames:v", "192", "-r", "24", "-an",
            "-c:v", "libx264", "-preset", "slow", "-crf", "30", "-tune", "stillimage",
            "-video_track_timescale", "12288", "-movflags", "+faststart", "-map_metadata", "-1",
            str(film),
        )


if __name__ == "__main__":
    main()
