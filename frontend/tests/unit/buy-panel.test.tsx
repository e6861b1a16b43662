import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DownloadEntry, GameEntry, Snapshot } from "../../src/client/snapshot";
import { BuyPanel, installShownWithin, type BuyClient } from "../../src/features/game-page/BuyPanel";
import {
  buyView,
  type BuyFlags,
  type BuyInputs,
  type GamePurchaseRecord,
} from "../../src/features/game-page/buy-state";
import type { Game } from "../../src/features/store/catalog";

const free: Game = { id: "game_a", title: "Alpha", accessModel: "free", platforms: ["windows", "macos"] };
const paid: Game = {
  ...free,
  accessModel: "paid",
  price: { currency: "USD", baseMinor: 1999, finalMinor: 1499, discountPercent: 25 },
};

const purchasable: Game = { ...paid, price: { ...paid.price!, purchasable: true } };

function record(fields: Partial<GamePurchaseRecord>): GamePurchaseRecord {
  return { playerId: "u1", gameId: "game_a", owned: false, pending: false, ...fields };
}

const signedIn = { revision: 3, status: "signed_in", player: { userId: "u1", name: "Ada" }, problem: null };
const signedOut = { revision: 3, status: "signed_out", player: null, problem: null };
const restoring = (problem: string | null) => ({ revision: 2, status: "restoring", player: null, problem });

const entry = (fields: Partial<GameEntry>): GameEntry => ({
  id: "game_a",
  title: "Alpha",
  studio: "",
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
  ...fields,
});

const download = (fields: Partial<DownloadEntry>): DownloadEntry => ({
  id: "game_a",
  gameId: "game_a",
  title: "Alpha",
  art: "plain",
  artwork: null,
  state: "downloading",
  received: 300,
  total: 1000,
  bytesPerSecond: 10,
  waiting: false,
  update: false,
  ...fields,
});

const idle: BuyFlags = { busy: false, launching: false, stopping: false, owned: null };

function inputs(change: {
  game?: Game;
  account?: unknown;
  connection?: string;
  games?: GameEntry[];
  downloads?: DownloadEntry[];
  webGames?: unknown[];
  platform?: string | null;
  play?: boolean;
  webGames_?: boolean;
  webPlayable?: boolean;
  flags?: Partial<BuyFlags>;
  /** The helper's library names this player. */
  libraryPlayer?: string | null;
}): BuyInputs {
  return {
    game: change.game ?? free,
    webPlayable: change.webPlayable ?? false,
    capabilities: {
      platform: change.platform === undefined ? "windows" : change.platform,
      play: change.play ?? true,
      webGames: change.webGames_ ?? false,
    },
    snapshot: {
      connection: change.connection ?? "connected",
      account: (change.account ?? signedIn) as Snapshot["account"],
      games: change.games ?? [],
      downloads: change.downloads ?? [],
      webGames: change.webGames ?? [],
      ...(change.libraryPlayer !== undefined
        ? { library: { playerId: change.libraryPlayer } as NonNullable<Snapshot["library"]> }
        : {}),
    },
    flags: { ...idle, ...change.flags },
  };
}

