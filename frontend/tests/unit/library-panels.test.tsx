import { render, type ComponentChild } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { GameEntry } from "../../src/client/snapshot";
import {
  CollectionsEditor,
  collectionNames,
  GameMicrophoneSetting,
  PausedUpdatesNotice,
} from "../../src/features/library/panels";
import { useSavedGames, withSaved, type SavedGames } from "../../src/features/library/saved";

let root: HTMLElement | null = null;
afterEach(() => {
  if (root) render(null, root);
  root?.remove();
  root = null;
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function mount(node: ComponentChild): Promise<HTMLElement> {
  root = document.createElement("div");
  document.body.append(root);
  await act(() => render(node, root!));
  await settle();
  return root;
}

const run = vi.fn(
  (_key: string, action: (signal: AbortSignal) => Promise<unknown>) =>
    void action(new AbortController().signal).catch(() => {}),
);

const game = (fields: Partial<GameEntry> = {}): GameEntry => ({
  id: "game_1",
  title: "Lantern Drift",
  studio: "",
  description: "",
  category: "",
  art: "plain",
  artwork: null,
  installed: true,
  size: 1000,
  lastPlayed: 0,
  playSeconds: 0,
  favorite: false,
  collections: ["Cozy"],
  updateAvailable: false,
  updateMode: "automatic",
  updateRequired: false,
  updateFailed: false,
  state: "ready",
  ...fields,
});

describe("collections", () => {
  it("splits, trims and drops empty names", () => {
    expect(collectionNames(", Cozy ,,Play next,")).toEqual(["Cozy", "Play next"]);
    expect(collectionNames("  ")).toEqual([]);
  });

  it("sends the new names on leaving the box, nothing for an unchanged text, and rolls back a failure", async () => {
    const client = { manageLibrary: vi.fn(async () => {}), gameAction: vi.fn(async () => {}) };
    const node = await mount(<CollectionsEditor client={client} game={game()} busy={false} run={run} />);
    const box = node.querySelector<HTMLInputElement>("#game-collections")!;
    expect(box.value).toBe("Cozy");
    await act(() => {
      box.value = " Cozy ";
      box.dispatchEvent(new Event("input"));
      box.dispatchEvent(new Event("blur"));
    });
    expect(client.manageLibrary).not.toHaveBeenCalled();
    await act(() => {
      box.value = ", Cozy ,,Play next,";
      box.dispatchEvent(new Event("input"));
      box.dispatchEvent(new Event("blur"));
    });
    expect(client.manageLibrary).toHaveBeenCalledWith({
      kind: "organize",
      game_id: "game_1",
      favorite: false,
      collections: ["Cozy", "Play next"],
    });
    client.manageLibrary.mockRejectedValueOnce("library_full");
    await act(() => {
      box.value = "Later";
      box.dispatchEvent(new Event("input"));
      box.dispatchEvent(new Event("blur"));
    });
    await settle();
    expect(box.value).toBe("Cozy");
  });

  it("the update mode says what it does", async () => {
    const client = { manageLibrary: vi.fn(async () => {}), gameAction: vi.fn(async () => {}) };
    const node = await mount(
      <CollectionsEditor client={client} game={game({ updateMode: "on_play" })} busy={false} run={run} />,
    );
    expect(node.querySelector(".game-updates")?.textContent).toContain(
      "New versions download when you press Play. This applies to everyone who uses Vantor on this computer.",
    );
    const select = node.querySelector<HTMLSelectElement>("#game-updates")!;
    await act(() => {
      select.value = "automatic";
      select.dispatchEvent(new Event("change"));
    });
    expect(client.manageLibrary).toHaveBeenCalledWith(
      { kind: "set_update_mode", game_id: "game_1", mode: "automatic" },
      expect.any(AbortSignal),
    );
  });
});

describe("microphone", () => {
  const reply = (state: string, revision: number) => ({ kind: "game_microphone", microphone: { state, revision } });

  it("a conflict shows its sentence and the state read again", async () => {
    let stored = reply("missing", 1);
    const social = vi.fn(async (_player: string, action: Record<string, unknown>) => {
      if (action.kind === "set_game_microphone") {
        stored = reply("denied", 2);
        throw "conflict";
      }
      return stored;
    });
    const node = await mount(<GameMicrophoneSetting client={{ social }} player="u1" game={game()} offline={false} />);
    expect(node.textContent).toContain("Asks the first time the game wants to hear you.");
    await act(() => node.querySelector<HTMLInputElement>("#game-microphone")!.click());
    await settle();
    expect(social).toHaveBeenCalledWith("u1", {
      kind: "set_game_microphone",
      gameId: "game_1",
      on: true,
      expectedRevision: 1,
    });
    expect(node.querySelector("[role=alert]")?.textContent).toBe("This changed while you were deciding. Choose again.");
    expect(node.textContent).toContain("The game can’t use your microphone.");
    expect(node.querySelector<HTMLInputElement>("#game-microphone")!.checked).toBe(false);
  });

  it("is hidden without a player, an installation or a known state", async () => {
    const social = vi.fn(async () => ({ kind: "other" }));
    let node = await mount(<GameMicrophoneSetting client={{ social }} player="u1" game={game()} offline={false} />);
    expect(node.textContent).toBe("");
    render(null, root!);
    node = await mount(<GameMicrophoneSetting client={{ social }} player={null} game={game()} offline={false} />);
    expect(node.textContent).toBe("");
    expect(social).toHaveBeenCalledTimes(1);
  });
});

describe("paused updates", () => {
  it("offers Resume and lists the waiting games", async () => {
    const client = { manageLibrary: vi.fn(async () => {}), gameAction: vi.fn(async () => {}) };
    const snapshot = {
      connection: "connected",
      library: { preferences: { pauseUpdates: true, bytesPerSecond: 5 } },
      games: [game({ updateRequired: true, updateMode: "on_play" }), game({ id: "game_2", title: "Other" })],
    } as never;
    const node = await mount(<PausedUpdatesNotice client={client} snapshot={snapshot} busy={false} run={run} />);
    expect(node.textContent).toContain("Automatic updates are paused. Games update when you press Play.");
    expect(node.querySelectorAll(".updates-waiting li")).toHaveLength(1);
    expect(node.textContent).toContain("Updates when you play");
    await act(() => node.querySelector<HTMLButtonElement>(".notice button")!.click());
    expect(client.manageLibrary).toHaveBeenCalledWith(
      { kind: "preferences", preferences: expect.objectContaining({ pauseUpdates: false, bytesPerSecond: 5 }) },
      expect.any(AbortSignal),
    );
    await act(() => node.querySelector<HTMLButtonElement>("[aria-label='Update Lantern Drift now']")!.click());
    expect(client.gameAction).toHaveBeenCalledWith("game_1", "update", undefined, expect.any(AbortSignal));
  });
});

describe("a game's update and uninstall while their press waits for the restore", () => {
  const client = { manageLibrary: vi.fn(async () => {}), gameAction: vi.fn(async () => {}) };
  // Where, the press that waits, and what the control then reads, is named and takes.
  it.each([
    ["paused updates' Update now", "update", "Update now", "Update Lantern Drift now, waiting for your sign-in"],
    ["the management's Update game", "update", "Update game", "Update Lantern Drift, waiting for your sign-in"],
    ["the management's Uninstall", "uninstall", "Uninstall", "Uninstall Lantern Drift, waiting for your sign-in"],
  ])("%s reads Waiting…, stays pressable, and its press goes to the runner again", async (where, key, idle, name) => {
    const entry = game({ updateRequired: true, updateAvailable: true });
    const snapshot = { connection: "connected", library: { preferences: null }, games: [entry] } as never;
    const pressed: [string, string | undefined][] = [];
    const runner = (pressedKey: string, _action: unknown, control?: string) => void pressed.push([pressedKey, control]);
    const restoring = { key, control: entry.id };
    const view = (waiting: typeof restoring | null) =>
      where.startsWith("paused") ? (
        <PausedUpdatesNotice client={client} snapshot={snapshot} busy run={runner} restoring={waiting} />
      ) : (
        <CollectionsEditor client={client} game={entry} busy run={runner} restoring={waiting} />
      );
    const node = await mount(view(restoring));
    const control = [...node.querySelectorAll<HTMLButtonElement>("button")].find(
      (button) => button.getAttribute("aria-label") === name,
    )!;
    expect(control.textContent?.trim()).toBe("Waiting…");
    expect(control.disabled).toBe(false);
    await act(() => control.click());
    // Pressed again, not asked again: the runner takes the press back.
    expect(node.querySelector("dialog")).toBeNull();
    expect(pressed).toEqual([[key, entry.id]]);
    const idleNode = await mount(view(null));
    const shown = [...idleNode.querySelectorAll<HTMLButtonElement>("button")].find(
      (button) => button.textContent?.trim() === idle,
    )!;
    expect(shown.disabled).toBe(true);
  });
});

describe("saved games", () => {
  it("moves a game between the lists", () => {
    const list = { gameIds: ["a"], accountGameIds: ["b"] };
    expect(withSaved(list, "b", true)).toEqual({ gameIds: ["a", "b"], accountGameIds: [] });
    expect(withSaved(list, "a", false)).toEqual({ gameIds: [], accountGameIds: ["b", "a"] });
  });

  it("saves at once and restores the list when the save fails", async () => {
    let seen: SavedGames | null = null;
    let refuse: (code: string) => void = () => {};
    const answer = new Promise<never>((_resolve, reject) => (refuse = reject));
    const client = {
      savedGames: vi.fn(async (playerId: string) => ({
        playerId,
        gameIds: ["a"],
        accountGameIds: ["b"],
        complete: true,
      })),
      gamePage: vi.fn(() => answer),
    };
    const snapshot = {
      connection: "connected",
      account: { status: "signed_in", player: { userId: "u1", name: "Ada", handle: null } },
    } as never;
    function Probe() {
      seen = useSavedGames(client, snapshot, true);
      return null;
    }
    await mount(<Probe />);
    expect(seen!.player).toBe("u1");
    let failure: unknown = null;
    let pending: Promise<unknown> = Promise.resolve();
    await act(() => {
      pending = seen!.toggle("b", true).catch((error: unknown) => (failure = error));
    });
    expect(seen!.saved?.gameIds).toEqual(["a", "b"]);
    await act(async () => {
      refuse("rate_limited");
      await pending;
    });
    expect((failure as Error).message).toBe("That’s a lot of changes at once. Try again in a minute.");
    expect(seen!.saved).toEqual({ gameIds: ["a"], accountGameIds: ["b"] });
    expect(client.gamePage).toHaveBeenCalledWith("u1", "b", { kind: "save", saved: true });
    expect(client.savedGames).toHaveBeenCalledTimes(1);
  });
});
