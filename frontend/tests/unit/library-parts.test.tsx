import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { embeddedArtwork } from "../../src/artwork/embedded";
import type { DownloadEntry, GameEntry } from "../../src/client/snapshot";
import {
  DownloadRow,
  GameProblem,
  LibraryTile,
  availabilityNote,
  downloadStateText,
  pageActionLabel,
  tileActionLabel,
  useStalled,
} from "../../src/features/library/parts";

const game = (extra: Partial<GameEntry> = {}): GameEntry => ({
  id: "game_1",
  title: "Moonfall",
  studio: "Tiny Owl",
  description: "",
  category: "",
  art: "plain",
  artwork: null,
  installed: true,
  size: null,
  lastPlayed: 0,
  playSeconds: 0,
  favorite: false,
  collections: [],
  updateAvailable: false,
  updateMode: "automatic",
  updateRequired: false,
  updateFailed: false,
  state: "ready",
  ...extra,
});

const download = (extra: Partial<DownloadEntry> = {}): DownloadEntry => ({
  id: "game_1",
  gameId: "game_1",
  title: "Moonfall",
  art: "plain",
  artwork: null,
  state: "downloading",
  received: 512 * 1024 * 1024,
  total: 1024 * 1024 * 1024,
  bytesPerSecond: 8 * 1024 * 1024,
  waiting: false,
  update: false,
  ...extra,
});

describe("availabilityNote", () => {
  const client = (platform: string | null, intelMac = false, webGames = false) => ({
    capabilities: { platform, intelMac, webGames },
  });
  it.each([
    [{ platforms: ["windows"], upcoming: true }, client("windows"), undefined, ""],
    [{ platforms: [] }, client("windows"), undefined, ""],
    [{ platforms: ["windows"] }, client("windows"), undefined, ""],
    [{ platforms: ["macos"] }, client(null), undefined, ""],
    [{ platforms: ["macos"] }, client(null, true), undefined, "Games aren’t available on Intel Macs yet."],
    [{ platforms: ["macos", "web"] }, client(null, true, true), undefined, ""],
    [{ platforms: ["web"] }, client("windows", false, true), false, "Not available on this device."],
    [{ platforms: ["ios"] }, client("windows", false, true), true, ""],
    [{ platforms: ["android"] }, client("windows"), undefined, "Not available on this device."],
  ])("%j on %j (web %s): %j", (entry, on, web, note) => {
    expect(availabilityNote(entry, on, web)).toBe(note);
  });
});

describe("labels", () => {
  it.each([
    [{ state: "updating", progress: 40 } as const, "Updating… 40%", "Updating… 40%"],
    [{ state: "starting" } as const, "Cancel launch", "Cancel launch"],
    [{ state: "running" } as const, "Stop", "Stop game"],
    [{ updateFailed: true }, "Retry", "Retry"],
    [{ updateRequired: true }, "Update and play", "Update and play"],
    [{ state: "installed" } as const, "Play", "Installed"],
    [{}, "Play", "Play now"],
    [{ installed: false, state: "not_installed" } as const, "Install", "Install game"],
  ])("%j: tile %s, page %s", (extra, tile, page) => {
    expect(tileActionLabel(game(extra))).toBe(tile);
    expect(pageActionLabel(game(extra))).toBe(page);
  });

  it.each([
    [{ state: "downloading" }, "Downloading"],
    [{ state: "verifying" }, "Verifying files"],
    [{ state: "paused" }, "Paused"],
    [{ state: "failed" }, "Needs attention"],
    [{ state: "complete" }, "Complete"],
    [{ state: "queued", update: true }, "Update queued"],
    [{ state: "downloading", update: true }, "Updating"],
    [{ state: "paused", waiting: "schedule" as never }, "Scheduled"],
    [{ state: "paused", waiting: "playing" as never }, "Paused while playing"],
  ] as const)("%j reads %s", (extra, label) => {
    expect(downloadStateText(download(extra as Partial<DownloadEntry>))).toBe(label);
  });
});

function mount(node: preact.ComponentChild): HTMLDivElement {
  const root = document.createElement("div");
  render(node, root);
  return root;
}

