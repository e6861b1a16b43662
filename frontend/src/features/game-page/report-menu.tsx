// The game page's two ways to report the game: the title row's menu and the
// rail's link.

import { useLayoutEffect, useRef } from "preact/hooks";
import { Ellipsis, Flag } from "lucide-preact";
import { useMenu } from "../../ui/menu";
import "./store-page.css";

export function MoreOptionsMenu({ title, onReport }: { title: string; onReport: () => void }) {
  const { open, setOpen, root, button } = useMenu<HTMLSpanElement>();
  const menu = useRef<HTMLDivElement>(null);

  // Opened, focus goes to its item.
  useLayoutEffect(() => {
    if (open) menu.current?.querySelector<HTMLElement>("[role=menuitem]")?.focus();
  }, [open]);

  return (
    <span class="more-options" ref={root}>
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
