"""The layout check of the browser tests, run in the real desktop program
(WebKitGTK, the engine that ships) on the seeded platform stand-in: the
store home, a game page and the sign-in dialog signed out, then signed in
the library, downloads, account, Sparks, settings, friends and Add friend,
the Idea Board and its post form, mods and its dialog, Upcoming, the
discovery queue, the shop, a mod, the roadmap, press and brand pages, a
game's report dialog and the search palette (opened, typed into and its
controls tabbed through), then the downloads page and the header while a
download runs, and last the required-update screen (which nothing closes),
each at the window's minimum size (760×560),
1,024×768, its own first size (1,180×800) and 1,600×900, light and dark. Every fault
the check finds fails the test, but the known ones that are being fixed
(frontend/tests/browser/known-layout-faults.json, the starts of their
sentences, which the browser tests read too).

At every size but the program's own, Tab walks through each view (a
dialog: round its controls and back to the first; Shift+Tab then reaches
the last), and every stop must be a control, inside the open dialog, and
show its focus on the display's pixels (focus_pixels.py: a ring's width
all round, not clipped, with 3:1 contrast against what lies under it; a
control that with its ring is taller than the room under the header shows
its top, and its bottom goes unjudged). The palette's chosen row, which
Enter opens while focus stays in the field, is judged by the same rule,
chosen and not. The browser tests judge by the same rule. The order of
each walk goes to "layout-tab-order.txt", and a picture of each stop that
fails, with focus and without, to
"layout-tab-<view>-<width>x<height>-<theme>-<stop>.png" (the chosen row's
to "layout-tab-chosen-<view>-<width>x<height>-<theme>-001.png").

At the program's own size every control that takes keyboard focus must draw
a change when it has it. Each view is also opened first, in a window
reloaded just before it, and must be laid out as it was in its tour order:
its sheets come with its own code, not with the views before it. And every
declaration of the program's own style sheets must be kept by the engine
(the built sheets' text against the rules WebKitGTK makes of it), but those
allowed below (none).

The check is the browser tests' own (frontend/tests/browser/layout-check.ts),
built to plain JavaScript by the build. The program runs with "--automation"
(test builds only) under WebKitGTK's WebDriver, on a virtual display in a
throw-away home (with-display.sh). Pictures of each view at each size and
theme go to VANTOR_TEST_OUTPUT as "layout-<view>-<width>x<height>-<theme>.png",
and of each view opened first as "layout-first-<view>-760x560-light.png";
with VANTOR_SHOTS=none, none are taken.

layout_tour_test.py PROGRAM STANDIN SAMPLE_GAME LAYOUT_CHECK_JS KNOWN_FAULTS_JSON FRONTEND_DIST
"""
import glob
import json
import os
import subprocess
import sys
import time
import unittest

from focus_pixels import Picture, Screen, judge
from webdriver_support import RoadPage, distinct_bytes, http, processes, through_onboarding, wait_until

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
with open(sys.argv[4], encoding="utf-8") as f:
    BUNDLE = f.read()
CHECK = BUNDLE + "\nreturn vantorLayout.layoutFaultsOfPage();"
FOCUS = BUNDLE + "\nreturn vantorLayout.focusFaultsOfPage();"
LOOK = BUNDLE + "\nreturn vantorLayout.lookOfPage();"
LOOK_DIFFERENCES = BUNDLE + "\nreturn vantorLayout.lookDifferences(arguments[0], arguments[1]);"
DROPPED = BUNDLE + "\nreturn vantorLayout.droppedRulesOfSheet(arguments[0]);"
DIST = sys.argv[6]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
# The window's minimum, a small laptop's, the size it first opens at, and a
# wide screen; Tab walks through each view at all but the program's own.
SMALLEST = (760, 560)
OWN = (1180, 800)
SIZES = (SMALLEST, (1024, 768), OWN, (1600, 900))
WALKED = tuple(size for size in SIZES if size != OWN)
# Pictures but where no one looks at them (VANTOR_SHOTS=none).
PICTURES = os.environ.get("VANTOR_SHOTS") != "none"
# A walk that has not come back by then is cut short.
MOST_STOPS = 160
# How far the theme's ring reaches outside a control: 2 px off it, 2 px wide.
RING_ROOM = 4
# Declarations of the program's sheets that the engine may drop, by the
# start of their sentence.
ALLOWED_DROPS = ()
SHIFT = "\ue008"
TAB = "\ue004"
UP = "\ue013"
DOWN = "\ue015"
# The feed's manifest, as the program asks for it.
MANIFEST = "/desktop/production/latest.json"

