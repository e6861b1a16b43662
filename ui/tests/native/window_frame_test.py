"""The real program's frameless main window under a window manager
(openbox), driven with the real pointer (xdotool): its right edge and its
bottom-right corner resize it, down to its minimum size and no further, with
the resize cursors there; the header still moves it and the caption buttons
still work. A right-click on the page opens no menu, while a text field's
menu still pastes, and the first click after that menu closed reaches the
page.

window_frame_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import ctypes
import os
import subprocess
import sys
import time
import unittest

from webdriver_support import RoadPage, geometry, pointer_to, wait_until, xdotool

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
WIDTH, HEIGHT = 1180, 800
MIN_WIDTH, MIN_HEIGHT = 760, 560


def drag(start, by, steps=8):
    """Presses the first button at `start`, moves by `by` in steps and lets go."""
    pointer_to(*start)
    time.sleep(0.3)
    xdotool("mousedown", 1)
    # (Without --sync: while the window manager resizes, it may hold the
    # pointer where a synchronous move waits for it to arrive.)
    for _ in range(steps):
        xdotool("mousemove_relative", "--", by[0] // steps, by[1] // steps)
        time.sleep(0.05)
    xdotool("mouseup", 1)


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.c_void_p), ("atom", ctypes.c_ulong),
                ("name", ctypes.c_char_p)]


class _Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


# A window listed a moment ago may be gone when it is asked about (a menu
# that closed): Xlib's own handler would end the test for that.
_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_x_errors = _X_ERROR_HANDLER(lambda display, error: 0)


def _xlib():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XSetErrorHandler.argtypes = [_X_ERROR_HANDLER]
    x11.XSetErrorHandler.restype = ctypes.c_void_p
    x11.XSetErrorHandler(_ignore_x_errors)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_Attributes)]
    return x11


def menus():
    """The mapped windows that no window manager frames (menus, pop-ups), as
    the X server lists them."""
    x11 = _xlib()
    display = x11.XOpenDisplay(None)
    try:
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                              ctypes.byref(children), ctypes.byref(count)):
            return []
        out = []
        for i in range(count.value):
            attributes = _Attributes()
            if x11.XGetWindowAttributes(display, children[i], ctypes.byref(attributes)) and \
                    attributes.override_redirect and attributes.map_state == 2:  # IsViewable
                out.append((children[i], attributes.width, attributes.height))
        if children:
            x11.XFree(children)
        return out
    finally:
        x11.XCloseDisplay(display)


def cursor_name():
    """The name of the pointer's cursor as the X server has it (XFixes)."""
    x11 = _xlib()
    xfixes = ctypes.CDLL("libXfixes.so.3")
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    try:
        image = xfixes.XFixesGetCursorImage(display)
        if not image:
            return ""
        name = (image.contents.name or b"").decode()
        x11.XFree(image)
        return name
    finally:
        x11.XCloseDisplay(display)


class WindowFrameTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "window-frame"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Its log goes to a cache of its own: the home is the program's.
        cls.manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, XDG_CACHE_HOME=cls.dir))
        assert wait_until(lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout, 30)
        cls.clipboard = None

    @classmethod
    def tearDownClass(cls):
        for process in (cls.clipboard, cls.manager):
            if process and process.poll() is None:
                process.terminate()
                process.wait()
        super().tearDownClass()

    def inner(self):
        return tuple(self.script("return [window.innerWidth, window.innerHeight]"))

    def popups(self):
        """Menus and pop-ups shown since the test began."""
        return [m for m in menus() if m not in self.before]

    def center_of(self, selector):
        box = self.script("const box = document.querySelector(arguments[0]).getBoundingClientRect();"
                          "return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];",
                          selector)
        x, y, _, _ = geometry(self.window)
        return x + box[0], y + box[1]

    def on_page(self):
        """A point of the page in the window's middle, below the header."""
        x, y, width, height = geometry(self.window)
        return x + width // 2, y + height * 2 // 3

    def test_the_edges_resize_and_the_page_has_no_browser_menu(self):
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header .caption-buttons') !== null"),
                        self.describe())
        found = wait_until(lambda: xdotool("search", "--onlyvisible", "--name", "^Vantor Games$").split(), 30)
        self.assertEqual(len(found), 1, found)
        self.window = found[0]
        self.pid = int(xdotool("getwindowpid", self.window))
        self.assertTrue(wait_until(lambda: geometry(self.window)[2:] == (WIDTH, HEIGHT), 30),
                        geometry(self.window))
        # Clear of the screen's edges on every side.
        xdotool("windowmove", "--sync", self.window, 100, 80)
        self.assertTrue(wait_until(lambda: geometry(self.window)[:2] == (100, 80), 20), geometry(self.window))

        # The right edge, 3 pixels in: the cursor a frame shows there, and
        # a drag of 160 pixels widens the window by as much.
        x, y, width, height = geometry(self.window)
        pointer_to(x + width - 3, y + height // 2)
        self.assertTrue(wait_until(lambda: cursor_name() in ("e-resize", "right_side"), 10), cursor_name())
        self.display_shot("right-edge")
        drag((x + width - 3, y + height // 2), (160, 0))
        self.assertTrue(wait_until(lambda: self.inner() == (WIDTH + 160, HEIGHT), 20), self.inner())
        self.assertEqual(geometry(self.window), (x, y, WIDTH + 160, HEIGHT))
        self.display_shot("wider")

        # The bottom-right corner, both ways at once.
        x, y, width, height = geometry(self.window)
        corner = (x + width - 3, y + height - 3)
        pointer_to(*corner)
        self.assertTrue(wait_until(lambda: cursor_name() in ("se-resize", "bottom_right_corner"), 10),
                        cursor_name())
        drag(corner, (-240, 80))
        self.assertTrue(wait_until(lambda: self.inner() == (WIDTH - 80, HEIGHT + 80), 20), self.inner())
        # And far past the minimum: the window stops at it.
        x, y, width, height = geometry(self.window)
        drag((x + width - 3, y + height - 3), (-1200, -1200), steps=12)
        self.assertTrue(wait_until(lambda: self.inner() == (MIN_WIDTH, MIN_HEIGHT), 20), self.inner())
        self.assertEqual(geometry(self.window)[:2], (x, y), "the top left corner stays")
        self.display_shot("narrowest")

        # Away from the edges the page has the pointer and its own cursor.
        pointer_to(*self.on_page())
        self.assertTrue(wait_until(lambda: "resize" not in cursor_name() and "side" not in cursor_name(), 10),
                        cursor_name())

        # The header's empty middle still moves the window.
        x, y, _, _ = geometry(self.window)
        middle = self.script(
            "const header = document.querySelector('.app-header').getBoundingClientRect();"
            "return [Math.round(header.left + header.width / 2), Math.round(header.top + header.height / 2)];")
        hit = self.script("const [x, y] = arguments; const e = document.elementFromPoint(x, y);"
                          "return e.closest('[data-drag-region]')?.dataset.dragRegion ?? null;", *middle)
        self.assertEqual(hit, "deep", "the header's middle is its drag region")
        drag((x + middle[0], y + middle[1]), (120, 90), steps=6)
        self.assertTrue(wait_until(lambda: geometry(self.window)[0] - x > 60, 10), geometry(self.window))
        self.assertEqual(self.inner(), (MIN_WIDTH, MIN_HEIGHT), "moved, not resized")

        # The caption buttons, pressed with the pointer: maximise fills the
        # screen, where the edges give the pointer back to the page; then restore.
        self.assertEqual(self.script("return [...document.querySelectorAll('.app-header .caption-buttons button')]"
                                     ".map((b) => b.getAttribute('aria-label'))"), ["Minimize", "Maximize", "Close"])
        pointer_to(*self.center_of(".app-header .caption-buttons [aria-label='Maximize']"))
        xdotool("click", 1)
        screen = tuple(int(v) for v in xdotool("getdisplaygeometry").split())
        self.assertTrue(wait_until(lambda: self.inner() == screen, 20), self.inner())
        pointer_to(screen[0] - 2, screen[1] // 2)
        self.assertTrue(wait_until(lambda: "resize" not in cursor_name() and "side" not in cursor_name(), 10),
                        cursor_name())
        self.assertTrue(self.eventually("return !!document.querySelector(\".caption-buttons [aria-label='Restore']\")"))
        pointer_to(*self.center_of(".app-header .caption-buttons [aria-label='Restore']"))
        xdotool("click", 1)
        self.assertTrue(wait_until(lambda: self.inner() == (MIN_WIDTH, MIN_HEIGHT), 20), self.inner())

        # A right-click on the page reaches it and opens no menu.
        self.before = menus()
        self.script("window.__menus = 0; addEventListener('contextmenu', () => window.__menus++);")
        pointer_to(*self.on_page())
        xdotool("click", 3)
        self.assertTrue(self.eventually("return window.__menus === 1", seconds=10), "the right-click arrived")
        time.sleep(1)
        self.assertEqual(self.popups(), [], "no menu on the page")
        self.display_shot("page-right-click")

        # A text field's menu offers paste: its Paste puts the clipboard's text in.
        text = "pasted through the menu"
        self.__class__.clipboard = subprocess.Popen(["xclip", "-selection", "clipboard", "-loops", "0", "-quiet"],
                                                    stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                                    stderr=subprocess.DEVNULL)
        self.clipboard.stdin.write(text.encode())
        self.clipboard.stdin.close()
        pointer_to(*self.center_of(".palette-trigger"))
        xdotool("click", 1)
        field = "input[aria-label='Search games, categories and pages']"
        self.assertTrue(self.eventually("return document.activeElement === document.querySelector(arguments[0])",
                                        field, seconds=10), "the search field opens: " + self.describe())
        self.assertEqual(self.script("return document.querySelector(arguments[0]).value", field), "")
        # Tab and Shift+Tab, real keys, stay among the palette's controls
        # (WebKitGTK names Shift+Tab's key "Unidentified": its code is Tab).
        self.script("window.__tabs = 0; addEventListener('keydown', (e) => { if (e.code === 'Tab') window.__tabs++; },"
                    " true);")
        for count, key in enumerate(("Tab", "Tab", "shift+Tab"), 1):
            xdotool("key", key)
            self.assertTrue(self.eventually("return window.__tabs === arguments[0]", count, seconds=10),
                            f"{key} arrived")
            self.assertTrue(self.script("return !!document.activeElement?.closest('dialog.palette[open]')"),
                            f"{key} leaves focus in the palette: " + self.describe())
        pointer_to(*self.center_of(field))
        xdotool("click", 3)
        self.assertTrue(self.eventually("return window.__menus === 2", seconds=10), "the right-click arrived")
        # (GTK maps a small window of its own beside a menu.)
        self.assertTrue(wait_until(lambda: any(w > 50 and h > 50 for _, w, h in self.popups()), 10),
                        "the field's menu opens")
        time.sleep(0.5)
        self.display_shot("field-menu")
        # "_Paste": its mnemonic picks it.
        xdotool("key", "p")
        self.assertTrue(self.eventually("return document.querySelector(arguments[0]).value === arguments[1]",
                                        field, text, seconds=10),
                        self.script("return document.querySelector(arguments[0]).value", field))
        self.assertTrue(wait_until(lambda: self.popups() == [], 10), "the menu closes")

        # Once the field's menu is gone the next click reaches the page: the
        # menu held open past the button's release, Escape for the menu and
        # Escape for the palette, then one click on "Sign in" opens its dialog.
        self.fill(field, "")
        pointer_to(*self.center_of(field))
        xdotool("mousedown", 3)
        self.assertTrue(wait_until(lambda: any(w > 50 and h > 50 for _, w, h in self.popups()), 10),
                        "the field's menu opens")
        xdotool("mouseup", 3)
        xdotool("key", "Escape")
        self.assertTrue(wait_until(lambda: self.popups() == [], 10), "Escape closes the menu")
        xdotool("key", "Escape")
        self.assertTrue(self.eventually("return !document.querySelector('dialog.palette[open]')", seconds=10),
                        "the second Escape closes the palette: " + self.describe())
        box = self.script("const button = [...document.querySelectorAll('.header-actions button')]"
                          "  .find((b) => b.textContent.trim() === 'Sign in');"
                          "window.__signInClicks = 0; button.addEventListener('click', () => window.__signInClicks++);"
                          "const r = button.getBoundingClientRect();"
                          "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];")
        x, y, _, _ = geometry(self.window)
        pointer_to(x + box[0], y + box[1])
        xdotool("click", 1)
        self.assertTrue(self.eventually("return !!document.querySelector('dialog.sign-in-dialog[open]')", seconds=15),
                        "one click opens the sign-in dialog: " + self.describe())
        self.assertEqual(self.script("return window.__signInClicks"), 1)

        # A real Shift+Tab (WebKitGTK names its key "Unidentified") from the
        # dialog's first control goes round to its last, not onto its box.
        ends = self.script("""
            const dialog = document.querySelector('dialog.sign-in-dialog[open]');
            const stops = [...dialog.querySelectorAll('button, input, select, textarea, a[href]')]
              .filter((e) => e.tabIndex >= 0 && !e.disabled && e.getClientRects().length > 0);
            stops[0].setAttribute('data-end', 'first');
            stops.at(-1).setAttribute('data-end', 'last');
            stops[0].focus();
            return [document.activeElement === stops[0], stops.length];""")
        self.assertEqual(ends[0], True, "the dialog's first control takes focus")
        self.assertGreater(ends[1], 1, "the dialog has controls")
        tabs = self.script("return window.__tabs")
        xdotool("key", "shift+Tab")
        self.assertTrue(self.eventually("return window.__tabs === arguments[0]", tabs + 1, seconds=10),
                        "shift+Tab arrived")
        self.assertEqual(self.script("return document.activeElement?.getAttribute('data-end') ?? "
                                     "document.activeElement?.tagName"), "last", self.describe())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
