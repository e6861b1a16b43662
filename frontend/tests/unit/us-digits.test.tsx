import { render } from "preact";
import { act } from "preact/test-utils";
import { describe, expect, it, vi } from "vitest";

// A system whose language groups digits otherwise: every formatter made
// without a locale would write 1.200.
vi.hoisted(() => {
  const Real = Intl.NumberFormat;
  const German = function (locales?: string | string[], options?: Intl.NumberFormatOptions) {
    return new Real(locales ?? "de-DE", options);
  } as unknown as typeof Intl.NumberFormat;
  globalThis.Intl = Object.assign(Object.create(Intl), { NumberFormat: German });
});

import { countText } from "../../src/features/account/referrals-model";
import { SparksPage } from "../../src/features/sparks/SparksPage";

describe("amounts and Sparks", () => {
  it("read in US digits whatever the system's language", async () => {
    expect(new Intl.NumberFormat().format(1200)).toBe("1.200");
    expect(countText(1200, "friend", "friends")).toBe("1,200 friends");
    const pack = { packId: "p1", displayName: "Pile", sparksAmount: 12000, currency: "USD", fiatMinorAmount: 9999 };
    const data = {
      playerId: "u1",
      balance: { amount: 1200, revision: 1 },
      catalog: { sandbox: false, packs: [pack], canPurchaseSparks: true, purchaseBlockReason: null },
      pending: null,
      checkout: null,
      problem: null,
    };
    const root = document.createElement("div");
    document.body.append(root);
    await act(() =>
      render(
        <SparksPage
          shop={{ data, busy: false, error: null, signedIn: true, perform: vi.fn() }}
          preview={false}
          accountSignedIn
          onSignIn={() => {}}
          onWebsite={() => {}}
        />,
        root,
      ),
    );
    expect(root.querySelector(".sparks-balance-value")?.textContent).toBe("1,200 Sparks");
    expect(root.querySelector(".sparks-pack-amount")?.textContent).toBe("12,000 Sparks");
    render(null, root);
    root.remove();
  });
});
