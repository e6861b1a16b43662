// The header's list of main pages, with "More" for narrow windows.

import type { JSX } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { useMenu } from "../../ui/menu";

export const NAV_ENTRIES: readonly { page: string; label: string; more?: "narrow" | "wide" }[] = [
  { page: "discover", label: "Games" },
  { page: "upcoming", label: "Upcoming", more: "narrow" },
  { page: "shop", label: "Shop", more: "wide" },
  { page: "mods", label: "Mods", more: "wide" },
  { page: "ideas", label: "Ideas", more: "wide" },
  { page: "library", label: "Library" },
];

/** The items of a menu that are shown: some move into the bar as it widens. */
const shownItems = (menu: HTMLElement | null): HTMLElement[] =>
  menu
    ? [...menu.querySelectorAll<HTMLElement>("[role=menuitem]")].filter((item) => item.getClientRects().length > 0)
    : [];

export function SiteNavigation({ page, onNavigate }: { page: string; onNavigate: (page: string) => void }) {
  const menu = useMenu();
  const list = useRef<HTMLDivElement>(null);
  // Where focus goes once the menu opened from a key: its first or last item,
  // before the next key is handled.
  const [opening, setOpening] = useState<"first" | "last" | null>(null);
  useLayoutEffect(() => {
    if (!menu.open || opening === null) return;
    const items = shownItems(list.current);
    (opening === "first" ? items[0] : items.at(-1))?.focus();
    setOpening(null);
  }, [menu.open, opening]);
  const onButtonKey = (event: JSX.TargetedKeyboardEvent<HTMLButtonElement>) => {
    const where = { ArrowDown: "first", ArrowUp: "last" } as const;
    const to = where[event.key as keyof typeof where];
    if (!to) return;
    event.preventDefault();
    menu.setOpen(true);
    setOpening(to);
  };
  const onMenuKey = (event: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
    const items = shownItems(list.current);
    if (items.length === 0) return;
    const at = items.indexOf(document.activeElement as HTMLElement);
    const moves: Record<string, number> = {
      ArrowDown: (at + 1) % items.length,
      ArrowUp: (at - 1 + items.length) % items.length,
      Home: 0,
      End: items.length - 1,
    };
    const to = moves[event.key];
    if (to === undefined) return;
    event.preventDefault();
    items[to]!.focus();
  };
  const moving = NAV_ENTRIES.filter((entry) => entry.more);
  const current = moving.find((entry) => entry.page === page);
  const moreClasses = ["nav-more-button", current?.more === "wide" ? "active-wide" : "", current ? "active-narrow" : ""]
    .filter(Boolean)
    .join(" ");
  const go = (target: string) => {
    menu.setOpen(false);
    onNavigate(target);
  };
  return (
    <nav class="app-nav" aria-label="Main navigation">
      {NAV_ENTRIES.map((entry) => (
        <button
          key={entry.page}
          type="button"
          class={[entry.more ? `nav-more-${entry.more}` : "", page === entry.page ? "active" : ""].join(" ").trim()}
          aria-current={page === entry.page ? "page" : undefined}
          onClick={() => go(entry.page)}
        >
          {entry.label}
        </button>
      ))}
      <div class="nav-more" ref={menu.root}>
        <button
          ref={menu.button}
          type="button"
          class={moreClasses}
          aria-haspopup="menu"
          aria-expanded={menu.open}
          aria-controls="nav-more-menu"
          onClick={(event) => {
            // Opened from Enter or Space (a click with no pointer): focus goes in.
            if (!menu.open && event.detail === 0) setOpening("first");
            menu.setOpen(!menu.open);
          }}
          onKeyDown={onButtonKey}
        >
          More
        </button>
        {menu.open && (
          <div ref={list} id="nav-more-menu" class="menu more-menu" role="menu" aria-label="More" onKeyDown={onMenuKey}>
            {moving.map((entry) => (
              <button
                key={entry.page}
                type="button"
                role="menuitem"
                tabIndex={-1}
                class={`nav-more-${entry.more}${page === entry.page ? " current" : ""}`}
                onClick={() => go(entry.page)}
              >
                {entry.label}
              </button>
            ))}
          </div>
        )}
      </div>
    </nav>
  );
}
