// Every module brings the style sheets of the classes it draws: a sheet
// comes with a view's code only when something that view imports imports
// it, so a view whose rules live in another view's sheet looks right only
// after that other view has been opened once. Read from the sources: each
// module's own static imports (a dynamic import is another chunk), the
// classes it names, and the rules of every sheet that name only such
// classes.
import { existsSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { sourceFiles, sourceRoot } from "../support/sources";

const root = sourceRoot;
const entry = join(root, "main.tsx");

const sources = sourceFiles(/\.(tsx?|css)$/);
const text = new Map(sources.map((path) => [path, readFileSync(path, "utf8")]));

function resolveImport(from: string, specifier: string): string | null {
  if (!specifier.startsWith(".")) return null;
  const base = resolve(dirname(from), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")]) {
    if (text.has(candidate)) return candidate;
  }
  return existsSync(base) ? base : null;
}

/** What a module imports statically (types aside): its modules and sheets. */
function staticImports(path: string): string[] {
  const source = text.get(path)!;
  const found: string[] = [];
  const pattern = /^\s*(?:import|export)\s+(type\s+)?(?:[^'"`;]*?\s+from\s+)?["']([^"']+)["']/gm;
  for (const match of source.matchAll(pattern)) {
    if (match[1]) continue;
    const target = resolveImport(path, match[2]!);
    if (target) found.push(target);
  }
  return found;
}

function closure(start: string): Set<string> {
  const seen = new Set<string>();
  const stack = [start];
  while (stack.length > 0) {
    const path = stack.pop()!;
    if (seen.has(path) || !text.has(path)) continue;
    seen.add(path);
    if (!path.endsWith(".css")) stack.push(...staticImports(path));
  }
  return seen;
}

/** The class names a module writes into its markup: the strings of its class attributes and class variables. */
function classesOf(path: string): Set<string> {
  const source = text.get(path)!;
  const found = new Set<string>();
  const words = (value: string) => {
    for (const literal of value.matchAll(/"([^"]*)"|'([^']*)'|`([^`]*)`/g)) {
      const body = (literal[1] ?? literal[2] ?? literal[3] ?? "").replace(/\$\{[^}]*\}/g, " ");
      for (const word of body.split(/\s+/)) if (/^[a-z][a-z0-9-]*$/.test(word)) found.add(word);
    }
  };
  for (const line of source.split("\n")) if (/class/i.test(line)) words(line);
  return found;
}

/** Each rule's selectors of a sheet, as the classes each names. */
function selectorsOf(path: string): { selector: string; classes: string[] }[] {
  const source = text.get(path)!.replace(/\/\*[\s\S]*?\*\//g, "");
  const found: { selector: string; classes: string[] }[] = [];
  // A prelude is the text before a "{" since the last "{", "}" or ";".
  for (const match of source.matchAll(/([^{};]+)\{/g)) {
    const prelude = match[1]!.trim();
    if (prelude.startsWith("@")) continue;
    for (const selector of prelude.split(",")) {
      const classes = [...selector.matchAll(/\.([a-zA-Z][\w-]*)/g)].map((part) => part[1]!);
      if (classes.length > 0) found.push({ selector: selector.trim(), classes });
    }
  }
  return found;
}

const sheets = sources.filter((path) => path.endsWith(".css"));
// The window's own sheet, linked by its entry document, is there for every view.
const linked = [
  ...readFileSync(join(root, "../index.html"), "utf8").matchAll(/<link rel="stylesheet" href="\/(src\/[^"]+)"/g),
].map((match) => join(root, "..", match[1]!));
const shell = new Set([...closure(entry), ...linked]);
// The window's frame around every page.
const frame = classesOf(join(root, "features/shell/AppShell.tsx"));

/**
 * Rules that draw a module's markup but arrive only with another view: a
 * selector all of whose classes the module, what it imports or the window's
 * frame names (one of them the module's own), in a sheet that neither the module's imports nor the
 * window's first script bring.
 */
function borrowedRules(module: string): string[] {
  const brought = new Set([...closure(module), ...shell].filter((path) => path.endsWith(".css")));
  const own = classesOf(module);
  const drawn = new Set(
    [...closure(module)].filter((path) => !path.endsWith(".css")).flatMap((path) => [...classesOf(path)]),
  );
  const faults: string[] = [];
  for (const sheet of sheets) {
    if (brought.has(sheet)) continue;
    const rules = selectorsOf(sheet).filter(
      ({ classes }) =>
        classes.some((name) => own.has(name)) && classes.every((name) => drawn.has(name) || frame.has(name)),
    );
    if (rules.length > 0) {
      const names = [...new Set(rules.flatMap(({ classes }) => classes.filter((name) => own.has(name))))];
      faults.push(
        `${relative(root, module)} draws ${names.map((name) => `.${name}`).join(" ")} from ${relative(root, sheet)}, which it does not import`,
      );
    }
  }
  return faults;
}

describe("the style sheets each module brings", () => {
  it("finds a module whose classes are styled only in a sheet that it does not import", () => {
    // The rule itself on sources of its own: a page that borrows its card
    // from another page's sheet, and one that imports it.
    const page = join(root, "__probe__/Page.tsx");
    const other = join(root, "__probe__/Other.tsx");
    const sheet = join(root, "__probe__/other.css");
    text.set(sheet, ".probe-card { padding: 1rem } .other-page .probe-card { margin: 0 }");
    text.set(page, 'export const Page = () => <div class="probe-card" />;\n');
    text.set(other, 'import "./other.css";\nexport const Other = () => <div class="other-page probe-card" />;\n');
    sheets.push(sheet);
    try {
      expect(borrowedRules(page)).toEqual([
        "__probe__/Page.tsx draws .probe-card from __probe__/other.css, which it does not import",
      ]);
      expect(borrowedRules(other)).toEqual([]);
    } finally {
      sheets.pop();
      for (const path of [page, other, sheet]) text.delete(path);
    }
  });

  it("brings, with every module of the frontend, the sheets of the classes it draws", () => {
    const modules = sources.filter((path) => path.endsWith(".tsx") || path.endsWith(".ts"));
    expect(modules.flatMap(borrowedRules)).toEqual([]);
  });
});
