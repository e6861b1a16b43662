// The layout check's newer rules on small pages of their own: each fault is
// found, and the look-alikes that a person does not see as broken are not.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { droppedRulesOfSheet, focusFaultsOfPage } from "./layout-check";
import { layoutFaults } from "./layout";
import { startSession, type BrowserSession } from "./session";

let session: BrowserSession;
let page: Page;
beforeAll(async () => {
  session = await startSession();
  page = await session.newPage();
  await page.setViewportSize({ width: 800, height: 600 });
});
afterAll(async () => {
  await session?.close();
});

const button = "padding: 6px 12px; border: 1px solid #888; border-radius: 4px; background: #eee; font: 14px sans-serif";

/** The faults of a page of this body, once its pictures (a 96×48 PNG drawn here) have loaded. */
async function faultsOf(body: string): Promise<string[]> {
  await page.setContent(`<!doctype html><body style="margin: 0; font: 14px/1.5 sans-serif">${body}</body>`);
  await page.evaluate(async () => {
    const canvas = document.createElement("canvas");
    canvas.width = 96;
    canvas.height = 48;
    canvas.getContext("2d")!.fillRect(0, 0, 48, 48);
    const source = canvas.toDataURL("image/png");
    await Promise.all(
      [...document.querySelectorAll("img")].map((image) => {
        image.src = source;
        return image.decode();
      }),
    );
  });
  return layoutFaults(page);
}

