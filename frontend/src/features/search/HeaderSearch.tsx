// The header's search field and the command palette it opens: games,
// categories, pages and actions found by typing, and recent searches.

import type { ComponentChildren } from "preact";
import { useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { useArtwork } from "../../artwork/artwork-cache";
import { reconnectSentence } from "../../errors/away";
import { ReconnectContext } from "../../ui/disconnected";
import { pressedBackdrop } from "../../ui/backdrop";
import { Button, tabRound } from "../../ui/primitives";
import { withoutInDevelopment } from "../../format/library-format";
import { fetchAllCatalogPages, type CatalogReader, type Game } from "../store/catalog";
import {
  paletteActions,
  paletteCategories,
  paletteGroups,
  type PaletteAction,
  type PaletteIcon,
  type PaletteItem,
} from "./palette-model";
import type { AssistantStore } from "../assistant/store";
import { clearRecentSearches, readRecentSearches, rememberSearch } from "./recent-searches";
import "./palette.css";
import { useResetEffect } from "../../ui/reset-effect";

const iconPaths: Record<PaletteIcon, string> = {
  ask: "M4.5 5.5h15v10h-8l-4 3.5v-3.5h-3zM9 10.5h.01M12 10.5h.01M15 10.5h.01",
  search: "M11 18a7 7 0 1 0 0-14 7 7 0 0 0 0 14ZM20 20l-4-4",
  clock: "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18ZM12 7.5V12l3 2",
  spark: "M12 3.5l2 6.5 6.5 2-6.5 2-2 6.5-2-6.5-6.5-2 6.5-2z",
  library: "M5 4.5v15M9.5 4.5v15M14 5l4.5 14",
  settings: "M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6ZM12 3v3M12 18v3M3 12h3M18 12h3M5.6 5.6l2.1 2.1M16.3 16.3l2.1 2.1",
  shop: "M5 8.5h14l-1 11h-12zM9 8.5V7a3 3 0 0 1 6 0v1.5",
  map: "M4 6.5l5-2 6 2 5-2v13l-5 2-6-2-5 2zM9 4.5v13M15 6.5v13",
  mod: "M4.5 9.5h5v-5h5v5h5v5h-5v5h-5v-5h-5z",
  idea: "M9 18h6M10 21h4M12 3a6 6 0 0 0-3.5 10.9c.6.5 1 1.2 1 2.1h5c0-.9.4-1.6 1-2.1A6 6 0 0 0 12 3Z",
  engine: "M12 4v11M7.5 10.5 12 15l4.5-4.5M5 19.5h14",
  theme: "M12 21a9 9 0 1 0 0-18v18Z",
  user: "M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8ZM4.5 20.5a7.5 7.5 0 0 1 15 0",
  people:
    "M9 11a3.5 3.5 0 1 0 0-7 3.5 3.5 0 0 0 0 7ZM2.5 20a6.5 6.5 0 0 1 13 0M16 4.3a3.5 3.5 0 0 1 0 6.4M18 14.5a6.5 6.5 0 0 1 3.5 5.5",
  chat: "M4.5 5.5h15v10h-9l-4 3.5v-3.5h-2z",
  bell: "M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 2h-15zM10 21h4",
};

export function PaletteGlyph({ name }: { name: PaletteIcon }) {
  return (
    <svg
      width="16"
      height="16"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="1.8"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      <path d={iconPaths[name]} />
    </svg>
  );
}

/** The text on one line, each run of matched positions marked. */
export function MatchHighlight({ text, indices }: { text: string; indices: readonly number[] }) {
  if (indices.length === 0) return <span class="palette-label">{text}</span>;
  const marked = new Set(indices);
  const parts: ComponentChildren[] = [];
  let start = 0;
  while (start < text.length) {
    const on = marked.has(start);
    let end = start + 1;
    while (end < text.length && marked.has(end) === on) end += 1;
    const piece = text.slice(start, end);
    parts.push(
      on ? (
        <mark key={start} class="palette-mark">
          {piece}
        </mark>
      ) : (
        piece
      ),
    );
    start = end;
  }
  return <span class="palette-label">{parts}</span>;
}

function RowArt({ client, path }: { client: CatalogReader; path: string | null }) {
  const { src } = useArtwork(client, path);
  return <span class="palette-art">{src ? <img src={src} alt="" /> : null}</span>;
}

const actionHints: Record<PaletteItem["kind"], string> = {
  game: "Open game",
  category: "Show games",
  page: "Go to page",
  action: "",
  recent: "Search again",
  search: "Search",
  ask: "Ask Vantor",
};

const apple = typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.userAgent);

