// How items and bundles bought with Sparks are priced: the price now, the
// crossed-out price, the saving, and when the offer ends. "now" is passed in
// so a view refreshes these on its own clock.

import { usDigits } from "../../format/numbers";

export const hourMs = 3_600_000;

export interface ItemPrice {
  sparksAmount: number;
  listSparksAmount: number | null;
  saleEndsAt: string | null;
}

export interface OfferBundle {
  contents: readonly { itemId: string }[];
  price: ItemPrice;
  availableUntil: string | null;
}

/** The player's own price of a bundle (`desktop_bundle_price`). */
export interface BundlePrice {
  priceSparks?: number | null;
  itemsSparks?: number | null;
  savePercent?: number | null;
  ownedItemIds?: readonly string[] | null;
  purchasable?: boolean | null;
}

export interface ItemOffer {
  price: number;
  was: number | null;
  endsAt: string | null;
}

export type BundleOffer =
  | { state: "owned"; owned: number; of: number }
  | {
      state: "buyable";
      price: number;
      was: number | null;
      savePercent: number | null;
      owned: number;
      of: number;
      endsAt: string | null;
    };

export const purchaseMessages = Object.freeze({
  offerChanged: "The price changed. Check the new price before buying.",
  alreadyOwned: "You already own everything in this bundle.",
  alreadyOwnedItem: "You already own this item.",
  bundleDenied: "Nothing was charged. Prices changed; check the bundle again.",
  notSoldAlone: "This item is only sold in bundles.",
  offerEnded: "This offer ended",
  nothingCharged: "Nothing was charged.",
});

export function activeUntil(time: string | null | undefined, now: number): string | null {
  if (!time) return null;
  const at = Date.parse(time);
  return Number.isNaN(at) || at <= now ? null : time;
}

export function itemOffer(price: ItemPrice, now: number): ItemOffer {
  const { sparksAmount, listSparksAmount } = price;
  if (listSparksAmount === null || listSparksAmount <= sparksAmount) {
    return { price: sparksAmount, was: null, endsAt: null };
  }
  const endsAt = activeUntil(price.saleEndsAt, now);
  // A reduced price holds only while its sale has an end ahead.
  if (endsAt !== null) return { price: sparksAmount, was: listSparksAmount, endsAt };
  return { price: listSparksAmount, was: null, endsAt: null };
}

export function savePercent(regular: number, price: number): number {
  if (regular <= 0 || price >= regular) return 0;
  return Math.floor(((regular - price) * 100) / regular);
}

function earlier(a: string | null, b: string | null): string | null {
  if (a === null) return b;
  if (b === null) return a;
  return Date.parse(b) < Date.parse(a) ? b : a;
}

export function bundleOffer(bundle: OfferBundle, quote: BundlePrice | null | undefined, now: number): BundleOffer {
  const of = bundle.contents.length;
  const ownedIds = new Set(quote?.ownedItemIds ?? []);
  const owned = bundle.contents.filter((entry) => ownedIds.has(entry.itemId)).length;
  if (quote && quote.purchasable !== true) return { state: "owned", owned, of };
  const price = quote?.priceSparks ?? bundle.price.sparksAmount;
  const regular = quote?.itemsSparks ?? bundle.price.listSparksAmount ?? 0;
  const percent = quote?.savePercent ?? savePercent(regular, price);
  const endsAt = earlier(activeUntil(bundle.price.saleEndsAt, now), activeUntil(bundle.availableUntil, now));
  return {
    state: "buyable",
    price,
    was: regular > price ? regular : null,
    savePercent: percent >= 1 ? percent : null,
    owned,
    of,
    endsAt,
  };
}

const plural = (count: number, unit: string) => `Ends in ${count} ${unit}${count === 1 ? "" : "s"}`;

export function endsInText(time: string | null | undefined, now: number): string | null {
  if (!time) return null;
  const at = Date.parse(time);
  if (Number.isNaN(at) || at <= now) return null;
  const left = at - now;
  if (left >= 48 * hourMs) return plural(Math.floor(left / (24 * hourMs)), "day");
  if (left >= hourMs) return plural(Math.floor(left / hourMs), "hour");
  return plural(Math.max(1, Math.ceil(left / 60_000)), "minute");
}

export function saveText(percent: number): string {
  return `Save ${percent}%`;
}

export function ownedText(offer: BundleOffer): string | null {
  return offer.owned > 0 ? `You own ${offer.owned} of ${offer.of}` : null;
}

export function sparksAmount(amount: number): string {
  return `${usDigits.format(amount)} Sparks`;
}
