import { render } from "preact";
import { act } from "preact/test-utils";
import { describe, expect, it } from "vitest";
import { useActionRunner, type ActionRunnerBinding } from "../../src/features/shell/action-runner";
import { defaultRoute, type Route } from "../../src/features/shell/route";

interface Shown {
  route: Route;
  player: string | null;
  signedOut: boolean;
}

let binding: ActionRunnerBinding | null = null;
function Host({ route, player, signedOut }: Shown) {
  binding = useActionRunner(() => {}, route, player, signedOut);
  return null;
}

const home = defaultRoute;
const library: Route = { ...defaultRoute, page: "library" };

describe("the shell's runner binding", () => {
  // A held action runs; a page's press and a lasting one wait behind it; the
  // shell then shows the steps, one after another: what still waits.
  it.each<[string, Partial<Shown>[], string[]]>([
    ["nothing changes", [{}], ["page", "lasting"]],
    ["a page change drops the page's press", [{ route: library }], ["lasting"]],
    ["another player drops both", [{ player: "u2" }], []],
    ["signed out drops both", [{ player: null, signedOut: true }], []],
    ["a restore meeting a problem drops nothing", [{ player: null }], ["page", "lasting"]],
    ["nor the player brought back by it", [{ player: null }, { player: "u1" }], ["page", "lasting"]],
    ["another player after a restore drops both", [{ player: null }, { player: "u2" }], []],
  ])("%s", async (_, steps, waiting) => {
    const root = document.createElement("div");
    let shown: Shown = { route: home, player: "u1", signedOut: false };
    await act(() => render(<Host {...shown} />, root));
    const { runner } = binding!;
    void runner.run("held", () => new Promise(() => {}));
    void runner.run("page", () => Promise.resolve());
    void runner.run("lasting", () => Promise.resolve(), { lasting: true });
    await act(() => {});
    expect(binding!.state).toEqual({ running: "held", waiting: ["page", "lasting"] });
    for (const step of steps) {
      shown = { ...shown, ...step };
      await act(() => render(<Host {...shown} />, root));
    }
    expect(binding!.state.waiting).toEqual(waiting);
    render(null, root);
  });
});
