import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DesktopClient } from "../../src/client/desktop-client";
import type { Snapshot } from "../../src/client/snapshot";
import { CommentItem } from "../../src/features/game-page/comments-view";
import { galleryMedia, mediumLabel } from "../../src/features/game-page/gallery";
import { RemixButton } from "../../src/features/game-page/remix-view";
import { ReconnectContext } from "../../src/ui/disconnected";
import { JamPage } from "../../src/features/upcoming/jam-views";

let root: HTMLElement | null = null;
afterEach(() => {
  if (root) render(null, root);
  root?.remove();
  root = null;
  vi.unstubAllGlobals();
});

async function mount(node: preact.ComponentChild): Promise<HTMLElement> {
  root = document.createElement("div");
  document.body.append(root);
  await act(() => render(node, root!));
  return root;
}

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

const signedIn = {
  connection: "connected",
  account: { revision: 3, status: "signed_in", player: { userId: "u1", name: "Ada" } },
} as unknown as Snapshot;

const digest = "cd".repeat(32);
const grant = {
  url: `https://files.vantor.test/v1/games/game_a/${digest}.pck`,
  expiresAt: new Date(Date.now() + 600_000).toISOString(),
  sha256: digest,
  size: 4096,
};

function remixClient(remix: () => Promise<unknown>) {
  const events: [string, unknown][] = [];
  const client = {
    gameLink: vi.fn(async () => "https://vantor.test/games/a"),
    remix: vi.fn(remix),
    analytics: (event: string, properties: unknown) => events.push([event, properties]),
    openWebsite: vi.fn(async () => {}),
  } as unknown as DesktopClient;
  return { client, events };
}

const game = { id: "game_a", title: "Alpha", spinnable: true };
const heading = (element: HTMLElement) => element.querySelector(".remix-dialog h2")?.textContent ?? null;
const press = (element: HTMLElement) => act(() => element.querySelector<HTMLButtonElement>(".buy-invite")!.click());

describe("the remix button", () => {
  it("copies the prompt and says so", async () => {
    const writeText = vi.fn(async (_text: string) => {});
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    const { client, events } = remixClient(async () => grant);
    const element = await mount(<RemixButton game={game} client={client} snapshot={signedIn} signIn={() => {}} />);
    await press(element);
    expect(heading(element)).toBe("Preparing prompt…");
    await settle();
    expect(heading(element)).toBe("Prompt copied");
    expect(writeText.mock.calls[0]![0]).toContain("Help me remix this game in Vantor Engine.");
    expect(events).toEqual([
      ["spin_clicked", { game_id: "game_a" }],
      ["spin_follow_up", { game_id: "game_a", action: "prompt_copied" }],
    ]);
  });

  it.each([
    ["a refused copy", async () => grant, "Copy the prompt"],
    [
      "an http grant",
      async () => ({ ...grant, url: grant.url.replace("https", "http") }),
      "Could not prepare the download",
    ],
    ["the daily limit", async () => Promise.reject("rate_limited"), "Daily limit reached"],
    ["a forbidden account", async () => Promise.reject("forbidden"), "Remix is unavailable"],
  ])("titles %s", async (_name, remix, title) => {
    const { client } = remixClient(remix);
    const element = await mount(<RemixButton game={game} client={client} snapshot={signedIn} signIn={() => {}} />);
    await press(element);
    await settle();
    expect(heading(element)).toBe(title);
  });

  it("stays closed when the grant arrives after closing", async () => {
    let answer: (value: unknown) => void = () => {};
    const { client, events } = remixClient(() => new Promise((resolve) => (answer = resolve)));
    const element = await mount(<RemixButton game={game} client={client} snapshot={signedIn} signIn={() => {}} />);
    await press(element);
    await settle();
    await act(() => element.querySelector<HTMLButtonElement>(".remix-dialog .icon-button")!.click());
    answer(grant);
    await settle();
    expect(element.querySelector(".remix-dialog")).toBeNull();
    expect(events.at(-1)).toEqual(["spin_follow_up", { game_id: "game_a", action: "modal_closed" }]);
  });

  it("asks a signed-out player to sign in", async () => {
    const { client, events } = remixClient(async () => grant);
    const signIn = vi.fn();
    const signedOut = {
      connection: "connected",
      account: { revision: 1, status: "signed_out" },
    } as unknown as Snapshot;
    const element = await mount(<RemixButton game={game} client={client} snapshot={signedOut} signIn={signIn} />);
    await press(element);
    expect(signIn).toHaveBeenCalledWith({ title: "Sign in to remix" });
    expect(element.querySelector(".remix-dialog")).toBeNull();
    expect(events.map(([, properties]) => properties)).toEqual([
      { game_id: "game_a" },
      { game_id: "game_a", action: "sign_in_clicked" },
    ]);
  });

  it("tells a signed-in player whose Vantor is away to reconnect, with Reconnect, and asks nothing", async () => {
    const { client } = remixClient(async () => grant);
    const signIn = vi.fn();
    const reconnect = { run: vi.fn(), busy: false, away: true };
    const away = { ...signedIn, connection: "disconnected" } as Snapshot;
    const element = await mount(
      <ReconnectContext.Provider value={reconnect}>
        <RemixButton game={game} client={client} snapshot={away} signIn={signIn} />
      </ReconnectContext.Provider>,
    );
    await press(element);
    await settle();
    const dialog = element.querySelector<HTMLElement>(".remix-dialog")!;
    expect(dialog.textContent).toContain("Reconnect to Vantor to get a fresh download link.");
    expect(dialog.textContent).not.toContain("Sign in");
    expect(signIn).not.toHaveBeenCalled();
    expect(client.remix).not.toHaveBeenCalled();
    const button = [...dialog.querySelectorAll("button")].find((node) => node.textContent === "Reconnect")!;
    await act(() => button.click());
    expect(reconnect.run).toHaveBeenCalledTimes(1);
  });
});

