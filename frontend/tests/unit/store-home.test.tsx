import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { initialSnapshot, type Snapshot } from "../../src/client/snapshot";
import { crossoverMods, findMod, modAsCatalogItem } from "../../src/features/mods/catalogue";
import { HomeDiscover, belowHeroWait, type HomeClient } from "../../src/features/store/HomeDiscover";
import type { FrontPage, Game } from "../../src/features/store/catalog";
import { catalogCache } from "../../src/features/store/read-cache";

const connected: Snapshot = { ...initialSnapshot, connection: "connected" };
const game = (id: string): Game => ({ id, title: `Game ${id}`, artwork: `/art/${id}.png`, platforms: ["windows"] });

function fakeClient(
  catalog: (cursor: string | null, shelf?: string) => Promise<unknown>,
  artwork: () => Promise<string> = () => Promise.reject(new Error("Artwork unavailable")),
) {
  const base = {
    capabilities: { platform: "windows", intelMac: false },
    artwork,
    catalog: vi.fn(catalog),
    frontPage: vi.fn((): Promise<unknown> => Promise.reject(new Error("unavailable"))),
    ideas: () => Promise.resolve(null),
    gameAction: () => Promise.resolve(),
    manageLibrary: () => Promise.resolve(),
    gamePage: () => Promise.resolve(null),
    discovery: () => Promise.resolve(null),
    gamePurchase: () => Promise.resolve(null),
    idea: () => Promise.resolve(null),
    ideaBoard: () => Promise.resolve(null),
  };
  return { base, client: catalogCache(base as never) as unknown as HomeClient };
}

HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
  this.setAttribute("open", "");
};
HTMLDialogElement.prototype.close ??= function (this: HTMLDialogElement) {
  this.removeAttribute("open");
};

let root: HTMLDivElement | null = null;
afterEach(() => {
  if (root) render(null, root);
  root?.remove();
  root = null;
});

