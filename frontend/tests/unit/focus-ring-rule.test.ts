// The pixel rule for focus as the browser tests reach it (the program's
// tour's own rule, through Python): pictures drawn here, a ring painted on
// them as an engine would (or clipped, or faint).
import { describe, expect, it } from "vitest";
import { focusRingFaults } from "../browser/focus-pixels";
import type { Picture } from "../browser/layout-check";

const size = 60;
const box = { x: 10, y: 10, width: 40, height: 40 };
type Colour = [number, number, number];

function picture(paint: (x: number, y: number) => Colour | null, under: Colour, alpha = 255): Picture {
  const data = new Uint8Array(size * size * 4);
  for (let y = 0; y < size; y += 1) {
    for (let x = 0; x < size; x += 1) {
      const colour = paint(x, y);
      data.set(colour ? [...colour, alpha] : [...under, 255], (y * size + x) * 4);
    }
  }
  return { width: size, height: size, data };
}

const sidesOf = (faults: string[]) => faults.map((fault) => fault.split(":")[0]).sort();

/** A ring `width` wide at `offset` outside the box; `keep` says which of its pixels survive. */
const ring =
  (colour: Colour, width: number, offset: number, keep: (x: number, y: number) => boolean = () => true) =>
  (x: number, y: number): Colour | null => {
    const outside = Math.max(box.x - x, x - (box.x + box.width - 1), box.y - y, y - (box.y + box.height - 1));
    return outside > offset && outside <= offset + width && keep(x, y) ? colour : null;
  };

const white: Colour = [255, 255, 255];
const black: Colour = [10, 10, 10];
const ringLight: Colour = [119, 119, 120];
const faint: Colour = [153, 153, 153];

describe("the focus pixel rule", () => {
  const cases: [string, (x: number, y: number) => Colour | null, Colour, string[]][] = [
    ["a 2 px ring all round", ring(ringLight, 2, 2), white, []],
    ["a 2 px ring on a dark page", ring([200, 200, 200], 2, 2), black, []],
    ["an inset ring", ring(ringLight, 2, -3), white, []],
    [
      "a ring clipped above and below",
      ring(ringLight, 2, 2, (_, y) => y >= box.y && y < box.y + box.height),
      white,
      ["top", "bottom"],
    ],
    ["a ring with a side cut away", ring(ringLight, 2, 2, (x) => x >= box.x), white, ["left"]],
    ["a 1 px border change", ring(ringLight, 1, -1), white, ["top", "bottom", "left", "right"]],
  ];
  for (const [name, paint, under, sides] of cases) {
    it(`judges ${name}`, () => {
      const idle = picture(() => null, under);
      const faults = focusRingFaults(idle, picture(paint, under), box);
      expect(sidesOf(faults), faults.join("; ")).toEqual([...sides].sort());
    });
  }

  it("takes a ring below 3:1 against what lies under it for none", () => {
    const idle = picture(() => null, white);
    const faults = focusRingFaults(idle, picture(ring(faint, 2, 2), white), box);
    expect(sidesOf(faults)).toEqual(["bottom", "left", "right", "top"]);
    for (const fault of faults) expect(fault).toMatch(/: contrast 2\.8:1$/);
  });

  it("sees a pixel that is not opaque over white, as a page's", () => {
    // Black at half over white: a grey of more than 3:1 against the white.
    const idle = picture(() => null, white);
    expect(focusRingFaults(idle, picture(ring([0, 0, 0], 2, 2), white, 128), box)).toEqual([]);
    expect(sidesOf(focusRingFaults(idle, picture(ring([0, 0, 0], 2, 2), white, 40), box))).toHaveLength(4);
  });

  it("judges at the display's scale: a ring of 2 CSS px is 4 device px at 2", () => {
    const idle = picture(() => null, white);
    expect(focusRingFaults(idle, picture(ring(ringLight, 4, 4), white), box, 2)).toEqual([]);
    expect(sidesOf(focusRingFaults(idle, picture(ring(ringLight, 2, 4), white), box, 2))).toHaveLength(4);
  });

  it("refuses pictures of two sizes", () => {
    const small = { width: 2, height: 2, data: new Uint8Array(16) };
    expect(
      focusRingFaults(
        small,
        picture(() => null, white),
        box,
      ),
    ).toEqual(["the pictures differ in size (2×2, 60×60)"]);
  });
});