# Until the page's CSS transitions have ended (at most 600 ms) and two
# frames have been drawn: what the scripts below wait for before they read.
TRANSITIONS = """
const transitionsEnded = async () => {
  const moving = document.getAnimations().filter((a) => a instanceof CSSTransition && a.playState === "running");
  await Promise.race([Promise.all(moving.map((a) => a.finished.catch(() => null))),
                      new Promise((r) => setTimeout(r, 600))]);
  for (let i = 0; i < 2; i += 1) await new Promise((r) => requestAnimationFrame(r));
};
"""
# The element that has focus after a Tab, once what focus changes has
# settled: what it is, whether it is a control, and its box.
STOP = TRANSITIONS + """
const done = arguments[arguments.length - 1];
const element = document.activeElement;
const modal = [...document.querySelectorAll("dialog[open]")].find((dialog) => dialog.matches(":modal")) ?? null;
const settle = async () => {
  await transitionsEnded();
  // A scroller's snap after the focus scroll moves the box without an
  // animation to wait for: until it holds still for two frames (at most 3 s).
  const at = () => JSON.stringify(element?.getBoundingClientRect?.() ?? null);
  const end = performance.now() + 3000;
  for (let last = at(), same = 0; same < 2 && performance.now() < end;) {
    await new Promise((r) => requestAnimationFrame(r));
    const now = at();
    same = now === last ? same + 1 : 0;
    last = now;
  }
};
const name = (e) => {
  const classes = [...e.classList].slice(0, 3).join(".");
  const text = (e.textContent ?? "").trim().replace(/\\s+/g, " ").slice(0, 30);
  const label = e.getAttribute("aria-label") ?? e.labels?.[0]?.textContent?.trim();
  const type = e instanceof HTMLInputElement ? `[type=${e.type}]` : "";
  return `${e.tagName.toLowerCase()}${type}${classes ? `.${classes}` : ""}${
    label ? ` [${label.slice(0, 30)}]` : text ? ` "${text}"` : ""}`;
};
settle().then(() => {
  if (!element || element === document.body || element === document.documentElement) {
    done({ page: true, modal: !!modal });
    return;
  }
  const roles = /^(button|link|tab|menuitem|menuitemcheckbox|menuitemradio|checkbox|radio|switch|option|slider|spinbutton|textbox|searchbox|combobox|listbox|treeitem|gridcell)$/;
  const scroller = ["auto", "scroll"].includes(getComputedStyle(element).overflowY) &&
    element.scrollHeight > element.clientHeight;
  const control = element.matches(
    "a[href], button, input:not([type=hidden]), select, textarea, summary, video[controls], audio[controls], [contenteditable]:not([contenteditable=false])") ||
    roles.test(element.getAttribute("role") ?? "") || scroller;
  // A field drawn by its label (a hidden check box) shows focus there.
  let shown = element;
  const own = element.getBoundingClientRect();
  if ((own.width < 4 || own.height < 4 || getComputedStyle(element).opacity === "0") && element.labels?.[0])
    shown = element.labels[0];
  const box = shown.getBoundingClientRect();
  const header = document.querySelector(".app-header");
  window.vantorStop = element;
  // The same element, wherever it has moved to (a dialog that scrolls).
  window.vantorStops ??= new WeakMap();
  if (!window.vantorStops.has(element)) {
    window.vantorStopCount = (window.vantorStopCount ?? 0) + 1;
    window.vantorStops.set(element, window.vantorStopCount);
  }
  done({
    page: false, control, name: name(element), modal: !!modal, id: window.vantorStops.get(element),
    // Tab enters a group of radios at its first, Shift+Tab at its last.
    group: element instanceof HTMLInputElement && element.type === "radio" && element.name
      ? `radios ${element.name}` : name(element),
    outside: !!modal && !modal.contains(element),
    keyboard: element.matches(":focus-visible"),
    box: [box.left, box.top, box.right, box.bottom],
    view: [innerWidth, innerHeight, devicePixelRatio],
    // Where the page shows beneath the sticky header.
    shown: header && !header.contains(element) ? header.getBoundingClientRect().bottom : 0,
    // The sticky header drawn over the control's top.
    under: !!header && !header.contains(element) && box.top < header.getBoundingClientRect().bottom &&
      header.contains(document.elementFromPoint((box.left + box.right) / 2, Math.max(0, box.top + 1))),
  });
});
"""
# What scrolled, took focus or resized, the last 40 of each page: a stop out
# of sight says whether its scroller moved for it.
TRACE = """
if (!window.vantorTrace) {
  window.vantorTrace = [];
  const note = (entry) => {
    window.vantorTrace.push([Math.round(performance.now()), ...entry]);
    window.vantorTrace.splice(0, window.vantorTrace.length - 40);
  };
  const what = (e) => e === document ? "page" : e.className || e.tagName.toLowerCase();
  for (const kind of ["scroll", "scrollend"]) {
    document.addEventListener(kind, (event) => {
      const e = event.target === document ? document.scrollingElement : event.target;
      note([kind, what(event.target), Math.round(e.scrollLeft), Math.round(e.scrollTop)]);
    }, true);
  }
  // Where the stop's scroller stood as it took focus, and a frame after. It
  // is read before the engine's reveal, as a page's own focus handler may
  // read it: a store rail once lost its focused card to that read.
  const scroller = (e) => {
    for (let at = e.parentElement; at; at = at.parentElement) {
      if (["auto", "scroll"].includes(getComputedStyle(at).overflowX) && at.scrollWidth > at.clientWidth) return at;
    }
    return document.scrollingElement;
  };
  document.addEventListener("focusin", (event) => {
    const at = scroller(event.target);
    const label = event.target.getAttribute?.("aria-label") ?? what(event.target);
    note(["focus", label, what(at), Math.round(at.scrollLeft), Math.round(at.scrollTop)]);
    requestAnimationFrame(() => note(["frame", label, Math.round(at.scrollLeft), Math.round(at.scrollTop)]));
  });
  addEventListener("resize", () => note(["resize", innerWidth, innerHeight]));
}
"""
# The stop without focus, once drawn; then with it again.
UNFOCUS = TRANSITIONS + """
const done = arguments[arguments.length - 1];
window.vantorStop?.blur();
transitionsEnded().then(() => done(true));
"""
SETTLED = """
const done = arguments[arguments.length - 1];
(async () => {
  await new Promise((r) => setTimeout(r, 40));
  for (let i = 0; i < 2; i += 1) await new Promise((r) => requestAnimationFrame(r));
  done(true);
})();
"""
# The page once its pictures have decoded (each for at most 5 s), its CSS
# transitions have ended (at most 600 ms) and two frames have been drawn:
# after a resize, a theme or a reload, before the check reads its layout.
DRAWN = TRANSITIONS + """
const done = arguments[arguments.length - 1];
(async () => {
  const within = (promise, ms) => Promise.race([promise.catch(() => null), new Promise((r) => setTimeout(r, ms))]);
  await Promise.all([...document.images].map((image) => within(image.decode(), 5000)));
  await transitionsEnded();
  done(true);
})();
"""
REFOCUS = "window.vantorStop?.focus({ preventScroll: true }); return document.activeElement === window.vantorStop;"
# The palette's first row as a stop of its own, once drawn: its box, and
# which row the field names as chosen.
FIRST_ROW = TRANSITIONS + """
const done = arguments[arguments.length - 1];
transitionsEnded().then(() => {
  const field = document.querySelector("dialog.palette[open] input");
  const row = document.querySelector("dialog.palette[open] #cmd-0");
  const box = row?.getBoundingClientRect();
  done({
    page: !row, id: "palette-first-row", name: "the palette's first row", under: false, shown: 0,
    box: box ? [box.left, box.top, box.right, box.bottom] : null, view: [innerWidth, innerHeight, devicePixelRatio],
    chosen: field?.getAttribute("aria-activedescendant") ?? null, typing: document.activeElement === field,
    rows: document.querySelectorAll("dialog.palette [role=option]").length,
  });
});
"""

