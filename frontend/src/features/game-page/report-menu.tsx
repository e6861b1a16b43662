// The game page's two ways to report the game: the title row's menu and the
// rail's link.

import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { Ellipsis, Flag } from "lucide-preact";
import "./store-page.css";

export function MoreOptionsMenu({ title, onReport }: { title: string; onReport: () => void }) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    if (!open) return;
    menu.current?.querySelector<HTMLElement>("[role=menuitem]")?.focus();
    const outside = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (target && (menu.current?.contains(target) || button.current?.contains(target))) return;
      setOpen(false);
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      setOpen(false);
      button.current?.focus();
    };
    document.addEventListener("mousedown", outside);
    document.addEventListener("keydown", escape);
    return () => {
      document.removeEventListener("mousedown", outside);
      document.removeEventListener("keydown", escape);
    };
  }, [open]);

  return (
    <span class="more-options">
      <button
        ref={button}
        type="button"
        class="title-pill title-icon"
        aria-label="More options"
        title="More"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((now) => !now)}
      >
        <Ellipsis size={16} aria-hidden="true" />
      </button>
      {open && (
        <div ref={menu} class="menu more-options-menu" role="menu" aria-label="More options">
          <button
            type="button"
            role="menuitem"
            aria-label={`Report ${title}`}
            onClick={() => {
              setOpen(false);
              onReport();
            }}
          >
            <Flag size={15} aria-hidden="true" /> Report game
          </button>
        </div>
      )}
    </span>
  );
}

export function ReportGameLink({ title, onReport }: { title: string; onReport: () => void }) {
  return (
    <section class="rail-block" aria-label="Links">
      <button type="button" class="rail-link-row" title="Report" aria-label={`Report ${title}`} onClick={onReport}>
        <Flag size={15} aria-hidden="true" /> Report this game
      </button>
    </section>
  );
}
