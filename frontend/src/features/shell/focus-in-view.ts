// Keyboard focus brings its control into view with room for its ring, in
// the page and in a dialog's scroller. The engine's own scroll on focus
// stops at the control's edge (under the sticky header, at the window's or
// the scroller's), where the ring is cut; a control taller than the room
// shows its top.

const ROOM = 8;
// How far the theme's ring reaches outside a control: 2 px off it, 2 px wide.
const RING = 4;

/** The nearest box that scrolls the element up and down: the page's body when none. */
function scrollerOf(element: Element): HTMLElement {
  for (let at = element.parentElement; at && at !== document.body; at = at.parentElement) {
    const { overflowY } = getComputedStyle(at);
    if ((overflowY === "auto" || overflowY === "scroll") && at.scrollHeight > at.clientHeight) return at;
  }
  return document.body;
}

export function keepFocusInView(): () => void {
  let frame = 0;
  const moved = (event: FocusEvent) => {
    const target = event.target;
    if (!(target instanceof Element)) return;
    cancelAnimationFrame(frame);
    // After the engine's own scroll, which follows the focus events.
    frame = requestAnimationFrame(() => {
      if (document.activeElement !== target || !target.matches(":focus-visible")) return;
      // A menu and a list move their own focus; the header is always in sight.
      const header = document.querySelector(".app-header");
      if (header?.contains(target) || target.closest("[role='menu'], [role='listbox']")) return;
      const scroller = scrollerOf(target);
      let shown: number;
      let end: number;
      if (scroller === document.body) {
        if (target.closest("dialog")) return;
        shown = header?.getBoundingClientRect().bottom ?? 0;
        end = window.innerHeight;
      } else {
        shown = scroller.getBoundingClientRect().top + scroller.clientTop;
        end = shown + scroller.clientHeight;
      }
      const box = target.getBoundingClientRect();
      // Less room where the control and its ring only just fit; where they
      // do not, the top and its ring show.
      const spare = (end - shown - box.height) / 2;
      const top = shown + Math.min(ROOM, Math.max(spare, RING));
      const bottom = end - Math.max(0, Math.min(ROOM, spare));
      let by = box.bottom > bottom ? box.bottom - bottom : 0;
      if (box.top - by < top) by = box.top - top;
      if (Math.abs(by) >= 1) scroller.scrollBy({ top: by, behavior: "instant" });
    });
  };
  document.addEventListener("focusin", moved);
  return () => {
    cancelAnimationFrame(frame);
    document.removeEventListener("focusin", moved);
  };
}