with open(sys.argv[5], encoding="utf-8") as f:
    KNOWN = tuple(json.load(f))


class LayoutTourTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "layout"

    @classmethod
    def more_endpoints(cls):
        # The update feed, which answers nothing until the last step offers a
        # required update.
        return {"update_feed_origin": cls.endpoints["api_origin"]}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.known_seen = set()
        cls.looks = {}
        cls.screen = Screen()
        cls.judged_stops = set()
        cls.orders = []

    @classmethod
    def tearDownClass(cls):
        for prefix in KNOWN:
            if prefix not in cls.known_seen:
                print(f"known fault not seen any more: {prefix}", file=sys.stderr)
        # The order of the stops of every walk, for a person to read.
        with open(os.path.join(cls.output, f"{cls.shots}-tab-order.txt"), "a", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in cls.orders))
        cls.screen.close()
        super().tearDownClass()

    # --- the window ---------------------------------------------------------

    def key(self, value):
        """A key pressed and let go, through the engine's own input."""
        http("POST", self.session + "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}]})
        http("DELETE", self.session + "/actions")

    def keys(self, *values):
        """Keys pressed and let go in turn, without a release of all after."""
        http("POST", self.session + "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
            step for value in values for step in ({"type": "keyDown", "value": value},
                                                  {"type": "keyUp", "value": value})]}]})

    def theme(self, theme):
        self.script("document.documentElement.dataset.theme = arguments[0];"
                    "document.documentElement.style.colorScheme = arguments[0];", theme)

    # --- Tab ------------------------------------------------------------------

    def origin(self):
        """Where the page's top left corner is on the display."""
        rect = http("GET", self.session + "/window/rect")["value"]
        inner = self.script("return [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio]")
        # What the window adds (none without a window manager) sits above.
        return rect["x"] + round((rect["width"] - inner[0]) / 2), rect["y"] + round(rect["height"] - inner[1])

    def placed(self, stop, origin):
        """Where one stop is judged: its faults of place, the sides left
        unjudged, the display's rectangle to picture and the box within it;
        None for a stop out of sight."""
        width, height, scale = stop["view"]
        left, top, right, bottom = stop["box"]
        margin = 8
        # The margin around the box, inside the window.
        x0, y0 = max(0, int(left - margin)), max(0, int(top - margin))
        x1, y1 = min(width, int(right + margin + 1)), min(height, int(bottom + margin + 1))
        if x1 - x0 < 4 or y1 - y0 < 4:
            return None
        outside = [side for side, out in (("left", left < 0), ("top", top < 0), ("right", right > width),
                                          ("bottom", bottom > height)) if out]
        faults = [f"{side}: outside the window" for side in outside
                  if (right - left < width if side in ("left", "right") else bottom - top < height)]
        # A control that with its ring cannot fit the page's room under the
        # header shows its top, ring and all, and cannot show its bottom:
        # that side alone goes unjudged.
        shown = stop.get("shown", 0)
        if bottom - top + 2 * RING_ROOM > height - shown and top - RING_ROOM >= shown - 0.5:
            outside.append("bottom")
            faults = [fault for fault in faults if not fault.startswith("bottom:")]
        if right - left + 2 * RING_ROOM > width and left - RING_ROOM >= -0.5:
            outside.append("right")
            faults = [fault for fault in faults if not fault.startswith("right:")]
        grab = (origin[0] + round(x0 * scale), origin[1] + round(y0 * scale), round((x1 - x0) * scale),
                round((y1 - y0) * scale))
        box = tuple((v - o) * scale for v, o in zip((left, top, right, bottom), (x0, y0, x0, y0)))
        return faults, outside, grab, box

    def judged(self, stop, origin, where, number, mark=None):
        """The pixel judge of one stop: its faults. `mark` judges a mark that
        is no DOM focus: (off, on, again), taking it away, giving it back
        (whether it came back) and the stop as it stands (else focus's)."""
        off, on, again = mark or (lambda: self.script_async(UNFOCUS), lambda: self.script(REFOCUS),
                                  lambda: self.script_async(STOP))
        place = self.placed(stop, origin)
        if place is None:
            trace = self.script("return (window.vantorTrace ?? []).slice(-12)")
            return [f"{stop['name']} is out of sight (box {[round(v) for v in stop['box']]}, "
                    f"window {stop['view'][:2]}; last scrolls and focus: {trace})"]
        faults, outside, grab, box = place
        scale = stop["view"][2]
        focused = self.screen.grab(*grab)
        off()
        unfocused = self.screen.grab(*grab)
        if not on():
            raise AssertionError(f"{where}: {stop['name']} takes its focus or mark back no more")
        def judged_sides():
            return [fault for fault in judge(focused, unfocused, box, scale) if fault.split(":")[0] not in outside]
        found = judged_sides()
        # Again, each picture once the display holds still, until the ring
        # shows or 10 s have passed: after a scroll, or on a loaded machine,
        # the display may be frames or seconds behind the page, and what
        # came late to the page (a dialog's content) may have moved the stop.
        end = time.monotonic() + 10
        while found and time.monotonic() < end:
            now = again()
            if not now["page"] and now["id"] == stop["id"]:
                place = self.placed(now, origin) or place
                faults, outside, grab, box = place
            focused = self.still(grab)
            off()
            unfocused = self.still(grab)
            if not on():
                raise AssertionError(f"{where}: {stop['name']} takes its focus or mark back no more")
            found = judged_sides()
        faults += found
        if faults and stop["under"]:
            faults.append("its top under the header")
        if faults and PICTURES:
            both = Picture(focused.width * 2 + 4, focused.height, b"".join(
                focused.rgb[y * focused.width * 3:(y + 1) * focused.width * 3] + b"\xff\x00\xff" * 4
                + unfocused.rgb[y * unfocused.width * 3:(y + 1) * unfocused.width * 3]
                for y in range(focused.height)))
            with open(os.path.join(self.output, f"{self.shots}-tab-{where}-{number:03}.png"), "wb") as f:
                f.write(both.png())
        return faults

    def still(self, grab):
        """The rectangle's picture once three pictures of it, frames apart,
        agree (at most 3 s): a loaded machine's display can lag the page."""
        last, same = self.screen.grab(*grab), 0
        end = time.monotonic() + 3
        while same < 2 and time.monotonic() < end:
            self.script_async(SETTLED)
            now = self.screen.grab(*grab)
            same = same + 1 if now.rgb == last.rgb else 0
            last = now
        return last

    def walk(self, where):
        """Tab through the view from its start (a dialog: from its focus)
        until focus comes back or leaves the page: the order of the stops,
        a fault for a stop that is no control or outside the open dialog,
        and every stop judged by its pixels with and without focus."""
        in_dialog = self.script("return !!document.querySelector('dialog[open]:modal')")
        if not in_dialog:
            self.script("document.activeElement?.blur()")
            self.scroll_down(top=True)
        self.focus_window()
        self.keys(SHIFT)
        origin = self.origin()
        order, faults, first, last_group = [], [], None, None
        for number in range(MOST_STOPS):
            self.keys(TAB)
            stop = self.script_async(STOP)
            if stop["page"]:
                if in_dialog:
                    faults.append(f"stop {number + 1}: focus leaves the dialog for the window")
                    order.append("(the window)")
                    continue
                break
            if stop["id"] == first:
                break
            first = first or stop["id"]
            key = (stop["name"], tuple(round(v) for v in stop["box"]))
            order.append(stop["name"])
            last_group = stop["group"]
            if not stop["control"]:
                faults.append(f"stop {number + 1}: {stop['name']} is no control")
                continue
            if stop["outside"]:
                faults.append(f"stop {number + 1}: {stop['name']} is outside the open dialog")
            if not stop["keyboard"]:
                faults.append(f"stop {number + 1}: {stop['name']} does not take Tab's focus as the keyboard's")
                continue
            # A stop already judged at this size and theme (the header's) is not judged again.
            seen = (where.split(" ", 1)[1], key)
            if seen in self.judged_stops:
                continue
            self.judged_stops.add(seen)
            faults += [f"stop {number + 1}: {stop['name']}: {fault}"
                       for fault in [", ".join(self.judged(stop, origin, where.replace(" ", "-"), number + 1))]
                       if fault]
        else:
            faults.append(f"Tab does not come back after {MOST_STOPS} stops")
        if in_dialog and first and len(order) > 1:
            # Shift+Tab from the first stop comes back to the last.
            http("POST", self.session + "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
                {"type": "keyDown", "value": SHIFT}, {"type": "keyDown", "value": TAB},
                {"type": "keyUp", "value": TAB}, {"type": "keyUp", "value": SHIFT}]}]})
            back = self.script_async(STOP)
            if back.get("group") != last_group:
                faults.append(f"Shift+Tab from {order[0]} reaches {back.get('name', 'the window')}, not {order[-1]}")
        self.orders.append(f"{where}: " + " → ".join(order))
        return [f"Tab: {fault}" for fault in faults]

    def focus_window(self):
        """The window given the display's keyboard focus, as a player's
        window has it (the engine draws no focus in a window without it)."""
        if self.script("return document.hasFocus()"):
            return
        for pid in processes("vantor-desktop-ui"):
            windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                                     capture_output=True, text=True).stdout.split()
            for window in windows:
                subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True, timeout=10)
        if not self.eventually("return document.hasFocus()", seconds=10):
            raise AssertionError("the window takes no keyboard focus")

    def script_async(self, source, *args):
        return http("POST", self.session + "/execute/async", {"script": source, "args": list(args)}).get("value")

    # --- the tour -----------------------------------------------------------

    def unknown(self, faults, where):
        self.assertIsInstance(faults, list, f"the check runs on {where}")
        found = []
        for fault in faults:
            known = next((p for p in KNOWN if fault.startswith(p)), None)
            if known:
                self.known_seen.add(known)
            else:
                found.append(f"{where}: {fault}")
        return found

    def look(self, name, scroll=False, marks=None):
        """The check and a picture at each size and theme; a page that
        scrolls (`scroll`) also pictured a window further down each time;
        at the program's own size, the focus of each control; where Tab
        walks, `marks` (a judge of the view's marks that are no focus, given
        where). The faults not known, each with where it was seen. The
        view's look at the smallest size, light, is kept for its opening
        first."""
        found = []
        before = self.script("return document.documentElement.dataset.theme ?? 'light'")
        self.script(TRACE)
        for size in SIZES:
            self.resize(*size)
            label = f"{size[0]}x{size[1]}"
            for theme in ("light", "dark"):
                self.theme(theme)
                self.script_async(DRAWN)
                found += self.unknown(self.script(CHECK), f"{name} at {label}, {theme}")
                if size == SMALLEST and theme == "light":
                    self.looks[name] = self.script(LOOK)
                if size == OWN:
                    # The last input a key press, as a keyboard player's is.
                    self.key(SHIFT)
                    found += [f"{name} at {label}, {theme}, focus: {fault}" for fault in self.script(FOCUS)]
                self.picture_to(f"{name}-{label}-{theme}")
                if scroll and self.scroll_down():
                    self.script_async(DRAWN)
                    self.picture_to(f"{name}-{label}-{theme}-below")
                    self.scroll_down(top=True)
                if size in WALKED:
                    found += self.unknown(self.walk(f"{name} {label} {theme}"), f"{name} at {label}, {theme}")
                    if marks:
                        found += self.unknown(marks(f"{name}-{label}-{theme}"), f"{name} at {label}, {theme}")
                    if not self.script("return !!document.querySelector('dialog[open]:modal')"):
                        self.script("document.activeElement?.blur()")
                        self.scroll_down(top=True)
        self.theme(before)
        return found

    def first(self, views, started):
        """Each view opened first: the window reloaded (until `started`
        shows), the view reached as in its tour, then the check and its
        look against its tour order's, at the smallest size, light."""
        faults = []
        page = None
        for name, link, ready, then, *_ in views:
            # A step on a page (a dialog's button) starts on the page before it.
            # "" : no link, from the page the window shows.
            page = link if link is not None else page
            link = page
            # The old page marked, so that the wait is for the new one's
            # selector (and an error answered in between is no sign).
            self.script("window.vantorOld = true; location.reload()")
            if not wait_until(lambda: self.script("return !window.vantorOld && !!document.querySelector(arguments[0])",
                                                  started) is True, 60, step=self.step):
                raise AssertionError(f"the reloaded window shows no {started}: {self.describe()}")
            self.resize(*SMALLEST)
            self.theme("light")
            if link:
                self.open_link(link, ready if not then else "body")
            if then:
                then()
            if not self.eventually("return !!document.querySelector(arguments[0])", ready, seconds=60):
                raise AssertionError(f"{name} opened first shows no {ready}: {self.describe()}")
            self.script_async(DRAWN)
            # Opened first, a view may still be fetching what its tour found
            # loaded: its tour's look is waited for (at most 20 s), and what
            # still differs then is a fault.
            differences = []

            def same_look():
                differences[:] = self.script(LOOK_DIFFERENCES, self.script(LOOK), self.looks[name])
                return not differences
            wait_until(same_look, 20, step=self.step)
            where = f"{name} opened first at {SMALLEST[0]}x{SMALLEST[1]}, light"
            faults += self.unknown(self.script(CHECK), where)
            faults += [f"{where}: {difference}" for difference in differences]
            self.picture_to(f"first-{name}-{SMALLEST[0]}x{SMALLEST[1]}-light")
        return faults

    def scroll_down(self, top=False):
        """The page's scroller a window down (or back to the top): whether it moved."""
        return self.script(
            "const body = document.body;"
            "const s = ['auto', 'scroll'].includes(getComputedStyle(body).overflowY) ? body : document.scrollingElement;"
            "const was = s.scrollTop;"
            "s.scrollTo({ top: arguments[0] ? 0 : was + s.clientHeight - 64, behavior: 'instant' });"
            "return s.scrollTop !== was;", top)

    def picture_to(self, name):
        if not PICTURES:
            return
        png = self.picture()
        with open(os.path.join(self.output, f"{self.shots}-{name}.png"), "wb") as f:
            f.write(png)
        self.assertGreater(distinct_bytes(png), 16, f"{name} shows something")

    def tour(self, views):
        """Each view reached (a link, then a step on the page) and looked at."""
        faults = []
        for name, link, ready, then, scroll, *marks in views:
            if link:
                self.open_link(link, ready if not then else "body")
            if then:
                then()
            if not self.eventually("return !!document.querySelector(arguments[0])", ready, seconds=60):
                raise AssertionError(f"{name} shows no {ready}: {self.describe()}")
            faults += self.look(name, scroll, *marks)
        return faults

    def press(self, selector, text=None):
        return lambda: self.click(selector, text)

    def open_palette(self):
        """The search palette opened from its trigger and a query typed into
        its field key by key, as a player types it."""
        self.click(".palette-trigger")
        if not self.eventually("return !!document.activeElement?.matches('dialog.palette[open] input')",
                               seconds=30):
            raise AssertionError(f"the palette's field takes no focus: {self.describe()}")
        self.keys(*"sa")
        if not self.eventually("return document.querySelector('dialog.palette input')?.value === 'sa'", seconds=30):
            raise AssertionError(f"the palette's field takes no keys: {self.describe()}")

    def chosen_row(self, where):
        """The palette's first row judged by the focus rule: chosen (as the
        query is typed, the field keeping focus), then not once Down twice
        has chosen the third, so that neither neighbour of it is marked."""
        self.script("document.querySelector('dialog.palette[open] input')?.focus()")

        def row():
            return self.script_async(FIRST_ROW)

        def first_chosen(presses):
            for _ in range(presses):
                if row()["chosen"] == "cmd-0":
                    return True
                self.keys(DOWN)
            return row()["chosen"] == "cmd-0"

        stop = row()
        if stop["page"] or stop["rows"] < 3:
            return [f"the palette shows {stop['rows']} rows, not the three its chosen row is judged among"]
        # The walk may have left another row chosen: Down goes round to the first.
        if not first_chosen(stop["rows"]):
            return [f"Down never chooses the first row (the field names {row()['chosen']})"]
        stop = row()
        if not stop["typing"]:
            return ["the palette's field has no focus while a row is chosen"]

        def off():
            self.keys(DOWN, DOWN)
            if not wait_until(lambda: row()["chosen"] == "cmd-2", 10, step=self.step):
                raise AssertionError(f"{where}: Down twice does not choose the third row: {row()}")

        def on():
            self.keys(UP, UP)
            return wait_until(lambda: row()["chosen"] == "cmd-0", 10, step=self.step)

        return [f"chosen row: {fault}"
                for fault in self.judged(stop, self.origin(), f"chosen-{where}", 1, (off, on, row))]

    def show_update(self):
        """A required update offered by the feed, its package not to be had,
        and the program told to check: the update screen, its film held
        still so that only focus changes its pictures."""
        if not self.script("return !!document.querySelector('#update-blocker[open]')"):
            origin = self.endpoints["api_origin"]
            manifest = {"version": "99.0.0", "required": True, "notes": "", "pub_date": "2026-12-01T00:00:00Z",
                        "highlights": ["Faster downloads", "A clearer library"],
                        "platforms": {"linux-x86_64": {"url": f"{origin}/packages/99.0.0.tar.gz",
                                                       "signature": "none"}}}
            http("POST", self.control + "/script", {"path": MANIFEST, "status": 200, "times": 1000,
                                                    "headers": [["Content-Type", "application/json"]],
                                                    "body": json.dumps(manifest)})
            self.invoke("desktop_update", {"action": "retry"})
        if not self.eventually("const film = document.querySelector('#update-blocker[open] video.update-film');"
                               "if (!film?.src) return false; film.pause(); return film.paused;", seconds=60):
            raise AssertionError(f"the update screen shows no film: {self.describe()}")

    def close_dialog(self, selector):
        self.script("document.querySelector(arguments[0])?.close()", selector)
        self.eventually("return !document.querySelector(arguments[0] + '[open]')", selector, seconds=10)

    # --- the steps ----------------------------------------------------------

    def test_01_signed_out_the_store_a_game_and_the_sign_in_dialog(self):
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        views = [
            ("store-home", None, ".store-home .catalog-card", None, True),
            ("game", "vantor-desktop://game/game_sample", ".store-page h1", None, True),
            ("sign-in", None, "dialog.sign-in-dialog[open] #sign-in-email",
             self.press("button:not(dialog button)", "Sign in"), False),
        ]
        faults = self.tour(views)
        faults += self.first(views, ".app-header")
        # Signed in from the dialog that is open.
        self.fill("#sign-in-email", EMAIL)
        self.fill("#sign-in-password", PASSWORD)
        self.click(".sign-in-primary")
        if not self.eventually("return !document.querySelector('dialog.sign-in-dialog')", seconds=90):
            raise AssertionError("the sign-in dialog stays: " + self.describe_sign_in())
        self.assertTrue(through_onboarding(self), "the header shows the player" + self.describe())
        self.assertFalse(faults, "layout faults:\n" + "\n".join(faults))

    def test_02_signed_in_the_pages_and_their_dialogs(self):
        report = "dialog.report-dialog[open] textarea"
        add_friend = "dialog.add-friend[open] input[aria-label=Username]"
        about = "vantor-desktop://settings/about"
        views = [
            ("library", "vantor-desktop://library", "[data-page=library]", None, False),
            ("downloads", "vantor-desktop://downloads", "[data-page=downloads]", None, False),
            ("account", "vantor-desktop://account", "[data-page=account]", None, True),
            ("sparks", "vantor-desktop://sparks", "[data-page=sparks]", None, False),
            ("settings", "vantor-desktop://settings/storage", "#settings-storage", None, True),
            ("friends", "vantor-desktop://friends", "[data-page=friends] .page-title .button", None, False),
            ("add-friend", None, add_friend, self.press("[data-page=friends] .page-title .button", "Add friend"),
             False),
            ("ideas", "vantor-desktop://ideas", "[data-page=ideas] .idea-tile", None, True),
            ("idea-post", None, "[data-page=idea-post] form",
             self.press("[data-page=ideas] .page-title button", "Post an idea"), True),
            ("mods", "vantor-desktop://mods", "[data-page=mods] .mods-hero", None, True),
            # Once the daemon's check is in, with its action: first it only says it prepares.
            ("mod-dialog", "vantor-desktop://mods", "dialog.mod-play[open] .dialog-actions .button.primary",
             self.press(".mods-hero .row .button", "Play"), False),
        ]
        faults = self.tour(views)
        self.close_dialog("dialog.mod-play")
        more = [
            ("upcoming", "vantor-desktop://upcoming", "[data-page=upcoming] .jam-card", None, True),
            ("queue", "", "[data-page=queue] .queue-card", self.open_queue, True),
            ("shop", "vantor-desktop://shop", "[data-page=shop] h1", None, True),
            ("mod", "vantor-desktop://mods/quillrock", "[data-page=mod]", None, True),
            *[(page, about, f"[data-page={page}] h1",
               self.press("#settings-about .button", label), True)
              for page, label in (("roadmap", "Roadmap"), ("press", "Press"), ("brand", "Brand kit"))],
            ("report", "vantor-desktop://game/game_sample", report,
             self.press(".store-page .rail-link-row[aria-label^='Report ']"), False),
        ]
        faults += self.tour(more)
        self.close_dialog("dialog.report-dialog")
        palette = [("palette", "", "dialog.palette[open] .palette-row", self.open_palette, False, self.chosen_row)]
        faults += self.tour(palette)
        self.close_dialog("dialog.palette")
        faults += self.first(views + more + palette, ".avatar-button")
        self.assertFalse(faults, "layout faults:\n" + "\n".join(faults))

    def test_03_the_engine_keeps_every_declaration_of_the_sheets(self):
        sheets = sorted(glob.glob(os.path.join(DIST, "**", "*.css"), recursive=True))
        self.assertTrue(sheets, f"the built frontend in {DIST} has style sheets")
        dropped = []
        for path in sheets:
            with open(path, encoding="utf-8") as f:
                text = f.read()
            faults = self.script(DROPPED, text)
            self.assertIsInstance(faults, list, f"the check reads {path}")
            dropped += [f"{os.path.relpath(path, DIST)}: {fault}" for fault in faults
                        if not any(fault.startswith(allowed) for allowed in ALLOWED_DROPS)]
        self.assertFalse(dropped, "declarations WebKitGTK drops:\n" + "\n".join(dropped))

    def test_04_a_running_download_and_the_update_screen(self):
        # The palette, the last view the step before opened, closed.
        self.close_dialog("dialog.palette")
        # The sample game's download held at a byte a second: it runs, its
        # percent on the header's downloads button, for the whole step.
        archive = self.sample_archive()
        http("POST", self.control + "/files/fault", {"name": archive["served_as"], "hold": True})
        self.open_link("vantor-desktop://game/game_sample", ".store-page h1")
        self.click(".game-acquisition .buy-action", "Install game")
        if not self.eventually("return !!document.querySelector('.downloads-button .downloads-progress-text')",
                               seconds=90):
            raise AssertionError(f"the header shows no running download: {self.describe()}")
        running = [("downloads-running", "vantor-desktop://downloads", "[data-page=downloads] .download-row", None,
                    False)]
        faults = self.tour(running)
        faults += self.first(running, ".downloads-button .downloads-progress-text")
        # Last: nothing closes the update screen.
        update = [("update", "", "#update-blocker[open] .update-actions .button", self.show_update, False)]
        faults += self.tour(update)
        faults += self.first(update, "#update-blocker[open]")
        self.assertFalse(faults, "layout faults:\n" + "\n".join(faults))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
