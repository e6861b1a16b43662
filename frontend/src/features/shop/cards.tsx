// The item store's cards and blocks: prices with their sales, item and
// bundle cards, the bundles section and paging.

import type { ComponentChildren } from "preact";
import { useEffect, useRef } from "preact/hooks";
import { Button, GameArt } from "../../ui/primitives";
import { SparksGlyph } from "../shell/glyphs";
import {
  personalPrice,
  sparksText,
  useBundlePrices,
  useShopClock,
  useStoreContext,
  type ItemsClient,
  type StoreBundle,
  type StoreItem,
} from "./items";
import { bundleOffer, endsInText, itemOffer, ownedText, saveText, type BundleOffer } from "./offers";
import "./shop.css";

export function OfferPrice({
  amount,
  was,
  savePercent,
}: {
  amount: number;
  was: number | null;
  savePercent: number | null;
}) {
  if (was === null || was <= amount) {
    return (
      <span class="item-price">
        <SparksGlyph size={13} /> {sparksText(amount)}
      </span>
    );
  }
  return (
    <span class="item-price offer-price">
      <span class="visually-hidden">
        {savePercent !== null && `${saveText(savePercent)}. `}Was {sparksText(was)}, now {sparksText(amount)}.
      </span>
      <span aria-hidden="true">
        {savePercent !== null && <span class="save-chip">{saveText(savePercent)}</span>}
        <s class="item-was">{sparksText(was)}</s> <SparksGlyph size={13} /> {sparksText(amount)}
      </span>
    </span>
  );
}

export function EndsIn({ time, now }: { time: string | null; now: number }) {
  const text = endsInText(time, now);
  return text ? <span class="ends-in">{text}</span> : null;
}

export function BundleArt({ client, bundle }: { client: ItemsClient; bundle: StoreBundle }) {
  return (
    <div class="bundle-art" aria-hidden="true">
      {bundle.contents.slice(0, 4).map((content) => (
        <GameArt
          key={content.itemId}
          kind="plain"
          title={content.name}
          artwork={content.image ?? null}
          client={client}
        />
      ))}
    </div>
  );
}

function itemOfferOf(item: StoreItem, now: number) {
  return itemOffer(
    { sparksAmount: item.sparks, listSparksAmount: item.listSparks ?? null, saleEndsAt: item.saleEndsAt ?? null },
    now,
  );
}

export function bundleOfferOf(bundle: StoreBundle, personal: Parameters<typeof bundleOffer>[1], now: number) {
  return bundleOffer(
    {
      contents: bundle.contents,
      price: {
        sparksAmount: bundle.sparks,
        listSparksAmount: bundle.listSparks ?? null,
        saleEndsAt: bundle.saleEndsAt ?? null,
      },
      availableUntil: bundle.availableUntil ?? null,
    },
    personal,
    now,
  );
}

/** Opens the card on a click anywhere but its own buttons and links. */
function openOnCard(onOpen: () => void) {
  return (event: MouseEvent) => {
    if ((event.target as Element | null)?.closest("button, a")) return;
    onOpen();
  };
}

export function ItemCard({
  client,
  item,
  owned = false,
  onOpen,
  onBuy,
  children,
}: {
  client: ItemsClient;
  item: StoreItem;
  owned?: boolean;
  onOpen: () => void;
  onBuy?: () => void;
  children?: ComponentChildren;
}) {
  const now = useShopClock();
  const offer = itemOfferOf(item, now);
  const buyable = !!item.offerId && offer.price > 0 && !owned;
  return (
    <li class="item-card" onClick={openOnCard(onOpen)}>
      <GameArt kind="plain" title={item.name} artwork={item.image ?? null} client={client} />
      <button type="button" class="item-name" onClick={onOpen}>
        {item.name}
      </button>
      {item.description && <p class="item-description">{item.description}</p>}
      <p class="item-offer-line">
        {owned ? (
          <span class="owned-chip">Owned</span>
        ) : (
          <>
            {offer.was !== null && <s class="item-was">{sparksText(offer.was)}</s>}
            <EndsIn time={offer.endsAt} now={now} />
            <span class="item-price">
              <SparksGlyph size={13} /> {sparksText(offer.price)}
            </span>
          </>
        )}
      </p>
      {onBuy && buyable && (
        <Button tone="primary" aria-label={`Buy ${item.name} for ${offer.price} Sparks`} onClick={onBuy}>
          Buy
        </Button>
      )}
      {children}
    </li>
  );
}

