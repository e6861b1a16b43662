// A chain of clicks is one press. The engine counts a chain on (a click's
// `detail`) while each click comes within the desktop's double-click time
// and distance of the one before; every click after the chain's first is
// taken as nothing, wherever it lands: a control, a link, a backdrop, the
// page's ground. What a first click did cannot be seen from here (a browser
// opened, a page pushed, a call to the platform), so no later click of its
// chain is let through by what the page shows. A control that takes repeated
// presses on purpose says so where it is drawn (`data-repeats`: a stepper,
// a picture's Previous and Next), and takes every click of a chain begun on
// it. Keys (`detail` 0) are left alone. Of a later click's button down, its
// focus on a control is held back (the confirm a first click brought under
// the pointer would take it), and so is its word selection when the chain
// began on a control; a field's focus and selection go on, and so does a
// double-click that selects a word of the page's text.

// A region that only takes the focus from a script (the page's main, a dialog's heading) is ground, not a control.
const focusable = "button, a[href], summary, [tabindex]:not([tabindex='-1'])";
const fields = "input, textarea, select, [contenteditable]";

let installedOn: Document | null = null;

/** Watches every click of `document` from its capture phase, before any handler sees it. */
export function installPressGuard(document: Document): () => void {
  if (installedOn === document) return () => {};
  installedOn = document;
  const repeating = (target: EventTarget | null) =>
    target instanceof Element ? target.closest("[data-repeats]") : null;
  // The repeating control the chain began on, if it began on one.
  let chainOn: Element | null = null;
  // Whether it began on a control: what lies under its later clicks may be
  // a page that control opened, whose words they would select.
  let beganOnControl = false;
  const onControl = (target: Element | null) => !!target?.closest(focusable) && !target.closest(fields);
  const nothing = (event: MouseEvent) => event.detail >= 2 && (chainOn === null || repeating(event.target) !== chainOn);
  const onMouseDown = (event: MouseEvent) => {
    const target = event.target instanceof Element ? event.target : null;
    if (event.detail === 1) {
      chainOn = repeating(event.target);
      beganOnControl = onControl(target);
    }
    if (!nothing(event) || target?.closest(fields)) return;
    if (beganOnControl || onControl(target)) event.preventDefault();
  };
  const onClick = (event: MouseEvent) => {
    if (!nothing(event)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
  };
  const window = document.defaultView ?? globalThis;
  window.addEventListener("mousedown", onMouseDown, true);
  window.addEventListener("click", onClick, true);
  return () => {
    window.removeEventListener("mousedown", onMouseDown, true);
    window.removeEventListener("click", onClick, true);
    if (installedOn === document) installedOn = null;
  };
}

const stateAttributes = [
  "aria-label",
  "aria-pressed",
  "aria-checked",
  "aria-expanded",
  "aria-selected",
  "aria-disabled",
];

/**
 * What a control does, as far as the page shows it: its words, its state,
 * whether it takes presses. A dialog keeping its focus compares it.
 */
export function actionOf(control: Element): string {
  const parts = [control.textContent?.replace(/\s+/g, " ").trim() ?? ""];
  for (const name of stateAttributes) parts.push(control.getAttribute(name) ?? "");
  parts.push(control.matches(":disabled") ? "disabled" : "");
  if (control instanceof HTMLInputElement) parts.push(String(control.checked));
  if (control.matches("summary")) parts.push(String(control.parentElement?.hasAttribute("open") ?? false));
  // A label presses its field: the field's state is the label's.
  if (control instanceof HTMLLabelElement && control.control) parts.push(actionOf(control.control));
  return parts.join("\u0000");
}
