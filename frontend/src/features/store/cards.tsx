// The store's game presentation: the catalogue card, its price tag, tag
// chips and stage chip, and the chevron of the rails.

import type { ArtworkSource } from "../../artwork/artwork-cache";
import { availabilityNote, type PlatformCapabilities } from "../library/parts";
import { CatalogArt } from "./art";
import { formatMinorAmount, isFree, tagLabel, type Game, type Price } from "./catalog";

/** What a card needs of the client: artwork and the computer's platform. */
export type CardClient = ArtworkSource & PlatformCapabilities;

export function PriceTag({ game, onArt = false }: { game: Game; onArt?: boolean }) {
  const price: Price | null = game.price ?? (isFree(game) ? { currency: "USD", baseMinor: 0, finalMinor: 0 } : null);
  if (!price) return null;
  const percent = price.discountPercent ?? 0;
  const discounted = price.baseMinor > 0 && percent > 0 && price.finalMinor < price.baseMinor;
  return (
    <div class={onArt ? "price-block on-art" : "price-block"}>
      {discounted && <span class="price-chip">−{percent}%</span>}
      <span class="price-final">
        {price.baseMinor === 0 ? "Free to play" : formatMinorAmount(price.finalMinor, price.currency)}
      </span>
    </div>
  );
}

export function TagChips({ tags, limit = 4 }: { tags: string[] | null | undefined; limit?: number }) {
  if (!tags || tags.length === 0) return null;
  return (
    <div class="tag-chips">
      {tags.slice(0, limit).map((tag) => (
        <span key={tag}>{tagLabel(tag)}</span>
      ))}
    </div>
  );
}

export function stageText(game: Game): string | null {
  if (game.inDevelopment) return "In development";
  if (game.earlyAccess) return "Early access";
  return null;
}

export function StageChip({ game, className }: { game: Game; className?: string }) {
  const text = stageText(game);
  if (text === null) return null;
  return (
    <div class={className ? `tag-chips ${className}` : "tag-chips"}>
      <span>{text}</span>
    </div>
  );
}

export function CatalogCard({
  game,
  client,
  onSelect,
  wide = false,
  register,
}: {
  game: Game;
  client: CardClient;
  onSelect: (id: string) => void;
  wide?: boolean;
  /** Registers the card's element, for impressions. */
  register?: ((element: Element | null) => void) | null;
}) {
  const note = availabilityNote(game, client);
  return (
    <button
      type="button"
      class={wide ? "catalog-card wide" : "catalog-card"}
      aria-label={`View ${game.title}`}
      ref={register ?? undefined}
      onClick={() => onSelect(game.id)}
    >
      <div class={wide ? "catalog-frame wide" : "catalog-frame"}>
        <CatalogArt game={game} client={client} slot={wide ? "wide" : "tall"} />
        <div class="catalog-price">
          <PriceTag game={game} onArt />
        </div>
      </div>
      <div class="catalog-caption">
        <h3 class="catalog-title">{game.title}</h3>
        {!wide && <StageChip game={game} className="catalog-stage" />}
        {!wide && game.subtitle && <p class="catalog-text">{game.subtitle}</p>}
        {note && <p class="catalog-elsewhere">{note}</p>}
      </div>
    </button>
  );
}

export function ChevronIcon({ flip = false }: { flip?: boolean }) {
  return (
    <svg
      width="18"
      height="18"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="2.2"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      style={flip ? { transform: "scaleX(-1)" } : undefined}
    >
      <path d="m9 6 6 6-6 6" />
    </svg>
  );
}

const languageNames = (() => {
  try {
    return new Intl.DisplayNames(["en"], { type: "language" });
  } catch {
    return null;
  }
})();

export function languageName(code: string): string {
  try {
    return languageNames?.of(code) ?? code;
  } catch {
    return code;
  }
}