export function BundleCard({
  client,
  bundle,
  offer,
  onOpen,
  onBuy,
}: {
  client: ItemsClient;
  bundle: StoreBundle;
  offer: BundleOffer;
  onOpen: () => void;
  onBuy: () => void;
}) {
  const now = useShopClock();
  const count = bundle.contents.length;
  return (
    <li class="item-card bundle-card" onClick={openOnCard(onOpen)}>
      <BundleArt client={client} bundle={bundle} />
      <button type="button" class="item-name" onClick={onOpen}>
        {bundle.name}
      </button>
      <p class="bundle-count">
        {ownedText(offer) ?? `${count} ${count === 1 ? "item" : "items"}`}
        {offer.state === "buyable" && <EndsIn time={offer.endsAt} now={now} />}
      </p>
      {offer.state === "owned" ? (
        <span class="owned-chip">Owned</span>
      ) : (
        <>
          <OfferPrice amount={offer.price} was={offer.was} savePercent={offer.savePercent} />
          <Button tone="primary" aria-label={`Buy ${bundle.name} for ${offer.price} Sparks`} onClick={onBuy}>
            Buy
          </Button>
        </>
      )}
    </li>
  );
}

export function BundlesSection({
  client,
  gameId,
  gameTitle,
  bundles,
  ownership = "all",
}: {
  client: ItemsClient;
  gameId: string;
  gameTitle: string | null;
  bundles: StoreBundle[];
  ownership?: "all" | "owned" | "unowned";
}) {
  const store = useStoreContext();
  const prices = useBundlePrices(client, gameId, bundles);
  const now = useShopClock();
  if (bundles.length === 0) return null;
  const cards = bundles.flatMap((bundle) => {
    const personal = personalPrice(bundle, prices);
    const offer = bundleOfferOf(bundle, personal, now);
    if (ownership !== "all") {
      if (personal === null) return [];
      if ((offer.state === "owned") !== (ownership === "owned")) return [];
    }
    const product = { bundle, gameId, gameTitle, personal };
    return [
      <BundleCard
        key={bundle.key}
        client={client}
        bundle={bundle}
        offer={offer}
        onOpen={() => store?.openBundle(product)}
        onBuy={() => store?.openBundle(product, { buy: true })}
      />,
    ];
  });
  return (
    <section class="shop-bundles" aria-labelledby="bundles-title">
      <h2 id="bundles-title">Bundles</h2>
      <ul class="item-grid">{cards}</ul>
    </section>
  );
}

export function LoadMoreSentinel({
  cursor,
  loading,
  failed,
  more,
}: {
  cursor: string | null;
  loading: boolean;
  failed: boolean;
  more: () => void;
}) {
  const sentinel = useRef<HTMLDivElement>(null);
  const latest = useRef(more);
  latest.current = more;
  const watching = cursor !== null && !loading && !failed;
  useEffect(() => {
    const element = sentinel.current;
    if (!watching || !element || typeof IntersectionObserver !== "function") return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) latest.current();
      },
      { rootMargin: "300px" },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [watching]);
  return (
    <div class="load-more" ref={sentinel}>
      {failed && <p role="alert">More items couldn’t load. Your current items are still here.</p>}
      {(cursor !== null || failed) && (
        <Button busy={loading} onClick={more}>
          {loading ? "Loading…" : failed ? "Try again" : "Load more items"}
        </Button>
      )}
    </div>
  );
}
