// The media gallery of a game's store page: trailers first, then the
// screenshots (square ones, the icons, last), thumbnails and a lightbox.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { ChevronLeft, ChevronRight, Play, X } from "lucide-preact";
import type { DesktopClient } from "../../client/desktop-client";
import { prefetchArtwork, useArtwork } from "../../artwork/artwork-cache";
import { pressedBackdrop } from "../../ui/backdrop";
import { GameArt, useModalDialog } from "../../ui/primitives";
import { GameTrailer } from "./blocks";
import { artForSlot, type Game } from "../store/catalog";
import type { Trailer } from "./types";
import "./store-page.css";

interface Image {
  path: string;
  full: string;
  icon: boolean;
}

export type Medium =
  { kind: "trailer"; trailer: Trailer; number: number } | { kind: "image"; image: Image; number: number };

/** The media in showing order; icons move behind the other images. */
export function galleryMedia(game: Game, trailers: Trailer[], icons: ReadonlySet<string>): Medium[] {
  const shots = game.screenshots ?? [];
  const paths = shots.length > 0 ? shots : game.artwork ? [game.artwork] : [];
  const images = paths.map((path, index) => ({
    path,
    full: (shots.length > 0 ? game.fullScreenshots?.[index] : undefined) || path,
    icon: icons.has(path),
  }));
  const ordered = [...images.filter((image) => !image.icon), ...images.filter((image) => image.icon)];
  return [
    ...trailers.map((trailer, index): Medium => ({ kind: "trailer", trailer, number: index + 1 })),
    ...ordered.map((image, index): Medium => ({ kind: "image", image, number: index + 1 })),
  ];
}

export function mediumLabel(medium: Medium, trailers: number, images: number): string {
  if (medium.kind === "trailer") return trailers > 1 ? `Show trailer ${medium.number}` : "Show trailer";
  return `Show image ${medium.number} of ${images}`;
}

function imageAlt(medium: Extract<Medium, { kind: "image" }>, title: string, count: number): string {
  return medium.image.icon ? `${title} icon` : `${title} screenshot ${medium.number} of ${count}`;
}

function GalleryImage({
  client,
  path,
  fallback,
  alt,
  onSquare,
  contain,
}: {
  client: DesktopClient;
  path: string;
  fallback?: string;
  alt: string;
  onSquare?: (path: string) => void;
  contain?: boolean;
}) {
  const full = useArtwork(client, path);
  const backup = useArtwork(client, fallback && fallback !== path ? fallback : null);
  const src = full.src ?? (full.failed ? backup.src : null);
  if (!src) return <div class="gallery-image-loading" aria-hidden="true" />;
  return (
    <img
      src={src}
      alt={alt}
      class={contain ? "gallery-contain" : undefined}
      onLoad={(event) => {
        const image = event.currentTarget;
        if (image.naturalWidth > 0 && image.naturalWidth === image.naturalHeight) onSquare?.(fallback ?? path);
      }}
    />
  );
}

function TrailerThumb({ client, trailer }: { client: DesktopClient; trailer: Trailer }) {
  const poster = useArtwork(client, trailer.poster ?? null);
  return (
    <>
      {poster.src && <img src={poster.src} alt="" />}
      <span class="gallery-play" aria-hidden="true">
        <Play size={14} />
      </span>
    </>
  );
}

function ImageThumb({
  client,
  path,
  onSquare,
}: {
  client: DesktopClient;
  path: string;
  onSquare: (path: string) => void;
}) {
  const { src } = useArtwork(client, path);
  if (!src) return null;
  return (
    <img
      src={src}
      alt=""
      onLoad={(event) => {
        const image = event.currentTarget;
        if (image.naturalWidth > 0 && image.naturalWidth === image.naturalHeight) onSquare(path);
      }}
    />
  );
}

