// Focus judged by its pixels: a control reached by Tab is pictured with and
// without focus, and the pictures go to the one focus rule, the program's
// tour's (ui/tests/native/focus_pixels.py), run here by Debian's Python.
import { execFileSync } from "node:child_process";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";
import type { Page } from "playwright-core";
import type { Picture, PictureBox } from "./layout-check";

const rule = resolve(dirname(fileURLToPath(import.meta.url)), "../../../ui/tests/native/focus_pixels.py");

/** RGB bytes of a picture, each pixel seen over white as a page's is. */
function rgb(picture: Picture): Buffer {
  const out = Buffer.alloc(picture.width * picture.height * 3);
  for (let i = 0; i < picture.width * picture.height; i += 1) {
    const alpha = (picture.data[i * 4 + 3] ?? 255) / 255;
    for (let c = 0; c < 3; c += 1)
      out[i * 3 + c] = Math.round((picture.data[i * 4 + c] ?? 0) * alpha + 255 * (1 - alpha));
  }
  return out;
}

/**
 * What is missing of the focus mark around `box` (in the pictures' pixels,
 * which hold a margin around it), one phrase a side ("top: nothing drawn",
 * "left: 1.0 px wide", "bottom: contrast 1.1:1"): `idle` without focus,
 * `focused` with it. Nothing when every side shows a ring.
 */
export function focusRingFaults(idle: Picture, focused: Picture, box: PictureBox, scale = 1): string[] {
  const head = {
    width: focused.width,
    height: focused.height,
    box: [box.x, box.y, box.x + box.width, box.y + box.height],
    scale,
  };
  if (idle.width !== focused.width || idle.height !== focused.height)
    return [`the pictures differ in size (${idle.width}×${idle.height}, ${focused.width}×${focused.height})`];
  const input = Buffer.concat([Buffer.from(`${JSON.stringify(head)}\n`), rgb(focused), rgb(idle)]);
  const out = execFileSync("/usr/bin/python3", [rule], { input, encoding: "utf8", maxBuffer: 1 << 20 });
  return JSON.parse(out) as string[];
}

/** The pixels of an 8-bit, non-interlaced PNG (grey, grey and alpha, RGB or RGBA), as RGBA. */
export function decodePng(png: Buffer): Picture {
  let width = 0;
  let height = 0;
  let type = 0;
  const chunks: Buffer[] = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const kind = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (kind === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9]!;
      if (body[8] !== 8 || body[12] !== 0) throw new Error("only 8-bit, non-interlaced pictures are read");
    } else if (kind === "IDAT") chunks.push(body);
    at += length + 12;
  }
  const channels = ({ 0: 1, 2: 3, 4: 2, 6: 4 } as Record<number, number>)[type];
  if (!channels) throw new Error(`PNG colour type ${type} is not read`);
  const raw = inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)]!;
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x += 1) {
      const a = x >= channels ? rows[y * stride + x - channels]! : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x]! : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels]! : 0;
      let value = line[x]!;
      if (filter === 1) value += a;
      else if (filter === 2) value += b;
      else if (filter === 3) value += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
        value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = value & 255;
    }
  }
  const data = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; i += 1) {
    const from = i * channels;
    const grey = channels < 3;
    data[i * 4] = rows[from]!;
    data[i * 4 + 1] = grey ? rows[from]! : rows[from + 1]!;
    data[i * 4 + 2] = grey ? rows[from]! : rows[from + 2]!;
    data[i * 4 + 3] = channels === 2 ? rows[from + 1]! : channels === 4 ? rows[from + 3]! : 255;
  }
  return { width, height, data };
}

/**
 * Focuses the first match of `selector` by Tab: focus goes to the stop just
 * before it (inside the open modal dialog while there is one), then Tab is
 * pressed. Throws when Tab does not reach it.
 */
export async function tabTo(page: Page, selector: string): Promise<void> {
  const before = await page.evaluate((target) => {
    const element = document.querySelector<HTMLElement>(target);
    if (!element) return `nothing matches ${target}`;
    const modal = [...document.querySelectorAll("dialog[open]")].find((dialog) => dialog.matches(":modal"));
    const scope = modal ?? document.body;
    const stops = [
      ...scope.querySelectorAll<HTMLElement>(
        "a[href], button, input:not([type=hidden]), select, textarea, summary, [tabindex]:not([tabindex='-1'])",
      ),
    ].filter((stop) => stop.tabIndex >= 0 && !stop.matches(":disabled") && stop.getClientRects().length > 0);
    const at = stops.indexOf(element);
    if (at < 0) return `${target} takes no Tab stop`;
    (document.activeElement as HTMLElement | null)?.blur?.();
    if (at > 0) stops[at - 1]!.focus();
    return null;
  }, selector);
  if (before) throw new Error(before);
  for (let press = 0; press < 4; press += 1) {
    await page.keyboard.press("Tab");
    if (await page.evaluate((target) => document.activeElement === document.querySelector(target), selector)) return;
  }
  throw new Error(`Tab does not reach ${selector}`);
}

/**
 * Focus faults of the first match of `selector`, reached by Tab: the
 * control's box and `margin` pixels around it pictured with focus and then
 * without (focus taken away, nothing scrolled), judged by focusRingFaults.
 */
export async function focusPictureFaults(page: Page, selector: string, margin = 8): Promise<string[]> {
  return markPictureFaults(
    page,
    selector,
    () => tabTo(page, selector),
    async () => {
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur?.());
    },
    margin,
  );
}

/**
 * Faults of a mark that is no DOM focus (the palette's chosen row) by the
 * same rule: the first match of `selector` pictured once `mark` has marked
 * it and again once `unmark` has taken the mark away, nothing scrolled.
 */
export async function markPictureFaults(
  page: Page,
  selector: string,
  mark: () => Promise<void>,
  unmark: () => Promise<void>,
  margin = 8,
): Promise<string[]> {
  await mark();
  const frame = () =>
    page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await frame();
  const box = await page.evaluate((target) => {
    const rect = document.querySelector(target)!.getBoundingClientRect();
    return { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
  }, selector);
  const viewport = page.viewportSize()!;
  const clip = {
    x: Math.max(0, Math.floor(box.x) - margin),
    y: Math.max(0, Math.floor(box.y) - margin),
    width: 0,
    height: 0,
  };
  clip.width = Math.min(viewport.width, Math.ceil(box.x + box.width) + margin) - clip.x;
  clip.height = Math.min(viewport.height, Math.ceil(box.y + box.height) + margin) - clip.y;
  const marked = decodePng(await page.screenshot({ clip }));
  await unmark();
  await frame();
  const idle = decodePng(await page.screenshot({ clip }));
  const inPicture = { x: box.x - clip.x, y: box.y - clip.y, width: box.width, height: box.height };
  return focusRingFaults(idle, marked, inPicture);
}