// What in the palette takes the focus when pressed: its field and its buttons.
const ownFocus = "input, button, a[href], select, textarea";

function editable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return (
    target.isContentEditable ||
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    target instanceof HTMLSelectElement
  );
}

export interface HeaderSearchProps {
  client: CatalogReader;
  connected: boolean;
  signedIn: boolean;
  playerId: string | null;
  social: boolean;
  dark: boolean;
  onGame(id: string): void;
  onTag(tag: string): void;
  onSearch(query: string): void;
  onSearched(count: number): void;
  onPage(page: string): void;
  onToggleTheme(): void;
  onSignIn(): void;
  onSignOut(): void;
  onPostIdea(): void;
  assistant?: AssistantStore | null;
  askable?: boolean;
  /** Vantor is away: the palette, modal over the notice's Reconnect, offers its own. */
  disconnected?: boolean;
}

export function HeaderSearch(props: HeaderSearchProps) {
  const { client, connected, signedIn, playerId, social, dark, disconnected = false } = props;
  const reconnect = useContext(ReconnectContext);
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const [recents, setRecents] = useState<string[]>([]);
  const [games, setGames] = useState<Game[] | null>(null);
  const [failed, setFailed] = useState(false);
  const loading = useRef(false);
  const epoch = useRef(0);
  const dialog = useRef<HTMLDialogElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const latest = useRef(props);
  latest.current = props;

  // Loaded games belong to one client, connection and sign-in state.
  useResetEffect(() => {
    epoch.current += 1;
    loading.current = false;
    setGames(null);
    setFailed(false);
  }, [client, connected, signedIn]);

  const prefetch = useCallback(() => {
    if (games !== null || !connected || loading.current) return;
    loading.current = true;
    setFailed(false);
    const mine = epoch.current;
    // The crossover mods join the games; their catalogue comes in its own chunk.
    Promise.all([fetchAllCatalogPages(client), import("../mods/catalogue")]).then(
      ([all, mods]) => {
        if (epoch.current !== mine) return;
        loading.current = false;
        setGames([...withoutInDevelopment(all), ...mods.allModItems()]);
      },
      () => {
        if (epoch.current !== mine) return;
        loading.current = false;
        setFailed(true);
      },
    );
  }, [client, connected, games]);

  // Open across a reconnect, the palette loads the games once connected again.
  useEffect(() => {
    if (open && connected) prefetch();
  }, [open, connected]);

  const openPalette = useCallback(() => {
    prefetch();
    setRecents(readRecentSearches(playerId));
    setActive(0);
    setOpen(true);
    latest.current.assistant?.paletteOpened(dialog.current);
  }, [prefetch, playerId]);

  const close = useCallback(() => {
    setOpen(false);
    setActive(0);
    latest.current.assistant?.paletteClosed();
  }, []);

  // Shown in the same turn as "/" or Ctrl+K, so what is typed next reaches
  // the field rather than the page.
  useLayoutEffect(() => {
    const element = dialog.current;
    if (!element) return;
    if (open && !element.open) {
      if (typeof element.showModal === "function") element.showModal();
      else element.setAttribute("open", "");
      input.current?.select();
    } else if (!open && element.open) {
      const inside = element.contains(document.activeElement);
      if (typeof element.close === "function") element.close();
      else element.removeAttribute("open");
      // Focus goes back to the trigger, not to a field that is no longer shown.
      if (inside || element.contains(document.activeElement)) trigger.current?.focus();
    }
  }, [open]);

  // Tab stays among the palette's controls, as in every dialog.
  useEffect(() => {
    const element = dialog.current;
    if (!element) return;
    const round = tabRound(element);
    element.addEventListener("keydown", round);
    return () => element.removeEventListener("keydown", round);
  }, []);

  // One listener for the window's lifetime: it reads the latest state.
  const shortcuts = useRef({ open, openPalette, close });
  shortcuts.current = { open, openPalette, close };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const now = shortcuts.current;
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "k") {
        event.preventDefault();
        if (now.open) now.close();
        else now.openPalette();
      } else if (event.key === "/" && !now.open && !editable(event.target)) {
        event.preventDefault();
        now.openPalette();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const loaded = games ?? [];
  const categories = useMemo(() => paletteCategories(loaded), [games]);
  const actions = useMemo(() => paletteActions(dark, signedIn), [dark, signedIn]);
  const groups = useMemo(
    () =>
      paletteGroups({
        query,
        games: loaded,
        categories,
        social,
        actions,
        recents,
        askable: !!props.assistant && props.askable === true,
        gamesLoaded: games !== null,
      }),
    [query, games, categories, social, actions, recents, props.assistant, props.askable],
  );
  const rows = groups.flatMap((group) => group.items);
  const current = Math.min(active, Math.max(rows.length - 1, 0));

  useEffect(() => {
    if (!open) return;
    const row = list.current?.querySelector<HTMLElement>(`#cmd-${current}`);
    row?.scrollIntoView?.({ block: "nearest" });
  }, [current, open]);

  const choose = (item: PaletteItem) => {
    if (item.kind === "recent") {
      setQuery(item.text);
      setActive(0);
      input.current?.focus();
      return;
    }
    const trimmed = query.trim();
    const handlers = latest.current;
    if (trimmed !== "") {
      setRecents(rememberSearch(playerId, trimmed));
      handlers.onSearched(groups.find((group) => group.title === "Games")?.items.length ?? 0);
    }
    close();
    switch (item.kind) {
      case "action":
        runAction(item.action, handlers);
        break;
      case "game":
        handlers.onGame(item.game.id);
        break;
      case "category":
        handlers.onTag(item.category.tag);
        break;
      case "page":
        handlers.onPage(item.page.page);
        break;
      case "search":
        handlers.onSearch(trimmed);
        break;
      case "ask":
        handlers.assistant?.ask(trimmed);
        break;
    }
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.isComposing) return;
    const next = event.key === "ArrowDown" || (event.ctrlKey && event.key.toLowerCase() === "n");
    const previous = event.key === "ArrowUp" || (event.ctrlKey && event.key.toLowerCase() === "p");
    if (next || previous) {
      event.preventDefault();
      if (rows.length > 0) setActive((current + (next ? 1 : rows.length - 1)) % rows.length);
    } else if (event.key === "Enter") {
      event.preventDefault();
      const item = rows[current];
      if (item) choose(item);
    } else if (event.key === "Escape") {
      event.preventDefault();
      if (query !== "") setQuery("");
      else close();
    }
  };

  const trimmed = query.trim();
  const firstLoad = connected && trimmed === "" && !failed && games === null;
  const onlySearch = trimmed !== "" && rows.every((item) => item.kind === "search" || item.kind === "ask");
  const hint = rows[current]
    ? rows[current].kind === "action"
      ? rows[current].action.verb
      : actionHints[rows[current].kind]
    : "";
  let index = 0;

  return (
    <>
      <button
        type="button"
        ref={trigger}
        class="palette-trigger palette-button"
        aria-label="Search games"
        aria-keyshortcuts={apple ? "Meta+K" : "Control+K"}
        onPointerEnter={prefetch}
        onFocus={prefetch}
        onClick={openPalette}
      >
        <PaletteGlyph name="search" />
        <span class="label">Search games</span>
      </button>
      <dialog
        ref={dialog}
        class="palette"
        aria-label="Search Vantor Games"
        onClose={() => {
          // Closed from outside, as when an assistant action leaves for a page.
          if (shortcuts.current.open) shortcuts.current.close();
        }}
        onCancel={(event) => {
          // Escape is the field's: it clears before it closes.
          event.preventDefault();
        }}
        onMouseDown={(event) => {
          // The field keeps the focus on a press that reaches no control of
          // its own (a heading, a row, the ground): what is typed next is
          // still the search. A press on the list itself may be on its
          // scroll bar, which it must still move.
          const target = event.target;
          if (target === list.current) return;
          if (!(target instanceof Element) || !target.closest(ownFocus)) event.preventDefault();
        }}
        onClick={(event) => {
          if (pressedBackdrop(event)) close();
        }}
      >
        <div class="palette-panel">
          <div class="palette-field">
            <PaletteGlyph name="search" />
            <input
              ref={input}
              value={query}
              placeholder="Search games and more"
              aria-label="Search games, categories and pages"
              role="combobox"
              aria-expanded="true"
              aria-controls="cmd-results"
              aria-autocomplete="list"
              aria-activedescendant={rows.length > 0 ? `cmd-${current}` : undefined}
              autocomplete="off"
              spellcheck={false}
              onInput={(event) => {
                setQuery(event.currentTarget.value);
                setActive(0);
              }}
              onKeyDown={onKeyDown}
            />
            <kbd>esc</kbd>
          </div>
          {disconnected && reconnect && (
            <div class="palette-away" role="status">
              <span>Vantor Games is disconnected. {reconnectSentence("search its games")}</span>
              <Button disabled={reconnect.busy} onClick={reconnect.run}>
                Reconnect
              </Button>
            </div>
          )}
          <ul ref={list} id="cmd-results" class="cmd-results" role="listbox" aria-label="Results">
            {firstLoad ? (
              <>
                <li class="palette-heading" role="presentation">
                  Popular
                </li>
                {Array.from({ length: 5 }, (_, i) => (
                  <li key={i} class="palette-skeleton" role="presentation" />
                ))}
              </>
            ) : (
              groups.map((group, g) => (
                <li key={group.title ?? `group-${g}`} role="presentation" class="palette-group">
                  {group.title ? (
                    <div class="palette-heading">
                      <span>{group.title}</span>
                      {group.title === "Recent searches" && (
                        <button
                          type="button"
                          class="text-link"
                          onClick={() => {
                            clearRecentSearches(playerId);
                            setRecents([]);
                          }}
                        >
                          Clear
                        </button>
                      )}
                    </div>
                  ) : (
                    <div class="palette-divider" role="separator" aria-label="Search the catalog" />
                  )}
                  <ul role="presentation">
                    {group.items.map((item) => {
                      const n = index++;
                      return (
                        <PaletteRow
                          key={item.key}
                          item={item}
                          n={n}
                          active={n === current}
                          query={trimmed}
                          client={client}
                          onHover={() => setActive(n)}
                          onChoose={() => choose(item)}
                        />
                      );
                    })}
                  </ul>
                </li>
              ))
            )}
          </ul>
          {onlySearch && <p class="palette-empty">Nothing here matches “{trimmed}” yet.</p>}
          <footer class="palette-footer" aria-hidden="true">
            <span>
              <kbd>↑</kbd>
              <kbd>↓</kbd> Navigate
            </span>
            <span>
              <kbd>{apple ? "⌘" : "Ctrl"}</kbd>
              <kbd>K</kbd> to open and close
            </span>
            {hint && (
              <span>
                {hint} <kbd>↵</kbd>
              </span>
            )}
          </footer>
        </div>
      </dialog>
    </>
  );
}

