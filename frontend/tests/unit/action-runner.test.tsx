import { render } from "preact";
import { act } from "preact/test-utils";
import { describe, expect, it } from "vitest";
import { useActionRunner, type ActionRunnerBinding } from "../../src/features/shell/action-runner";
import { defaultRoute, type Route } from "../../src/features/shell/route";

interface Shown {
  route: Route;
  player: string | null;
  signedOut: boolean;
  /** Whether presses wait for the restore of the saved sign-in. */
  restore?: boolean;
  /** The player that restore brings back, as the program knows it. */
  restoring?: string | null;
}

let binding: ActionRunnerBinding | null = null;
function Host({ route, player, signedOut, restore = false, restoring = null }: Shown) {
  binding = useActionRunner(
    () => {},
    route,
    player,
    signedOut,
    () => restore,
    restoring,
  );
  return null;
}

const home = defaultRoute;
const library: Route = { ...defaultRoute, page: "library" };

describe("the shell's runner binding", () => {
  // A held action runs; a page's press and a lasting one wait behind it; the
  // shell then shows the steps, one after another: what still waits.
  it.each<[string, Partial<Shown>[], string[], boolean?]>([
    ["nothing changes", [{}], ["page", "lasting"]],
    ["a page change drops the page's press", [{ route: library }], ["lasting"]],
    ["another player drops both", [{ player: "u2" }], []],
    ["signed out drops both", [{ player: null, signedOut: true }], []],
    ["a restore meeting a problem drops nothing", [{ player: null }], ["page", "lasting"]],
    ["nor the player brought back by it", [{ player: null }, { player: "u1" }], ["page", "lasting"]],
    ["another player after a restore drops both", [{ player: null }, { player: "u2" }], []],
    // A start offline: no player yet, the saved sign-in's being restored.
    [
      "a start's restore, bringing back the player it restores, drops nothing",
      [{ player: "u1" }],
      ["page", "lasting"],
      true,
    ],
    ["a start's restore, bringing back another player, drops both", [{ player: "u2" }], [], true],
    ["a start's restore that ends signed out drops both", [{ player: null, signedOut: true }], [], true],
  ])("%s", async (_, steps, waiting, fromStart = false) => {
    const root = document.createElement("div");
    let shown: Shown = fromStart
      ? { route: home, player: null, signedOut: false, restoring: "u1" }
      : { route: home, player: "u1", signedOut: false };
    await act(() => render(<Host {...shown} />, root));
    const { runner } = binding!;
    void runner.run("held", () => new Promise(() => {}));
    void runner.run("page", () => Promise.resolve());
    void runner.run("lasting", () => Promise.resolve(), { lasting: true });
    await act(() => {});
    expect(binding!.state).toEqual({ running: "held", waiting: ["page", "lasting"], restoring: null });
    for (const step of steps) {
      shown = { ...shown, ...step };
      await act(() => render(<Host {...shown} />, root));
    }
    expect(binding!.state.waiting).toEqual(waiting);
    render(null, root);
  });
});

describe("the shell's runner binding of a press that waits for the restore", () => {
  it("shows the press as waiting only while presses wait: once the restore is over its command goes out", async () => {
    const root = document.createElement("div");
    const shown: Shown = { route: home, player: "u1", signedOut: false, restore: true };
    await act(() => render(<Host {...shown} />, root));
    let signal: AbortSignal | null = null;
    await act(() => {
      binding!.runAction(
        "game_a",
        (given) => {
          signal = given;
          return new Promise(() => {});
        },
        "game",
      );
    });
    expect(binding!.state.restoring).toEqual({ key: "game_a", control: "game" });
    await act(() => render(<Host {...shown} restore={false} />, root));
    expect(binding!.state.restoring).toBeNull();
    // Pressed again now, it waits its turn rather than taking back what may have gone out.
    await act(() => binding!.runAction("game_a", () => Promise.resolve(), "game"));
    expect(signal!.aborted).toBe(false);
    expect(binding!.state.waiting).toEqual(["game_a"]);
    render(null, root);
  });
});
