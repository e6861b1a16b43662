"""What the desktop program's figures share (install_to_play.py,
first_content.py, desktop_memory.py): a fresh home per run, the seeded
stand-in, the real program driven through WebKitGTK's WebDriver, its
processes found by their home, their proportional set size, the screen's
pixels, a page copied into static files and served as such, and medians
with their spread.

Each figure runs under ui/tests/with-display.sh (a virtual display, a
session bus and a throw-away home of its own).
"""
import collections
import ctypes
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "ui", "tests", "native"))

import webdriver_support  # noqa: E402
from webdriver_support import (end_session, http, new_session, start_driver, start_standin,  # noqa: E402,F401
                               stop_driver, stop_standin, wait_until)

EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
TITLE = "Sample Game"
BUY_ACTION = ".game-acquisition .buy-action"


# --- a page as static files ----------------------------------------------------


# A file server of one folder on a free loopback port; it prints the port.
# Given a certificate and its key, it speaks HTTPS.
FILE_SERVER = """
import functools, http.server, ssl, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
handler = functools.partial(Quiet, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
if len(sys.argv) > 3:
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = tls.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
"""


class FileServer:
    """A folder served as plain files, as any static site is; with tls, over
    HTTPS under a certificate of its own that no one trusts."""

    def __init__(self, folder, tls=False):
        if not os.path.isfile(os.path.join(folder, "index.html")):
            raise RuntimeError(f"{folder} holds no index.html")
        keys = []
        if tls:
            cert, key = os.path.join(folder, "server.crt"), os.path.join(folder, "server.key")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                            "/CN=127.0.0.1", "-keyout", key, "-out", cert], check=True, capture_output=True)
            keys = [cert, key]
        self.process = subprocess.Popen([sys.executable, "-c", FILE_SERVER, folder] + keys, stdout=subprocess.PIPE,
                                        text=True)
        scheme = "https" if tls else "http"
        self.address = f"{scheme}://127.0.0.1:{int(self.process.stdout.readline())}/index.html"

    def close(self):
        self.process.terminate()
        self.process.wait(10)


# A page as a document of its own: the pictures inline (they are the page's
# object addresses), the program's own addresses made relative to the built
# frontend's folder, and no script.
_PAGE_COPY = """
const inline = async (url) => {
  const blob = await (await fetch(url)).blob();
  return await new Promise((ok) => {
    const reader = new FileReader();
    reader.onload = () => ok(reader.result);
    reader.readAsDataURL(blob);
  });
};
return (async () => {
  const copy = document.documentElement.cloneNode(true);
  const shown = [...document.images];
  for (const [index, image] of [...copy.querySelectorAll("img")].entries()) {
    const source = shown[index]?.currentSrc || "";
    if (source.startsWith("blob:")) image.setAttribute("src", await inline(source));
  }
  for (const element of copy.querySelectorAll("script, link[rel=modulepreload]")) element.remove();
  return "<!doctype html>\\n" + copy.outerHTML.replaceAll(location.href.replace(/[^/]*$/, ""), "./");
})();
"""


def page_copy(page):
    """The driven page as it is drawn now, a document of its own (_PAGE_COPY)."""
    html = page.script(_PAGE_COPY)
    if not isinstance(html, str) or "blob:" in html:
        raise RuntimeError(f"the page could not be copied: {str(html)[:200]}")
    return html


def static_page(parent, html, dist):
    """A folder of the copied page beside the built frontend's own files
    (dist, the program's frontend-dist), for FileServer."""
    folder = tempfile.mkdtemp(prefix="static-page-", dir=parent)
    os.symlink(os.path.abspath(os.path.join(dist, "assets")), os.path.join(folder, "assets"))
    with open(os.path.join(folder, "index.html"), "w") as f:
        f.write(html)
    return folder


# --- a home per run -----------------------------------------------------------


class Home:
    """A throw-away home with its XDG folders: every run of a program starts
    in one of these, as a first start on a new account would."""

    def __init__(self, parent):
        self.path = tempfile.mkdtemp(prefix="home-", dir=parent)
        os.mkdir(os.path.join(self.path, "run"), 0o700)
        for name in ("config", "data", "cache"):
            os.mkdir(os.path.join(self.path, name))

    def env(self, base):
        return dict(base, HOME=self.path, XDG_CONFIG_HOME=os.path.join(self.path, "config"),
                    XDG_DATA_HOME=os.path.join(self.path, "data"), XDG_CACHE_HOME=os.path.join(self.path, "cache"),
                    XDG_RUNTIME_DIR=os.path.join(self.path, "run"))

    def wrapper(self, program):
        """A script that runs the program in this home (the WebDriver starts it
        with the driver's own environment)."""
        path = os.path.join(self.path, "program.sh")
        exports = " ".join(f"{k}='{v}'" for k, v in self.env({}).items())
        with open(path, "w") as f:
            f.write(f"#!/bin/sh\nexport {exports}\nexec '{program}' \"$@\"\n")
        os.chmod(path, 0o755)
        return path

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


# --- processes ----------------------------------------------------------------