describe("download row", () => {
  afterEach(() => vi.useRealTimers());
  const buttons = (root: HTMLElement) =>
    [...root.querySelectorAll(".download-actions button")].map((b) => [b.textContent, b.getAttribute("aria-label")]);

  it.each([
    ["downloading", "512 MB of 1 GB · 50%"],
    ["paused", "512 MB of 1 GB · 50%"],
  ] as const)("offline, a %s row shows no state label and no speed, only sizes and percent", (state, line) => {
    const root = mount(
      <DownloadRow item={download({ state })} enabled busy={false} onAction={() => {}} client={null} offline />,
    );
    expect(root.querySelector(".download-state")).toBeNull();
    expect(root.querySelector(".row-between.subtle")?.textContent).toBe(line);
  });

  it("a paused row online keeps its percent without a speed", () => {
    const root = mount(
      <DownloadRow item={download({ state: "paused" })} enabled busy={false} onAction={() => {}} client={null} />,
    );
    expect(root.querySelector(".download-state")?.textContent).toBe("Paused");
    expect(root.querySelector(".row-between.subtle")?.textContent).toBe("512 MB of 1 GB · 50%");
  });

  it("a queued update offers Next, Pause and Cancel", () => {
    const root = mount(
      <DownloadRow
        item={download({ state: "queued", update: true })}
        enabled
        busy={false}
        onAction={() => {}}
        client={null}
      />,
    );
    expect(root.querySelector(".download-state")?.textContent).toBe("Update queued");
    expect(buttons(root)).toEqual([
      ["Next", "Download Moonfall next"],
      ["Pause", "Pause Moonfall"],
      ["Cancel", "Cancel Moonfall"],
    ]);
  });

  it("while a press of one of its actions waits for the restore, that control says so and alone takes a press", () => {
    const pressed: string[] = [];
    const root = mount(
      <DownloadRow
        item={download({ state: "queued", update: true })}
        enabled
        busy
        waiting="pause"
        onAction={(action) => pressed.push(action)}
        client={null}
      />,
    );
    const shown = [...root.querySelectorAll<HTMLButtonElement>(".download-actions button")].map((b) => [
      b.textContent,
      b.getAttribute("aria-label"),
      b.disabled,
    ]);
    expect(shown).toEqual([
      ["Next", "Download Moonfall next", true],
      ["Waiting…", "Pause Moonfall, waiting for your sign-in", false],
      ["Cancel", "Cancel Moonfall", true],
    ]);
    root.querySelector<HTMLButtonElement>("[aria-label^='Pause']")!.click();
    expect(pressed).toEqual(["pause"]);
  });

  it("a failed download of unknown size shows its label and error but no sizes", () => {
    const root = mount(
      <DownloadRow
        item={download({
          state: "failed",
          total: 0,
          received: 0,
          error: "The download could not complete. Please retry.",
        })}
        enabled
        busy={false}
        onAction={() => {}}
        client={null}
      />,
    );
    expect(root.querySelector(".download-state")?.textContent).toBe("Needs attention");
    expect(root.querySelector(".error-text")?.textContent).toBe("The download could not complete. Please retry.");
    expect(root.querySelector(".subtle")).toBeNull();
    expect(buttons(root)[0]).toEqual(["Retry", "Retry Moonfall"]);
  });

  it("shows 'Waiting for data…' after 5 s without bytes, and the speed again at the next bytes", async () => {
    vi.useFakeTimers();
    const root = document.createElement("div");
    const show = (received: number) =>
      render(
        <DownloadRow item={download({ received })} enabled busy={false} onAction={() => {}} client={null} />,
        root,
      );
    await act(() => show(100));
    const line = () => root.querySelector(".row-between.subtle")!.textContent;
    expect(line()).toContain("8 MB/s");
    await act(() => void vi.advanceTimersByTime(4_999));
    expect(line()).not.toContain("Waiting");
    await act(() => void vi.advanceTimersByTime(1));
    expect(line()).toContain("Waiting for data…");
    await act(() => show(200));
    expect(line()).toContain("8 MB/s");
  });
});

describe("a game's program choices", () => {
  it("the program whose start waits for the restore says so, and its press goes on to take it back", () => {
    const chosen: string[] = [];
    const root = mount(
      <GameProblem
        problem="choose_program"
        programs={["Moonfall", "Editor"]}
        onChoose={(program) => chosen.push(program)}
        waiting="Editor"
      />,
    );
    const buttons = [...root.querySelectorAll<HTMLButtonElement>(".program-choices button")];
    expect(buttons.map((b) => [b.textContent, b.getAttribute("aria-label")])).toEqual([
      ["Start Moonfall", null],
      ["Waiting…", "Start Editor, waiting for your sign-in"],
    ]);
    buttons[1]!.click();
    expect(chosen).toEqual(["Editor"]);
  });
});

describe("useStalled", () => {
  afterEach(() => vi.useRealTimers());
  it("stays false while inactive", async () => {
    vi.useFakeTimers();
    let seen = true;
    function Probe({ active }: { active: boolean }) {
      seen = useStalled(10, active);
      return null;
    }
    const root = document.createElement("div");
    await act(() => render(<Probe active={false} />, root));
    await act(() => void vi.advanceTimersByTime(10_000));
    expect(seen).toBe(false);
    await act(() => render(<Probe active />, root));
    await act(() => void vi.advanceTimersByTime(5_000));
    expect(seen).toBe(true);
    await act(() => render(<Probe active={false} />, root));
    expect(seen).toBe(false);
  });
});

describe("library tile", () => {
  it("a favourite in list form shows the star before its studio and a pressed Saved button", () => {
    const root = mount(
      <LibraryTile
        game={game({ favorite: true })}
        client={null}
        action="Play"
        actionDisabled={false}
        onSelect={() => {}}
        onAction={() => {}}
        onSave={() => {}}
        list
      />,
    );
    expect(root.querySelector(".game-caption p")?.textContent).toBe("★ · Tiny Owl");
    const save = root.querySelector(".library-save")!;
    expect(save.getAttribute("aria-pressed")).toBe("true");
    expect(save.getAttribute("aria-label")).toBe("Saved Moonfall");
    expect(root.querySelector(".library-play")?.getAttribute("aria-label")).toBe("Play Moonfall");
  });
});

describe("built-in artwork", () => {
  it("serves the 12 mod pictures and 10 starter covers under their own names only", () => {
    expect(embeddedArtwork("/mods/quillrock.png")).not.toBeNull();
    expect(embeddedArtwork("/mods/quillrock.jpg")).toBeNull();
    expect(embeddedArtwork("/mods/frostpine.jpg")).not.toBeNull();
    expect(embeddedArtwork("/ideas/starter/garden-heist.webp")).not.toBeNull();
    expect(embeddedArtwork("/ideas/starter/frostpine.jpg")).toBeNull();
    const mods = import.meta.glob("../../src/assets/mods/*");
    const covers = import.meta.glob("../../src/assets/ideas/starter/*");
    expect(Object.keys(mods).filter((file) => file.endsWith(".jpg"))).toHaveLength(11);
    expect(Object.keys(mods).filter((file) => file.endsWith(".png"))).toHaveLength(1);
    expect(Object.keys(covers).filter((file) => file.endsWith(".webp"))).toHaveLength(10);
  });
});