export function MediaGallery({
  game,
  client,
  trailers = [],
  onTrailerExpired,
}: {
  game: Game;
  client: DesktopClient;
  trailers?: Trailer[];
  onTrailerExpired: () => void;
}) {
  const [icons, setIcons] = useState<ReadonlySet<string>>(new Set());
  const [selected, setSelected] = useState(0);
  const [open, setOpen] = useState(false);
  const media = useMemo(() => galleryMedia(game, trailers, icons), [game, trailers, icons]);
  const imageCount = media.length - trailers.length;
  const markSquare = (path: string) => setIcons((known) => (known.has(path) ? known : new Set([...known, path])));

  useEffect(() => setSelected(0), [trailers.length]);
  useEffect(() => {
    const shots = game.screenshots ?? [];
    prefetchArtwork(
      client,
      shots.map((path, index) => game.fullScreenshots?.[index] || path),
    );
  }, [client, game]);

  if (media.length === 0) {
    return (
      <div class="gallery">
        <GameArt kind="any" title={game.title} artwork={artForSlot(game, "any").path} client={client} />
      </div>
    );
  }
  const index = Math.min(selected, media.length - 1);
  const current = media[index]!;
  const step = (by: number) =>
    setSelected((at) => (((Math.min(at, media.length - 1) + by) % media.length) + media.length) % media.length);

  return (
    <div class="gallery">
      <div class="gallery-stage">
        {current.kind === "trailer" ? (
          <GameTrailer client={client} trailer={current.trailer} title={game.title} onExpired={onTrailerExpired} />
        ) : (
          <button
            type="button"
            class="gallery-open"
            aria-label={`Open ${game.title} media full screen`}
            onClick={() => setOpen(true)}
          >
            <GalleryImage
              client={client}
              path={current.image.full}
              fallback={current.image.path}
              alt={imageAlt(current, game.title, imageCount)}
              onSquare={markSquare}
              contain={current.image.icon}
            />
            <span class="gallery-full-label">View full screen</span>
          </button>
        )}
      </div>
      {media.length > 1 && (
        <div class="gallery-thumbs" role="group" aria-label={`${game.title} media`}>
          {media.map((medium, at) => (
            <button
              key={medium.kind === "trailer" ? `t${medium.number}` : `i${medium.image.path}`}
              type="button"
              class={`gallery-thumb${medium.kind === "image" && medium.image.icon ? " gallery-thumb-icon" : ""}`}
              aria-label={mediumLabel(medium, trailers.length, imageCount)}
              aria-current={at === index ? "true" : undefined}
              onClick={() => setSelected(at)}
            >
              {medium.kind === "trailer" ? (
                <TrailerThumb client={client} trailer={medium.trailer} />
              ) : (
                <ImageThumb client={client} path={medium.image.path} onSquare={markSquare} />
              )}
            </button>
          ))}
        </div>
      )}
      {open && (
        <Lightbox
          client={client}
          title={game.title}
          media={media}
          index={index}
          imageCount={imageCount}
          onStep={step}
          onClose={() => setOpen(false)}
        />
      )}
    </div>
  );
}

function Lightbox({
  client,
  title,
  media,
  index,
  imageCount,
  onStep,
  onClose,
}: {
  client: DesktopClient;
  title: string;
  media: Medium[];
  index: number;
  imageCount: number;
  onStep: (by: number) => void;
  onClose: () => void;
}) {
  const dialog = useModalDialog(onClose);
  const step = useRef(onStep);
  step.current = onStep;
  // With the dialog, in the turn it opens: an arrow key pressed right after
  // the click that opened it steps, rather than reaching nothing.
  useLayoutEffect(() => {
    const element = dialog.current;
    if (!element) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "ArrowRight") step.current(1);
      else if (event.key === "ArrowLeft") step.current(-1);
      else return;
      event.preventDefault();
    };
    element.addEventListener("keydown", onKey);
    return () => element.removeEventListener("keydown", onKey);
  }, []);
  const current = media[index]!;
  return (
    <dialog
      ref={dialog}
      class="lightbox"
      aria-label={`${title} media`}
      onClick={(event) => {
        if (pressedBackdrop(event)) onClose();
      }}
    >
      <div class="lightbox-bar">
        <span class="lightbox-position">
          {title} · {index + 1} / {media.length}
        </span>
        <button type="button" class="icon-button" aria-label="Close" onClick={onClose}>
          <X size={18} aria-hidden="true" />
        </button>
      </div>
      <figure class="lightbox-figure">
        {current.kind === "trailer" ? (
          <video
            key={current.trailer.url}
            src={current.trailer.url}
            controls
            autoplay
            playsInline
            preload="metadata"
            aria-label={`${title} trailer`}
          />
        ) : (
          <GalleryImage
            client={client}
            path={current.image.full}
            fallback={current.image.path}
            alt={imageAlt(current, title, imageCount)}
          />
        )}
      </figure>
      {media.length > 1 && (
        <div class="lightbox-steps">
          <button type="button" class="icon-button" aria-label="Previous" data-repeats onClick={() => onStep(-1)}>
            <ChevronLeft size={20} aria-hidden="true" />
          </button>
          <button type="button" class="icon-button" aria-label="Next" data-repeats onClick={() => onStep(1)}>
            <ChevronRight size={20} aria-hidden="true" />
          </button>
        </div>
      )}
    </dialog>
  );
}
