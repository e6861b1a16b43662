// What a person sees as broken layout, measured from the boxes the browser
// laid out. It runs inside the page: it may use nothing from outside itself.

/**
 * Layout faults of the page as it is now, one sentence each:
 * - a box past the window, or past the card (a rounded box with a border or
 *   a fill) that holds it, unless a scroller or clipping box between them
 *   holds it instead (or the card scrolls that way itself); text or a
 *   control on its card's border (a bare field in a drawn one is its text);
 * - a header item (the "More" button and the caption buttons among them)
 *   outside the window or off the navigation line;
 * - a palette row whose label runs over more than one line;
 * - an art box smaller than its placeholder: a 16:9 frame of its width
 *   that holds the product mark or the title; an art box's picture that
 *   does not fill it;
 * - a section's heading less than 12 px below the content before it;
 * - a button inside a sentence drawn with a button's padding;
 * - items of one row of a grid list whose titles start at different heights;
 * - a document taller than the window while the body is the scroller (a
 *   scroll into view would move the whole page, header and all);
 * - two in-flow block boxes of one parent that cover each other (but
 *   children of a grid placed in one cell);
 * - a control less than the smallest spacing step (4 px) from a sibling
 *   beside it or from a control above or below it, measured between what
 *   each draws (its fill or border, else its text and pictures);
 * - a picture stretched more than 2 % off its own aspect ratio;
 * - a form field less than one line of its text high inside its padding;
 * - a heading and a text block beside it in its group (a lead below it, a
 *   kicker above it) whose text is drawn closer than the smallest spacing
 *   step (4 px);
 * - two elements side by side whose words run together: nothing between
 *   them, neither drawing a box, and a letter or digit on each side of
 *   their meeting drawn less than 2 px apart ("Being made12 likes").
 *
 * Self-contained, so that the same function runs in any engine: through
 * playwright here, and built to plain JavaScript (layout-check.js) for the
 * desktop program's WebDriver tests.
 */
