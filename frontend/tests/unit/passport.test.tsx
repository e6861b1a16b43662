import { render, type ComponentChild } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PassportPage } from "../../src/features/passport/PassportPage";
import { findPassportItem, formatObtainedDate, type PassportItem } from "../../src/features/passport/passport";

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

const stamp = (id: string, fields: Partial<PassportItem> = {}): PassportItem => ({
  ownedItemId: `own_${id}`,
  definitionId: `def_${id}`,
  name: `Stamp ${id}`,
  obtainedAt: "2026-03-04T10:00:00Z",
  artwork: { url: `https://cdn.example.com/${id}.png`, digest: `sha256-${id}` },
  removed: false,
  ...fields,
});

/** Pages "p0", "p1", … of one stamp each; the last has no cursor. */
function pagedClient(pages: number, fail: Set<string> = new Set()) {
  return {
    passport: vi.fn(async (playerId: string, cursor?: string | null) => {
      const index = cursor ? Number(cursor.slice(1)) : 0;
      if (fail.has(cursor ?? "first")) throw "unavailable";
      return {
        playerId,
        items: [stamp(String(index))],
        nextCursor: index + 1 < pages ? `p${index + 1}` : null,
      };
    }),
    passportArtwork: vi.fn(async (image: { url: string }) => `blob:${image.url}`),
  };
}

describe("passport reading", () => {
  it("finds a stamp on a later page and gives up after five pages", async () => {
    const client = pagedClient(10);
    expect((await findPassportItem(client, "u1", "def_3"))?.name).toBe("Stamp 3");
    client.passport.mockClear();
    expect(await findPassportItem(client, "u1", "def_7")).toBeNull();
    expect(client.passport).toHaveBeenCalledTimes(5);
    client.passport.mockClear();
    expect(await findPassportItem(pagedClient(2), "u1", "def_9")).toBeNull();
  });

  it("formats valid dates only", () => {
    expect(formatObtainedDate("not a date")).toBeNull();
    expect(formatObtainedDate("2026-03-04T10:00:00Z")).toBe(
      new Intl.DateTimeFormat(undefined, { dateStyle: "medium" }).format(new Date("2026-03-04T10:00:00Z")),
    );
  });
});

describe("passport page", () => {
  it("shows stamps, a removed one with its icon, and no date line for a bad date", async () => {
    const client = {
      passport: vi.fn(async (playerId: string) => ({
        playerId,
        items: [stamp("a"), stamp("b", { removed: true }), stamp("c", { obtainedAt: "soon" })],
        nextCursor: null,
      })),
      passportArtwork: vi.fn(async (image: { url: string }) => `blob:${image.url}`),
    };
    const node = await mount(<PassportPage client={client} playerId="u1" onBack={() => {}} />);
    const cards = [...node.querySelectorAll(".passport-card")];
    expect(cards).toHaveLength(3);
    expect(cards[0]!.querySelector("img")?.getAttribute("alt")).toBe("Stamp a");
    expect(cards[1]!.querySelector("img")).toBeNull();
    expect(cards[1]!.querySelector("[role=img]")?.getAttribute("aria-label")).toBe("Stamp b");
    expect(cards[0]!.textContent).toContain("Obtained ");
    expect(cards[2]!.textContent).not.toContain("Obtained");
    expect(client.passportArtwork).toHaveBeenCalledTimes(2);
    expect(node.querySelector("button.button")).toBeNull();
  });

  it("pages on with Show more and keeps the stamps when a later page fails", async () => {
    const client = pagedClient(5, new Set(["p2"]));
    const node = await mount(<PassportPage client={client} playerId="u1" onBack={() => {}} />);
    const more = () => [...node.querySelectorAll("button")].find((button) => button.textContent === "Show more");
    await act(() => more()!.click());
    await settle();
    expect(node.querySelectorAll(".passport-card")).toHaveLength(2);
    await act(() => more()!.click());
    await settle();
    expect(node.querySelectorAll(".passport-card")).toHaveLength(2);
    expect(node.querySelector(".passport-error")?.textContent).toContain("Your Passport couldn’t load.");
    expect(more()).toBeUndefined();
    client.passport.mockImplementation(async (playerId: string, cursor?: string | null) => ({
      playerId,
      items: [stamp(cursor ?? "x")],
      nextCursor: null,
    }));
    await act(() => node.querySelector<HTMLButtonElement>(".passport-error button")!.click());
    await settle();
    expect(client.passport).toHaveBeenLastCalledWith("u1", "p2");
    expect(node.querySelectorAll(".passport-card")).toHaveLength(3);
  });

  it("a failed first page shows only the error; no stamps shows the empty box", async () => {
    const failing = pagedClient(1, new Set(["first"]));
    const node = await mount(<PassportPage client={failing} playerId="u1" onBack={() => {}} />);
    expect(node.querySelector(".passport-error")).not.toBeNull();
    expect(node.querySelector(".passport-empty")).toBeNull();
    render(null, root!);
    const empty = { ...pagedClient(1), passport: vi.fn(async (playerId: string) => ({ playerId, items: [] })) };
    const again = await mount(<PassportPage client={empty} playerId="u1" onBack={() => {}} />);
    expect(again.querySelector(".passport-empty")?.textContent).toContain("No stamps yet");
  });
});
