// The one closing rule of the window's menus. A menu's root holds its button
// and its list: the menu closes on a press outside the root and when focus
// lands outside it (Tab or Shift+Tab past its ends, a click on another
// control), so that none stays drawn over the page behind a keyboard player.
// Escape closes it and returns focus to its button, and only while it is
// open: afterwards Escape is the page's again.

import { useLayoutEffect, useRef, useState } from "preact/hooks";

export function useMenu<Root extends HTMLElement = HTMLDivElement>() {
  const [open, setOpen] = useState(false);
  const root = useRef<Root>(null);
  const button = useRef<HTMLButtonElement>(null);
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
  return { open, setOpen, root, button };
}
