import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PurchaseHistoryPage, type PurchasesClient } from "../../src/features/purchases/PurchaseHistoryPage";
import {
  appendReceipts,
  formatReceiptDate,
  refundText,
  sparksAmountText,
  statusChip,
  type Receipt,
} from "../../src/features/purchases/history";

let root: HTMLElement | null = null;
afterEach(() => {
  if (root) render(null, root);
  root?.remove();
  root = null;
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function mount(node: preact.ComponentChild): Promise<HTMLElement> {
  root = document.createElement("div");
  document.body.append(root);
  await act(() => render(node, root!));
  await settle();
  return root;
}

const receipt = (id: string, fields: Partial<Receipt> = {}): Receipt => ({
  receiptId: `rcpt_0000${id}`,
  commandId: `cmd_${id}`,
  operation: "CATALOG_PURCHASE",
  status: "confirmed",
  createdAt: "2026-05-02T10:00:00Z",
  purchase: {
    gameName: "Rally",
    totalSparks: 1200,
    items: [
      { name: "Hat", quantity: 1, sparks: 200 },
      { name: "Boost", quantity: 3, sparks: 1000 },
    ],
    bundle: null,
  },
  ...fields,
});

function fakeClient(pages: Record<string, Receipt[]>, refunds: PurchasesClient["purchaseRefunds"]) {
  return {
    purchases: vi.fn(async (_player: string, cursor?: string | null) => ({
      playerId: "u1",
      receipts: pages[cursor ?? "first"] ?? [],
      nextCursor: cursor ? null : "c2",
    })),
    purchaseRefunds: vi.fn(refunds),
  };
}

const page = (client: PurchasesClient, onWebsite = vi.fn()) => (
  <PurchaseHistoryPage client={client} playerId="u1" onBack={() => {}} onSparks={() => {}} onWebsite={onWebsite} />
);

describe("purchase history words", () => {
  it("amounts, chips, dates and refunds", () => {
    expect(sparksAmountText(1)).toBe("1 Spark");
    expect(sparksAmountText(1200)).toBe("1,200 Sparks");
    expect(statusChip("projected")).toBe("Confirmed");
    expect(statusChip("completed")).toBe("Completed");
    expect(statusChip("reversed")).toBe("");
    expect(formatReceiptDate("nope")).toBe("");
    const date = formatReceiptDate("2026-05-03T00:00:00Z");
    expect(
      refundText([
        { kind: "chargeback", status: "rejected", createdAt: "2026-05-03T00:00:00Z" },
        { kind: "refund", status: "conflicted", createdAt: "2026-05-03T00:00:00Z" },
      ]),
    ).toBe(`Chargeback declined · ${date} · Refund needs review by Support · ${date}`);
  });

  it("a repeated receipt is shown once", () => {
    expect(appendReceipts([receipt("1")], [receipt("1"), receipt("2")]).map((entry) => entry.receiptId)).toEqual([
      "rcpt_00001",
      "rcpt_00002",
    ]);
  });
});

describe("the purchases page", () => {
  it("lists receipts, appends a further page without repeats, and words each row", async () => {
    const client = fakeClient(
      {
        first: [
          receipt("1"),
          receipt("2", { operation: "CREATOR_TIP", purchase: null }),
          receipt("3", {
            purchase: {
              gameName: "Rally",
              totalSparks: 900,
              items: [{ name: "Cape", quantity: 2, sparks: 500 }],
              bundle: { name: "Starter bundle", itemsSparks: 1000 },
            },
          }),
        ],
        c2: [receipt("3"), receipt("4", { operation: "ISSUE_PURCHASED", purchase: null })],
      },
      async () => ({ playerId: "u1", commandId: "", refunds: [] }),
    );
    const element = await mount(page(client));
    const rows = () => [...element.querySelectorAll<HTMLElement>(".purchase-row")];
    expect(rows()).toHaveLength(3);
    const [item, tip, bundle] = rows();
    expect(item!.querySelector("strong")!.textContent).toBe("Item purchase");
    expect(item!.querySelector(".purchase-total")!.textContent).toBe("1,200 Sparks");
    expect([...item!.querySelectorAll(".purchase-items li")].map((li) => li.textContent)).toEqual([
      "Hat200 Sparks",
      "Boost × 31,000 Sparks",
    ]);
    expect(item!.querySelector(".purchase-id")!.textContent).toBe("Receipt …pt_00001");
    expect(tip!.textContent).not.toContain("Refund status");
    expect(bundle!.querySelector("strong")!.textContent).toBe("Starter bundle");
    expect(bundle!.querySelector(".purchase-meta span")!.textContent).toBe("Bundle · Rally");
    expect(bundle!.querySelector(".purchase-items li")!.textContent).toBe("Cape × 2");

    const more = [...element.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === "Show more")!;
    await act(() => more.click());
    await settle();
    expect(rows().map((row) => row.querySelector(".purchase-id")!.textContent)).toHaveLength(4);
    expect(client.purchases).toHaveBeenLastCalledWith("u1", "c2");
  });

  it("sends one refund query for two clicks, and words no refund for a Sparks pack", async () => {
    let answer: (value: unknown) => void = () => {};
    const client = fakeClient(
      { first: [receipt("4", { operation: "ISSUE_PURCHASED", purchase: null })] },
      () => new Promise((resolve) => (answer = resolve as never)),
    );
    const onWebsite = vi.fn();
    const element = await mount(page(client, onWebsite));
    const check = () => [...element.querySelectorAll<HTMLButtonElement>(".purchase-side button")][0]!;
    await act(() => check().click());
    expect(check().textContent).toBe("Checking…");
    await act(() => check().click());
    expect(client.purchaseRefunds).toHaveBeenCalledTimes(1);
    await act(async () => answer({ playerId: "u1", commandId: "cmd_4", refunds: [] }));
    const text = element.querySelector(".purchase-refund")!.textContent;
    expect(text).toBe(
      "No refund on this purchase. If you bought these Sparks on vantor.games, request a refund under the Refund and Billing Policy. Sparks bought in the iPhone or Android app are refunded by Apple or Google Play.",
    );
    element.querySelector<HTMLButtonElement>(".purchase-refund button")!.click();
    expect(onWebsite).toHaveBeenCalledWith("support");
  });

  it.each([
    ["not_found", "No refund details were found for this purchase."],
    ["unavailable", "Refund status couldn’t be checked. Try again."],
  ])("a refund query failing with %s", async (code, sentence) => {
    const client = fakeClient({ first: [receipt("1")] }, async () => Promise.reject(code));
    const element = await mount(page(client));
    await act(() => element.querySelector<HTMLButtonElement>(".purchase-side button")!.click());
    await settle();
    expect(element.querySelector(".purchase-refund")!.textContent).toBe(sentence);
  });

  it("keeps its rows while the helper is away, without asking for a refund status it cannot get", async () => {
    const client = fakeClient({ first: [receipt("1")] }, async () => ({ playerId: "u1", commandId: "", refunds: [] }));
    const element = await mount(page(client));
    const check = () => element.querySelector<HTMLButtonElement>(".purchase-side button")!;
    expect(check().disabled).toBe(false);
    await act(() =>
      render(
        <PurchaseHistoryPage
          client={client}
          playerId="u1"
          connected={false}
          onBack={() => {}}
          onSparks={() => {}}
          onWebsite={() => {}}
        />,
        root!,
      ),
    );
    expect(element.querySelectorAll(".purchase-row")).toHaveLength(1);
    expect(check().disabled).toBe(true);
    await act(() => check().click());
    expect(client.purchaseRefunds).not.toHaveBeenCalled();
  });

  it("a failed first page offers to try again; an empty history offers Sparks", async () => {
    const client = fakeClient({}, async () => ({ playerId: "u1", commandId: "", refunds: [] }));
    client.purchases.mockRejectedValueOnce("unavailable");
    const element = await mount(page(client));
    expect(element.querySelector(".passport-error")!.textContent).toContain("Your purchases couldn’t be loaded");
    await act(() => element.querySelector<HTMLButtonElement>(".passport-error button")!.click());
    await settle();
    expect(element.querySelector(".passport-empty")!.textContent).toContain("No purchases yet");
  });
});