def _read(path, mode="rb"):
    with open(path, mode) as f:
        return f.read()


def home_processes(home):
    """Live processes whose HOME is this home: the program, its web processes,
    its daemon and what the daemon started."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            state = _read(f"/proc/{entry}/stat", "r").rsplit(")", 1)[1].split()[0]
            environ = _read(f"/proc/{entry}/environ").split(b"\0")
            argv = _read(f"/proc/{entry}/cmdline").split(b"\0")
        except OSError:
            continue
        if state != "Z" and argv[0] and ("HOME=" + home.path).encode() in environ:
            found.append((int(entry), os.path.basename(argv[0].decode(errors="replace"))))
    return found


def named(home, name):
    return [pid for pid, command in home_processes(home) if command == name]


def command(pid):
    try:
        return os.path.basename(_read(f"/proc/{pid}/cmdline").split(b"\0")[0].decode(errors="replace"))
    except OSError:
        return ""


def pss_kib(pid):
    try:
        for line in _read(f"/proc/{pid}/smaps_rollup", "r").splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def anon_pss_kib(pid):
    """The process's own anonymous and shared-memory pages (heaps, stacks,
    caches): unlike its share of library code, no other program on the
    machine changes it."""
    total = 0
    try:
        for line in _read(f"/proc/{pid}/smaps_rollup", "r").splitlines():
            if line.startswith(("Pss_Anon:", "Pss_Shmem:")):
                total += int(line.split()[1])
    except OSError:
        pass
    return total


def settled_pss(processes, seconds=2.0, limit=60.0):
    """{command: KiB} of the processes listed by processes() once their sum
    has stopped changing by more than 1% for the given seconds."""
    last, stable_since, shares = 0, time.monotonic(), {}
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        time.sleep(0.25)
        shares = {}
        for pid, name in processes():
            shares[name] = shares.get(name, 0) + pss_kib(pid)
        now = sum(shares.values())
        if abs(now - last) > last / 100:
            last, stable_since = now, time.monotonic()
        elif time.monotonic() - stable_since >= seconds:
            break
    return shares


def _resident_frames(pid):
    """The page frames the process maps, one entry a mapped page (the
    kernel's page map; its frame numbers need root)."""
    frames = []
    ranges = []
    try:
        current = None
        for line in _read(f"/proc/{pid}/smaps", "r").splitlines():
            head = line.split(maxsplit=1)[0]
            if "-" in head and not head.endswith(":"):
                start, end = (int(v, 16) for v in head.split("-"))
                current = (start, end)
            elif head == "Rss:" and current and int(line.split()[1]) > 0:
                ranges.append(current)
        with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
            for start, end in ranges:
                pagemap.seek(start // 4096 * 8)
                data = pagemap.read((end - start) // 4096 * 8)
                for (entry,) in struct.iter_unpack("<Q", data):
                    if entry >> 63:
                        frames.append(entry & ((1 << 55) - 1))
    except OSError:
        return []
    return frames


def alone_pss(processes):
    """{command: KiB}: the processes' PSS as if nothing else ran, each page
    split among these processes alone. The kernel's PSS also splits a
    library's pages with every other program that maps them, so it moves
    with whatever else runs on the machine; this does not. Empty when the
    page map hides frame numbers (not root)."""
    mapped = [(name, _resident_frames(pid)) for pid, name in processes()]
    if not any(frames and any(frames) for _, frames in mapped):
        return {}
    sharers = collections.Counter(frame for _, frames in mapped for frame in frames)
    shares = {}
    for name, frames in mapped:
        shares[name] = shares.get(name, 0) + sum(4.0 / sharers[frame] for frame in frames)
    return shares


def settled_shares(processes, seconds=2.0, limit=60.0):
    """settled_pss's reading, then each process's anonymous share and its
    PSS among these processes alone (alone_pss) read beside it:
    ({command: KiB}, {command: KiB}, {command: KiB})."""
    shares = settled_pss(processes, seconds, limit)
    anon = {}
    for pid, name in processes():
        anon[name] = anon.get(name, 0) + anon_pss_kib(pid)
    return shares, anon, alone_pss(processes)


def stop_home(home, seconds=30):
    """SIGTERM to the program (its quit path ends its daemon), then SIGKILL
    to whatever of the home is left."""
    for pid in named(home, "vantor-desktop-ui"):
        os.kill(pid, signal.SIGTERM)
    if not wait_until(lambda: not [p for p, c in home_processes(home) if c != "program.sh"], seconds):
        for pid, _ in home_processes(home):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        wait_until(lambda: not home_processes(home), 10)


# --- the page through the WebDriver --------------------------------------------


class Page(webdriver_support.Page):
    """The page of a figure's run: waits look often, so that times are close."""

    step = 0.02

    def __init__(self, session):
        self.session = session

    def sign_in(self):
        if not self.eventually("return !!document.querySelector('.app-header')"):
            raise RuntimeError("the window shows no header")
        super().sign_in(EMAIL, PASSWORD)

    def open_sample_game(self):
        if not self.eventually(
                "const card = [...document.querySelectorAll('.catalog-card')].find((c) =>"
                "  c.textContent.includes(arguments[0]));"
                "if (!card) return false; card.click(); return true;", TITLE):
            raise RuntimeError("the store shows no sample game")
        if self.eventually("return document.querySelector('.store-page h1')?.textContent ?? null") != TITLE:
            raise RuntimeError("the sample game's page does not open")


GAME = "SampleGame.exe"
STORE_HOME_SHOWN = ("const cards = document.querySelectorAll('.catalog-card');"
                    "return cards.length > 0 && [...document.images].every((i) => i.complete);")


def wait_text(page, text, seconds=120):
    if page.until_buy_action(text, seconds=seconds) != text:
        raise RuntimeError(f"the buy panel reads {page.buy_action()!r}, not {text!r}")


def sample_game_road(page, home, at_home, while_playing, seconds=120):
    """A player's road through the program: the store home as it first opens
    (at_home() runs there), sign-in, the sample game's page, its install from
    the buy panel and its play (while_playing() runs with "Stop" shown and the
    game running), then "Stop" until the game has ended. Each wait takes at
    most `seconds`. Returns what at_home() and while_playing() returned."""
    if not page.eventually(STORE_HOME_SHOWN, seconds=seconds):
        raise RuntimeError("the store home shows no cards")
    first = at_home()
    page.sign_in()
    page.open_sample_game()
    wait_text(page, "Install game", seconds)
    page.click(BUY_ACTION, "Install game")
    wait_text(page, "Play", seconds)
    page.click(BUY_ACTION, "Play")
    if not wait_until(lambda: named(home, GAME), seconds):
        raise RuntimeError("the game does not run")
    wait_text(page, "Stop", seconds)
    second = while_playing()
    page.click(BUY_ACTION, "Stop")
    wait_until(lambda: not named(home, GAME), seconds)
    return first, second


class Driven:
    """The real program in a home of its own, started by the WebDriver."""

    def __init__(self, driver, program, home):
        self.home = home
        self.session = new_session(driver, home.wrapper(program))
        self.page = Page(self.session)

    def close(self):
        stop_home(self.home)
        end_session(self.session)


class Platform:
    """The seeded stand-in and a WebDriver, for every run of a figure."""

    def __init__(self, standin, sample_game, folder):
        self.standin, endpoints_file, self.endpoints = start_standin(standin, folder, "--seed", "--sample-game",
                                                                     sample_game)
        self.control = f"http://127.0.0.1:{self.endpoints['control_port']}"
        self.env = dict(os.environ, VANTOR_PLATFORM_ENDPOINTS=endpoints_file)
        http("POST", self.control + "/captcha", {"mode": "token"})
        self.driver, self.webdriver = start_driver(self.env)

    def log(self):
        return http("GET", self.control + "/log")

    def close(self):
        stop_driver(self.driver)
        stop_standin(self.standin)


# --- the screen -----------------------------------------------------------------


class _Funcs(ctypes.Structure):
    _fields_ = [(name, ctypes.c_void_p) for name in
                ("create_image", "destroy_image", "get_pixel", "put_pixel", "sub_image", "add_pixel")]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("f", _Funcs)]


class Screen:
    """The display's pixels, read straight from the X server (no window
    manager or compositor runs on the virtual display, so the root window's
    pixels are what a window shows)."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no display")
        self.root = self.x11.XDefaultRootWindow(self.display)

    def grab(self, x, y, width, height):
        """The rectangle's pixels, 4 bytes each, row after row."""
        image = self.x11.XGetImage(self.display, self.root, x, y, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return b""
        try:
            row = width * 4
            data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * height)
            if image.contents.bytes_per_line == row:
                return data
            stride = image.contents.bytes_per_line
            return b"".join(data[i * stride:i * stride + row] for i in range(height))
        finally:
            ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)(image.contents.f.destroy_image)(image)


def same_pixels(a, b, tolerance=0.99):
    """Whether two grabs of one rectangle agree on at least this share of pixels."""
    if len(a) != len(b) or not a:
        return False
    # A sample of about 5,000 pixels keeps a check within a millisecond or two.
    step = max(1, len(a) // 4 // 5000)
    view_a, view_b = memoryview(a).cast("I")[::step], memoryview(b).cast("I")[::step]
    agree = sum(1 for p, q in zip(view_a, view_b) if (p & 0xFFFFFF) == (q & 0xFFFFFF))
    return agree >= tolerance * len(view_a)


def window_geometry(title, seconds=60):
    """(x, y, width, height) of the visible window with this title."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title],
                           capture_output=True, text=True, check=True, timeout=seconds).stdout.split()
    window = found[0]
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, check=True).stdout
    values = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
            int(values["Height"]))


# --- figures --------------------------------------------------------------------


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def spread(values, unit, scale=1.0, digits=2):
    """"median X (min–max)" of the values."""
    fmt = "%%.%df" % digits
    return (f"{fmt % (median(values) * scale)} {unit} "
            f"({fmt % (min(values) * scale)}–{fmt % (max(values) * scale)})")
