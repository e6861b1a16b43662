// A modal dialog that closes on a press on its backdrop must not close on
// one on its own padding or border: both reach the dialog element itself.
import { readFileSync } from "node:fs";
import { relative } from "node:path";
import { describe, expect, it } from "vitest";
import { pressedBackdrop } from "../../src/ui/backdrop";
import { sourceFiles, sourceRoot } from "../support/sources";

/** A click at (x, y) on a dialog drawn at left 100, top 50, 400 × 300, reaching `on` (the dialog when none). */
function click(x: number, y: number, on?: (dialog: HTMLElement) => HTMLElement): boolean {
  const dialog = document.createElement("dialog");
  dialog.append(document.createElement("p"));
  dialog.getBoundingClientRect = () => new DOMRect(100, 50, 400, 300);
  document.body.append(dialog);
  let seen = false;
  dialog.addEventListener("click", (event) => {
    seen = pressedBackdrop(event);
  });
  (on ? on(dialog) : dialog).dispatchEvent(new MouseEvent("click", { bubbles: true, clientX: x, clientY: y }));
  dialog.remove();
  return seen;
}

describe("a press on a dialog's backdrop", () => {
  it.each([
    ["its padding, near the left edge", 104, 200, undefined, false],
    ["its border, on the top edge", 300, 50, undefined, false],
    ["its last pixel, inside the bottom right corner", 499.5, 349.5, undefined, false],
    ["the backdrop left of it", 99, 200, undefined, true],
    ["the backdrop right of it", 500, 200, undefined, true],
    ["the backdrop above it", 300, 49, undefined, true],
    ["the backdrop below it", 300, 350, undefined, true],
    ["a control inside it, whatever the point", 20, 20, (dialog: HTMLElement) => dialog.firstElementChild!, false],
  ] as const)("on %s", (_, x, y, on, backdrop) => {
    expect(click(x, y, on as ((dialog: HTMLElement) => HTMLElement) | undefined)).toBe(backdrop);
  });

  it("is told apart by the one helper in every source", () => {
    // A click's target compared with the dialog (or the handler's element) takes the dialog's padding for its backdrop.
    const compares =
      /\btarget\s*[!=]==?\s*(?:event\.currentTarget|dialog\b)|(?:event\.currentTarget|dialog(?:\.current)?)\s*[!=]==?\s*(?:event\.)?target\b/;
    const found = sourceFiles(/\.tsx?$/)
      .filter((path) => !path.endsWith("/ui/backdrop.ts"))
      .flatMap((path) =>
        readFileSync(path, "utf8")
          .split("\n")
          .flatMap((line, index) => (compares.test(line) ? [`${relative(sourceRoot, path)}:${index + 1}`] : [])),
      );
    expect(found).toEqual([]);
  });
});
