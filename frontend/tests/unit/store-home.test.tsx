import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { initialSnapshot, type Snapshot } from "../../src/client/snapshot";
import { HomeDiscover, type HomeClient } from "../../src/features/store/HomeDiscover";
import type { Game } from "../../src/features/store/catalog";
import { catalogCache } from "../../src/features/store/read-cache";

const connected: Snapshot = { ...initialSnapshot, connection: "connected" };
const game = (id: string): Game => ({ id, title: `Game ${id}`, artwork: `/art/${id}.png`, platforms: ["windows"] });

function fakeClient(catalog: (cursor: string | null, shelf?: string) => Promise<unknown>) {
  const base = {
    capabilities: { platform: "windows", intelMac: false },
    artwork: () => Promise.reject(new Error("Artwork unavailable")),
    catalog: vi.fn(catalog),
    frontPage: vi.fn(() => Promise.reject(new Error("unavailable"))),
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
    expect(element.querySelector(".count")?.textContent).toBe("2 games");
  });

  it("builds the catalogue-only home when the front page fails", async () => {
    const { client } = fakeClient((_cursor, shelf) =>
      Promise.resolve(
        shelf ? { items: [] } : { items: [game("a"), game("b"), game("c"), game("d")], nextCursor: null },
      ),
    );
    const element = await show(<HomeDiscover client={client} snapshot={connected} player="p" view="home" />);
    await settle();
    expect(element.querySelectorAll(".capsule")).toHaveLength(3);
    expect(element.querySelector("#new-title")?.textContent).toBe("New on Vantor");
    expect(element.querySelectorAll(".hero-pagination button")).toHaveLength(4);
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
});
