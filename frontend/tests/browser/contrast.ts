// The contrast check of the browser tests: texts whose colour over their drawn background is below 4.5:1.
import type { Page } from "playwright-core";

export interface ContrastScope {
  /** Where the texts are: the first element that matches, or every one with `every`. */
  selector: string;
  every?: boolean;
  /** With no match: check the whole body, or report it as a failure (else nothing is checked). */
  missing?: "body" | "report";
  /** Texts inside a match of this are not checked. */
  skip: string;
  /** Multiply each text's colour by its ancestors' opacity. */
  dimmed?: boolean;
  /** Texts inside a match of this are checked at their colour's full strength. */
  fullStrength?: string;
}

/** Texts in `scope` whose contrast with their drawn background is below 4.5:1, as "text: ratio". */
export function lowContrast(page: Page, scope: ContrastScope): Promise<string[]> {
  return page.evaluate((options) => {
    const parse = (text: string): number[] => {
      // A mixed colour (color-mix) is given as sRGB fractions.
      const mixed = /color\(srgb ([^)]+)\)/.exec(text);
      if (mixed) {
        const parts = mixed[1]!.split(/[ /]+/).filter(Boolean).map(Number);
        return [parts[0]! * 255, parts[1]! * 255, parts[2]! * 255, parts[3] ?? 1];
      }
      const match = /rgba?\(([^)]+)\)/.exec(text);
      if (!match) return [0, 0, 0, 0];
      const parts = match[1]!
        .split(/[ ,/]+/)
        .filter(Boolean)
        .map(Number);
      return [parts[0]!, parts[1]!, parts[2]!, parts[3] ?? 1];
    };
    const over = (top: number[], under: number[]): number[] => {
      const a = top[3]!;
      return [0, 1, 2].map((i) => top[i]! * a + under[i]! * (1 - a)).concat(1);
    };
    const background = (element: Element | null): number[] => {
      const layers: number[][] = [];
      for (let node = element; node; node = node.parentElement) {
        const colour = parse(getComputedStyle(node).backgroundColor);
        if (colour[3]! > 0) layers.push(colour);
        if (colour[3] === 1) break;
      }
      let result = [255, 255, 255, 1];
      for (const layer of layers.reverse()) result = over(layer, result);
      return result;
    };
    const luminance = (rgb: number[]) => {
      const [r, g, b] = rgb.slice(0, 3).map((v) => {
        const c = v / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
    };
    let roots: Element[];
    if (options.every) {
      roots = [...document.querySelectorAll(options.selector)];
    } else {
      const first = document.querySelector(options.selector);
      roots = first ? [first] : [];
    }
    if (roots.length === 0 && options.missing === "body") roots = [document.body];
    if (roots.length === 0 && options.missing === "report") return [`nothing matches ${options.selector}`];
    const low: string[] = [];
    for (const root of roots) {
      for (const element of root.querySelectorAll("*")) {
        const own = [...element.childNodes].some((node) => node.nodeType === 3 && node.textContent!.trim() !== "");
        if (!own) continue;
        const box = element.getBoundingClientRect();
        const style = getComputedStyle(element);
        if (box.width === 0 || style.visibility === "hidden" || style.opacity === "0") continue;
        if (element.closest(options.skip)) continue;
        if ((element as HTMLButtonElement).disabled) continue;
        const back = background(element);
        const colour = parse(style.color);
        if (options.fullStrength && element.closest(options.fullStrength)) colour[3] = 1;
        if (options.dimmed) {
          // Text in a dimmed ancestor is drawn at that opacity over its background.
          let opacity = 1;
          for (let node: Element | null = element; node; node = node.parentElement) {
            opacity *= Number(getComputedStyle(node).opacity);
          }
          colour[3] = colour[3]! * opacity;
        }
        const fore = over(colour, back);
        const [light, dark] = [luminance(fore), luminance(back)].sort((a, b) => b - a);
        const ratio = (light! + 0.05) / (dark! + 0.05);
        if (ratio < 4.5) low.push(`${element.textContent!.trim().slice(0, 40)}: ${ratio.toFixed(2)}`);
      }
    }
    return low;
  }, scope);
}

/**
 * The contrast of the first match's own text with what is drawn beneath it,
 * as the engine paints them: each ancestor's opacity fades its background
 * and the text alike into what lies under that ancestor. Null with no match.
 */
export function drawnContrast(page: Page, selector: string): Promise<number | null> {
  return page.evaluate((target) => {
    const element = document.querySelector(target);
    if (!element) return null;
    const parse = (text: string): number[] => {
      const mixed = /color\(srgb ([^)]+)\)/.exec(text);
      if (mixed) {
        const parts = mixed[1]!.split(/[ /]+/).filter(Boolean).map(Number);
        return [parts[0]! * 255, parts[1]! * 255, parts[2]! * 255, parts[3] ?? 1];
      }
      const match = /rgba?\(([^)]+)\)/.exec(text);
      if (!match) return [0, 0, 0, 0];
      const parts = match[1]!
        .split(/[ ,/]+/)
        .filter(Boolean)
        .map(Number);
      return [parts[0]!, parts[1]!, parts[2]!, parts[3] ?? 1];
    };
    const mix = (under: number[], top: number[], amount: number) =>
      [0, 1, 2].map((i) => top[i]! * amount + under[i]! * (1 - amount));
    const chain: Element[] = [];
    for (let node: Element | null = element; node; node = node.parentElement) {
      chain.push(node);
      if (parse(getComputedStyle(node).backgroundColor)[3] === 1) break;
    }
    // Outermost first: what lies under each node, and the background drawn inside it.
    let drawn = [255, 255, 255];
    const under: number[][] = [];
    for (const node of [...chain].reverse()) {
      under.push(drawn);
      const layer = parse(getComputedStyle(node).backgroundColor);
      drawn = mix(drawn, layer, layer[3]!);
    }
    const colour = parse(getComputedStyle(element).color);
    let text = mix(drawn, colour, colour[3]!);
    let back = drawn;
    // Innermost first: each node's opacity fades what it drew into what lay under it.
    for (const [at, node] of chain.entries()) {
      const opacity = Number(getComputedStyle(node).opacity);
      const beneath = under[chain.length - 1 - at]!;
      text = mix(beneath, text, opacity);
      back = mix(beneath, back, opacity);
    }
    const luminance = (rgb: number[]) => {
      const [r, g, b] = rgb.map((v) => {
        const c = v / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
    };
    const [light, dark] = [luminance(text), luminance(back)].sort((a, b) => b - a);
    return (light! + 0.05) / (dark! + 0.05);
  }, selector);
}