export function layoutFaultsOfPage(): string[] {
  const faults: string[] = [];
  const slack = 1;
  const name = (element: Element): string => {
    const classes = [...element.classList].slice(0, 3).join(".");
    const text = (element.textContent ?? "").trim().replace(/\s+/g, " ").slice(0, 30);
    const label = element.getAttribute("aria-label");
    return `${element.tagName.toLowerCase()}${classes ? `.${classes}` : ""}${
      label ? ` [${label.slice(0, 30)}]` : text ? ` "${text}"` : ""
    }`;
  };
  const px = (value: number) => Math.round(value * 10) / 10;
  const shown = (element: Element): boolean => {
    const box = element.getBoundingClientRect();
    if (box.width < 1 || box.height < 1) return false;
    if (element.closest(".visually-hidden, .skip-link, dialog:not([open]), [hidden]")) return false;
    const style = getComputedStyle(element);
    return style.visibility !== "hidden" && style.display !== "contents";
  };
  const clips = (style: CSSStyleDeclaration) => style.overflowX !== "visible" || style.overflowY !== "visible";
  const body = document.body;
  const bodyScrolls = ["auto", "scroll"].includes(getComputedStyle(body).overflowY);
  const width = bodyScrolls ? body.clientWidth : document.documentElement.clientWidth;
  const frame = document.querySelector(".shell") ?? body;
  const all = [...body.querySelectorAll("*")].filter(
    (element) => !(element instanceof HTMLScriptElement || element instanceof HTMLStyleElement) && shown(element),
  );
  const popup = "dialog, .menu, [role=menu], [role=tooltip], [role=listbox]";

  // Past the window: nothing but a scroller or clipping box inside the
  // page may hold a box that reaches past the window's sides.
  for (const element of all) {
    const box = element.getBoundingClientRect();
    if (box.left >= -slack && box.right <= width + slack) continue;
    let held = false;
    for (let parent = element.parentElement; parent && parent !== frame; parent = parent.parentElement) {
      const outer = parent.getBoundingClientRect();
      if (clips(getComputedStyle(parent)) && outer.left >= -slack && outer.right <= width + slack) {
        held = true;
        break;
      }
    }
    if (!held) faults.push(`${name(element)} runs past the window (${px(box.left)}–${px(box.right)} of ${width})`);
  }

  // A box that draws itself: a fill or a border.
  const invisible = /rgba\([^)]*,\s*0\)|transparent/;
  const painted = (style: CSSStyleDeclaration) =>
    !invisible.test(style.backgroundColor) ||
    style.backgroundImage !== "none" ||
    (["Top", "Right", "Bottom", "Left"] as const).some(
      (side) => parseFloat(style[`border${side}Width`]) > 0 && !invisible.test(style[`border${side}Color`]),
    );

  // Past its card.
  const isCard = (element: Element): boolean => {
    if (element instanceof HTMLImageElement || element.matches("input, select, textarea, .art, progress")) return false;
    const style = getComputedStyle(element);
    if (parseFloat(style.borderTopLeftRadius) < 6) return false;
    const box = element.getBoundingClientRect();
    if (box.width < 48 || box.height < 32) return false;
    const bordered =
      parseFloat(style.borderTopWidth) > 0 && !/rgba\([^)]*,\s*0\)|transparent/.test(style.borderTopColor);
    const filled = !/rgba\([^)]*,\s*0\)|transparent/.test(style.backgroundColor) || style.backgroundImage !== "none";
    return bordered || filled;
  };
  // A card that scrolls (a tall dialog) holds what lies above or below its
  // window.
  const scrolls = (card: Element) => ["auto", "scroll"].includes(getComputedStyle(card).overflowY);
  for (const card of all.filter(isCard)) {
    const outer = card.getBoundingClientRect();
    const upright = !scrolls(card);
    for (const inner of card.querySelectorAll("*")) {
      if (!shown(inner) || inner.closest(popup)?.contains(card) === false) continue;
      if (inner.closest(popup) && !card.closest(popup)) continue;
      const box = inner.getBoundingClientRect();
      let holder: Element = card;
      for (let parent = inner.parentElement; parent && parent !== card; parent = parent.parentElement) {
        if (clips(getComputedStyle(parent))) {
          holder = parent;
          break;
        }
      }
      if (holder !== card) continue;
      if (getComputedStyle(inner).position === "fixed") continue;
      const past =
        box.left < outer.left - slack ||
        box.right > outer.right + slack ||
        (upright && (box.top < outer.top - slack || box.bottom > outer.bottom + slack));
      if (past) {
        faults.push(
          `${name(inner)} runs past its card ${name(card)} (${px(box.left)},${px(box.top)}–${px(box.right)},${px(box.bottom)} in ${px(outer.left)},${px(outer.top)}–${px(outer.right)},${px(outer.bottom)})`,
        );
      }
    }
  }

  // Text and controls keep off their card's border: a card's content sits
  // inside its padding, unless a control runs across the whole card.
  const clear = 2;
  for (const card of all.filter(isCard)) {
    const style = getComputedStyle(card);
    const outer = card.getBoundingClientRect();
    const inner = {
      left: outer.left + parseFloat(style.borderLeftWidth) + clear,
      right: outer.right - parseFloat(style.borderRightWidth) - clear,
      top: outer.top + parseFloat(style.borderTopWidth) + clear,
      bottom: outer.bottom - parseFloat(style.borderBottomWidth) - clear,
    };
    const upright = !scrolls(card);
    const touches = (box: DOMRect) =>
      box.left < inner.left - 0.5 ||
      box.right > inner.right + 0.5 ||
      (upright && (box.top < inner.top - 0.5 || box.bottom > inner.bottom + 0.5));
    const within = (element: Element) => {
      // Content of a nested card or a scroller is that box's own matter.
      for (let parent = element.parentElement; parent && parent !== card; parent = parent.parentElement) {
        if (isCard(parent) || clips(getComputedStyle(parent))) return false;
      }
      return !element.closest(popup) || !!card.closest(popup);
    };
    for (const control of card.querySelectorAll("button, input, select, textarea")) {
      if (!shown(control) || !within(control) || isCard(control)) continue;
      // A bare field inside a drawn one (a search pill) is the pill's text.
      if (control.matches("input, select, textarea") && !painted(getComputedStyle(control))) continue;
      const box = control.getBoundingClientRect();
      // A row across the card (a list's entry) or a picture's button fills it.
      if (box.width >= outer.width - 4) continue;
      if (touches(box)) faults.push(`${name(control)} touches the border of its card ${name(card)}`);
    }
    const walker = document.createTreeWalker(card, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const parent = node.parentElement!;
      if (node.textContent!.trim() === "" || !shown(parent) || !within(parent)) continue;
      // A control's own text is drawn with the control.
      const control = parent.closest("button, input, select, textarea");
      if (control && control !== card && card.contains(control)) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const box = range.getBoundingClientRect();
      if (box.width > 0 && touches(box))
        faults.push(`text ${name(parent)} touches the border of its card ${name(card)}`);
    }
  }

  // The header's items: inside the window, on the navigation line.
  const header = document.querySelector(".app-header");
  if (header && shown(header)) {
    const line = header.getBoundingClientRect();
    const middle = (line.top + line.bottom) / 2;
    const items = header.querySelectorAll(
      ".logo, .app-nav > button, .nav-more > button, .header-actions > *, .header-actions .palette-trigger, .caption-button",
    );
    for (const item of items) {
      if (!shown(item) || item.closest("dialog")) continue;
      const box = item.getBoundingClientRect();
      if (box.left < -slack || box.right > width + slack) {
        faults.push(`header item ${name(item)} is outside the window (${px(box.left)}–${px(box.right)} of ${width})`);
      }
      // What the item draws: its text and icons.
      const marks: DOMRect[] = [];
      const walker = document.createTreeWalker(item, NodeFilter.SHOW_TEXT);
      // A badge (placed on the item's corner) is not what sits on the line.
      const badge = (element: Element) => getComputedStyle(element).position === "absolute";
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.textContent!.trim() === "" || !shown(node.parentElement!) || badge(node.parentElement!)) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        marks.push(...range.getClientRects());
      }
      for (const icon of item.querySelectorAll("svg, img")) {
        if (shown(icon) && !badge(icon)) marks.push(icon.getBoundingClientRect());
      }
      if (marks.length === 0) marks.push(box);
      const top = Math.min(...marks.map((mark) => mark.top));
      const bottom = Math.max(...marks.map((mark) => mark.bottom));
      if (box.top < line.top - slack || box.bottom > line.bottom + slack || Math.abs((top + bottom) / 2 - middle) > 3) {
        faults.push(
          `header item ${name(item)} is off the navigation line (drawn ${px(top)}–${px(bottom)}, line ${px(line.top)}–${px(line.bottom)})`,
        );
      }
    }
  }

  // Palette rows: the label on one line.
  for (const row of document.querySelectorAll(".palette-row")) {
    const text = row.querySelector(".palette-text");
    if (!text || !shown(text)) continue;
    const tops = new Set<number>();
    const walker = document.createTreeWalker(text, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.parentElement!.closest(".palette-count") || node.textContent!.trim() === "") continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const rect of range.getClientRects()) tops.add(Math.round(rect.top / 4));
    }
    if (tops.size > 1) faults.push(`palette row ${name(row)} takes ${tops.size} lines`);
  }

  // Art boxes: at least their placeholder.
  for (const art of document.querySelectorAll(".art")) {
    if (!shown(art)) continue;
    const box = art.getBoundingClientRect();
    const least = (box.width * 9) / 16;
    if (box.height < least - slack) {
      faults.push(`art ${name(art)} is ${px(box.width)}×${px(box.height)}, less than its placeholder`);
      continue;
    }
    for (const part of art.querySelectorAll(":scope > img.vantor-mark, :scope > span")) {
      const inner = part.getBoundingClientRect();
      if (
        inner.left < box.left - slack ||
        inner.right > box.right + slack ||
        inner.top < box.top - slack ||
        inner.bottom > box.bottom + slack
      ) {
        faults.push(`art ${name(art)} cuts its placeholder ${name(part)}`);
      }
    }
  }

  // Art's picture: the whole box, whatever the picture's own shape.
  for (const art of document.querySelectorAll(".art, .catalog-art")) {
    if (!shown(art)) continue;
    const box = art.getBoundingClientRect();
    for (const part of art.querySelectorAll(":scope > img:not(.vantor-mark)")) {
      const inner = part.getBoundingClientRect();
      if (
        Math.abs(inner.left - box.left) > slack ||
        Math.abs(inner.right - box.right) > slack ||
        Math.abs(inner.top - box.top) > slack ||
        Math.abs(inner.bottom - box.bottom) > slack
      ) {
        faults.push(
          `art ${name(art)}'s picture is ${px(inner.left)},${px(inner.top)}–${px(inner.right)},${px(inner.bottom)} in a box of ${px(box.left)},${px(box.top)}–${px(box.right)},${px(box.bottom)}`,
        );
      }
    }
  }

  // A section under the content before it: its heading keeps clear of
  // that content, as the sections of a page do.
  for (const heading of document.querySelectorAll(
    "section > h2:first-child, section > .module-head:first-child > h2",
  )) {
    const section = heading.closest("section")!;
    const before = section.previousElementSibling;
    if (!shown(heading) || !before || !shown(before) || section.closest(popup)) continue;
    const above = before.getBoundingClientRect();
    const box = heading.getBoundingClientRect();
    // Only a section stacked below, not one beside it.
    if (above.right <= box.left || above.left >= box.right || above.top >= box.top) continue;
    if (box.top - above.bottom < 12) {
      faults.push(`section ${name(section)} starts ${px(box.top - above.bottom)} px below ${name(before)}`);
    }
  }

  // Buttons inside sentences: drawn as text.
  for (const button of all) {
    if (!button.matches("button, a")) continue;
    const parent = button.parentElement;
    if (!parent || !parent.matches("p, li, dd, span") || parent.matches("li:has(> button:only-child)")) continue;
    const inSentence = [...parent.childNodes].some(
      (node) => node.nodeType === Node.TEXT_NODE && /[\p{L}\p{N}]/u.test(node.textContent ?? ""),
    );
    if (!inSentence) continue;
    const style = getComputedStyle(button);
    const padded = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
    const tall = button.getBoundingClientRect().height;
    const lineHeight = parseFloat(getComputedStyle(parent).lineHeight) || parseFloat(style.fontSize) * 1.6;
    if (padded > 0.5 || tall > lineHeight * 1.25 + slack) {
      faults.push(`${name(button)} in a sentence has button padding (${px(padded)} px, ${px(tall)} px tall)`);
    }
  }

  // Items of one row of a grid list: their titles at one height.
  for (const list of all) {
    if (!list.matches("ol, ul") || getComputedStyle(list).display !== "grid") continue;
    const rows = new Map<number, number[]>();
    for (const item of list.children) {
      const title = item.querySelector("strong, h2, h3, h4");
      if (!title || !shown(item)) continue;
      const row = Math.round(item.getBoundingClientRect().top);
      rows.set(row, [...(rows.get(row) ?? []), title.getBoundingClientRect().top]);
    }
    for (const tops of rows.values()) {
      if (tops.length > 1 && Math.max(...tops) - Math.min(...tops) > 2) {
        faults.push(`${name(list)}: titles of one row start at ${tops.map(px).join(", ")}`);
      }
    }
  }

  // The document: the window's height while the body scrolls.
  if (bodyScrolls) {
    const tall = document.documentElement.scrollHeight;
    if (tall > innerHeight + slack) faults.push(`the document is ${tall} px tall in a ${innerHeight} px window`);
  }

  // Siblings side by side: no two in-flow boxes of one parent cover each
  // other (a rail over the column beside it, a button over its text).
  const inFlow = (element: Element) => {
    const position = getComputedStyle(element).position;
    return position === "static" || position === "relative";
  };
  // An inline box's rectangle spans every line it wraps over.
  const inline = (element: Element) => getComputedStyle(element).display === "inline";
  // A grid's children placed in one cell on purpose (text over a picture).
  const stacked = (a: Element, b: Element) => {
    const one = getComputedStyle(a);
    const other = getComputedStyle(b);
    return (
      one.gridRowStart !== "auto" &&
      one.gridRowStart === other.gridRowStart &&
      one.gridColumnStart === other.gridColumnStart
    );
  };
  const overlap = (a: DOMRect, b: DOMRect) => ({
    x: Math.min(a.right, b.right) - Math.max(a.left, b.left),
    y: Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top),
  });
  const listed = new Set(all);
  // Boxes of the page's own layout: a picture's shapes are the picture's.
  const parents = new Set(
    all.map((element) => element.parentElement).filter((parent) => parent instanceof HTMLElement),
  );
  for (const parent of parents) {
    const children = [...parent.children].filter(
      (child) => child instanceof HTMLElement && shown(child) && inFlow(child) && !inline(child) && listed.has(child),
    );
    const boxes = children.map((child) => child.getBoundingClientRect());
    for (let i = 0; i < children.length; i += 1) {
      for (let j = i + 1; j < children.length; j += 1) {
        const { x, y } = overlap(boxes[i]!, boxes[j]!);
        if (x > slack && y > slack && !stacked(children[i]!, children[j]!)) {
          faults.push(`${name(children[i]!)} overlaps ${name(children[j]!)} by ${px(x)}×${px(y)} px`);
        }
      }
    }
  }

  // Controls keep the theme's smallest spacing step from what is beside
  // them: two buttons (or a button and its caption) drawn 0 px apart read as
  // one. What counts is what is drawn: a box with a fill or a border, else
  // its text and pictures (a tab without a fill is its label).
  const step = 4;
  const control = "button, input, select, textarea, a.button, [role=button]";
  const drawn = (element: Element): DOMRect | null => {
    if (element.matches("img, svg, input, select, textarea") || painted(getComputedStyle(element)))
      return element.getBoundingClientRect();
    const parts: DOMRect[] = [];
    for (const node of element.childNodes) {
      if (node instanceof Element) {
        if (!shown(node)) continue;
        const part = drawn(node);
        if (part) parts.push(part);
      } else if (node.nodeType === Node.TEXT_NODE && (node.textContent ?? "").trim() !== "") {
        const range = document.createRange();
        range.selectNodeContents(node);
        parts.push(range.getBoundingClientRect());
      }
    }
    const real = parts.filter((part) => part.width > 0 && part.height > 0);
    if (real.length === 0) return null;
    const left = Math.min(...real.map((part) => part.left));
    const top = Math.min(...real.map((part) => part.top));
    return new DOMRect(
      left,
      top,
      Math.max(...real.map((part) => part.right)) - left,
      Math.max(...real.map((part) => part.bottom)) - top,
    );
  };
  for (const parent of parents) {
    if (parent.matches("label")) continue;
    const children = [...parent.children].filter(
      (child) => child instanceof HTMLElement && shown(child) && inFlow(child) && listed.has(child),
    );
    if (children.length < 2 || !children.some((child) => child.matches(control))) continue;
    const boxes = children.map(drawn);
    for (let i = 0; i < children.length; i += 1) {
      for (let j = i + 1; j < children.length; j += 1) {
        const a = children[i]!;
        const b = children[j]!;
        const one = boxes[i];
        const other = boxes[j];
        const controls = Number(a.matches(control)) + Number(b.matches(control));
        if (!one || !other || controls === 0) continue;
        const { x, y } = overlap(one, other);
        // Beside each other on a line; one above the other counts between
        // two controls (a caption's line height already spaces it).
        const gap = y > slack ? -x : x > slack && controls === 2 ? -y : null;
        if (gap !== null && gap > -slack && gap < step - 0.5) {
          faults.push(`${name(a)} and ${name(b)} are ${px(Math.max(gap, 0))} px apart, less than ${step} px`);
        }
      }
    }
  }

  // Pictures at their own shape: a picture stretched to another aspect
  // ratio than its own (a fitted or cropped one keeps its shape).
  for (const picture of all) {
    if (!(picture instanceof HTMLImageElement) || !picture.complete || picture.naturalHeight === 0) continue;
    if (/\.svg(\?|#|$)|^data:image\/svg/.test(picture.currentSrc)) continue;
    const style = getComputedStyle(picture);
    if (style.objectFit !== "fill") continue;
    const box = picture.getBoundingClientRect();
    const drawnWidth =
      box.width -
      parseFloat(style.paddingLeft) -
      parseFloat(style.paddingRight) -
      parseFloat(style.borderLeftWidth) -
      parseFloat(style.borderRightWidth);
    const drawnHeight =
      box.height -
      parseFloat(style.paddingTop) -
      parseFloat(style.paddingBottom) -
      parseFloat(style.borderTopWidth) -
      parseFloat(style.borderBottomWidth);
    const natural = picture.naturalWidth / picture.naturalHeight;
    const expected = drawnWidth / natural;
    if (Math.abs(drawnHeight - expected) > Math.max(1, expected * 0.02)) {
      faults.push(
        `picture ${name(picture)} is drawn ${px(drawnWidth)}×${px(drawnHeight)}, ${Math.round(
          Math.abs(drawnWidth / drawnHeight / natural - 1) * 100,
        )} % off its own ${picture.naturalWidth}×${picture.naturalHeight}`,
      );
    }
  }

  // Form fields: at least one line of text high inside their padding.
  for (const field of all) {
    if (!field.matches("textarea, select, input")) continue;
    if (field instanceof HTMLInputElement && !/^(text|email|password|search|number|tel|url)$/.test(field.type))
      continue;
    const style = getComputedStyle(field);
    const line = parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.2;
    const inner = field.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
    if (inner < line - slack) {
      faults.push(
        `field ${name(field)} is ${px(field.getBoundingClientRect().height)} px high, under one line of its text`,
      );
    }
  }

  // Words of two elements side by side run together: the last letter of
  // one and the first of the next, with no text between them, drawn next
  // to each other on one line.
  const edgeBox = (element: Element, last: boolean): { box: DOMRect; char: string } | null => {
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    const nodes: Text[] = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if ((node.textContent ?? "").trim() !== "" && shown(node.parentElement!)) nodes.push(node as Text);
    }
    const node = last ? nodes.at(-1) : nodes[0];
    if (!node) return null;
    const text = node.textContent!;
    const index = last ? text.trimEnd().length - 1 : text.length - text.trimStart().length;
    if (last ? index + 1 < text.length : index > 0) return null;
    const range = document.createRange();
    range.setStart(node, index);
    range.setEnd(node, index + 1);
    return { box: range.getBoundingClientRect(), char: text[index]! };
  };
  const word = /[\p{L}\p{N}]/u;
  for (const parent of parents) {
    const nodes = [...parent.childNodes];
    for (let i = 0; i + 1 < nodes.length; i += 1) {
      const one = nodes[i]!;
      const other = nodes[i + 1]!;
      if (!(one instanceof Element) || !(other instanceof Element) || !listed.has(one) || !listed.has(other)) continue;
      if (painted(getComputedStyle(one)) || painted(getComputedStyle(other))) continue;
      const end = edgeBox(one, true);
      const start = edgeBox(other, false);
      if (!end || !start || !word.test(end.char) || !word.test(start.char)) continue;
      const sameLine = Math.min(end.box.bottom, start.box.bottom) - Math.max(end.box.top, start.box.top) > 1;
      const gap = start.box.left - end.box.right;
      if (sameLine && gap > -slack && gap < 2) {
        faults.push(`${name(one)} and ${name(other)} run together (${px(Math.max(gap, 0))} px apart)`);
      }
    }
  }

  // A heading group: a heading and the text blocks just above and below
  // it in one parent, a spacing step apart at least: their boxes, or the
  // text drawn in them (a large heading's letters reach past its tight line
  // box, a tall line box spaces its text inside).
  const textBox = (element: Element): DOMRect | null => {
    const range = document.createRange();
    range.selectNodeContents(element);
    const lines = [...range.getClientRects()].filter((line) => line.width > 0 && line.height > 0);
    if (lines.length === 0) return null;
    const top = Math.min(...lines.map((line) => line.top));
    const bottom = Math.max(...lines.map((line) => line.bottom));
    const left = Math.min(...lines.map((line) => line.left));
    return new DOMRect(left, top, Math.max(...lines.map((line) => line.right)) - left, bottom - top);
  };
  const textBlock = (element: Element | null): element is Element =>
    !!element &&
    listed.has(element) &&
    inFlow(element) &&
    !inline(element) &&
    !element.matches(`${control}, label, img, svg, ul, ol, form, section, nav`) &&
    !element.querySelector(control) &&
    (element.textContent ?? "").trim() !== "";
  for (const heading of all) {
    if (!heading.matches("h1, h2, h3") || heading.closest(popup + ", .palette")) continue;
    const own = textBox(heading);
    if (!own) continue;
    for (const neighbour of [heading.previousElementSibling, heading.nextElementSibling]) {
      if (!textBlock(neighbour)) continue;
      const other = textBox(neighbour);
      if (!other || other.left >= own.right || other.right <= own.left) continue;
      const below = neighbour === heading.nextElementSibling;
      // Apart when their boxes are, or their text is: a tall line box
      // spaces text that its box does not.
      const outer = heading.getBoundingClientRect();
      const next = neighbour.getBoundingClientRect();
      const boxes = below ? next.top - outer.bottom : outer.top - next.bottom;
      const gap = Math.max(boxes, below ? other.top - own.bottom : own.top - other.bottom);
      if (gap < step - 0.5) {
        faults.push(
          `heading ${name(heading)} and ${name(neighbour)} ${below ? "below" : "above"} it are drawn ${px(gap)} px apart, less than ${step} px`,
        );
      }
    }
  }

  return faults;
}

