// Game art on the store pages: the image of one art slot, with the product
// mark in place of an image that is missing or fails to load.

import { useEffect, useState } from "preact/hooks";
import { cachedArtwork, loadArtwork, useArtwork, type ArtworkSource } from "../../artwork/artwork-cache";
import { brandImage } from "../../ui/primitives";
import { artForSlot, type ArtSlot, type Game } from "./catalog";

interface Loaded {
  path: string;
  src: string | null;
}

/**
 * Loads a path through the artwork cache, falling back to a second path.
 * Shows the first that exists: the cached path, the loaded path, the cached
 * fallback, the last image loaded.
 */
export function ArtImage({
  path,
  client,
  alt,
  fallback,
  onSquare,
  className,
  position,
  onFail,
}: {
  path: string | null;
  client: ArtworkSource;
  alt: string;
  fallback?: string | null;
  onSquare?: (path: string) => void;
  className?: string;
  position?: string | null;
  onFail?: () => void;
}) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [last, setLast] = useState<Loaded | null>(null);
  const cached = path ? cachedArtwork(client, path) : null;
  useEffect(() => {
    if (!path || cached !== null) return;
    let interested = true;
    const other = fallback && fallback !== path ? fallback : null;
    loadArtwork(client, path)
      .catch((failure: unknown) => {
        if (other === null) throw failure;
        return loadArtwork(client, other).then((src) => ({ fallbackSrc: src }));
      })
      .then(
        (result) => {
          if (!interested) return;
          const src = typeof result === "string" ? result : result.fallbackSrc;
          const shown = { path: typeof result === "string" ? path : (other ?? path), src };
          setLoaded({ path, src });
          setLast(shown);
        },
        () => {
          if (!interested) return;
          setLoaded({ path, src: null });
          onFail?.();
        },
      );
    return () => {
      interested = false;
    };
  }, [client, path, fallback, cached]);
  const fallbackCached = fallback ? cachedArtwork(client, fallback) : null;
  let shown: Loaded | null = null;
  if (path && cached !== null) shown = { path, src: cached };
  else if (loaded && loaded.path === path && loaded.src !== null) shown = loaded;
  else if (fallback && fallbackCached !== null) shown = { path: fallback, src: fallbackCached };
  else if (last && last.src !== null) shown = last;
  if (!shown || shown.src === null) return null;
  const shownPath = shown.path;
  return (
    <img
      class={className}
      src={shown.src}
      alt={alt}
      style={position ? { objectPosition: position } : undefined}
      onLoad={(event) => {
        const image = event.currentTarget;
        if (onSquare && image.naturalWidth > 0 && image.naturalWidth === image.naturalHeight) onSquare(shownPath);
      }}
      onError={() => onFail?.()}
    />
  );
}

/** The art of one slot of a game, or the placeholder with the product mark. */
export function CatalogArt({
  game,
  client,
  hero = false,
  slot = "any",
}: {
  game: Game;
  client: ArtworkSource;
  hero?: boolean;
  slot?: ArtSlot;
}) {
  const art = artForSlot(game, slot);
  const { src } = useArtwork(client, art.path);
  const [broken, setBroken] = useState<string | null>(null);
  const usable = src !== null && src !== broken ? src : null;
  return (
    <div class="catalog-art" aria-hidden={hero ? "true" : undefined}>
      {usable !== null ? (
        <img
          src={usable}
          alt={hero ? "" : `${game.title} artwork`}
          style={art.position ? { objectPosition: art.position } : undefined}
          onError={() => setBroken(usable)}
        />
      ) : (
        <div class="catalog-art-placeholder">
          <img src={brandImage("vantor-mark")} alt="" />
        </div>
      )}
    </div>
  );
}