describe("the layout check", () => {
  it("finds siblings that cover each other, but not a grid's children placed in one cell or wrapped inline text", async () => {
    expect(
      await faultsOf(`
        <div style="display: flex; width: 300px">
          <div class="main" style="width: 200px; flex: none; height: 40px">Main</div>
          <div class="rail" style="width: 200px; flex: none; height: 40px; margin-left: -60px">Rail</div>
        </div>`),
    ).toEqual(['div.main "Main" overlaps div.rail "Rail" by 60×40 px']);
    expect(
      await faultsOf(`
        <div style="display: grid; width: 300px">
          <div style="grid-area: 1 / 1; height: 40px">Picture</div>
          <div style="grid-area: 1 / 1">Title over it</div>
        </div>
        <p style="width: 120px"><span>a span that wraps</span><span>, and one beside it on the same lines</span></p>`),
    ).toEqual([]);
  });

  it("finds controls closer than 4 px to what is beside them, measured between what each draws", async () => {
    expect(
      await faultsOf(`
        <div class="row"><button style="${button}">Cancel</button><button style="${button}">Post</button></div>
        <div class="row"><button style="${button}">Download</button><span class="size">ZIP, 2 MB</span></div>`),
    ).toEqual([
      'button "Cancel" and button "Post" are 0 px apart, less than 4 px',
      'button "Download" and span.size "ZIP, 2 MB" are 0 px apart, less than 4 px',
    ]);
    // Tabs without a fill are their labels; a caption a line below a
    // button, and buttons 8 px apart, keep their distance.
    const bare = "padding: 6px 14px; border: 0; background: none; font: 14px sans-serif";
    expect(
      await faultsOf(`
        <div style="display: flex"><button style="${bare}">Trending</button><button style="${bare}">Top rated</button></div>
        <p style="margin: 0">A caption</p><button style="${button}">Start</button>
        <div style="display: flex; gap: 8px"><button style="${button}">One</button><button style="${button}">Two</button></div>`),
    ).toEqual([]);
  });

  it("finds a picture stretched more than 2 % off its own shape, but not a fitted, cropped or nearly true one", async () => {
    expect(
      await faultsOf(`
        <img class="stretched" alt="" style="display: block; width: 96px; height: 96px">
        <img class="cover" alt="" style="display: block; width: 96px; height: 96px; object-fit: cover">
        <img class="contain" alt="" style="display: block; width: 96px; height: 96px; object-fit: contain">
        <img class="true" alt="" style="display: block; width: 192px; height: 97px">`),
    ).toEqual(["picture img.stretched is drawn 96×96, 50 % off its own 96×48"]);
  });

  it("finds a form field under one line high, but not one of a line or a bare field inside a drawn one", async () => {
    const field = "box-sizing: border-box; padding: 8px; border: 1px solid #888; font: 14px/20px sans-serif";
    expect(
      await faultsOf(`
        <textarea class="sliver" style="${field}; height: 18px"></textarea>
        <textarea class="line" style="${field}; height: 38px"></textarea>
        <input class="text" style="${field}; height: 40px">
        <label style="display: block; width: 300px; border: 1px solid #888; border-radius: 12px; padding: 0 14px; background: #eee">
          <input aria-label="Username" style="border: 0; background: none; padding: 0; height: 40px; font: 14px sans-serif; width: 100%">
        </label>`),
    ).toEqual(["field textarea.sliver is 18 px high, under one line of its text"]);
  });

  it("finds a heading drawn on the text above or below it, but not one a step apart or beside it", async () => {
    expect(
      await faultsOf(`
        <div class="tight"><p class="kicker" style="margin: 0">Currency</p><h1 style="margin: 0; font-size: 48px; line-height: 1.02">Sparks</h1><p class="lead" style="margin: 0">Buy once.</p></div>
        <div class="spaced" style="display: grid; gap: 12px"><h1 style="margin: 0; font-size: 48px; line-height: 1.02">Shop</h1><p style="margin: 0">Items from games.</p></div>
        <div style="display: flex; gap: 12px"><h2 style="margin: 0">Side</h2><p style="margin: 0">by side</p></div>`),
    ).toEqual([
      expect.stringMatching(
        /^heading h1 "Sparks" and p\.kicker "Currency" above it are drawn -?[\d.]+ px apart, less than 4 px$/,
      ),
      expect.stringMatching(
        /^heading h1 "Sparks" and p\.lead "Buy once\." below it are drawn -?[\d.]+ px apart, less than 4 px$/,
      ),
    ]);
  });

  it("finds the words of two elements that run together, but not ones spaced by a gap or text between them", async () => {
    expect(
      await faultsOf(`
        <p class="meta"><span>Being made</span><span>12 likes</span></p>
        <p class="flexed" style="display: flex; gap: 8px"><span>Being made</span><span>12 likes</span></p>
        <p class="dotted"><span>Made</span> · <span>3 likes</span></p>
        <p class="price"><span>€</span><span>9.00</span></p>
        <p class="comma"><strong>Ada</strong><span>, Sam</span></p>`),
    ).toEqual([expect.stringMatching(/^span "Being made" and span "12 likes" run together \(0 px apart\)$/)]);
  });

  it("finds controls that draw nothing new when focused by keyboard, radios and checkboxes too", async () => {
    await page.setContent(`<!doctype html>
      <style>
        :focus-visible { outline: 2px solid #0008; outline-offset: 2px }
        input:focus-visible { outline: none; border-color: #0008 }
        input[type=radio] { appearance: none; width: 1rem; height: 1rem; border: 1.5px solid #888; border-radius: 50% }
        input[type=radio]:focus-visible { border-color: #888 }
        .ringed:focus-visible { outline: 2px solid #0008 }
        .field { border: 1px solid #888 }
      </style>
      <button>Ringed</button>
      <label>Reason <input type="radio" name="r"></label>
      <label>Share <input type="checkbox"></label>
      <label>Kept <input type="checkbox" class="ringed"></label>
      <input aria-label="Name" class="field">
      <button disabled>Off</button>`);
    await page.keyboard.press("Tab");
    expect(await page.evaluate(focusFaultsOfPage)).toEqual([
      "input[type=radio] [Reason] draws no change when focused",
      "input[type=checkbox] [Share] draws no change when focused",
    ]);
  });

  it("lists the declarations and rules of a sheet's text that the engine drops, and nothing of one it keeps", async () => {
    await page.setContent('<!doctype html><html style="--tone: red; --gap-size: 4px"><body></body></html>');
    const sheet = `
      /* a comment { with braces } */
      *, *::before { box-sizing: border-box }
      .menu hr { border: 0; border-top: 1px solid var(--tone) }
      .kept { color: red; margin: 0 auto; background: url("data:image/svg+xml;utf8,<svg></svg>") no-repeat; --gap: 4px }
      .nav > button[aria-current=page]::after { text-decoration-line: underline; inset: 0 }
      @media (max-width: 700px) { .kept { padding: 0 var(--gap) } .narrow { colour: red; width: 10px } }
      .bad:not-a-pseudo-class { color: red }
      .after { grid-template-columns: repeat(2, minmax(0, 1fr)) }
      @font-face { font-family: Probe; src: url(probe.woff2) format("woff2"); font-display: swap }
      @keyframes spin { from { transform: rotate(0) } to { transform: rotate(1turn) } }
      .last { width: 10px; height: banana }
      .vars { color: var(--tone); width: var(--tone); margin: var(--gap-size) var(--unknown); padding: var(--missing, 2px) }`;
    expect(await page.evaluate(droppedRulesOfSheet, sheet)).toEqual([
      '.narrow: "colour: red" is dropped',
      "rule .bad:not-a-pseudo-class is dropped",
      '.last: "height: banana" is dropped',
      '.vars: "width: var(--tone)" is dropped as "red"',
    ]);
  });
});