describe("comment replies", () => {
  it.each([
    [5, 1],
    [6, 0],
  ])("at depth %i offer %i reply buttons", async (depth, buttons) => {
    const comment = { id: "c1", author: "Ada", body: "Hi", createdAt: "2026-12-01", replyCount: 2, score: -1 };
    const element = await mount(<CommentItem comment={comment} depth={depth} />);
    const labels = [...element.querySelectorAll("button")].map((button) => button.textContent);
    expect(labels.filter((label) => label === "View 2 replies")).toHaveLength(buttons);
    expect(element.querySelector(".game-comment-meta")?.textContent).toContain("-1 point");
  });
});

describe("the gallery's media", () => {
  it("shows nothing but placeholder art without screenshots, artwork or trailers", () => {
    expect(galleryMedia({ id: "g", title: "G" }, [], new Set())).toEqual([]);
  });

  it("moves a square image last and numbers trailers and images apart", () => {
    const media = galleryMedia(
      { id: "g", title: "G", screenshots: ["/a", "/b", "/c"], fullScreenshots: ["/A"] },
      [{ url: "https://t/1" }, { url: "https://t/2" }],
      new Set(["/a"]),
    );
    expect(media.map((medium) => mediumLabel(medium, 2, 3))).toEqual([
      "Show trailer 1",
      "Show trailer 2",
      "Show image 1 of 3",
      "Show image 2 of 3",
      "Show image 3 of 3",
    ]);
    expect(
      media.slice(2).map((medium) => (medium.kind === "image" ? [medium.image.path, medium.image.full] : [])),
    ).toEqual([
      ["/b", "/b"],
      ["/c", "/c"],
      ["/a", "/A"],
    ]);
  });
});

describe("a jam page", () => {
  it("says an unknown jam isn’t listed", async () => {
    vi.stubGlobal("scrollTo", () => {});
    const onAll = vi.fn();
    const element = await mount(<JamPage slug="no-such-jam" onAll={onAll} onWebsite={() => {}} />);
    expect(element.querySelector("h2")?.textContent).toBe("This jam isn’t listed.");
    await act(() => element.querySelector<HTMLButtonElement>("button")!.click());
    expect(onAll).toHaveBeenCalled();
  });
});
