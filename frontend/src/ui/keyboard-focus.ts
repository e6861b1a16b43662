// A dialog's heading takes the focus by script: on the dialog's appearance,
// or after a step that took away the focused control. Engines differ on
// whether such a focus matches :focus-visible, so the page says it itself:
// while the player is at the keyboard (the last press was a key, not a
// pointer's), a heading that holds the focus is marked and shows the ring
// every focused control shows.

const mark = "data-keyboard-focus";
const heading = "dialog [tabindex='-1']";
const modifiers = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock"]);

let atKeyboard = false;
let installedOn: Document | null = null;

function markIfHeading(target: EventTarget | null): void {
  if (target instanceof HTMLElement && target.matches(heading)) target.setAttribute(mark, "");
}

/** Watches `document`'s presses from their capture phase. */
export function watchKeyboardFocus(document: Document): () => void {
  if (installedOn === document) return () => {};
  installedOn = document;
  const window = document.defaultView ?? globalThis;
  const onKeyDown = (event: KeyboardEvent) => {
    if (modifiers.has(event.key)) return;
    atKeyboard = true;
    markIfHeading(document.activeElement);
  };
  const onPointerDown = () => {
    atKeyboard = false;
  };
  const onFocusIn = (event: FocusEvent) => {
    if (atKeyboard) markIfHeading(event.target);
  };
  const onFocusOut = (event: FocusEvent) => {
    if (event.target instanceof Element) event.target.removeAttribute(mark);
  };
  window.addEventListener("keydown", onKeyDown, true);
  window.addEventListener("pointerdown", onPointerDown, true);
  document.addEventListener("focusin", onFocusIn, true);
  document.addEventListener("focusout", onFocusOut, true);
  return () => {
    window.removeEventListener("keydown", onKeyDown, true);
    window.removeEventListener("pointerdown", onPointerDown, true);
    document.removeEventListener("focusin", onFocusIn, true);
    document.removeEventListener("focusout", onFocusOut, true);
    if (installedOn === document) installedOn = null;
  };
}