/**
 * Controls that draw nothing new when they take keyboard focus, one
 * sentence each: every focusable control that a person can reach (inside
 * the open modal dialog while there is one) is focused in turn as a key
 * press would focus it, and what it and its parent draw (outline, borders,
 * shadow, fill, text colour and underline) is compared with before. The
 * caller makes the last input a key press first, so that an engine without
 * focusVisible in its focus options still counts the focus as the
 * keyboard's. Self-contained, as layoutFaultsOfPage.
 */
export function focusFaultsOfPage(): string[] {
  const faults: string[] = [];
  const name = (element: Element): string => {
    const classes = [...element.classList].slice(0, 3).join(".");
    const text = (element.textContent ?? "").trim().replace(/\s+/g, " ").slice(0, 30);
    const label = element.getAttribute("aria-label") ?? (element as HTMLInputElement).labels?.[0]?.textContent?.trim();
    const type = element instanceof HTMLInputElement ? `[type=${element.type}]` : "";
    return `${element.tagName.toLowerCase()}${type}${classes ? `.${classes}` : ""}${
      label ? ` [${label.slice(0, 30)}]` : text ? ` "${text}"` : ""
    }`;
  };
  const invisible = (color: string) => /rgba\([^)]*,\s*0\)|transparent/.test(color);
  // What a box draws that focus may change; a border only where one is drawn.
  const drawing = (element: Element): string => {
    const style = getComputedStyle(element);
    const outline =
      style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0 && !invisible(style.outlineColor)
        ? `${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor} ${style.outlineOffset}`
        : "none";
    const borders = (["Top", "Right", "Bottom", "Left"] as const).map((side) =>
      style[`border${side}Style`] !== "none" && parseFloat(style[`border${side}Width`]) > 0
        ? `${style[`border${side}Width`]} ${style[`border${side}Color`]}`
        : "-",
    );
    return [outline, ...borders, style.boxShadow, style.backgroundColor, style.color, style.textDecorationLine].join(
      "|",
    );
  };
  const shown = (element: Element): boolean => {
    const box = element.getBoundingClientRect();
    if (box.width < 1 || box.height < 1) return false;
    if (element.closest(".visually-hidden, .skip-link, dialog:not([open]), [hidden], [inert]")) return false;
    return getComputedStyle(element).visibility !== "hidden";
  };
  const modal = [...document.querySelectorAll("dialog[open]")].find((dialog) => dialog.matches(":modal"));
  const scope = modal ?? document.body;
  const focusable =
    "a[href], button, input:not([type=hidden]), select, textarea, summary, [tabindex]:not([tabindex='-1'])";
  const controls = [...scope.querySelectorAll<HTMLElement>(focusable)].filter(
    (element) => !element.matches(":disabled") && element.tabIndex >= 0 && shown(element),
  );
  const before = document.activeElement;
  let keyboard = true;
  for (const element of controls) {
    (document.activeElement as HTMLElement | null)?.blur?.();
    const parent = element.parentElement ?? element;
    const idle = drawing(element) + drawing(parent);
    element.focus({ preventScroll: true, focusVisible: true } as FocusOptions);
    if (document.activeElement !== element) continue;
    if (!element.matches(":focus-visible")) {
      keyboard = false;
      continue;
    }
    if (drawing(element) + drawing(parent) === idle) faults.push(`${name(element)} draws no change when focused`);
  }
  (document.activeElement as HTMLElement | null)?.blur?.();
  (before as HTMLElement | null)?.focus?.({ preventScroll: true });
  if (!keyboard) faults.push("the engine did not take the focus as the keyboard's");
  return faults;
}

