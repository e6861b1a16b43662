// One press per double-click, for every control of the page. A first click
// that turns its control into another action (Play into Stop, Buy into its
// confirm) or puts another control under the pointer would otherwise hand
// the second click of the same double-click to that new action. That second
// click is taken as nothing; a control that stays what it was (a link to the
// same place, a stepper) still gets both; a confirming action never does.

/** The desktop's double-click time when the program does not say it. */
export const defaultDoubleClickMs = 400;

const controlSelector = [
  "button",
  "a[href]",
  "input",
  "select",
  "textarea",
  "summary",
  "label",
  ...[
    "button",
    "link",
    "menuitem",
    "menuitemradio",
    "menuitemcheckbox",
    "tab",
    "switch",
    "checkbox",
    "radio",
    "option",
  ].map((role) => `[role=${role}]`),
].join(", ");

const stateAttributes = [
  "aria-label",
  "aria-pressed",
  "aria-checked",
  "aria-expanded",
  "aria-selected",
  "aria-disabled",
];

/** The control a press at `target` reaches; null where it reaches none (a backdrop, the page's ground). */
export function controlAt(target: EventTarget | null): Element | null {
  if (!(target instanceof Element)) return null;
  return target.closest(controlSelector);
}

/** What a control does, as far as the page shows it: its words, its state, whether it takes presses. */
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

export interface FirstPress {
  control: Element | null;
  action: string;
  at: number;
}

/**
 * Whether the second click of a double-click, landing on `control` at `at`,
 * is taken as nothing after the first press.
 */
export function swallows(
  first: FirstPress | null,
  control: Element | null,
  at: number,
  doubleClickMs: number,
): boolean {
  // A first press that reached no control did nothing a second one could
  // repeat by mistake: closing a menu or the palette by its backdrop, then
  // pressing what lay beneath at once, is two presses the player meant.
  if (first === null || first.control === null || at - first.at > doubleClickMs) return false;
  if (control !== first.control) return true;
  // A confirming action acts once per double-click, whatever it shows meanwhile.
  if (control?.closest("[data-confirms]")) return true;
  return control !== null && actionOf(control) !== first.action;
}

let installedOn: Document | null = null;

/**
 * Watches every press of `document` from its capture phase, before any
 * handler sees it. Only the click is stopped: a mouse button's down and up
 * (text selection, a double-click's word) go on as they would.
 */
export function installPressGuard(document: Document, doubleClickMs: number = defaultDoubleClickMs): () => void {
  if (installedOn === document) return () => {};
  installedOn = document;
  let first: FirstPress | null = null;
  // The decision for the clicks after the first, made when their button went down.
  let swallowing = false;
  const onMouseDown = (event: MouseEvent) => {
    if (event.button !== 0) return;
    const control = controlAt(event.target);
    if (event.detail <= 1) {
      first = { control, action: control ? actionOf(control) : "", at: event.timeStamp };
      swallowing = false;
    } else {
      swallowing = swallows(first, control, event.timeStamp, doubleClickMs);
    }
  };
  const onClick = (event: MouseEvent) => {
    if (event.button !== 0 || event.detail < 2 || !swallowing) return;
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