function runAction(action: PaletteAction, handlers: HeaderSearchProps): void {
  if (action.key === "a:theme") handlers.onToggleTheme();
  else if (action.key === "a:in") handlers.onSignIn();
  else if (action.key === "a:out") handlers.onSignOut();
  else handlers.onPostIdea();
}

function PaletteRow({
  item,
  n,
  active,
  query,
  client,
  onHover,
  onChoose,
}: {
  item: PaletteItem;
  n: number;
  active: boolean;
  query: string;
  client: CatalogReader;
  onHover: () => void;
  onChoose: () => void;
}) {
  let tall = false;
  let body: ComponentChildren;
  switch (item.kind) {
    case "game":
      tall = true;
      body = (
        <>
          <RowArt client={client} path={item.game.artwork ?? item.game.art?.keyArt?.path ?? null} />
          <span class="palette-text">
            <MatchHighlight text={item.game.title} indices={item.indices} />
          </span>
        </>
      );
      break;
    case "category":
      tall = item.category.art !== null;
      body = (
        <>
          {item.category.art !== null ? (
            <RowArt client={client} path={item.category.art} />
          ) : (
            <PaletteGlyph name="library" />
          )}
          <span class="palette-text">
            <MatchHighlight text={item.category.label} indices={item.indices} />
            <span class="palette-count">{item.category.count === 1 ? "1 game" : `${item.category.count} games`}</span>
          </span>
          <span class="palette-chip">Category</span>
        </>
      );
      break;
    case "page":
      body = (
        <>
          <PaletteGlyph name={item.page.icon} />
          <span class="palette-text">
            <MatchHighlight text={item.page.label} indices={item.indices} />
          </span>
          <span class="palette-chip">Page</span>
        </>
      );
      break;
    case "action":
      body = (
        <>
          <PaletteGlyph name={item.action.icon} />
          <span class="palette-text">
            <MatchHighlight text={item.action.label} indices={item.indices} />
          </span>
          <span class="palette-chip">Action</span>
        </>
      );
      break;
    case "recent":
      body = (
        <>
          <PaletteGlyph name="clock" />
          <span class="palette-text">{item.text}</span>
        </>
      );
      break;
    case "search":
      body = (
        <>
          <PaletteGlyph name="search" />
          <span class="palette-text">Search all games for “{query}”</span>
        </>
      );
      break;
    case "ask":
      body = (
        <>
          <PaletteGlyph name="ask" />
          <span class="palette-text">Ask Vantor: “{query}”</span>
          <span class="palette-chip">AI</span>
        </>
      );
      break;
  }
  return (
    <li
      id={`cmd-${n}`}
      role="option"
      aria-selected={active}
      class={["palette-row", tall ? "palette-row-tall" : "", active ? "palette-row-on" : ""].filter(Boolean).join(" ")}
      onPointerMove={onHover}
      onClick={onChoose}
    >
      {body}
    </li>
  );
}