describe("the buy panel's state", () => {
  const running = entry({ state: "running" });
  const cases: [string, BuyInputs, unknown][] = [
    [
      "signed out, free: the button asks for sign-in",
      inputs({ account: signedOut }),
      { kind: "acquire", price: { kind: "free" }, action: { kind: "sign-in", label: "Install game" } },
    ],
    [
      "the helper away (it signs the player out): reconnect, not sign in",
      inputs({ account: signedOut, connection: "disconnected" }),
      { kind: "disconnected" },
    ],
    [
      "the helper away, paid and not for this computer: reconnect too",
      inputs({ account: signedOut, connection: "disconnected", game: paid, platform: null }),
      { kind: "disconnected" },
    ],
    [
      "signed out while connecting: the sign-in button as before",
      inputs({ account: signedOut, connection: "connecting" }),
      { kind: "acquire", action: { kind: "sign-in", label: "Install game" } },
    ],
    [
      "signed out, paid: the button names the price",
      inputs({ account: signedOut, game: paid }),
      { kind: "acquire", action: { kind: "sign-in", label: "Buy US$14.99" } },
    ],
    [
      "signed out, web version here: Play",
      inputs({
        account: signedOut,
        platform: "macos",
        game: { ...free, platforms: ["web"] },
        webPlayable: true,
        webGames_: true,
      }),
      { kind: "acquire", action: { kind: "sign-in", label: "Play" } },
    ],
    [
      "signed in, free, not in the library",
      inputs({}),
      {
        kind: "acquire",
        price: { kind: "free" },
        action: { kind: "get", inLibrary: false, web: false, label: "Install game", disabled: false },
      },
    ],
    [
      "installing: the label says so and the button waits",
      inputs({ flags: { busy: true } }),
      { kind: "acquire", action: { kind: "get", label: "Starting download…", disabled: true } },
    ],
    [
      // Signed in, the helper away (the client keeps the account): a Reconnect, no install.
      "offline: reconnect, not install",
      inputs({ connection: "disconnected" }),
      { kind: "disconnected" },
    ],
    [
      "owned, not installed (a library item without files): In your library, Install game",
      inputs({ game: paid, games: [entry({ installed: false, state: "not_installed" })], flags: { owned: true } }),
      {
        kind: "acquire",
        price: { kind: "none" },
        action: { kind: "get", inLibrary: true, label: "Install game", disabled: false },
      },
    ],
    [
      "downloading: the download row with its progress",
      inputs({ downloads: [download({})] }),
      { kind: "acquire", action: { kind: "download", enabled: true, download: { received: 300, total: 1000 } } },
    ],
    [
      "a completed download no longer counts",
      inputs({ downloads: [download({ state: "complete" })], games: [entry({})] }),
      { kind: "acquire", price: { kind: "none" }, action: { kind: "installed", label: "Play", disabled: false } },
    ],
    [
      "installed on a computer that cannot play: Installed, disabled",
      inputs({ play: false, games: [entry({ state: "installed" })] }),
      { kind: "acquire", action: { kind: "installed", label: "Installed", disabled: true } },
    ],
    [
      "installed, updating: the progress text",
      inputs({ games: [entry({ state: "updating", progress: 40 })] }),
      { kind: "acquire", action: { kind: "installed", label: "Updating… 40%", disabled: true } },
    ],
    [
      "installed, update required",
      inputs({ games: [entry({ updateRequired: true })] }),
      { kind: "acquire", action: { kind: "installed", label: "Update and play" } },
    ],
    [
      "installed with a problem: the problem block shows",
      inputs({ games: [entry({ problem: "Choose", programs: ["a.exe", "b.exe"] })] }),
      { kind: "acquire", action: { kind: "installed", problem: true, label: "Play" } },
    ],
    // A start that restores the saved sign-in: the account names nobody, the helper's library the player.
    [
      "restoring, the library the player's: the installed game offers Play",
      inputs({ account: restoring(null), libraryPlayer: "u1", games: [entry({})] }),
      { kind: "acquire", price: { kind: "none" }, action: { kind: "installed", label: "Play", disabled: false } },
    ],
    [
      "restoring while the platform cannot be reached: Play too",
      inputs({ account: restoring("unavailable"), libraryPlayer: "u1", games: [entry({})] }),
      { kind: "acquire", action: { kind: "installed", label: "Play", disabled: false } },
    ],
    [
      "restoring, the press waiting: Waiting…, still pressable for the press that takes it back",
      inputs({
        account: restoring("unavailable"),
        libraryPlayer: "u1",
        games: [entry({})],
        flags: { busy: true, waiting: true },
      }),
      { kind: "acquire", action: { kind: "installed", label: "Waiting…", disabled: false } },
    ],
    [
      "restoring, not installed: its install waits as Play does",
      inputs({ account: restoring("unavailable"), libraryPlayer: "u1" }),
      { kind: "acquire", action: { kind: "get", label: "Install game", disabled: false } },
    ],
    [
      "restoring, the library nobody's: the sign-in button",
      inputs({ account: restoring("unavailable"), libraryPlayer: null }),
      { kind: "acquire", action: { kind: "sign-in", label: "Install game" } },
    ],
    [
      "signed out, the library naming a player: the sign-in button",
      inputs({ account: signedOut, libraryPlayer: "u1" }),
      { kind: "acquire", action: { kind: "sign-in", label: "Install game" } },
    ],
    [
      "running: Stop",
      inputs({ games: [running] }),
      { kind: "acquire", action: { kind: "running", label: "Stop", disabled: false, inLibrary: false } },
    ],
    [
      "running while launching or stopping: disabled, Stopping…",
      inputs({ games: [running], flags: { stopping: true } }),
      { kind: "acquire", action: { kind: "running", label: "Stopping…", disabled: true } },
    ],
    [
      "running a web game: Stop even without a build here",
      inputs({ platform: null, webGames: [{ gameId: "game_a", windowId: "w1" }] }),
      { kind: "acquire", action: { kind: "running", label: "Stop" } },
    ],
    [
      "not available here, free: Free to play and the fallback",
      inputs({ game: { ...free, platforms: ["ios"] } }),
      { kind: "unavailable", price: "Free to play", fallback: true },
    ],
    [
      "not available here, paid: only the price",
      inputs({ game: { ...paid, platforms: ["ios"] } }),
      { kind: "unavailable", price: "US$14.99", fallback: false },
    ],
    [
      "platform not known yet: nothing is native here",
      inputs({ platform: null }),
      { kind: "unavailable", price: "Free to play", fallback: true },
    ],
    [
      "upcoming with a web version: not web here",
      inputs({
        platform: "macos",
        game: { ...free, platforms: ["web"], upcoming: true },
        webPlayable: true,
        webGames_: true,
      }),
      { kind: "unavailable" },
    ],
    [
      "paid, signed in, not owned: the discounted price and no install",
      inputs({ game: paid }),
      {
        kind: "acquire",
        price: { kind: "price", final: "US$14.99", base: "US$19.99", discountPercent: 25 },
        action: { kind: "check", label: "Check purchase", disabled: false },
      },
    ],
    [
      "paid, checking: Checking purchase…",
      inputs({ game: paid, flags: { busy: true } }),
      { kind: "acquire", action: { kind: "check", label: "Checking purchase…", disabled: true } },
    ],
    [
      "paid, not owned, purchasable: Buy and the price",
      inputs({ game: purchasable, flags: { record: record({}) } }),
      { kind: "acquire", action: { kind: "buy", expired: false, label: "Buy US$14.99", disabled: false } },
    ],
    [
      "paid, not purchasable: Purchase unavailable, disabled",
      inputs({ game: paid, flags: { record: record({}) } }),
      { kind: "acquire", action: { kind: "buy", label: "Purchase unavailable", disabled: true } },
    ],
    [
      "paid, checkout expired: the notice and Buy again; Opening payment… while busy",
      inputs({
        game: purchasable,
        flags: { busy: true, record: record({ purchase: { purchaseId: "gpu_1", state: "expired" } }) },
      }),
      { kind: "acquire", action: { kind: "buy", expired: true, label: "Opening payment…", disabled: true } },
    ],
    [
      "paid, offline: reconnect, not buy",
      inputs({ game: purchasable, connection: "disconnected", flags: { record: record({}) } }),
      { kind: "disconnected" },
    ],
    [
      "paid, pending: continue or check, with the amount",
      inputs({
        game: purchasable,
        flags: {
          record: record({ pending: true, purchase: { purchaseId: "gpu_1", amountMinor: 1499, currency: "USD" } }),
        },
      }),
      { kind: "acquire", action: { kind: "pending", amount: "US$14.99", disabled: false } },
    ],
    [
      "paid, owned: In your library and Install game, no price",
      inputs({ game: purchasable, flags: { owned: true, record: record({ owned: true }) } }),
      {
        kind: "acquire",
        price: { kind: "none" },
        action: { kind: "get", inLibrary: true, label: "Install game" },
      },
    ],
  ];

  it.each(cases)("%s", (_name, given, expected) => {
    const view = buyView(given);
    // Currency texts follow the locale: compare them as the locale writes them.
    const usd = (minor: number) =>
      new Intl.NumberFormat(undefined, { style: "currency", currency: "USD" }).format(minor / 100);
    const localised = JSON.parse(
      JSON.stringify(expected).replaceAll("US$14.99", usd(1499)).replaceAll("US$19.99", usd(1999)),
    ) as unknown;
    expect(view).toMatchObject(localised as object);
  });

  it.each([
    ["USD", 1499, 14.99],
    ["JPY", 1500, 1500],
    ["KWD", 1500, 1.5],
  ])("shows a pending %s amount in its own minor unit", (currency, minor, major) => {
    const view = buyView(
      inputs({
        game: purchasable,
        flags: { record: record({ pending: true, purchase: { purchaseId: "p", amountMinor: minor, currency } }) },
      }),
    );
    const expected = new Intl.NumberFormat(undefined, { style: "currency", currency }).format(major);
    expect(view).toMatchObject({ action: { kind: "pending", amount: expected } });
  });

  it("shows only the final price when there is no discount", () => {
    const view = buyView(inputs({ game: { ...paid, price: { currency: "JPY", baseMinor: 1500, finalMinor: 1500 } } }));
    expect(view).toMatchObject({ price: { kind: "price", base: null, discountPercent: null } });
    if (view.kind === "acquire" && view.price.kind === "price") expect(view.price.final).toMatch(/1,?500/);
  });
});

