"""Whether a control shows its keyboard focus, judged from the pixels the
display shows with and without focus, as a player sees them: around the
control's box (a margin outside it, a few pixels inside it for an inset
ring), every side must change by at least a ring's width, with contrast of
at least 3:1 against what those pixels show without focus (what lies under
and beside the ring: the page, a shade, art). A ring clipped by a scroller
misses sides; a ring the colour of what lies under it has no contrast; a
field's 1 px border change is too thin.

The pixels come from the X display (the program runs on a virtual one),
through Xlib itself: a picture a stop costs milliseconds."""
import ctypes
import ctypes.util
import os
import struct
import zlib

# The ring the theme draws: 2 CSS px. A side passes where 90 % of the lines
# across it (its middle 80 %, away from rounded corners) show the change.
RING = 2
MARGIN = 8
INSIDE = 6
CONTRAST = 3.0
COVERED = 0.9


class Picture:
    """Pixels of a rectangle of the display: width, height, RGB bytes."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def png(self):
        rows = b"".join(b"\0" + self.rgb[y * self.width * 3:(y + 1) * self.width * 3] for y in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(
            b"IEND", b"")


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class Screen:
    """The X display named by DISPLAY."""

    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(os.environ.get("DISPLAY", "").encode() or None)
        if not self.display:
            raise OSError("no X display to read")
        self.root = self.x.XDefaultRootWindow(self.display)

    def close(self):
        if self.display:
            self.x.XCloseDisplay(self.display)
            self.display = None

    def grab(self, x, y, width, height):
        """The rectangle's pixels as the display shows them now."""
        image = self.x.XGetImage(self.display, self.root, x, y, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise OSError(f"the display gives no picture of {width}x{height}+{x}+{y}")
        try:
            ximage = image.contents
            if ximage.bits_per_pixel != 32 or ximage.red_mask != 0xFF0000 or ximage.blue_mask != 0xFF:
                raise OSError(f"a display of {ximage.bits_per_pixel} bits a pixel is not read here")
            stride = ximage.bytes_per_line
            raw = ctypes.string_at(ximage.data, stride * height)
        finally:
            self.x.XDestroyImage(image)
        rgb = bytearray(width * height * 3)
        for row in range(height):
            line = raw[row * stride:row * stride + width * 4]
            # Little-endian BGRX to RGB.
            rgb[row * width * 3 + 0:(row + 1) * width * 3:3] = line[2::4]
            rgb[row * width * 3 + 1:(row + 1) * width * 3:3] = line[1::4]
            rgb[row * width * 3 + 2:(row + 1) * width * 3:3] = line[0::4]
        return Picture(width, height, bytes(rgb))


def _linear(channel):
    c = channel / 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


_LINEAR = [_linear(c) for c in range(256)]


def luminance(rgb):
    r, g, b = rgb
    return 0.2126 * _LINEAR[r] + 0.7152 * _LINEAR[g] + 0.0722 * _LINEAR[b]


def contrast(one, other):
    a, b = luminance(one), luminance(other)
    return (max(a, b) + 0.05) / (min(a, b) + 0.05)


def _line(focused, unfocused, points):
    """One line across a side: its ring's width (each changed pixel's share
    of the strongest change on the line) and that strongest pixel's contrast
    against its own colour without focus."""
    changes = []
    for x, y in points:
        f, u = focused.at(x, y), unfocused.at(x, y)
        change = max(abs(f[0] - u[0]), abs(f[1] - u[1]), abs(f[2] - u[2]))
        if change >= 8:
            changes.append((change, contrast(f, u)))
    if not changes:
        return 0.0, 1.0
    strongest = max(change for change, _ in changes)
    return sum(min(1.0, change / strongest) for change, _ in changes), max(ratio for _, ratio in changes)


def judge(focused, unfocused, box, scale=1.0):
    """What is missing of a focus mark around `box` (left, top, right,
    bottom: device pixels in the pictures, which hold the margin around it
    where the display has it), one phrase a side that fails; nothing when
    every side shows a ring."""
    left, top, right, bottom = (round(v) for v in box)
    ring, margin, inside = RING * scale, round(MARGIN * scale), round(INSIDE * scale)
    width, height = focused.width, focused.height
    sides = {
        # Side: the positions along it, and the line across it at a position.
        "top": (range(left, right), lambda p, d: (p, top + d)),
        "bottom": (range(left, right), lambda p, d: (p, bottom - 1 - d)),
        "left": (range(top, bottom), lambda p, d: (left + d, p)),
        "right": (range(top, bottom), lambda p, d: (right - 1 - d, p)),
    }
    faults = []
    for side, (along, point) in sides.items():
        cut = len(along) // 10
        positions = along[cut:len(along) - cut]
        across = right - left if side in ("left", "right") else bottom - top
        deep = min(inside, across // 2)
        lines = []
        for p in positions:
            points = [point(p, d) for d in range(-margin, deep)]
            points = [(x, y) for x, y in points if 0 <= x < width and 0 <= y < height]
            lines.append(_line(focused, unfocused, points))
        if not lines:
            continue
        passing = [w >= ring - 0.25 and c >= CONTRAST for w, c in lines]
        if sum(passing) >= COVERED * len(lines):
            continue
        failing = [line for line, ok in zip(lines, passing) if not ok]
        drawn = [line for line in failing if line[0] > 0]
        if len(drawn) < len(failing) / 2:
            faults.append(f"{side}: nothing drawn")
            continue
        widths = sorted(w for w, _ in drawn)
        ratios = sorted(c for _, c in drawn)
        middle_width, middle_ratio = widths[len(widths) // 2], ratios[len(ratios) // 2]
        reasons = []
        if middle_width < ring - 0.25:
            reasons.append(f"{middle_width / scale:.1f} px wide")
        if middle_ratio < CONTRAST:
            reasons.append(f"contrast {middle_ratio:.1f}:1")
        faults.append(f"{side}: " + (", ".join(reasons) or f"drawn on {len(lines) - len(failing)} of {len(lines)}"))
    return faults


def main(stdin, stdout):
    """The judge for callers in another language (the browser tests): a
    line of JSON ({"width", "height", "box", "scale"}, and "other" with
    the unfocused picture's size when it differs), then the focused and
    the unfocused picture's RGB bytes; out, the faults as JSON."""
    import json
    try:
        head = json.loads(stdin.readline())
        width, height = int(head["width"]), int(head["height"])
        other = [int(v) for v in head.get("other", (width, height))]
        box = [float(v) for v in head["box"]]
        scale = float(head.get("scale", 1))
    except (ValueError, KeyError, TypeError) as failure:
        stdout.write(json.dumps([f"the pictures' description is unreadable ({failure})"]))
        return 2
    if other != [width, height]:
        stdout.write(json.dumps([f"the pictures differ in size ({width}×{height}, {other[0]}×{other[1]})"]))
        return 0
    size = width * height * 3
    data = stdin.read(2 * size + 1)
    if width <= 0 or height <= 0 or len(data) != 2 * size or len(box) != 4 or scale <= 0:
        stdout.write(json.dumps([f"the pictures hold {len(data)} bytes, not two of {width}×{height}"]))
        return 2
    faults = judge(Picture(width, height, data[:size]), Picture(width, height, data[size:]), box, scale)
    stdout.write(json.dumps(faults))
    return 0


if __name__ == "__main__":
    import sys
    sys.exit(main(sys.stdin.buffer, sys.stdout))
