// A view that puts its state back when what it shows changes (another page,
// game or player) must do it in the render's own turn. A passive effect runs
// a frame later (on a busy machine, much later), so a press the player made
// on the page already drawn (a dialog opened, a draft typed, a notice
// dismissed) is undone by a reset meant for the page before. Read from the
// sources: a passive effect that sets state back to nothing at its own top
// level, at once and not in an answer's callback.
import { readFileSync } from "node:fs";
import { join, relative } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";
import { sourceFiles, sourceRoot } from "../support/sources";

const root = sourceRoot;

const parse = (path: string, code: string) =>
  ts.createSourceFile(path, code, ts.ScriptTarget.Latest, true, ts.ScriptKind.TSX);

/** Nothing, as a state starts: null, false, "", 0, [], {}, or a named empty value. */
function isNothing(value: ts.Expression | undefined): boolean {
  if (value === undefined) return false;
  switch (value.kind) {
    case ts.SyntaxKind.NullKeyword:
    case ts.SyntaxKind.FalseKeyword:
      return true;
  }
  if (ts.isIdentifier(value)) return value.text === "undefined" || /^empty[A-Z]/.test(value.text);
  if (ts.isStringLiteral(value) || ts.isNoSubstitutionTemplateLiteral(value)) return value.text === "";
  if (ts.isNumericLiteral(value)) return value.text === "0";
  if (ts.isArrayLiteralExpression(value)) return value.elements.length === 0;
  if (ts.isObjectLiteralExpression(value)) return value.properties.length === 0;
  return false;
}

/** The statements that set a state back to nothing at once: `setX(null)`, also under an `if`, not in a callback. */
function resets(statement: ts.Statement): ts.CallExpression[] {
  if (ts.isBlock(statement)) return statement.statements.flatMap(resets);
  if (ts.isIfStatement(statement))
    return [...resets(statement.thenStatement), ...(statement.elseStatement ? resets(statement.elseStatement) : [])];
  if (!ts.isExpressionStatement(statement) || !ts.isCallExpression(statement.expression)) return [];
  const call = statement.expression;
  if (!ts.isIdentifier(call.expression) || !/^set[A-Z]/.test(call.expression.text)) return [];
  return isNothing(call.arguments[0]) ? [call] : [];
}

function findingsIn(path: string, code: string): string[] {
  const source = parse(path, code);
  const found: string[] = [];
  const visit = (node: ts.Node) => {
    if (
      ts.isCallExpression(node) &&
      ts.isIdentifier(node.expression) &&
      node.expression.text === "useEffect" &&
      node.arguments.length === 2
    ) {
      const effect = node.arguments[0];
      if (effect && (ts.isArrowFunction(effect) || ts.isFunctionExpression(effect)) && ts.isBlock(effect.body)) {
        for (const reset of resets(effect.body)) {
          const { line } = source.getLineAndCharacterOfPosition(reset.getStart());
          found.push(`${relative(root, path)}:${line + 1} ${reset.getText()}`);
        }
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

describe("resets in the render's own turn", () => {
  it("finds a passive effect's reset, and leaves a reset in an answer or a layout effect alone", () => {
    const code = `
      useEffect(() => { setDraft(null); }, [page]);
      useEffect(() => { if (!open) setShown(false); }, [open]);
      useEffect(() => { if (open) { setShown(null); } else { setMore([]); } }, [open]);
      useEffect(() => { client.read().then(() => setData(null)); }, [id]);
      useLayoutEffect(() => { setDraft(null); }, [page]);
      useResetEffect(() => { setDraft(null); }, [page]);
      useEffect(() => { setData(found); }, [found]);
    `;
    expect(findingsIn(join(root, "example.tsx"), code)).toEqual([
      "example.tsx:2 setDraft(null)",
      "example.tsx:3 setShown(false)",
      "example.tsx:4 setShown(null)",
      "example.tsx:4 setMore([])",
    ]);
  });

  it("has no passive effect that puts state back a frame after the page is drawn", () => {
    const found = sourceFiles(/\.tsx?$/).flatMap((path) => findingsIn(path, readFileSync(path, "utf8")));
    expect(found).toEqual([]);
  });
});
