// The one rule of the window's menu buttons. A menu's root holds its button
// and its list: the menu closes on a press outside the root and when focus
// lands outside it (Tab or Shift+Tab past its ends, a click on another
// control), so that none stays drawn over the page behind a keyboard player.
// Escape closes it and returns focus to its button, and only while it is
// open: afterwards Escape is the page's again. Opened from the keyboard
// (Enter, Space, ArrowDown, ArrowUp) focus goes to its first or last item;
// inside, the arrow keys, Home and End move among the items shown.

import type { JSX } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";

/** The items of a menu that are shown and can be chosen: some move into the bar as it widens. */
const shownItems = (menu: HTMLElement | null): HTMLElement[] =>
  menu
    ? [...menu.querySelectorAll<HTMLElement>("[role=menuitem]:not(:disabled)")].filter(
        (item) => item.getClientRects().length > 0,
      )
    : [];

export function useMenu<Root extends HTMLElement = HTMLDivElement>() {
  const [open, setOpen] = useState(false);
  const root = useRef<Root>(null);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  // Where focus goes once the menu opened from a key: its first or last item,
  // before the next key is handled.
  const [opening, setOpening] = useState<"first" | "last" | null>(null);
  // Set and taken away as the menu is drawn and removed, not a frame later:
  // a key pressed at once after opening or closing meets the right rule.
  useLayoutEffect(() => {
    if (!open) return;
    // A press or a focus outside the root.
    const onLeave = (event: Event) => {
      if (!(event.target instanceof Node && root.current?.contains(event.target))) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      setOpen(false);
      button.current?.focus();
    };
    document.addEventListener("mousedown", onLeave);
    document.addEventListener("focusin", onLeave);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onLeave);
      document.removeEventListener("focusin", onLeave);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);
  useLayoutEffect(() => {
    if (!open || opening === null) return;
    const items = shownItems(list.current);
    (opening === "first" ? items[0] : items.at(-1))?.focus();
    setOpening(null);
  }, [open, opening]);

  /** The button's click: toggles; opened by Enter or Space (a click with no pointer), focus goes in. */
  const onButtonClick = (event: MouseEvent) => {
    if (!open && event.detail === 0) setOpening("first");
    setOpen(!open);
  };
  const onButtonKey = (event: JSX.TargetedKeyboardEvent<HTMLButtonElement>) => {
    const where = { ArrowDown: "first", ArrowUp: "last" } as const;
    const to = where[event.key as keyof typeof where];
    if (!to) return;
    event.preventDefault();
    setOpen(true);
    setOpening(to);
  };
  const onListKey = (event: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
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
  return { open, setOpen, root, button, list, onButtonClick, onButtonKey, onListKey };
}