async function show(node: preact.ComponentChild): Promise<HTMLDivElement> {
  root ??= document.createElement("div");
  document.body.append(root);
  await act(async () => {
    render(node, root!);
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
  return root;
}

const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

/** The modules below the hero come once its art is in or has failed. */
const modulesShown = (element: HTMLElement) =>
  element.querySelector("#new-title, #featured-title, #lists-title") !== null;
const modulesIn = (element: HTMLElement) => vi.waitFor(() => expect(modulesShown(element)).toBe(true));

describe("HomeDiscover", () => {
  it("shows only the load failure when the front page and an empty catalogue both fail", async () => {
    const { client } = fakeClient(() => Promise.reject(new Error("Could not load Vantor's games. Try again.")));
    const element = await show(<HomeDiscover client={client} snapshot={connected} player={null} view="home" />);
    await settle();
    const frames = [...element.querySelectorAll(".state-frame h2")].map((heading) => heading.textContent);
    expect(frames).toEqual(["The games couldn’t load."]);
    expect(element.querySelector(".state-frame")?.getAttribute("role")).toBe("alert");
  });

  it("shows a cached first page at once on a remount, then keeps it when the fresh answer is the cached one", async () => {
    const first = { items: [game("a"), game("b")], nextCursor: null };
    const { base, client } = fakeClient(() => Promise.resolve(first));
    await show(<HomeDiscover client={client} snapshot={connected} player={null} />);
    await settle();
    render(null, root!);
    const element = await show(<HomeDiscover client={client} snapshot={connected} player={null} />);
    expect([...element.querySelectorAll(".catalog-title")].map((title) => title.textContent)).toEqual([
      "Game a",
      "Game b",
    ]);
    await settle();
    // One read: the remount's quiet refresh is answered by the cache within the minute.
    expect(base.catalog.mock.calls.filter(([, shelf]) => shelf === undefined)).toHaveLength(1);
    expect(element.querySelector(".title-count")?.textContent).toBe("2 games");
  });

  it("builds the catalogue-only home when the front page fails", async () => {
    const { client } = fakeClient((_cursor, shelf) =>
      Promise.resolve(
        shelf ? { items: [] } : { items: [game("a"), game("b"), game("c"), game("d")], nextCursor: null },
      ),
    );
    const element = await show(<HomeDiscover client={client} snapshot={connected} player="p" view="home" />);
    await settle();
    await modulesIn(element);
    expect(element.querySelectorAll(".capsule")).toHaveLength(3);
    expect(element.querySelector("#new-title")?.textContent).toBe("New on Vantor");
    expect(element.querySelectorAll(".hero-pagination button")).toHaveLength(4);
  });

  describe("the modules below the hero", () => {
    // The hero from the front page, as on a normal start.
    const withArt = (artwork: () => Promise<string>) => {
      const fake = fakeClient(
        (_cursor, shelf) =>
          Promise.resolve(shelf ? { items: [] } : { items: [game("a"), game("b"), game("c"), game("d")] }),
        artwork,
      );
      const front: FrontPage = {
        servedId: "fps_test",
        platform: "windows",
        rows: [
          { key: "featured", kind: "featured", title: "Featured", items: [game("a"), game("b")] },
          { key: "popular", kind: "popular", title: "Popular", items: [game("c"), game("d")] },
        ],
      };
      fake.base.frontPage.mockImplementation(() => Promise.resolve(front));
      return fake.client;
    };
    const heroShown = (element: HTMLElement) => element.querySelector(".discovery-hero .hero-title") !== null;
    const home = (client: HomeClient) => (
      <HomeDiscover client={client} snapshot={connected} player={null} view="home" />
    );
    afterEach(() => vi.useRealTimers());

    it("wait for the hero's art, then come the frame after it", async () => {
      const pending: ((src: string) => void)[] = [];
      const element = await show(home(withArt(() => new Promise((resolve) => pending.push(resolve)))));
      await settle();
      expect(heroShown(element)).toBe(true);
      expect(modulesShown(element)).toBe(false);
      await act(async () => {
        for (const deliver of pending) deliver("data:image/png;base64,AA==");
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
      // The frame after it, well before the longest wait.
      await vi.waitFor(() => expect(modulesShown(element)).toBe(true), { timeout: belowHeroWait / 2, interval: 5 });
    });

    it.each([
      ["whose art fails", () => Promise.reject(new Error("Artwork unavailable"))],
      ["whose art never comes", () => new Promise<string>(() => {})],
    ])("come after a hero %s, at the latest after the wait", async (_case, artwork) => {
      const element = await show(home(withArt(artwork)));
      await settle();
      expect(heroShown(element)).toBe(true);
      await act(async () => {
        await new Promise((resolve) => setTimeout(resolve, belowHeroWait + 20));
      });
      expect(modulesShown(element)).toBe(true);
    });
  });

  describe("jam band and queue invitation", () => {
    const catalogOnly = () =>
      fakeClient((_cursor, shelf) =>
        Promise.resolve(
          shelf === "discounted"
            ? {
                items: ["e", "f", "g"].map((id) => ({
                  ...game(id),
                  price: { currency: "USD", baseMinor: 1000, finalMinor: 500, discountPercent: 50 },
                })),
              }
            : shelf
              ? { items: [] }
              : { items: [game("a"), game("b"), game("c"), game("d")] },
        ),
      ).client;
    afterEach(() => vi.useRealTimers());
    const at = (time: string) => {
      vi.useFakeTimers({ toFake: ["Date"] });
      vi.setSystemTime(new Date(time));
    };

    it("places the open jam after the carousel and the invitation after the deals, each calling back", async () => {
      at("2026-12-14T00:00:00Z");
      const onJam = vi.fn();
      const onQueue = vi.fn();
      const element = await show(
        <HomeDiscover
          client={catalogOnly()}
          snapshot={connected}
          player={null}
          view="home"
          onJam={onJam}
          onQueue={onQueue}
        />,
      );
      await settle();
      await modulesIn(element);
      const modules = [...element.querySelectorAll("section[aria-labelledby]")].map((module) =>
        module.getAttribute("aria-labelledby"),
      );
      expect(modules.slice(modules.indexOf("featured-title"), modules.indexOf("queue-title") + 1)).toEqual([
        "featured-title",
        "jam-title",
        "deals-title",
        "queue-title",
      ]);
      expect(element.querySelector("#jam-title")?.textContent).toBe("Vantor Games Jam: One Button Heroes");
      const buttons = (selector: string) => element.querySelector<HTMLButtonElement>(`${selector} button`)!;
      expect(buttons(".queue-band").textContent).toBe("Sign in");
      await act(() => buttons(".jam-band").click());
      await act(() => buttons(".queue-band").click());
      expect(onJam).toHaveBeenCalledWith("one-button-heroes");
      expect(onQueue).toHaveBeenCalledTimes(1);
    });

    it.each([
      ["no callbacks", "2026-12-14T00:00:00Z", false, null],
      ["no open jam", "2026-12-31T00:00:00Z", true, "Start your queue"],
    ])("with %s shows only what applies", async (_name, time, wired, queue) => {
      at(time);
      const element = await show(
        <HomeDiscover
          client={catalogOnly()}
          snapshot={connected}
          player="p"
          view="home"
          onJam={wired ? () => {} : undefined}
          onQueue={wired ? () => {} : undefined}
        />,
      );
      await settle();
      await modulesIn(element);
      expect(element.querySelector(".jam-band")).toBeNull();
      expect(element.querySelector(".queue-band button")?.textContent ?? null).toBe(queue);
    });

    it("leaves the invitation out of an empty catalogue", async () => {
      const { client } = fakeClient(() => Promise.resolve({ items: [] }));
      const element = await show(
        <HomeDiscover client={client} snapshot={connected} player="p" view="home" onQueue={() => {}} />,
      );
      await settle();
      expect(element.querySelector(".queue-band")).toBeNull();
    });
  });

  it("shows the disconnected frame without a connection", async () => {
    const { client } = fakeClient(() => Promise.resolve({ items: [] }));
    const element = await show(
      <HomeDiscover
        client={client}
        snapshot={{ ...initialSnapshot, connection: "disconnected" }}
        player={null}
        view="home"
      />,
    );
    expect(element.querySelector(".state-frame h2")?.textContent).toBe("Games can’t load right now");
  });

  it("says the next good find is on its way when the front page failed and no game has art", async () => {
    const artless = (id: string): Game => ({ id, title: `Game ${id}`, platforms: ["windows"] });
    const { client } = fakeClient((_cursor, shelf) =>
      Promise.resolve(shelf ? { items: [] } : { items: [artless("a"), artless("b")], nextCursor: null }),
    );
    const onBrowse = vi.fn();
    const element = await show(
      <HomeDiscover client={client} snapshot={connected} player="p" view="home" onBrowse={onBrowse} />,
    );
    await settle();
    const frame = element.querySelector(".state-frame")!;
    expect(frame.querySelector("h2")?.textContent).toBe("The next good find is on its way.");
    expect(frame.textContent).toContain("Check back for new games from the Vantor community.");
    act(() => frame.querySelector("button")!.click());
    expect(onBrowse).toHaveBeenCalledWith({});
  });

  describe("crossover mods", () => {
    const titles = (element: Element) =>
      [...element.querySelectorAll(".all-games .catalog-title")].map((title) => title.textContent);
    const count = (element: Element) => element.querySelector(".all-games .title-count")?.textContent;
    const press = (element: Element, text: string) =>
      act(() => [...element.querySelectorAll("button")].find((button) => button.textContent === text)!.click());

    it("lists every mod after the first page in All games, and its search finds one like a game", async () => {
      const pages: Record<string, unknown> = {
        first: { items: [game("a"), game("b")], nextCursor: "p1" },
        p1: { items: [game("c")], nextCursor: null },
      };
      const { client } = fakeClient((cursor, shelf) =>
        Promise.resolve(shelf ? { items: [] } : pages[cursor ?? "first"]),
      );
      const onMod = vi.fn();
      const element = await show(<HomeDiscover client={client} snapshot={connected} player={null} onMod={onMod} />);
      await vi.waitFor(() => expect(count(element)).toBe("14 games loaded"));
      expect(titles(element)).toEqual(
        expect.arrayContaining(["Game a", "Game b", ...crossoverMods.map((m) => m.title)]),
      );
      press(element, "Load more games");
      await vi.waitFor(() => expect(count(element)).toBe("15 games"));

      const search = element.querySelector<HTMLInputElement>(".all-games input[type=search]")!;
      const type = (text: string) =>
        act(() => {
          search.value = text;
          search.dispatchEvent(new Event("input", { bubbles: true }));
        });
      type("COPPERLEAF");
      expect(titles(element)).toEqual(["Copperleaf"]);
      // The games a mod joins are its subtitle, searched as a game's.
      type(findMod("copperleaf")!.games[1]!.toLowerCase());
      expect(titles(element)).toContain("Copperleaf");
      type("copperleaf");
      act(() => element.querySelector<HTMLButtonElement>(".all-games .catalog-card")!.click());
      expect(onMod).toHaveBeenLastCalledWith("copperleaf");
    });

    const withHero = (mod: string) => {
      const front: FrontPage = {
        servedId: "fps_test",
        platform: "windows",
        rows: [
          { key: "featured", kind: "featured", title: "Featured", items: [modAsCatalogItem(findMod(mod)!), game("a")] },
          { key: "popular", kind: "popular", title: "Popular", items: [game("b"), game("c"), game("d")] },
        ],
      };
      const fake = fakeClient((_cursor, shelf) =>
        Promise.resolve(shelf ? { items: [] } : { items: [game("b"), game("c")], nextCursor: null }),
      );
      fake.base.frontPage.mockImplementation(() => Promise.resolve(front));
      return fake.client;
    };
    const heroText = (element: Element) => ({
      eyebrow: element.querySelector(".hero-eyebrow")?.textContent,
      title: element.querySelector(".hero-title")?.textContent,
      actions: [...element.querySelectorAll(".hero-actions button")].map((button) => button.textContent),
    });

    it("a mod hero offers Play and Details; signed out, Play asks to sign in, then its dialog holds the hero", async () => {
      const onSignIn = vi.fn();
      const onMod = vi.fn();
      const element = await show(
        <HomeDiscover
          client={withHero("copperleaf")}
          snapshot={connected}
          player={null}
          view="home"
          onSignIn={onSignIn}
          onMod={onMod}
        />,
      );
      await vi.waitFor(() => expect(heroText(element).eyebrow).toBe("Mod"));
      expect(heroText(element)).toEqual({ eyebrow: "Mod", title: "Copperleaf", actions: ["Play", "Details"] });
      press(element, "Details");
      expect(onMod).toHaveBeenCalledWith("copperleaf");

      press(element, "Play");
      expect(onSignIn).toHaveBeenCalledWith(expect.objectContaining({ title: "Sign in to play Copperleaf" }));
      expect(document.querySelector("dialog.mod-play")).toBeNull();
      act(() => void onSignIn.mock.calls[0]![0].continuation());
      await vi.waitFor(() => expect(document.querySelector("dialog.mod-play h2")?.textContent).toBe("Play Copperleaf"));

      const fill = () => element.querySelector<HTMLElement>(".hero-fill")!.style.animationPlayState;
      const bars = () => element.querySelectorAll<HTMLButtonElement>(".hero-bar");
      expect(fill()).toBe("paused");
      act(() => bars()[1]!.click());
      expect(heroText(element).title).toBe("Copperleaf");

      press(document.querySelector("dialog.mod-play")!, "Close");
      expect(document.querySelector("dialog.mod-play")).toBeNull();
      expect(fill()).toBe("running");
      act(() => bars()[1]!.click());
      expect(heroText(element)).toEqual({ eyebrow: "Featured", title: "Game a", actions: ["View game", "Save"] });
    });

    it.each([
      ["copperleaf", "dialog.mod-play", "Play Copperleaf"],
      ["quillrock", "dialog.quillrock-setup", "Play Quillrock"],
    ])("signed in, a %s hero's Play opens its dialog at once", async (slug, selector, heading) => {
      const onSignIn = vi.fn();
      const element = await show(
        <HomeDiscover
          client={withHero(slug)}
          snapshot={connected}
          player="p"
          view="home"
          onSignIn={onSignIn}
          onMod={() => {}}
        />,
      );
      await vi.waitFor(() => expect(heroText(element).eyebrow).toBe("Mod"));
      press(element, "Play");
      await vi.waitFor(() => expect(document.querySelector(`${selector} h2`)?.textContent).toBe(heading));
      expect(onSignIn).not.toHaveBeenCalled();
    });

    it("Quillrock's setup opened from the hero gives way to the page's Reconnect when Vantor goes", async () => {
      const client = withHero("quillrock");
      const home = (snapshot: Snapshot) => (
        <HomeDiscover client={client} snapshot={snapshot} player="p" view="home" onSignIn={() => {}} onMod={() => {}} />
      );
      const element = await show(home(connected));
      await vi.waitFor(() => expect(heroText(element).eyebrow).toBe("Mod"));
      press(element, "Play");
      await vi.waitFor(() => expect(document.querySelector("dialog.quillrock-setup")).not.toBeNull());
      act(() => render(home({ ...connected, connection: "disconnected" }), root!));
      expect(document.querySelector("dialog.quillrock-setup")).toBeNull();
      expect(element.textContent).toContain("Games can’t load right now");
    });

    it("without the mod callback a mod hero stays a game's", async () => {
      const element = await show(
        <HomeDiscover client={withHero("copperleaf")} snapshot={connected} player="p" view="home" />,
      );
      await vi.waitFor(() => expect(heroText(element).title).toBe("Copperleaf"));
      expect(heroText(element)).toMatchObject({ eyebrow: "Featured", actions: ["View game"] });
    });
  });
});