describe("the buy panel's actions", () => {
  let root: HTMLElement | null = null;
  afterEach(() => {
    if (root) render(null, root);
    root?.remove();
    root = null;
  });

  const snapshotWith = (games: GameEntry[], downloads: DownloadEntry[] = []) =>
    ({ connection: "connected", account: signedIn, games, downloads, webGames: [] }) as unknown as Snapshot;

  function client(overrides: Partial<Record<keyof BuyClient, unknown>> = {}) {
    return {
      capabilities: { platform: "windows", play: true },
      gameAction: vi.fn(async () => {}),
      downloadAction: vi.fn(async () => {}),
      manageLibrary: vi.fn(async () => {}),
      playWebGame: vi.fn(async () => {}),
      stopWebGame: vi.fn(async () => {}),
      artwork: vi.fn(async () => ""),
      ...overrides,
    } as unknown as BuyClient;
  }

  async function mount(node: preact.ComponentChild): Promise<HTMLElement> {
    root = document.createElement("div");
    document.body.append(root);
    await act(() => render(node, root!));
    return root;
  }

  const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  const button = (element: HTMLElement) => element.querySelector<HTMLButtonElement>(".buy-action")!;

  it("sends one install at a time with the tall capsule art, and says why one failed", async () => {
    let fail: (reason: unknown) => void = () => {};
    const fake = client({ gameAction: vi.fn(() => new Promise<void>((_, reject) => (fail = reject))) });
    const game = { ...free, art: { capsuleTall: { path: "/art/tall.png" } }, artwork: "/art/a.png" } as Game;
    const element = await mount(<BuyPanel game={game} client={fake} snapshot={snapshotWith([])} onSignIn={() => {}} />);
    await act(() => button(element).click());
    await act(() => button(element).click());
    expect(fake.gameAction).toHaveBeenCalledTimes(1);
    expect(fake.gameAction).toHaveBeenCalledWith("game_a", "install", { title: "Alpha", artwork: "/art/tall.png" });
    expect(button(element).textContent).toBe("Starting download…");
    await act(async () => fail(new Error("Sign in to download this game.")));
    await settle();
    expect(element.querySelector(".buy-message")?.textContent).toBe("Sign in to download this game.");
    expect(button(element).textContent).toBe("Install game");
  });

  /** What the panel shows after each change: the button's label, or "row" for the download row. */
  function watchPanel(element: HTMLElement): string[] {
    const seen: string[] = [];
    const look = () => {
      const now = element.querySelector(".download-row") ? "row" : (button(element)?.textContent ?? "none");
      if (seen[seen.length - 1] !== now) seen.push(now);
    };
    look();
    new MutationObserver(look).observe(element, { subtree: true, childList: true, characterData: true });
    return seen;
  }

  // The install's reply and the snapshot with its download come by two ways:
  // either may come first, and the snapshot may never show it (the install
  // already cancelled elsewhere).
  it.each([
    ["the snapshot first", ["snapshot", "reply"], ["Install game", "Starting download…", "row", "Play"]],
    ["the reply first", ["reply", "snapshot"], ["Install game", "Starting download…", "row", "Play"]],
    ["no snapshot", ["reply", "guard"], ["Install game", "Starting download…", "Install game"]],
  ])("goes from the install straight to its download: %s", async (_name, order, shown) => {
    vi.useFakeTimers();
    try {
      let accept: () => void = () => {};
      const fake = client({ gameAction: vi.fn(() => new Promise<void>((resolve) => (accept = resolve))) });
      const panel = (snapshot: Snapshot) => (
        <BuyPanel game={free} client={fake} snapshot={snapshot} onSignIn={() => {}} />
      );
      const element = await mount(panel(snapshotWith([])));
      const seen = watchPanel(element);
      await act(() => button(element).click());
      for (const step of order) {
        if (step === "reply") await act(async () => accept());
        if (step === "snapshot")
          await act(() => render(panel(snapshotWith([], [download({ state: "queued" })])), root!));
        if (step === "guard") await act(() => void vi.advanceTimersByTime(installShownWithin));
        await act(async () => {});
      }
      if (order.includes("snapshot")) {
        await act(() => render(panel(snapshotWith([entry({})])), root!));
        expect(button(element).disabled).toBe(false);
      }
      expect(seen).toEqual(shown);
      expect(fake.gameAction).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("chooses a program and then plays; a failure says the game could not start", async () => {
    const fake = client({ manageLibrary: vi.fn(async () => Promise.reject(new Error("no"))) });
    const game = entry({ problem: "Choose one.", programs: ["a.exe", "b.exe"] });
    const element = await mount(
      <BuyPanel game={free} client={fake} snapshot={snapshotWith([game])} onSignIn={() => {}} />,
    );
    const choices = element.querySelectorAll<HTMLButtonElement>(".program-choices button");
    expect([...choices].map((choice) => choice.textContent)).toEqual(["Start a.exe", "Start b.exe"]);
    await act(async () => choices[1]!.click());
    await settle();
    expect(fake.manageLibrary).toHaveBeenCalledWith({ kind: "choose_program", game_id: "game_a", program: "b.exe" });
    expect(fake.gameAction).not.toHaveBeenCalled();
    expect(element.querySelector(".buy-message")?.textContent).toBe("Could not start the game. Try again.");
  });

  // While the saved sign-in is restored: where the press is made, its control, what it reads then, its name
  // then, the command that waits and what the control reads once taken back.
  it.each([
    ["a running game's Stop", [entry({ state: "running" })], [], ".buy-stop", "Stop Alpha", "gameAction", "Stop"],
    ["a download's Pause", [], [download({})], "[aria-label^='Pause Alpha']", "Pause Alpha", "downloadAction", "Pause"],
    [
      "a program's start",
      [entry({ problem: "Choose one.", programs: ["a.exe", "b.exe"] })],
      [],
      ".program-choices li:nth-child(2) button",
      "Start b.exe",
      "manageLibrary",
      "Start b.exe",
    ],
  ] as const)(
    "%s waits for the restore saying so, and a second press takes it back with nothing said",
    async (_name, games, downloads, selector, name, command, idle) => {
      // As the client's commands do while they wait for the restore.
      const waits = vi.fn(
        (...args: unknown[]) =>
          new Promise<void>((_, reject) => {
            const signal = args.find((arg) => arg instanceof AbortSignal);
            signal?.addEventListener("abort", () => reject(signal.reason));
          }),
      );
      const fake = Object.assign(client({ [command]: waits }), { commandsWait: () => true });
      const element = await mount(
        <BuyPanel game={free} client={fake} snapshot={snapshotWith([...games], [...downloads])} onSignIn={() => {}} />,
      );
      const control = () => element.querySelector<HTMLButtonElement>(selector)!;
      await act(() => control().click());
      expect(control().textContent).toBe("Waiting…");
      expect(control().getAttribute("aria-label")).toBe(`${name}, waiting for your sign-in`);
      expect(control().disabled).toBe(false);
      await act(() => control().click());
      await settle();
      expect(waits).toHaveBeenCalledTimes(1);
      expect(waits.mock.calls[0]!.some((arg) => arg instanceof AbortSignal && arg.aborted)).toBe(true);
      expect(control().textContent).toBe(idle);
      expect(element.querySelector(".buy-message")).toBeNull();
    },
  );

  it("asks for sign-in with a continuation that installs, or plays what the new player has installed", async () => {
    const fake = client();
    const requests: { title?: string; continuation?: (snapshot: Snapshot) => unknown }[] = [];
    const snapshot = { ...snapshotWith([]), account: signedOut } as Snapshot;
    const element = await mount(
      <BuyPanel game={free} client={fake} snapshot={snapshot} onSignIn={(request) => requests.push(request)} />,
    );
    await act(() => button(element).click());
    expect(requests[0]?.title).toBe("Sign in to play");
    await requests[0]!.continuation!(snapshotWith([]));
    await requests[0]!.continuation!(snapshotWith([entry({})]));
    expect(vi.mocked(fake.gameAction).mock.calls.map((call) => call[1])).toEqual(["install", "play"]);

    await act(() => render(null, root!));
    await act(() =>
      render(
        <BuyPanel game={paid} client={fake} snapshot={snapshot} onSignIn={(request) => requests.push(request)} />,
        root!,
      ),
    );
    await act(() => button(element).click());
    expect(requests[1]).toEqual({ title: "Sign in to buy this" });
  });
});

describe("the buy panel's purchase", () => {
  let root: HTMLElement | null = null;
  afterEach(() => {
    if (root) render(null, root);
    root?.remove();
    root = null;
    vi.useRealTimers();
  });

  const connected = (account: unknown = signedIn) =>
    ({ connection: "connected", account, games: [], downloads: [], webGames: [] }) as unknown as Snapshot;

  type CheckoutListener = (checkout: { playerId: string; orderId: string } | null) => void;

  function client(gamePurchase: (player: string, game: string, action: { kind: string }) => Promise<unknown>) {
    const listeners: CheckoutListener[] = [];
    const fake = {
      capabilities: { platform: "windows", play: true },
      gameAction: vi.fn(async () => {}),
      downloadAction: vi.fn(async () => {}),
      manageLibrary: vi.fn(async () => {}),
      playWebGame: vi.fn(async () => {}),
      stopWebGame: vi.fn(async () => {}),
      artwork: vi.fn(async () => ""),
      gamePurchase: vi.fn(gamePurchase),
      onCheckoutChanged: vi.fn(async (listener: CheckoutListener) => {
        listeners.push(listener);
        return () => listeners.splice(listeners.indexOf(listener), 1);
      }),
    };
    const checkout: CheckoutListener = (value) => listeners.forEach((listener) => listener(value));
    return { fake, checkout, asClient: fake as unknown as BuyClient };
  }

  async function mount(node: preact.ComponentChild): Promise<HTMLElement> {
    root = document.createElement("div");
    document.body.append(root);
    await act(() => render(node, root!));
    await act(async () => {});
    return root;
  }

  const panel = (asClient: BuyClient, snapshot = connected(), key = "a") => (
    <BuyPanel key={key} game={purchasable} client={asClient} snapshot={snapshot} onSignIn={() => {}} />
  );
  const text = (element: HTMLElement, selector: string) => element.querySelector(selector)?.textContent ?? null;
  const kinds = (fake: { gamePurchase: { mock: { calls: unknown[][] } } }) =>
    fake.gamePurchase.mock.calls.map((call) => (call[2] as { kind: string }).kind);

  it("reads once when built, buys, and says why a problem stopped it", async () => {
    const replies = [record({}), record({ problem: "adult_required" })];
    const { fake, asClient } = client(async () => replies.shift());
    const element = await mount(panel(asClient));
    expect(fake.gamePurchase).toHaveBeenCalledWith("u1", "game_a", { kind: "read" });
    const buy = element.querySelector<HTMLButtonElement>(".buy-action")!;
    expect(buy.textContent).toMatch(/^Buy /);
    await act(() => buy.click());
    await act(async () => {});
    expect(kinds(fake)).toEqual(["read", "buy"]);
    expect(text(element, ".buy-message")).toBe("You must be 18 or older to buy games.");
    expect(element.querySelector(".price-chip")?.textContent).toBe("−25%");
  });

  it.each([
    ["a reply naming another game", async () => record({ gameId: "game_b", pending: true })],
    ["a failed buy", async () => Promise.reject("payment_provider_rejected")],
  ])("%s clears the record back to Check purchase", async (name, buyReply) => {
    const { asClient } = client(async (_player, _game, action) => (action.kind === "buy" ? buyReply() : record({})));
    const element = await mount(panel(asClient));
    await act(() => element.querySelector<HTMLButtonElement>(".buy-action")!.click());
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(text(element, ".buy-message")).toBe(
      name.startsWith("a reply")
        ? "We couldn’t check your purchase. Try again."
        : "The payment service couldn’t start your checkout. Try again in a moment.",
    );
    expect(text(element, ".buy-action")).toBe("Check purchase");
  });

  it("reads a pending purchase every 5 s while visible and stops at 120 s", async () => {
    vi.useFakeTimers();
    let visibility = "visible";
    const visible = vi
      .spyOn(document, "visibilityState", "get")
      .mockImplementation(() => visibility as DocumentVisibilityState);
    try {
      const pending = record({ pending: true, purchase: { purchaseId: "gpu_1", amountMinor: 1499, currency: "USD" } });
      const { fake, asClient } = client(async () => pending);
      const element = await mount(panel(asClient));
      expect(text(element, ".buy-status")).toBe("Your purchase is saved. We’ll confirm here when your game is ready.");
      expect(text(element, ".buy-action")).toBe("Continue payment");
      expect(fake.gamePurchase).toHaveBeenCalledTimes(1);
      // Hidden for the first 30 s: those ticks are skipped.
      visibility = "hidden";
      await act(async () => void (await vi.advanceTimersByTimeAsync(30_000)));
      expect(fake.gamePurchase).toHaveBeenCalledTimes(1);
      visibility = "visible";
      await act(async () => void (await vi.advanceTimersByTimeAsync(90_000)));
      // The ticks at 35 s to 120 s.
      expect(fake.gamePurchase).toHaveBeenCalledTimes(1 + 18);
      await act(async () => void (await vi.advanceTimersByTimeAsync(60_000)));
      expect(fake.gamePurchase).toHaveBeenCalledTimes(1 + 18);
      await act(() => element.querySelector<HTMLButtonElement>(".buy-action")!.click());
      expect(kinds(fake).at(-1)).toBe("resume");
    } finally {
      visible.mockRestore();
    }
  });

  it("reads when its own payment window closes, not another one", async () => {
    let finishBuy: (value: unknown) => void = () => {};
    const { fake, checkout, asClient } = client((_player, _game, action) =>
      action.kind === "buy" ? new Promise((resolve) => (finishBuy = resolve)) : Promise.resolve(record({})),
    );
    const element = await mount(panel(asClient));
    expect(kinds(fake)).toEqual(["read"]);
    // Someone else's checkout opens and closes.
    await act(() => checkout({ playerId: "u1", orderId: "spo_9" }));
    await act(() => checkout(null));
    expect(kinds(fake)).toEqual(["read"]);
    // The buy opens its own "gpu_" checkout while the call is in flight.
    await act(() => element.querySelector<HTMLButtonElement>(".buy-action")!.click());
    await act(() => checkout({ playerId: "u1", orderId: "gpu_7" }));
    await act(async () => finishBuy(record({ pending: true, purchase: { purchaseId: "gpu_7" } })));
    await act(async () => {});
    await act(() => checkout(null));
    await act(async () => {});
    expect(kinds(fake)).toEqual(["read", "buy", "read"]);
  });

  it("a new account key discards the record and the note", async () => {
    const { asClient } = client(async () => record({ problem: "not_for_sale" }));
    const element = await mount(panel(asClient));
    expect(text(element, ".buy-message")).toBe("This game is not for sale right now.");
    await act(() => render(panel(asClient, connected(signedOut), "b"), root!));
    expect(text(element, ".buy-message")).toBeNull();
    expect(text(element, ".buy-action")).toMatch(/^Buy /);
  });
});
