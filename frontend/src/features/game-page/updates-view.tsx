// "Recent events and announcements": the newest versions of a game, and
// the dialog with its whole history.

import { useEffect, useRef, useState } from "preact/hooks";
import type { DesktopClient } from "../../client/desktop-client";
import { pressedBackdrop } from "../../ui/backdrop";
import { Button, useModalDialog } from "../../ui/primitives";
import { mergePage, notesExcerpt, updateKindLabel } from "./comments";
import { dateText } from "./date-text";
import type { GameUpdate, UpdatesPage } from "./types";
import "./store-page.css";
import { useResetEffect } from "../../ui/reset-effect";

function readUpdates(value: unknown): UpdatesPage {
  const page = value as Partial<UpdatesPage> | null;
  return { items: Array.isArray(page?.items) ? page.items : [], nextCursor: page?.nextCursor ?? null };
}

export function GameUpdates({
  client,
  gameId,
  title,
  first,
  player,
}: {
  client: DesktopClient;
  gameId: string;
  title: string;
  first: GameUpdate[];
  player: string | null;
}) {
  const [open, setOpen] = useState<{ at: string | null } | null>(null);
  const [history, setHistory] = useState<UpdatesPage | null>(null);
  const [loading, setLoading] = useState(false);
  const [failed, setFailed] = useState(false);
  const firstId = first[0]?.id ?? null;
  useResetEffect(() => {
    setHistory(null);
    setFailed(false);
  }, [gameId, firstId]);

  const fetchPage = (cursor: string | null) => {
    setLoading(true);
    setFailed(false);
    client.gameUpdates(gameId, cursor, player).then(
      (reply) => {
        const page = readUpdates(reply);
        setHistory((shown) => (cursor ? mergePage(shown, page) : page));
        setLoading(false);
      },
      () => {
        setFailed(true);
        setLoading(false);
      },
    );
  };
  const show = (at: string | null) => {
    setOpen({ at });
    if (history === null && !loading) fetchPage(null);
  };
  if (first.length === 0) return null;
  return (
    <section class="store-section game-updates" aria-labelledby="game-updates-title">
      <div class="store-section-head">
        <h2 id="game-updates-title">Recent events and announcements</h2>
        <button type="button" class="text-link" onClick={() => show(null)}>
          See all updates
        </button>
      </div>
      <div class="game-updates-grid">
        {first.slice(0, 2).map((update) => {
          const excerpt = notesExcerpt(update.markdown);
          return (
            <button key={update.id} type="button" class="game-update-card" onClick={() => show(update.id)}>
              <span class="game-update-meta">
                {dateText(update.activatedAt)} · {updateKindLabel(update.reason)}
              </span>
              <strong>{update.title || "New version"}</strong>
              {excerpt !== "" && <span class="game-update-excerpt">{excerpt}</span>}
            </button>
          );
        })}
      </div>
      {open && (
        <UpdatesDialog
          title={title}
          items={history && history.items.length > 0 ? history.items : first}
          at={open.at}
          failed={failed}
          loading={loading}
          more={history?.nextCursor ?? null}
          onMore={(cursor) => fetchPage(cursor)}
          onClose={() => setOpen(null)}
        />
      )}
    </section>
  );
}

function UpdatesDialog({
  title,
  items,
  at,
  failed,
  loading,
  more,
  onMore,
  onClose,
}: {
  title: string;
  items: GameUpdate[];
  at: string | null;
  failed: boolean;
  loading: boolean;
  more: string | null;
  onMore: (cursor: string) => void;
  onClose: () => void;
}) {
  const dialog = useModalDialog(onClose);
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const container = list.current;
    if (!container) return;
    const target = at ? container.querySelector<HTMLElement>(`[data-update="${CSS.escape(at)}"]`) : null;
    container.scrollTop = target ? target.offsetTop - container.offsetTop : 0;
  }, [at]);
  return (
    <dialog
      ref={dialog}
      class="updates-dialog"
      aria-labelledby="updates-dialog-title"
      onClick={(event) => {
        if (pressedBackdrop(event)) onClose();
      }}
    >
      <div class="updates-dialog-head">
        <div>
          <h2 id="updates-dialog-title">{title} updates</h2>
          <p>Every released version of {title}, newest first.</p>
        </div>
        <Button onClick={onClose}>Close</Button>
      </div>
      <div class="updates-dialog-list" ref={list}>
        {items.map((update) => (
          <article key={update.id} data-update={update.id}>
            <p class="game-update-meta">
              {updateKindLabel(update.reason)} · {dateText(update.activatedAt)}
            </p>
            <h3>{update.title || "New version"}</h3>
            <p class="game-update-notes">{update.markdown || "This version shipped without release notes."}</p>
          </article>
        ))}
        {failed && <p role="status">Updates couldn’t load right now. Try again in a moment.</p>}
        {more && (
          <Button busy={loading} onClick={() => onMore(more)}>
            {loading ? "Loading…" : "Older updates"}
          </Button>
        )}
      </div>
    </dialog>
  );
}
