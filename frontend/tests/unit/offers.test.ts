import { describe, expect, it } from "vitest";
import {
  bundleOffer,
  endsInText,
  hourMs,
  itemOffer,
  ownedText,
  savePercent,
  sparksAmount,
  type OfferBundle,
} from "../../src/features/shop/offers";

const now = Date.parse("2026-06-01T12:00:00Z");
const at = (ms: number) => new Date(now + ms).toISOString();

describe("offer pricing", () => {
  it.each([
    ["no sale end: the regular price", null, { price: 500, was: null, endsAt: null }],
    ["a sale ending in 1 h", at(hourMs), { price: 400, was: 500, endsAt: at(hourMs) }],
    ["a sale already over", at(-1000), { price: 500, was: null, endsAt: null }],
  ])("itemOffer 500/400, %s", (_name, saleEndsAt, expected) => {
    const offer = itemOffer({ sparksAmount: 400, listSparksAmount: 500, saleEndsAt }, now);
    expect(offer).toEqual(expected);
    if (offer.endsAt) expect(endsInText(offer.endsAt, now)).toBe("Ends in 1 hour");
  });

  it("an item without a higher list price costs its price", () => {
    expect(itemOffer({ sparksAmount: 400, listSparksAmount: 400, saleEndsAt: at(hourMs) }, now)).toEqual({
      price: 400,
      was: null,
      endsAt: null,
    });
  });

  it.each([
    [300, 200, 33],
    [0, 0, 0],
    [100, 100, 0],
    [-5, 1, 0],
  ])("savePercent(%i, %i) is %i", (regular, price, percent) => {
    expect(savePercent(regular, price)).toBe(percent);
  });

  const bundle = (change: Partial<OfferBundle> = {}): OfferBundle => ({
    contents: [{ itemId: "a" }, { itemId: "b" }, { itemId: "c" }],
    price: { sparksAmount: 900, listSparksAmount: 1200, saleEndsAt: null },
    availableUntil: null,
    ...change,
  });

  it("a bundle whose quote is not purchasable is owned, whatever its price", () => {
    const offer = bundleOffer(bundle(), { priceSparks: 1, purchasable: false, ownedItemIds: ["a", "b", "c"] }, now);
    expect(offer).toEqual({ state: "owned", owned: 3, of: 3 });
    expect(ownedText(offer)).toBe("You own 3 of 3");
  });

  it("a bundle on a 3-day sale available 5 more hours ends in 5 hours", () => {
    const offer = bundleOffer(
      bundle({
        price: { sparksAmount: 900, listSparksAmount: 1200, saleEndsAt: at(72 * hourMs) },
        availableUntil: at(5 * hourMs),
      }),
      null,
      now,
    );
    expect(offer).toEqual({
      state: "buyable",
      price: 900,
      was: 1200,
      savePercent: 25,
      owned: 0,
      of: 3,
      endsAt: at(5 * hourMs),
    });
    expect(endsInText(offer.state === "buyable" ? offer.endsAt : null, now)).toBe("Ends in 5 hours");
    expect(ownedText(offer)).toBeNull();
  });

  it("the player's quote prices the bundle and counts what is owned", () => {
    const quote = { priceSparks: 600, itemsSparks: 800, savePercent: 25, ownedItemIds: ["b", "z"], purchasable: true };
    expect(bundleOffer(bundle(), quote, now)).toMatchObject({
      state: "buyable",
      price: 600,
      was: 800,
      savePercent: 25,
      owned: 1,
      of: 3,
    });
    const flat = { priceSparks: 800, itemsSparks: 800, purchasable: true };
    expect(bundleOffer(bundle(), flat, now)).toMatchObject({ was: null, savePercent: null });
  });

  it.each([
    [47 * hourMs, "Ends in 47 hours"],
    [48 * hourMs, "Ends in 2 days"],
    [24 * hourMs, "Ends in 24 hours"],
    [hourMs, "Ends in 1 hour"],
    [30_000, "Ends in 1 minute"],
    [90_000, "Ends in 2 minutes"],
    [0, null],
    [-1, null],
  ])("endsInText %i ms ahead", (ahead, text) => {
    expect(endsInText(at(ahead), now)).toBe(text);
  });

  it("reads Sparks amounts with en-US grouping", () => {
    expect(sparksAmount(1)).toBe("1 Sparks");
    expect(sparksAmount(1200)).toBe("1,200 Sparks");
  });
});
