import { render, type ComponentChild } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  allModItems,
  crossoverMods,
  findMod,
  makeYourOwnModPrompt,
  modAsCatalogItem,
  modDetails,
  modDetailsBySlug,
  modInstallPrompt,
  modSlugFromId,
  relatedMods,
  type CrossoverMod,
} from "../../src/features/mods/catalogue";
import {
  QuillrockButton,
  QuillrockSetupDialog,
  quillrockAction,
  uninstallStatusText,
} from "../../src/features/mods/dialogs";
import { HomeModsRail } from "../../src/features/mods/HomeModsRail";
import { requiresText } from "../../src/features/mods/ModsPages";

let root: HTMLElement | null = null;
afterEach(async () => {
  if (root) render(null, root);
  root?.remove();
  root = null;
  vi.useRealTimers();
  // Preact's after-paint fallback timer (35 ms) calls cancelAnimationFrame:
  // let it run while the test's window still has one.
  await new Promise((resolve) => setTimeout(resolve, 50));
});

HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
  this.setAttribute("open", "");
};
HTMLDialogElement.prototype.close ??= function (this: HTMLDialogElement) {
  this.removeAttribute("open");
};

async function mountWithTimers(node: ComponentChild): Promise<HTMLElement> {
  root = document.createElement("div");
  document.body.append(root);
  await act(() => render(node, root!));
  await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
  return root;
}

const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

describe("the mods catalogue", () => {
  it("holds twelve mods, Quillrock first, each with details", () => {
    expect(crossoverMods).toHaveLength(12);
    expect(crossoverMods[0]!.slug).toBe("quillrock");
    expect(crossoverMods.filter((mod) => mod.multiplayer)).toHaveLength(3);
    expect(crossoverMods.filter((mod) => mod.games.length === 3)).toHaveLength(1);
    for (const mod of crossoverMods) {
      expect([...mod.tagline].length).toBeGreaterThanOrEqual(77);
      expect([...mod.tagline].length).toBeLessThanOrEqual(138);
      expect(mod.needs).toHaveLength(3);
      expect(modDetails(mod)).not.toBeNull();
    }
    const details = Object.values(modDetailsBySlug);
    expect(details.filter((detail) => detail.latestRelease === null)).toHaveLength(2);
    expect(modDetailsBySlug.quillrock!.latestRelease).toBeNull();
    expect(details.filter((detail) => detail.video === null)).toHaveLength(4);
  });

  it.each([
    ["mod:quillrock", "quillrock"],
    ["game_123", null],
    [null, null],
  ])("modSlugFromId(%s)", (id, slug) => expect(modSlugFromId(id)).toBe(slug));

  it("lists Multiplayer once, offers Windows only, free and without a price", () => {
    const quillrock = modAsCatalogItem(findMod("quillrock")!);
    expect(quillrock.tags!.filter((tag) => tag === "Multiplayer")).toHaveLength(1);
    const added = modAsCatalogItem({ ...findMod("stormhaven")!, tags: ["Shooter"] } as CrossoverMod);
    expect(added.tags).toEqual(["Shooter", "Multiplayer"]);
    expect(quillrock.publishedAt).toBeNull();
    expect(quillrock.subtitle).toBe("Minecraft: Java Edition × Team Fortress 2");
    for (const item of allModItems()) {
      expect(item.platforms).toEqual(["windows"]);
      expect(item.accessModel).toBe("free");
      expect(item.price).toBeNull();
      expect(item.id.startsWith("mod:")).toBe(true);
    }
  });

  it("relatedMods gives four others, those sharing a game first", () => {
    const sharer = { ...findMod("tidewright")!, slug: "x", games: ["Reefcraft"] } as CrossoverMod;
    for (const mod of [...crossoverMods, sharer]) {
      const related = relatedMods(mod);
      expect(related).toHaveLength(4);
      expect(related.map((entry) => entry.slug)).not.toContain(mod.slug);
    }
    expect(relatedMods(sharer)[0]!.slug).toBe("tidewright");
  });

  it("the prompts name the mod, its source and the toolkit", () => {
    const prompt = modInstallPrompt(findMod("copperleaf")!);
    expect(prompt.split("\n")[0]).toBe(
      'Help me install and play "Copperleaf" (Hollow Orchard x Gearwright), a fan-made mod by mirelle: https://code.example.org/mirelle/copperleaf',
    );
    expect(prompt).toContain(
      '("%ProgramFiles%\\Windows Defender\\MpCmdRun.exe" -Scan -ScanType 3 -File "<the download folder>")',
    );
    expect(prompt.endsWith("Start now: begin with step 1.")).toBe(true);
    expect(makeYourOwnModPrompt.split("\n\n")).toHaveLength(4);
  });

  it("requires names both or them", () => {
    expect(requiresText(["A", "B"])).toBe("A, B. Free if you own both.");
    expect(requiresText(["A", "B", "C"])).toBe("A, B, C. Free if you own them.");
  });
});

