// The header's list of main pages, with "More" for narrow windows.

import { useMenu } from "../../ui/menu";

export const NAV_ENTRIES: readonly { page: string; label: string; more?: "narrow" | "wide" }[] = [
  { page: "discover", label: "Games" },
  { page: "upcoming", label: "Upcoming", more: "narrow" },
  { page: "shop", label: "Shop", more: "wide" },
  { page: "mods", label: "Mods", more: "wide" },
  { page: "ideas", label: "Ideas", more: "wide" },
  { page: "library", label: "Library" },
];

export function SiteNavigation({ page, onNavigate }: { page: string; onNavigate: (page: string) => void }) {
  const menu = useMenu();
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
          onClick={menu.onButtonClick}
          onKeyDown={menu.onButtonKey}
        >
          More
        </button>
        {menu.open && (
          <div
            ref={menu.list}
            id="nav-more-menu"
            class="menu more-menu"
            role="menu"
            aria-label="More"
            onKeyDown={menu.onListKey}
          >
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
