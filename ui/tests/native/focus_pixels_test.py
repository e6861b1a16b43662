"""The focus judge of the layout tour on drawn pictures: rings the theme
draws, and the ways a ring fails a player (clipped, faint, 1 px)."""
import unittest

import io
import json

from focus_pixels import Picture, contrast, judge, main

SIZE = (60, 40)
BOX = (16, 12, 44, 28)  # the control, with room for a margin around it
WHITE, PAGE_DARK, SHADE = (255, 255, 255), (10, 10, 10), (40, 40, 44)


def mix(color, under, share):
    return tuple(round(c * share + u * (1 - share)) for c, u in zip(color, under))


def picture(under, marks=()):
    """A picture of `under` with marks: (rectangle, colour, share of the colour)."""
    width, height = SIZE
    rgb = bytearray(bytes(under) * width * height)
    for (left, top, right, bottom), color, share in marks:
        for y in range(top, bottom):
            for x in range(left, right):
                i = (y * width + x) * 3
                rgb[i:i + 3] = bytes(mix(color, tuple(rgb[i:i + 3]), share))
    return Picture(width, height, bytes(rgb))


def ring(color, share=1.0, offset=2, width=2, sides=("top", "bottom", "left", "right"), box=BOX):
    """A ring's four bands around the box, `offset` outside it (negative: inside)."""
    left, top, right, bottom = box
    o, w = offset, width
    bands = {
        "top": (left - o - w, top - o - w, right + o + w, top - o),
        "bottom": (left - o - w, bottom + o, right + o + w, bottom + o + w),
        "left": (left - o - w, top - o - w, left - o, bottom + o + w),
        "right": (right + o, top - o - w, right + o + w, bottom + o + w),
    }
    return [(bands[side], color, share) for side in sides]


TEXT_LIGHT, TEXT_DARK, ON_ART = (29, 29, 31), (245, 245, 247), (255, 255, 255)


class FocusJudgeTest(unittest.TestCase):
    def test_rings_and_the_ways_they_fail(self):
        cases = [
            # (what, under, marks with focus, marks without, faults expected by side)
            ("a solid dark ring on the page", WHITE, ring(TEXT_LIGHT), [], {}),
            ("the dark theme's ring: text at 45 %", PAGE_DARK, ring(TEXT_DARK, 0.45), [], {}),
            ("an inset ring on art", SHADE, ring(ON_ART, 0.75, offset=-3), [], {}),
            ("the light theme's ring at 45 % has under 3:1", WHITE, ring(TEXT_LIGHT, 0.45), [],
             {side: "contrast" for side in ("top", "bottom", "left", "right")}),
            ("a dark ring on a dark shade", SHADE, ring(TEXT_LIGHT, 0.45), [],
             {side: "nothing drawn" for side in ("top", "bottom", "left", "right")}),
            ("a ring clipped to its side lines", WHITE, ring(TEXT_LIGHT, sides=("left", "right")), [],
             {"top": "nothing drawn", "bottom": "nothing drawn"}),
            ("a field's border turning darker by 1 px", WHITE, ring(TEXT_LIGHT, 0.45, offset=0, width=1),
             ring((0, 0, 0), 0.1, offset=0, width=1), {side: "px wide" for side in ("top", "bottom", "left", "right")}),
            ("a fill that changes inside the box", WHITE, [(BOX, (0, 0, 0), 0.09)], [(BOX, (0, 0, 0), 0.05)],
             {side: "contrast" for side in ("top", "bottom", "left", "right")}),
            ("nothing at all", WHITE, [], [], {side: "nothing drawn" for side in ("top", "bottom", "left", "right")}),
        ]
        for what, under, with_focus, without, expected in cases:
            with self.subTest(what):
                faults = judge(picture(under, with_focus), picture(under, without), BOX)
                by_side = dict(fault.split(": ", 1) for fault in faults)
                self.assertEqual(set(by_side), set(expected), faults)
                for side, words in expected.items():
                    self.assertIn(words, by_side[side])

    def test_a_ring_between_pixels_counts_its_whole_width(self):
        # A ring laid out half a pixel off: three pixels at half, whole, half.
        left, top, right, bottom = BOX
        marks = ring(TEXT_DARK, 0.45, offset=2, width=1)
        marks += [(band, color, share / 2) for band, color, share in ring(TEXT_DARK, 0.45, offset=1, width=1)]
        marks += [(band, color, share / 2) for band, color, share in ring(TEXT_DARK, 0.45, offset=3, width=1)]
        self.assertEqual(judge(picture(PAGE_DARK, marks), picture(PAGE_DARK), (left, top, right, bottom)), [])

    def test_contrast_is_the_wcag_ratio(self):
        self.assertAlmostEqual(contrast((0, 0, 0), (255, 255, 255)), 21.0, places=2)
        self.assertAlmostEqual(contrast((118, 118, 118), (255, 255, 255)), 4.54, places=2)


class FocusJudgeCallerTest(unittest.TestCase):
    """The judge as another language's tests call it: a description, then
    the pictures' bytes; out, the faults."""

    def run_main(self, data):
        out = io.StringIO()
        code = main(io.BytesIO(data), out)
        return code, json.loads(out.getvalue())

    def test_the_same_faults_as_the_judge(self):
        width, height = SIZE
        for marks in (ring(TEXT_LIGHT), ring(TEXT_LIGHT, sides=("left", "right")), []):
            focused, unfocused = picture(WHITE, marks), picture(WHITE)
            head = json.dumps({"width": width, "height": height, "box": BOX, "scale": 1}).encode() + b"\n"
            code, faults = self.run_main(head + focused.rgb + unfocused.rgb)
            self.assertEqual((code, faults), (0, judge(focused, unfocused, BOX)))

    def test_refuses_what_it_cannot_read(self):
        width, height = SIZE
        whole = bytes(width * height * 3 * 2)
        cases = [
            ("no description", b"", 2, "unreadable"),
            ("a description that is no JSON", b"{width\n" + whole, 2, "unreadable"),
            ("no box", json.dumps({"width": width, "height": height}).encode() + b"\n" + whole, 2, "unreadable"),
            ("too few bytes", json.dumps({"width": width, "height": height, "box": BOX}).encode() + b"\n" + whole[:-1],
             2, "bytes"),
            ("too many bytes", json.dumps({"width": width, "height": height, "box": BOX}).encode() + b"\n" + whole
             + b"\0", 2, "bytes"),
            ("a size of none", json.dumps({"width": 0, "height": 0, "box": BOX}).encode() + b"\n", 2, "bytes"),
            ("pictures of two sizes", json.dumps({"width": width, "height": height, "other": [2, 2], "box": BOX})
             .encode() + b"\n", 0, "differ in size"),
        ]
        for what, data, code, words in cases:
            with self.subTest(what):
                got, faults = self.run_main(data)
                self.assertEqual(got, code)
                self.assertEqual(len(faults), 1)
                self.assertIn(words, faults[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