describe("Quillrock setup", () => {
  const status = (phase: string, fields: Record<string, unknown> = {}) => ({
    phase,
    message: `${phase}…`,
    missing: [],
    removable: false,
    ...fields,
  });
  const windows = { platform: "windows" };

  it("a busy first status is polled each second without a check, until it settles", async () => {
    vi.useFakeTimers();
    const answers = [status("downloading"), status("downloading"), status("installing"), status("ready")];
    const modAction = vi.fn(async (_action: Record<string, unknown>) => answers.shift() ?? status("ready"));
    const node = await mountWithTimers(
      <QuillrockSetupDialog client={{ modAction, capabilities: windows }} purpose="play" onClose={vi.fn()} />,
    );
    expect(modAction.mock.calls.map(([action]) => action)).toEqual([{ kind: "status" }]);
    await tick(999);
    expect(modAction).toHaveBeenCalledTimes(1);
    await tick(1);
    expect(modAction).toHaveBeenCalledTimes(2);
    await tick(1000);
    await tick(1000);
    expect(modAction).toHaveBeenCalledTimes(4);
    await tick(5000);
    expect(modAction).toHaveBeenCalledTimes(4);
    expect(modAction.mock.calls.every(([action]) => (action as { kind: string }).kind === "status")).toBe(true);
    expect(node.querySelector(".dialog-actions")?.textContent).toContain("Install and play");
  });

  it("an installed game is started once, and again after reopening", async () => {
    vi.useFakeTimers();
    const modAction = vi.fn(async (action: Record<string, unknown>) =>
      action.kind === "play" ? status("launching") : status("installed"),
    );
    const client = { modAction, capabilities: windows };
    await mountWithTimers(<QuillrockSetupDialog client={client} purpose="play" onClose={vi.fn()} />);
    await tick(3000);
    const kinds = () => modAction.mock.calls.map(([action]) => action.kind);
    expect(kinds().filter((kind) => kind === "play")).toHaveLength(1);
    expect(kinds().slice(0, 3)).toEqual(["status", "check", "play"]);
    render(null, root!);
    modAction.mockClear();
    await act(() => render(<QuillrockSetupDialog client={client} purpose="play" onClose={vi.fn()} />, root!));
    await tick(0);
    expect(kinds().filter((kind) => kind === "play")).toHaveLength(1);
  });

  it("missing games are listed with their install buttons", async () => {
    vi.useFakeTimers();
    const modAction = vi.fn(async () => status("needs_prerequisites", { missing: ["tf2", "sdk"] }));
    const node = await mountWithTimers(
      <QuillrockSetupDialog client={{ modAction, capabilities: windows }} purpose="play" onClose={vi.fn()} />,
    );
    const missing = node.querySelector("[aria-label='Missing games']")!;
    expect(missing.textContent).toContain("Team Fortress 2");
    expect(missing.textContent).toContain("Source SDK Base 2013 Multiplayer");
    expect(node.querySelector(".dialog-actions")?.textContent).toContain("Continue");
    await act(() =>
      node.querySelector<HTMLButtonElement>("[aria-label='Install Source SDK Base 2013 Multiplayer']")!.click(),
    );
    expect(modAction).toHaveBeenLastCalledWith({ kind: "install_prerequisite", game: "sdk" });
  });

  it("a build without mods says so, sends no check and offers only Close", async () => {
    vi.useFakeTimers();
    for (const purpose of ["play", "uninstall"] as const) {
      const modAction = vi.fn(async (_action: Record<string, unknown>) => status("unavailable", { message: "" }));
      const node = await mountWithTimers(
        <QuillrockSetupDialog client={{ modAction, capabilities: windows }} purpose={purpose} onClose={vi.fn()} />,
      );
      await tick(3000);
      expect(modAction.mock.calls.map(([action]) => action)).toEqual([{ kind: "status" }]);
      expect(node.querySelector("[role=status]")?.textContent).toBe(
        "Mods aren't available in this version of Vantor Games.",
      );
      expect(node.querySelector(".dialog-actions")?.textContent).toBe("Close");
      render(null, root!);
    }
  });

  it("a refusal shows as the daemon words it", async () => {
    vi.useFakeTimers();
    const modAction = vi.fn(async () => {
      throw new Error("Mods are not available on this computer yet.");
    });
    const node = await mountWithTimers(
      <QuillrockSetupDialog client={{ modAction, capabilities: windows }} purpose="play" onClose={vi.fn()} />,
    );
    expect(node.querySelector("[role=alert]")?.textContent).toBe("Mods are not available on this computer yet.");
    expect(node.querySelector(".dialog-actions")?.textContent).toContain("Continue");
  });

  it("on macOS only the availability sentence and Close show, and there is no uninstall menu", async () => {
    vi.useFakeTimers();
    const modAction = vi.fn();
    const mac = { modAction, capabilities: { platform: "macos" } };
    const node = await mountWithTimers(<QuillrockSetupDialog client={mac} purpose="play" onClose={vi.fn()} />);
    expect(node.textContent).toContain("Quillrock is available for Windows PCs.");
    expect(node.querySelectorAll(".dialog-actions button")).toHaveLength(1);
    expect(modAction).not.toHaveBeenCalled();
    render(null, root!);
    await act(() => render(<QuillrockButton client={mac} signedIn purpose="uninstall" />, root!));
    expect(root!.textContent).toBe("");
  });

  it.each([
    ["play", "installed", null, false, "Play again"],
    ["play", "ready", null, false, "Install and play"],
    ["play", "ready", "x", false, "Continue"],
    ["play", "failed", null, false, "Continue"],
    ["play", "downloading", null, false, null],
    ["play", "installed", null, true, null],
    ["uninstall", "installed", null, false, null],
  ] as const)("%s in %s (error %s, requesting %s) offers %s", (purpose, phase, error, requesting, label) => {
    expect(quillrockAction(purpose, status(phase) as never, error, requesting)).toBe(label);
  });

  // The opening check stops at missing Steam games, which an uninstall does not need.
  it.each([
    ["ready", false, "Quillrock is not installed by Vantor."],
    ["needs_prerequisites", false, "Quillrock is not installed by Vantor."],
    ["needs_prerequisites", true, ""],
    ["installed", true, "installed…"],
    ["ready", true, "ready…"],
    ["failed", false, "failed…"],
    ["checking", false, "checking…"],
  ] as const)("the uninstall's status in %s (removable %s) reads %j", (phase, removable, text) => {
    expect(uninstallStatusText(status(phase, { removable }) as never)).toBe(text);
  });

  it("the uninstall asks for no missing game and offers Uninstall only for Vantor's installation", async () => {
    vi.useFakeTimers();
    for (const removable of [false, true]) {
      const modAction = vi.fn(async (action: Record<string, unknown>) =>
        action.kind === "status"
          ? status("ready", { removable: false })
          : status("needs_prerequisites", { missing: ["tf2", "source_sdk"], removable }),
      );
      const node = await mountWithTimers(
        <QuillrockSetupDialog client={{ modAction, capabilities: windows }} purpose="uninstall" onClose={vi.fn()} />,
      );
      expect(modAction.mock.calls.map(([action]) => action.kind)).toEqual(["status", "check"]);
      expect(node.querySelector("[role=status]")?.textContent).toBe(
        removable ? "" : "Quillrock is not installed by Vantor.",
      );
      expect(node.querySelector("[aria-label='Missing games']")).toBeNull();
      expect(node.querySelector(".dialog-actions")?.textContent).toBe(removable ? "CloseUninstall" : "Close");
      render(null, root!);
    }
  });
});

describe("the home's Mods rail", () => {
  it("shows every mod and opens one by its slug", async () => {
    const onMod = vi.fn();
    const onAll = vi.fn();
    const client = { artwork: async (path: string) => `blob:${path}`, capabilities: { platform: "windows" } };
    root = document.createElement("div");
    document.body.append(root);
    await act(() => render(<HomeModsRail client={client as never} onMod={onMod} onAll={onAll} />, root!));
    expect(root.querySelector("#home-mods-title")?.textContent).toBe("Mods");
    const cards = root.querySelectorAll<HTMLButtonElement>(".catalog-card");
    expect(cards).toHaveLength(12);
    await act(() => cards[0]!.click());
    expect(onMod).toHaveBeenCalledWith("quillrock");
  });
});
