import { render, type ComponentChild } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  AnalyticsShareSetting,
  ComputerSettings,
  DownloadSettings,
  hourChoices,
  hourLabel,
  StorageSettings,
  trayPlace,
} from "../../src/features/settings/panels";
import type { RunnerAction } from "../../src/features/shell/flows";
import { armed } from "../support/armed";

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

/** The shell's runAction, without its busy key: a failure is swallowed after the action's own rollback. */
const run = vi.fn((_key: string, action: RunnerAction) => void action(new AbortController().signal).catch(() => {}));

const library = (preferences: Record<string, unknown>, extra: Record<string, unknown> = {}) =>
  ({
    connection: "connected",
    library: { preferences, storage: null, movingStorage: false, managementProblem: null, ...extra },
  }) as never;

async function choose(select: HTMLSelectElement, value: string) {
  await act(() => {
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
}

describe("download hours", () => {
  it("a schedule start of 90 minutes adds half past one to the 24 hours", () => {
    const choices = hourChoices(90);
    expect(choices).toHaveLength(25);
    expect(choices.slice(0, 4)).toEqual([0, 60, 90, 120]);
    expect(hourChoices(120)).toHaveLength(24);
    expect(hourLabel(90)).toBe(
      new Date(2000, 0, 1, 1, 30).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" }),
    );
    expect(hourLabel(780)).toBe(new Date(2000, 0, 1, 13).toLocaleTimeString(undefined, { hour: "numeric" }));
  });

  it("equal start and end read Any time; a failed change returns every control to the snapshot", async () => {
    const manageLibrary = vi.fn(async () => {
      throw "unavailable";
    });
    const snapshot = library({ bytesPerSecond: 0, scheduleStart: 90, scheduleEnd: 90, notifications: true });
    const node = await mount(
      <DownloadSettings client={{ manageLibrary }} snapshot={snapshot} busy={false} run={run} />,
    );
    expect(node.textContent).toContain("Any time");
    expect(node.querySelectorAll("#download-start option")).toHaveLength(25);
    const limit = node.querySelector<HTMLSelectElement>("[aria-label='Download bandwidth limit']")!;
    await choose(limit, "5242880");
    expect(manageLibrary).toHaveBeenCalledWith(
      {
        kind: "preferences",
        preferences: {
          notifications: true,
          bytesPerSecond: 5242880,
          pauseWhilePlaying: true,
          scheduleStart: 90,
          scheduleEnd: 90,
          pauseUpdates: false,
        },
      },
      expect.any(AbortSignal),
    );
    await settle();
    expect(limit.value).toBe("0");
    await choose(node.querySelector<HTMLSelectElement>("#download-end")!, "120");
    await settle();
    expect(node.querySelector<HTMLSelectElement>("#download-end")!.value).toBe("90");
    expect(node.textContent).toContain("Any time");
  });

  it("a change that lands keeps the new value and follows the snapshot", async () => {
    const manageLibrary = vi.fn(async () => {});
    const node = await mount(
      <DownloadSettings client={{ manageLibrary }} snapshot={library({})} busy={false} run={run} />,
    );
    await act(() => node.querySelector<HTMLInputElement>("#pause-updates")!.click());
    await settle();
    expect(node.querySelector<HTMLInputElement>("#pause-updates")!.checked).toBe(true);
    await act(() =>
      render(
        <DownloadSettings
          client={{ manageLibrary }}
          snapshot={library({ pauseUpdates: false, bytesPerSecond: 1048576 })}
          busy={false}
          run={run}
        />,
        root!,
      ),
    );
    expect(node.querySelector<HTMLInputElement>("#pause-updates")!.checked).toBe(false);
    expect(node.querySelector<HTMLSelectElement>("[aria-label='Download bandwidth limit']")!.value).toBe("1048576");
  });
});

describe("storage", () => {
  it("shows sizes, the problem and confirms a move", async () => {
    const client = { manageLibrary: vi.fn(async () => {}), moveLibrary: vi.fn(async () => {}) };
    const snapshot = library(
      {},
      {
        storage: { usedBytes: 3 * 1024 ** 3, availableBytes: 0, location: "/games" },
        managementProblem: "library_full",
      },
    );
    const node = await mount(<StorageSettings client={client} snapshot={snapshot} busy={false} run={run} />);
    expect(node.querySelector("[role=alert]")?.textContent).toContain("too large to save more changes");
    expect(node.textContent).toContain("3 GB");
    expect(node.textContent).toContain("/games");
    const clear = [...node.querySelectorAll("button")].find(
      (button) => button.textContent === "Clear unused downloads",
    )!;
    expect(clear.disabled).toBe(true);
    HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
      this.setAttribute("open", "");
    };
    await act(() =>
      [...node.querySelectorAll("button")].find((button) => button.textContent === "Move library…")!.click(),
    );
    const confirm = [...document.querySelectorAll("button")].find(
      (button) => button.textContent === "Choose location…",
    )!;
    expect(document.body.textContent).toContain("Move your game library?");
    await armed();
    await act(() => confirm.click());
    await settle();
    expect(client.moveLibrary).toHaveBeenCalled();
    expect(document.body.textContent).not.toContain("Move your game library?");
  });
});

describe("on this computer", () => {
  it.each([
    ["windows", "system tray"],
    ["macos", "menu bar"],
    // Linux desktops name their tray so too.
    [null, "system tray"],
  ])("on %s the texts say %s", async (platform, place) => {
    expect(trayPlace(platform)).toBe(place);
    const client = {
      desktopPreferences: vi.fn(async () => ({ openAtLogin: false, notifications: true })),
      analyticsPreference: vi.fn(async () => ({ eligible: false, share: false })),
    };
    const node = await mount(<ComputerSettings client={client} platform={platform} busy={false} run={run} />);
    expect(node.textContent).toContain(`Start Vantor Games in the ${place} when you sign in.`);
    expect(node.textContent).toContain(
      `Reopen Vantor Games from the ${place}, or stop it with Quit Vantor Games in the icon's menu there or in About Vantor Games below${platform === "macos" ? "" : ", or with Ctrl+Q"}.`,
    );
  });

  it("without a tray to show its icon the texts say the window minimizes", async () => {
    const answers = [false, true];
    const client = {
      desktopPreferences: vi.fn(async () => ({ openAtLogin: false, notifications: true, trayShown: answers.shift() })),
      analyticsPreference: vi.fn(async () => ({ eligible: false, share: false })),
    };
    const node = await mount(<ComputerSettings client={client} platform="windows" busy={false} run={run} />);
    const text = node.textContent!;
    expect(text).toContain("Start Vantor Games minimized when you sign in.");
    expect(text).toContain("Closing the window minimizes it and keeps downloads going.");
    expect(text).toContain(
      "Reopen Vantor Games from the dock, the task bar or the window switcher, or stop it with Quit Vantor Games in About Vantor Games below, or with Ctrl+Q.",
    );
    expect(text).not.toContain("system tray");
    // A tray that came since: the next answer brings its words back.
    const login = node.querySelector<HTMLInputElement>("#open-at-login")!;
    await act(() => login.click());
    await settle();
    expect(node.textContent).toContain("Start Vantor Games in the system tray when you sign in.");
    expect(node.textContent).toContain("Reopen Vantor Games from the system tray, or");
  });

  it("sends only the changed switch and shows the answer; a failed read offers a retry", async () => {
    let fail = true;
    const client = {
      desktopPreferences: vi.fn(async (changes?: Record<string, unknown> | null) => {
        if (fail) throw "unavailable";
        return { openAtLogin: changes?.openAtLogin === true, notifications: false };
      }),
      analyticsPreference: vi.fn(async () => ({ eligible: false, share: false })),
    };
    const node = await mount(<ComputerSettings client={client} platform="windows" busy={false} run={run} />);
    expect(node.querySelector<HTMLInputElement>("#open-at-login")!.disabled).toBe(true);
    fail = false;
    await act(() =>
      [...node.querySelectorAll("button")].find((b) => b.textContent === "Retry desktop settings")!.click(),
    );
    await settle();
    const login = node.querySelector<HTMLInputElement>("#open-at-login")!;
    expect(login.disabled).toBe(false);
    await act(() => login.click());
    await settle();
    expect(client.desktopPreferences).toHaveBeenLastCalledWith({ openAtLogin: true });
    expect(login.checked).toBe(true);
  });

  it("analytics: not eligible is off, disabled and says nothing is collected", async () => {
    const client = { analyticsPreference: vi.fn(async () => ({ eligible: false, share: true })) };
    const node = await mount(<AnalyticsShareSetting client={client} busy={false} run={run} />);
    const toggle = node.querySelector<HTMLInputElement>("#product-analytics")!;
    expect(toggle.checked).toBe(false);
    expect(toggle.disabled).toBe(true);
    expect(node.textContent).toContain("Available to signed-in adult accounts. Nothing is collected.");
    const eligible = {
      analyticsPreference: vi.fn(async (share?: boolean | null) => ({ eligible: true, share: share ?? true })),
    };
    render(null, root!);
    const again = await mount(<AnalyticsShareSetting client={eligible} busy={false} run={run} />);
    const on = again.querySelector<HTMLInputElement>("#product-analytics")!;
    expect(on.checked).toBe(true);
    await act(() => on.click());
    await settle();
    expect(eligible.analyticsPreference).toHaveBeenLastCalledWith(false);
    expect(on.checked).toBe(false);
  });
});