/**
 * Declarations and rules of a style sheet's text that the engine drops, one
 * sentence each: the text read as the sheet's author wrote it, against the
 * rules the engine keeps of the same text (a constructed sheet, applied to
 * nothing). A declaration is kept when the engine's rule holds its property
 * or every longhand the engine makes of it (or a later declaration of the
 * rule sets that longhand); a rule is kept when the engine holds a rule of
 * its kind (and selector) in its place. A value with variables is kept at
 * parse time whatever it holds: it is also read with the variables of the
 * document's root put in (or their fallbacks), as the engine does when it
 * computes the style, where a value it cannot read is dropped.
 */
export function droppedRulesOfSheet(text: string): string[] {
  interface Declaration {
    property: string;
    value: string;
  }
  interface Rule {
    prelude: string;
    declarations: Declaration[];
    rules: Rule[];
  }
  const source = text.replace(/\/\*[\s\S]*?\*\//g, "");
  let at = 0;
  // The end of what starts at `at`: the first of `stops` outside strings,
  // brackets and parentheses.
  const scan = (stops: string): number => {
    let depth = 0;
    for (let i = at; i < source.length; i += 1) {
      const char = source[i]!;
      if (char === '"' || char === "'") {
        for (i += 1; i < source.length && source[i] !== char; i += 1) if (source[i] === "\\") i += 1;
      } else if (char === "(" || char === "[") depth += 1;
      else if (char === ")" || char === "]") depth -= 1;
      else if (depth === 0 && stops.includes(char)) return i;
    }
    return source.length;
  };
  const block = (): Rule[] & { declarations: Declaration[] } => {
    const rules = [] as unknown as Rule[] & { declarations: Declaration[] };
    rules.declarations = [];
    while (at < source.length) {
      const end = scan(";{}");
      const piece = source.slice(at, end).trim();
      const stop = source[end];
      if (stop === "{") {
        at = end + 1;
        const inner = block();
        rules.push({ prelude: piece, declarations: inner.declarations, rules: [...inner] });
        continue;
      }
      at = end + 1;
      if (piece !== "") {
        const colon = piece.indexOf(":");
        if (piece.startsWith("@")) rules.push({ prelude: piece, declarations: [], rules: [] });
        else if (colon > 0)
          rules.declarations.push({
            property: piece.slice(0, colon).trim().toLowerCase(),
            value: piece
              .slice(colon + 1)
              .replace(/!\s*important\s*$/i, "")
              .trim(),
          });
      }
      if (stop === "}" || stop === undefined) break;
    }
    return rules;
  };
  const written = [...block()];

  const sheet = new CSSStyleSheet();
  sheet.replaceSync(text);
  // The engine's own spelling of a selector: no spaces or quotes, one colon
  // before a pseudo-element, no "*" before a simple selector.
  const selector = (value: string) =>
    value
      .toLowerCase()
      .replace(/\s+/g, "")
      .replace(/["']/g, "")
      .replace(/::/g, ":")
      .replace(/\*(?=[:.[#])/g, "");
  const kind = (prelude: string) => (prelude.startsWith("@") ? /^@[\w-]+/.exec(prelude)![0].toLowerCase() : "rule");
  const kinds: Record<string, string> = {
    "@media": "CSSMediaRule",
    "@supports": "CSSSupportsRule",
    "@container": "CSSContainerRule",
    "@font-face": "CSSFontFaceRule",
    "@keyframes": "CSSKeyframesRule",
    "@layer": "CSSLayer",
    "@property": "CSSPropertyRule",
    "@page": "CSSPageRule",
    "@import": "CSSImportRule",
    "@font-feature-values": "CSSFontFeatureValuesRule",
    "@counter-style": "CSSCounterStyleRule",
    "@scope": "CSSScopeRule",
    "@starting-style": "CSSStartingStyleRule",
  };
  const keyframe = (value: string) =>
    value
      .split(",")
      .map((part) => ({ from: "0%", to: "100%" })[part.trim().toLowerCase()] ?? part.trim())
      .join(",");
  const matches = (rule: Rule, kept: CSSRule | undefined, inKeyframes: boolean): boolean => {
    if (!kept) return false;
    if (inKeyframes) return kept instanceof CSSKeyframeRule && keyframe(kept.keyText) === keyframe(rule.prelude);
    const type = kind(rule.prelude);
    if (type === "rule") return kept instanceof CSSStyleRule && selector(kept.selectorText) === selector(rule.prelude);
    return kept.constructor.name.startsWith(kinds[type] ?? "?");
  };
  // A value with the root's variables put in, or null where one is unknown.
  const root = getComputedStyle(document.documentElement);
  const substitute = (value: string, depth = 0): string | null => {
    const start = value.indexOf("var(");
    if (start < 0) return value;
    if (depth > 16) return null;
    let end = start + 4;
    for (let open = 1; end < value.length && open > 0; end += 1) {
      if (value[end] === "(") open += 1;
      else if (value[end] === ")") open -= 1;
    }
    const inner = value.slice(start + 4, end - 1);
    const comma = inner.indexOf(",");
    const name = (comma < 0 ? inner : inner.slice(0, comma)).trim();
    const known = root.getPropertyValue(name).trim();
    const replacement = known !== "" ? known : comma < 0 ? null : inner.slice(comma + 1).trim();
    if (replacement === null) return null;
    return substitute(value.slice(0, start) + replacement + value.slice(end), depth + 1);
  };
  const faults: string[] = [];
  const descriptors = (rule: Rule, kept: CSSRule) =>
    kept instanceof CSSFontFaceRule || kept instanceof CSSPageRule || rule.prelude.startsWith("@property");
  const compare = (rules: Rule[], list: CSSRuleList | undefined, inKeyframes: boolean) => {
    const kept = list ? [...list] : [];
    let j = 0;
    rules.forEach((rule, i) => {
      if (/^@(charset|import|namespace)\b/i.test(rule.prelude)) return;
      const where = rule.prelude.replace(/\s+/g, " ").slice(0, 80);
      let partner = kept[j];
      if (!matches(rule, partner, inKeyframes)) {
        // Dropped whole when the next rule takes its place; else the
        // engine rewrote its selector (a list it forgave in part).
        const next = rules[i + 1];
        if (!partner || (next && matches(next, partner, inKeyframes))) {
          faults.push(`rule ${where} is dropped`);
          return;
        }
        if (kind(rule.prelude) !== "rule" || !(partner instanceof CSSStyleRule)) {
          faults.push(`rule ${where} is dropped`);
          return;
        }
        faults.push(`rule ${where} is kept as ${partner.selectorText}`);
      }
      j += 1;
      partner = partner!;
      const style = (partner as CSSRule & { style?: CSSStyleDeclaration }).style;
      if (style) {
        const longhandsOf = (property: string, value: string) => {
          const probe = document.createElement("div").style;
          probe.setProperty(property, value);
          return [...probe];
        };
        rule.declarations.forEach(({ property, value }, k) => {
          const plain = !property.startsWith("--") && !descriptors(rule, partner);
          let held = style.getPropertyValue(property) !== "";
          if (!held && plain) {
            const later = new Set(
              rule.declarations.slice(k + 1).flatMap((other) => longhandsOf(other.property, other.value)),
            );
            const longhands = longhandsOf(property, value);
            held =
              longhands.length > 0 &&
              longhands.every((longhand) => style.getPropertyValue(longhand) !== "" || later.has(longhand));
          }
          if (!held) {
            faults.push(`${where}: "${property}: ${value.slice(0, 60)}" is dropped`);
            return;
          }
          if (plain && value.includes("var(")) {
            const resolved = substitute(value);
            if (resolved !== null && !CSS.supports(property, resolved)) {
              faults.push(`${where}: "${property}: ${value.slice(0, 60)}" is dropped as "${resolved.slice(0, 60)}"`);
            }
          }
        });
      }
      if (rule.rules.length > 0) {
        compare(
          rule.rules,
          (partner as CSSRule & { cssRules?: CSSRuleList }).cssRules,
          partner instanceof CSSKeyframesRule,
        );
      }
    });
  };
  compare(written, sheet.cssRules, false);
  return faults;
}

/**
 * How the page's boxes are laid out, as far as its style sheets decide it:
 * for each kind of shown element (its tag and classes, under its parents'),
 * the layout properties it takes from the sheets (display, spacing, sizes
 * of text, borders' widths, radii), every distinct set of them (a grid's
 * tracks, which a carousel sets from its width as it settles, are not). Two
 * looks of one view compare equal when the same sheets reached it, whatever
 * else the page holds; colours and outlines, which hover and focus change,
 * are not in it. Self-contained, as layoutFaultsOfPage.
 */
export function lookOfPage(): Record<string, string> {
  const properties = [
    "display",
    "position",
    "float",
    "box-sizing",
    "list-style-type",
    "margin-top",
    "margin-right",
    "margin-bottom",
    "margin-left",
    "padding-top",
    "padding-right",
    "padding-bottom",
    "padding-left",
    "border-top-width",
    "border-right-width",
    "border-bottom-width",
    "border-left-width",
    "border-top-left-radius",
    "font-family",
    "font-size",
    "font-weight",
    "line-height",
    "letter-spacing",
    "text-align",
    "text-transform",
    "white-space",
    "row-gap",
    "column-gap",
    "flex-direction",
    "flex-wrap",
    "align-items",
    "justify-content",
    "object-fit",
    "aspect-ratio",
    "max-width",
    "max-height",
    "overflow-x",
    "overflow-y",
  ];
  const key = (element: Element): string => {
    const parts: string[] = [];
    for (let node: Element | null = element; node && node !== document.body; node = node.parentElement) {
      const classes = [...node.classList].sort().join(".");
      parts.unshift(`${node.tagName.toLowerCase()}${classes ? `.${classes}` : ""}`);
    }
    return parts.join(" > ");
  };
  const looks = new Map<string, Set<string>>();
  for (const element of document.body.querySelectorAll("*")) {
    if (element instanceof HTMLScriptElement || element instanceof HTMLStyleElement) continue;
    if (element.closest("svg") && !(element instanceof SVGSVGElement)) continue;
    const box = element.getBoundingClientRect();
    if (box.width < 1 || box.height < 1 || element.closest("dialog:not([open]), [hidden]")) continue;
    const style = getComputedStyle(element);
    const look = properties.map((property) => `${property}: ${style.getPropertyValue(property)}`).join("; ");
    const name = key(element);
    looks.set(name, (looks.get(name) ?? new Set()).add(look));
  }
  return Object.fromEntries([...looks].map(([name, set]) => [name, [...set].sort().join(" / ")]));
}

/**
 * The kinds of element drawn otherwise in `first` (a view opened first in a
 * fresh page) than in `later` (the same view opened after others), one
 * sentence each with the properties that differ; kinds in only one of them
 * are content, not looks, and left out.
 */
export function lookDifferences(first: Record<string, string>, later: Record<string, string>): string[] {
  const differences: string[] = [];
  for (const [name, look] of Object.entries(first)) {
    const other = later[name];
    if (other === undefined || other === look) continue;
    const tail = name.split(" > ").slice(-2).join(" > ");
    const one = look.split(" / ");
    const two = other.split(" / ");
    if (one.length === 1 && two.length === 1) {
      const before = new Set(two[0]!.split("; "));
      const changed = one[0]!.split("; ").filter((part) => !before.has(part));
      const was = new Map(two[0]!.split("; ").map((part) => [part.split(": ")[0], part.split(": ")[1]]));
      const text = changed.map((part) => `${part} (${was.get(part.split(": ")[0]) ?? "?"} after other views)`);
      differences.push(`${tail} opened first: ${text.slice(0, 4).join(", ")}`);
    } else {
      const before = new Set(two[0]!.split("; "));
      const changed = one
        .filter((part) => !two.includes(part))
        .flatMap((part) => part.split("; ").filter((item) => !before.has(item)));
      differences.push(
        `${tail} opened first is drawn in ${one.length} ways, after other views in ${two.length}: ${[...new Set(changed)].slice(0, 4).join(", ")}`,
      );
    }
  }
  return differences;
}

/** A picture's pixels, four bytes (red, green, blue, alpha) each, row by row. */
export interface Picture {
  width: number;
  height: number;
  data: ArrayLike<number>;
}

/** A box in a picture's pixels. */
export interface PictureBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The pixels of a PNG given as base64 text (a WebDriver screenshot), read by
 * the engine itself: what the focus tests' own reader of pictures is held
 * to. Self-contained, as layoutFaultsOfPage.
 */
export async function pictureOfPng(base64: string): Promise<Picture> {
  const image = new Image();
  image.src = `data:image/png;base64,${base64}`;
  await image.decode();
  const canvas = document.createElement("canvas");
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext("2d")!;
  context.drawImage(image, 0, 0);
  const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
  return { width: canvas.width, height: canvas.height, data: [...data] };
}
