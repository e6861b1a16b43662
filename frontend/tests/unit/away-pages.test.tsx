// The pages while Vantor's helper is away: a read that the loss cut off says
// that it cannot load and offers Reconnect, what was loaded stays, and once
// connected again each page shows the helper's content.

import { render, type ComponentChild } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { signedOutAccount, type Snapshot } from "../../src/client/snapshot";
import { ReconnectContext } from "../../src/ui/disconnected";
import { GameShopPage, ShopPage } from "../../src/features/shop/ShopPages";
import { IdeaBoardPage } from "../../src/features/ideas/IdeaBoardPage";
import { UpcomingPage } from "../../src/features/upcoming/UpcomingPage";
import { DiscoveryQueuePage } from "../../src/features/upcoming/DiscoveryQueuePage";
import { ModPage } from "../../src/features/mods/ModsPages";
import { ComputerSettings } from "../../src/features/settings/panels";
import { AccountSettings } from "../../src/features/account/AccountSettings";

let root: HTMLElement | null = null;
afterEach(() => {
  if (root) render(null, root);
  root?.remove();
  root = null;
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const reconnect = { run: vi.fn(), busy: false, away: true };

async function show(node: ComponentChild): Promise<HTMLElement> {
  if (!root) {
    root = document.createElement("div");
    document.body.append(root);
  }
  await act(() => render(<ReconnectContext.Provider value={reconnect}>{node}</ReconnectContext.Provider>, root!));
  await settle();
  return root;
}

const buttons = (node: ParentNode) => [...node.querySelectorAll("button")].map((button) => button.textContent);

/** A helper whose reads hang until the loss fails them, or answer. */
function helper() {
  const pending: ((reason: unknown) => void)[] = [];
  const state = { answering: false };
  const answer = <T,>(value: T): Promise<T> =>
    state.answering ? Promise.resolve(value) : new Promise<T>((_, reject) => pending.push(reject));
  const game = (id: string, title: string, extra: Record<string, unknown> = {}) => ({
    id,
    title,
    artwork: `/art/${id}.png`,
    ...extra,
  });
  const client = {
    capabilities: { platform: null },
    artwork: async (path: string) => `blob:${path}`,
    storeItems: () =>
      answer({ items: [{ itemId: "i1", gameId: "g1", gameTitle: "Lantern", name: "Brass lantern", sparks: 50 }] }),
    bundlePrice: () => answer({}),
    gameDetail: () => answer({ game: game("g1", "Lantern") }),
    ownedItems: () => answer({ playerId: "u1", gameId: "g1", itemIds: [] }),
    ideas: () =>
      answer({
        kind: "page",
        items: [
          {
            id: "idea1",
            title: "A lighthouse keeper game",
            body: "",
            tags: [],
            images: [],
            status: "open",
            madeCount: 0,
            activeClaimCount: 0,
            likeCount: 3,
            commentCount: 0,
            createdAt: "2026-01-01T00:00:00Z",
          },
        ],
        nextCursor: null,
      }),
    catalog: (_cursor: string | null, shelf?: string) =>
      answer({
        items:
          shelf === "in_development"
            ? [game("dev1", "Tidewright", { inDevelopment: true })]
            : [game("g2", "Harbour Lights")],
        nextCursor: null,
      }),
    discovery: () => answer({ queueId: "q1", gameIds: ["g2"] }),
    gamePage: () => answer({}),
  };
  return {
    client,
    state,
    /** The helper goes: every read in flight fails. */
    cut: () => pending.splice(0).forEach((reject) => reject("disconnected")),
  };
}

const snapshot = (connection: string) =>
  ({
    connection,
    account: signedOutAccount,
    games: [],
    downloads: [],
    privateVersions: [],
    webGames: [],
  }) as unknown as Snapshot;

const pages: [string, string, string, (client: never, connection: string) => ComponentChild][] = [
  [
    "the Shop",
    "The shop can’t load right now",
    "Brass lantern",
    (client, connection) => (
      <ShopPage client={client} connection={connection} onSparks={vi.fn()} onGame={vi.fn()} onBrowse={vi.fn()} />
    ),
  ],
  [
    "a game's shop",
    "This game’s shop can’t load right now",
    "Brass lantern",
    (client, connection) => (
      <GameShopPage
        client={client}
        connection={connection}
        gameId="g1"
        playerId={null}
        onGame={vi.fn()}
        onShop={vi.fn()}
        onBrowse={vi.fn()}
      />
    ),
  ],
  [
    "the Idea Board",
    "Ideas can’t load right now",
    "A lighthouse keeper game",
    (client, connection) => (
      <IdeaBoardPage
        client={client}
        connection={connection}
        listId="top"
        onList={vi.fn()}
        onOpen={vi.fn()}
        onPost={vi.fn()}
      />
    ),
  ],
  [
    "Upcoming's In development",
    "These games can’t load right now",
    "Tidewright",
    (client, connection) => (
      <UpcomingPage
        client={client}
        connection={connection}
        tab="development"
        onTab={vi.fn()}
        onGame={vi.fn()}
        onJam={vi.fn()}
        onBrowse={vi.fn()}
      />
    ),
  ],
  [
    "the discovery queue",
    "Your discovery queue can’t load right now",
    "Harbour Lights",
    (client, connection) => (
      <DiscoveryQueuePage
        client={client}
        connection={connection}
        snapshot={snapshot(connection)}
        onSignIn={vi.fn()}
        onGame={vi.fn()}
        onLibrary={vi.fn()}
        onBrowse={vi.fn()}
      />
    ),
  ],
];

/** What no page shows once the loss is known. */
function expectNoLoadingOrSignIn(node: HTMLElement) {
  expect(node.querySelector(".skeleton-grid")).toBeNull();
  expect(node.querySelector("[aria-busy=true]")).toBeNull();
  expect(node.textContent).not.toContain("Sign in");
  expect(node.textContent?.trim()).not.toBe("");
}

describe("a page whose read the helper's loss cut off", () => {
  const cases = pages.flatMap(([name, ...rest]) =>
    (["the failure first", "the loss first"] as const).map((order) => [name, order, ...rest] as const),
  );
  it.each(cases)("%s, %s: says it can’t load with Reconnect, then loads once connected", async (...row) => {
    const [, order, frame, content, view] = row;
    const { client, state, cut } = helper();
    let node = await show(view(client as never, "connected"));
    expect(node.textContent).not.toContain(content);
    if (order === "the failure first") {
      cut();
      await settle();
    }
    node = await show(view(client as never, "disconnected"));
    cut();
    await settle();
    const shown = node.querySelector(".state-frame");
    expect(shown?.querySelector("h2")?.textContent).toBe(frame);
    expect(buttons(shown!)).toEqual(["Reconnect"]);
    expectNoLoadingOrSignIn(node);

    // Reconnecting: the page is drawn as loading while the helper comes, then with its content.
    state.answering = true;
    node = await show(view(client as never, "connecting"));
    node = await show(view(client as never, "connected"));
    await settle();
    expect(node.textContent).toContain(content);
    expect(node.textContent).not.toContain(frame);
  });
});

describe("a page whose content was loaded", () => {
  it.each(pages)("%s keeps it while the helper is away", async (_name, frame, content, view) => {
    const { client, state } = helper();
    state.answering = true;
    let node = await show(view(client as never, "connected"));
    expect(node.textContent).toContain(content);
    node = await show(view(client as never, "disconnected"));
    await settle();
    expect(node.textContent).toContain(content);
    expect(node.textContent).not.toContain(frame);
    expectNoLoadingOrSignIn(node);
    // Nothing that needs the helper is offered meanwhile.
    for (const needs of ["Load more items", "Load more ideas", "Not interested", "Save"]) {
      expect(buttons(node)).not.toContain(needs);
    }
  });
});

describe("a mod's Play and Manage while the helper is away", () => {
  const windows = { platform: "windows" };
  const quillrock = (connected: boolean, signedIn: boolean, modAction: () => Promise<unknown>) => (
    <ModPage
      slug="quillrock"
      client={{ artwork: async (path: string) => `blob:${path}`, modAction, capabilities: windows } as never}
      signedIn={signedIn}
      connected={connected}
      onBack={vi.fn()}
      onOpen={vi.fn()}
      onWebsite={vi.fn()}
    />
  );
  const press = async (node: HTMLElement, what: string) => {
    if (what === "Manage") {
      await act(() => node.querySelector<HTMLButtonElement>("[aria-label='Manage Quillrock']")!.click());
      await act(() => node.querySelector<HTMLButtonElement>("[role=menuitem]")!.click());
    } else {
      const play = [...node.querySelectorAll<HTMLButtonElement>(".mod-head .button")].find(
        (button) => button.textContent === "Play",
      );
      await act(() => play!.click());
    }
  };

  it.each([
    ["Play", true, "Play Quillrock", "Reconnect to Vantor to set up and play Quillrock.", "Play Quillrock"],
    ["Play", false, "Play Quillrock", "Reconnect to Vantor to set up and play Quillrock.", "Play Quillrock"],
    ["Manage", true, "Manage Quillrock", "Reconnect to Vantor to manage Quillrock.", "Uninstall Quillrock?"],
  ])(
    "%s, signed in %s: says it needs the connection with Reconnect, and carries on once connected",
    async (what, signedIn, title, text, afterwards) => {
      const modAction = vi.fn(async () => ({ phase: "ready", message: "Ready to install." }));
      const signIn = vi.fn();
      let node = await show(quillrock(false, signedIn, modAction));
      await press(node, what);
      const dialog = node.querySelector<HTMLDialogElement>("dialog.mod-away")!;
      expect(dialog.querySelector("h2")?.textContent).toBe(title);
      expect(dialog.textContent).toContain(text);
      expect(buttons(dialog)).toEqual(["Close", "Reconnect"]);
      expect(node.textContent).not.toContain("Sign in");
      expect(modAction).not.toHaveBeenCalled();
      expect(signIn).not.toHaveBeenCalled();

      reconnect.run.mockClear();
      await act(() => [...dialog.querySelectorAll("button")].find((b) => b.textContent === "Reconnect")!.click());
      expect(reconnect.run).toHaveBeenCalledTimes(1);
      expect(node.querySelector("dialog.mod-away")).toBeNull();
      node = await show(quillrock(true, true, modAction));
      await settle();
      expect(node.querySelector("dialog.quillrock-setup h2")?.textContent).toBe(afterwards);
      expect(modAction).toHaveBeenCalled();
    },
  );

  it("an open setup dialog gives way to the notice when the helper goes; Close leaves nothing to resume", async () => {
    const modAction = vi.fn(async () => ({ phase: "ready", message: "Ready to install." }));
    let node = await show(quillrock(true, true, modAction));
    await press(node, "Play");
    expect(node.querySelector("dialog.quillrock-setup")).not.toBeNull();
    node = await show(quillrock(false, true, modAction));
    expect(node.querySelector("dialog.quillrock-setup")).toBeNull();
    const dialog = node.querySelector("dialog.mod-away")!;
    expect(dialog.textContent).toContain("Reconnect to Vantor to set up and play Quillrock.");
    await act(() => [...dialog.querySelectorAll("button")].find((b) => b.textContent === "Close")!.click());
    node = await show(quillrock(true, true, modAction));
    expect(node.querySelector("dialog")).toBeNull();
  });

  it("keeps the notice open on a press on its own edge and closes it on one outside", async () => {
    const modAction = vi.fn(async () => ({ phase: "ready", message: "Ready to install." }));
    const node = await show(quillrock(false, true, modAction));
    await press(node, "Play");
    const dialog = node.querySelector<HTMLDialogElement>("dialog.mod-away")!;
    dialog.getBoundingClientRect = () => new DOMRect(100, 50, 400, 300);
    const clickAt = (x: number, y: number) =>
      act(() => {
        dialog.dispatchEvent(new MouseEvent("click", { bubbles: true, clientX: x, clientY: y }));
      });
    // Its padding: the press reaches the dialog itself, as one on the backdrop does.
    await clickAt(104, 200);
    expect(node.querySelector("dialog.mod-away")).not.toBeNull();
    await clickAt(60, 200);
    expect(node.querySelector("dialog.mod-away")).toBeNull();
  });

  it("another mod's prompt needs no helper: signed in, its dialog opens while away", async () => {
    const node = await show(
      <ModPage
        slug="copperleaf"
        client={{ artwork: async (path: string) => `blob:${path}`, capabilities: windows } as never}
        signedIn
        connected={false}
        onBack={vi.fn()}
        onOpen={vi.fn()}
        onWebsite={vi.fn()}
      />,
    );
    await press(node, "Play");
    expect(node.querySelector("dialog.mod-play h2")?.textContent).toBe("Play Copperleaf");
    expect(node.querySelector("dialog.mod-away")).toBeNull();
  });
});

describe("On this computer while the helper is away", () => {
  it.each([
    [true, "Start Vantor Games in the system tray when you sign in."],
    [false, "Start Vantor Games minimized when you sign in."],
  ])(
    "says what it can’t read beside its retry, draws no switch as read, and with a tray %s reads again once connected",
    async (trayShown, loginText) => {
      let answering = false;
      const client = {
        desktopPreferences: vi.fn(async () => {
          if (!answering) throw "Could not read desktop settings";
          return { openAtLogin: true, notifications: false, trayShown };
        }),
        analyticsPreference: vi.fn(async () => ({ eligible: false, share: false })),
      };
      const view = (connected: boolean) => (
        <ComputerSettings client={client} platform="windows" busy={false} run={vi.fn()} connected={connected} />
      );
      let node = await show(view(false));
      const problem = node.querySelector(".settings-problem")!;
      expect(problem.querySelector("[role=alert]")?.textContent).toBe(
        "Open at login and notifications can’t be read while Vantor is disconnected.",
      );
      expect(buttons(problem)).toEqual(["Retry desktop settings"]);
      for (const id of ["#open-at-login", "#desktop-notifications"]) {
        const toggle = node.querySelector<HTMLInputElement>(id)!;
        expect(toggle.indeterminate).toBe(true);
        expect(toggle.disabled).toBe(true);
      }
      // Whether there is a tray is not known yet: none is named.
      expect(node.textContent).not.toContain("system tray");
      expect(node.textContent).not.toContain("minimized");
      expect(node.textContent).toContain("Start Vantor Games when you sign in.");

      answering = true;
      node = await show(view(true));
      await settle();
      expect(node.querySelector(".settings-problem")).toBeNull();
      const login = node.querySelector<HTMLInputElement>("#open-at-login")!;
      expect([login.indeterminate, login.checked, login.disabled]).toEqual([false, true, false]);
      expect(node.querySelector<HTMLInputElement>("#desktop-notifications")!.checked).toBe(false);
      expect(node.textContent).toContain(loginText);
    },
  );

  it("settings read before the loss stay, with their switches held until Vantor is back", async () => {
    const client = {
      desktopPreferences: vi.fn(async () => ({ openAtLogin: true, notifications: true, trayShown: false })),
      analyticsPreference: vi.fn(async () => ({ eligible: true, share: true })),
    };
    const view = (connected: boolean) => (
      <ComputerSettings client={client} platform="windows" busy={false} run={vi.fn()} connected={connected} />
    );
    await show(view(true));
    const node = await show(view(false));
    for (const id of ["#open-at-login", "#desktop-notifications", "#product-analytics"]) {
      const toggle = node.querySelector<HTMLInputElement>(id)!;
      expect([toggle.checked, toggle.indeterminate, toggle.disabled]).toEqual([true, false, true]);
    }
    expect(node.querySelector(".settings-problem")).toBeNull();
    expect(node.textContent).toContain("Start Vantor Games minimized when you sign in.");
  });
});

describe("Vantor account settings while the helper is away", () => {
  it("reach nothing of the helper's, say so with Reconnect, and read again once connected", async () => {
    const client = {
      onboarding: vi.fn(async () => ({ ageBand: "adult" })),
      settings: vi.fn(async () => ({ kind: "idea_email", enabled: true })),
      preferences: vi.fn(async () => ({ language: "en", region: "US" })),
    } as unknown as Parameters<typeof AccountSettings>[0]["client"];
    const signOutEverywhere = vi.fn();
    const page = (connected: boolean) => (
      <AccountSettings
        client={client}
        playerId="u1"
        busy={false}
        onWebsite={() => {}}
        onSignOutEverywhere={signOutEverywhere}
        connected={connected}
      />
    );
    const element = await show(page(false));
    expect(element.textContent).toContain(
      "Your age and signing out everywhere can’t be reached while Vantor is disconnected.",
    );
    expect(element.textContent).toContain("Your preferences can’t load while Vantor is disconnected.");
    expect(element.textContent).not.toContain("Loading your preferences");
    expect(buttons(element)).toEqual(["Reconnect", "Request by email"]);
    expect(client.onboarding).not.toHaveBeenCalled();
    expect(client.settings).not.toHaveBeenCalled();

    await show(page(true));
    expect(client.onboarding).toHaveBeenCalledWith("u1", { kind: "read" });
    expect(buttons(element)).toContain("Sign out everywhere");
    expect(buttons(element)).not.toContain("Reconnect");
  });
});
