// A control that shows it works ("Saving…", "Checking updates…") while it
// takes no press must be marked busy, or the shared style draws it faded as
// a merely disabled one, and its words are too faint to read. Read from the
// sources: every control that can be disabled (the shared Button, a raw
// button, a `.button`), the working labels it can show (its own text, a
// label the same file computes for it, or a small label component beside
// it), and whether it is marked busy.
import { readFileSync } from "node:fs";
import { join, relative } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";
import { sourceFiles, sourceRoot } from "../support/sources";

const root = sourceRoot;

/** Words that say the control works or waits: "Loading…", "Starting download…", "Please wait…". */
const workingLabel = /^\s*(?:[A-Z][a-z]+ing\b.*|Please wait)…\s*$/s;

type Site = { where: string; labels: string[] };

function attribute(element: ts.JsxOpeningLikeElement, name: string): ts.JsxAttribute | undefined {
  return element.attributes.properties.find(
    (property): property is ts.JsxAttribute => ts.isJsxAttribute(property) && property.name.getText() === name,
  );
}

function isControl(element: ts.JsxOpeningLikeElement): boolean {
  const tag = element.tagName.getText();
  if (tag === "Button" || tag === "button") return true;
  const style = attribute(element, "class") ?? attribute(element, "className");
  const initializer = style?.initializer;
  return initializer !== undefined && ts.isStringLiteral(initializer) && /(^|\s)button(\s|$)/.test(initializer.text);
}

/** A busy mark that can be on: `busy`, or `aria-busy`, not given as plain false. */
function markedBusy(element: ts.JsxOpeningLikeElement): boolean {
  return ["busy", "aria-busy"].some((name) => {
    const found = attribute(element, name);
    if (!found) return false;
    const value = found.initializer;
    if (value && ts.isJsxExpression(value) && value.expression?.kind === ts.SyntaxKind.FalseKeyword) return false;
    return true;
  });
}

const parse = (path: string, code: string) =>
  ts.createSourceFile(path, code, ts.ScriptTarget.Latest, true, ts.ScriptKind.TSX);

function sitesIn(source: ts.SourceFile): Site[] {
  // What a name stands for in this file: a variable's initialiser and what
  // is assigned to it, a function's body (a label component).
  const meanings = new Map<string, ts.Node[]>();
  const mean = (name: string, node: ts.Node) => meanings.set(name, [...(meanings.get(name) ?? []), node]);
  const collect = (node: ts.Node) => {
    if (ts.isVariableDeclaration(node) && ts.isIdentifier(node.name) && node.initializer) {
      mean(node.name.text, node.initializer);
    } else if (ts.isFunctionDeclaration(node) && node.name && node.body) {
      mean(node.name.text, node.body);
    } else if (
      ts.isBinaryExpression(node) &&
      node.operatorToken.kind === ts.SyntaxKind.EqualsToken &&
      ts.isIdentifier(node.left)
    ) {
      mean(node.left.text, node.right);
    }
    ts.forEachChild(node, collect);
  };
  collect(source);

  const labelsOf = (node: ts.Node, seen: Set<string>): string[] => {
    const found: string[] = [];
    const visit = (part: ts.Node) => {
      if (ts.isStringLiteral(part) || ts.isNoSubstitutionTemplateLiteral(part) || ts.isJsxText(part)) {
        if (workingLabel.test(part.text)) found.push(part.text.trim());
        return;
      }
      if (ts.isTemplateExpression(part)) {
        const text = part.head.text + part.templateSpans.map((span) => `x${span.literal.text}`).join("");
        if (workingLabel.test(text)) found.push(text.trim());
      }
      const name = ts.isIdentifier(part)
        ? part.text
        : ts.isJsxOpeningLikeElement(part) && ts.isIdentifier(part.tagName)
          ? part.tagName.text
          : null;
      if (name !== null && !seen.has(name) && meanings.has(name)) {
        seen.add(name);
        for (const meaning of meanings.get(name)!) found.push(...labelsOf(meaning, seen));
      }
      ts.forEachChild(part, visit);
    };
    visit(node);
    return found;
  };

  const sites: Site[] = [];
  const visit = (node: ts.Node) => {
    if (ts.isJsxElement(node) && isControl(node.openingElement)) {
      const opening = node.openingElement;
      const canBeDisabled = attribute(opening, "disabled") !== undefined;
      const labels = node.children.flatMap((child) => labelsOf(child, new Set()));
      if (canBeDisabled && labels.length > 0 && !markedBusy(opening)) {
        const line = source.getLineAndCharacterOfPosition(opening.getStart()).line + 1;
        sites.push({ where: `${relative(root, source.fileName)}:${line}`, labels: [...new Set(labels)] });
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return sites;
}

const faded = sourceFiles(/\.tsx$/).flatMap((path) => sitesIn(parse(path, readFileSync(path, "utf8"))));

describe("a control's working label", () => {
  it("is shown only on a control marked busy, so it is drawn to be read", () => {
    expect(faded.map((site) => `${site.where} (${site.labels.join(", ")})`)).toEqual([]);
  });
});

describe("the working label rule", () => {
  // The rule read on small sources of its own: what it must see, and what it must leave.
  const judge = (code: string) => sitesIn(parse(join(root, "sample.tsx"), code)).map((site) => site.labels);
  const cases: [string, string, string[][]][] = [
    ["a Button's own label", `<Button disabled={a}>{a ? "Saving…" : "Save"}</Button>`, [["Saving…"]]],
    ["a raw button's label", `<button disabled={a}>{a ? "Loading…" : "More"}</button>`, [["Loading…"]]],
    ["a .button link's label", `<a class="button primary" disabled={a}>{a ? "Opening…" : "Open"}</a>`, [["Opening…"]]],
    [
      "a label the file computes",
      `const l = a ? "Inviting…" : "Invite"; <Button disabled={a}>{l}</Button>`,
      [["Inviting…"]],
    ],
    [
      "a label assigned later",
      `let l = "Post"; if (a) l = "Posting…"; <Button disabled={a}>{l}</Button>`,
      [["Posting…"]],
    ],
    [
      "a label component beside it",
      `function L({ b }) { return b ? <>Saving…</> : <>Go</>; } <Button disabled={b}><L b={b} /></Button>`,
      [["Saving…"]],
    ],
    ["a wait to read", `<Button disabled={a}>{a ? "Please wait…" : "Go"}</Button>`, [["Please wait…"]]],
    ["a Button marked busy", `<Button busy={a}>{a ? "Saving…" : "Save"}</Button>`, []],
    [
      "a raw button marked busy",
      `<button disabled={a} aria-busy={a ? "true" : undefined}>{a ? "Loading…" : "More"}</button>`,
      [],
    ],
    ["a busy mark never on", `<Button disabled={a} busy={false}>{a ? "Saving…" : "Save"}</Button>`, [["Saving…"]]],
    ["a control never disabled", `<button>{a ? "Working…" : "Ask"}</button>`, []],
    ["a label that works on nothing", `<Button disabled={a}>Describe a game…</Button>`, []],
    ["words that are no control's", `<p>{a ? "Loading…" : "Empty"}</p>`, []],
  ];
  for (const [name, code, expected] of cases) {
    it(`judges ${name}`, () => {
      expect(judge(code)).toEqual(expected);
    });
  }
});
