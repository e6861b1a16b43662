// The building blocks that every page composes.

import type { ComponentChildren, JSX } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { ArrowUpRight } from "lucide-preact";
import { useArtwork, type ArtworkSource } from "../artwork/artwork-cache";
import { actionOf } from "./press";
import { refusedDown, refusedPress, useConfirmPress } from "./confirm-press";

const brandImages = import.meta.glob<string>("../assets/brand/*.{svg,png}", {
  eager: true,
  query: "?url",
  import: "default",
});
const halftoneImages = import.meta.glob<string>("../assets/halftone/*.svg", {
  eager: true,
  query: "?url",
  import: "default",
});

export function brandImage(name: string): string {
  return brandImages[`../assets/brand/${name}.svg`] ?? brandImages[`../assets/brand/${name}.png`] ?? "";
}

export type HalftoneName =
  "empty" | "library" | "search" | "iphone" | "mac" | "windows" | "android" | "browser" | "passport";

export function halftoneSource(name: HalftoneName): string {
  return halftoneImages[`../assets/halftone/${name}.svg`] ?? "";
}

export function Halftone({ name }: { name: HalftoneName }) {
  const style = { "--halftone-src": `url("${halftoneSource(name)}")` } as JSX.CSSProperties;
  return (
    <div class="halftone" aria-hidden="true">
      <div class="halftone-art" style={style} />
    </div>
  );
}

export type ButtonTone = "primary" | "secondary" | "quiet";

export { confirmDelayMs } from "./confirm-press";

export type ButtonProps = Omit<JSX.HTMLAttributes<HTMLButtonElement>, "className" | "class"> & {
  children?: ComponentChildren;
  tone?: ButtonTone;
  className?: string;
  disabled?: boolean;
  type?: "button" | "submit" | "reset";
  /** An action that spends, removes, ends or leaves: it takes only a press begun after it appeared. */
  confirms?: boolean;
  /** Working, or waiting its turn: it takes no press and is drawn to be read, not faded. */
  busy?: boolean;
};

export function Button({
  children,
  tone = "secondary",
  className = "",
  type = "button",
  confirms = false,
  busy = false,
  disabled,
  onClick,
  onMouseDown,
  ...rest
}: ButtonProps) {
  const classes = ["button", tone, className].filter((part) => part !== "").join(" ");
  const { arming, refuses } = useConfirmPress(confirms);
  return (
    <button
      {...rest}
      type={type}
      class={classes}
      disabled={disabled === true || busy}
      onMouseDown={(event) => {
        if (confirms) refusedDown(event, refuses);
        onMouseDown?.call(event.currentTarget, event);
      }}
      onClick={(event) => {
        if (confirms && refusedPress(event, refuses)) return;
        onClick?.call(event.currentTarget, event);
      }}
      aria-busy={busy ? "true" : rest["aria-busy"]}
      data-confirms={confirms ? (arming ? "arming" : "armed") : undefined}
    >
      {children}
    </button>
  );
}

export type GrowingTextareaProps = Omit<
  JSX.TextareaHTMLAttributes<HTMLTextAreaElement>,
  "className" | "class" | "value"
> & {
  value: string;
  className?: string;
};

export function GrowingTextarea({ value, className = "", ...rest }: GrowingTextareaProps) {
  const ref = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    const area = ref.current;
    if (!area) return;
    area.style.height = "auto";
    // Not laid out yet (a dialog before it opens): its rows give its height
    // until it is measured again.
    if (area.getClientRects().length === 0) return;
    area.style.height = `${area.scrollHeight + area.offsetHeight - area.clientHeight}px`;
  }, [value]);
  return <textarea {...rest} ref={ref} value={value} class={`growing-textarea ${className}`.trim()} />;
}

export function GameArt({
  kind,
  title,
  className = "",
  artwork,
  client,
}: {
  kind: string;
  title: string;
  className?: string;
  artwork: string | null;
  client: ArtworkSource | null;
}) {
  const { src } = useArtwork(client, artwork);
  const [brokenSrc, setBrokenSrc] = useState<string | null>(null);
  const usable = src !== null && src !== brokenSrc ? src : null;
  const classes = ["art", `art-${kind}`, className].filter((part) => part !== "").join(" ");
  let content;
  if (usable !== null) {
    content = <img src={usable} alt="" onError={() => setBrokenSrc(usable)} />;
  } else if (kind === "plain") {
    content = <img class="vantor-mark" src={brandImage("vantor-mark")} alt="" />;
  } else {
    content = (
      <>
        <div class="art-orbit" />
        <div class="art-form" />
        <div class="art-specks" />
        <span>{title}</span>
      </>
    );
  }
  return (
    <div class={classes} aria-hidden="true">
      {content}
    </div>
  );
}

export const lineIconPaths = {
  calendar:
    "M5.5 5.5h13a1 1 0 0 1 1 1v12a1 1 0 0 1-1 1h-13a1 1 0 0 1-1-1v-12a1 1 0 0 1 1-1ZM4.5 10h15M8.5 3.5v4M15.5 3.5v4",
  tag: "M3.5 12.1V4.5a1 1 0 0 1 1-1h7.6a1 1 0 0 1 .7.3l7.9 7.9a1 1 0 0 1 0 1.4l-7.6 7.6a1 1 0 0 1-1.4 0l-7.9-7.9a1 1 0 0 1-.3-.7ZM8 8h.01",
  info: "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18ZM12 11v5.5M12 7.75h.01",
  user: "M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8ZM4.5 20.5a7.5 7.5 0 0 1 15 0",
  building: "M5 20.5v-15a1 1 0 0 1 1-1h8a1 1 0 0 1 1 1v15M15 9.5h3a1 1 0 0 1 1 1v10M3.5 20.5h17M8 8h3M8 11.5h3M8 15h3",
} as const;

export type LineIconName = keyof typeof lineIconPaths;

export function LineIcon({ name, size = 16, className }: { name: LineIconName; size?: number; className?: string }) {
  return (
    <svg
      class={className}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="1.8"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      <path d={lineIconPaths[name]} />
    </svg>
  );
}

export function StateFrame({
  title,
  body,
  alert = false,
  children,
}: {
  title: string;
  body: ComponentChildren;
  alert?: boolean;
  children?: ComponentChildren;
}) {
  const hasActions = children !== undefined && children !== null && children !== false;
  return (
    <div class="state-frame" role={alert ? "alert" : undefined}>
      <h2>{title}</h2>
      <p>{body}</p>
      {hasActions && <div class="state-frame-actions">{children}</div>}
    </div>
  );
}

export function SkeletonGrid({ count = 8 }: { count?: number }) {
  return (
    <ul class="catalog-grid skeleton-grid" aria-hidden="true">
      {Array.from({ length: count }, (_, index) => (
        <li key={index}>
          <div class="skeleton-art" />
          <div class="skeleton-line" />
        </li>
      ))}
    </ul>
  );
}

export function PageTitle({
  title,
  id,
  lead,
  children,
}: {
  title: string;
  /** The heading's id, for a section that it names. */
  id?: string;
  lead?: ComponentChildren;
  children?: ComponentChildren;
}) {
  return (
    <div class="page-title">
      <div>
        <h1 id={id}>{title}</h1>
        {lead !== undefined && lead !== null && <p>{lead}</p>}
      </div>
      {children}
    </div>
  );
}

export function EmptyState({
  icon,
  art,
  title,
  children,
  action,
}: {
  icon?: ComponentChildren;
  art?: HalftoneName;
  title: string;
  children?: ComponentChildren;
  action?: ComponentChildren;
}) {
  return (
    <section class="empty">
      {art ? <Halftone name={art} /> : <div class="empty-icon">{icon}</div>}
      <div class="empty-body">
        <h2>{title}</h2>
        <p>{children}</p>
        {action}
      </div>
    </section>
  );
}

const tabbable =
  "a[href], button, input:not([type=hidden]), select, textarea, summary, [tabindex]:not([tabindex='-1'])";

/** The controls Tab stops at inside `root`, in order: one radio per group. */
export function tabStops(root: HTMLElement): HTMLElement[] {
  const stops: HTMLElement[] = [];
  const groups = new Set<string>();
  for (const element of root.querySelectorAll<HTMLElement>(tabbable)) {
    if (element.tabIndex < 0 || element.matches(":disabled") || element.closest("[inert]")) continue;
    if (element.getClientRects().length === 0 || getComputedStyle(element).visibility === "hidden") continue;
    const owner = element.parentElement?.closest("dialog");
    if (owner && owner !== root && root.contains(owner)) continue;
    if (element instanceof HTMLInputElement && element.type === "radio" && element.name !== "") {
      if (groups.has(element.name)) continue;
      const group = [...root.querySelectorAll<HTMLInputElement>("input[type=radio]")].filter(
        (radio) => radio.name === element.name && !radio.disabled,
      );
      const checked = group.find((radio) => radio.checked);
      if (checked && checked !== element) {
        groups.add(element.name);
        stops.push(checked);
        continue;
      }
      groups.add(element.name);
    }
    stops.push(element);
  }
  return stops;
}

// WebKitGTK names Shift+Tab's key (X's ISO_Left_Tab) "Unidentified"; its
// code is still the Tab key's.
export const isTabKey = (event: KeyboardEvent) =>
  event.key === "Tab" || (event.key === "Unidentified" && event.code === "Tab");

// Tab and Shift+Tab go round a modal dialog's controls: past the last one
// the engine would move focus out of the page and back onto the box itself.
// A keydown listener for the dialog.
export function tabRound(element: HTMLDialogElement) {
  return (event: KeyboardEvent) => {
    if (!isTabKey(event) || event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
    // A dialog opened inside this one keeps its own round.
    if (event.target instanceof Element && event.target.closest("dialog") !== element) return;
    const stops = tabStops(element);
    const active = document.activeElement;
    const at = active instanceof HTMLElement ? stops.indexOf(active) : -1;
    // Focus on the box itself (or outside it) starts the round; on a
    // control that is no stop the engine finds the next one.
    const loose = at < 0 && (active === element || !element.contains(active));
    let next: HTMLElement | undefined;
    if (event.shiftKey) next = loose || at === 0 ? stops.at(-1) : undefined;
    else next = loose || at === stops.length - 1 ? stops[0] : undefined;
    if (stops.length === 0) {
      event.preventDefault();
    } else if (next) {
      event.preventDefault();
      // A key's move, drawn as the engine's own Tab draws it, whatever was pressed before.
      focusShown(next);
    }
  };
}

/**
 * Puts the focus where the player's next key goes, drawn whatever was
 * pressed before: after a click the engine leaves a script's focus
 * undrawn, and a dialog it opened has already put there undrawn.
 */
export function focusShown(element: HTMLElement | null | undefined): void {
  if (!element) return;
  if (element === document.activeElement && !element.matches(":focus-visible")) element.blur();
  element.focus({ focusVisible: true } as FocusOptions);
}

/** A dialog's heading, which takes the focus when no control of it has it. */
export function dialogHeading(dialog: HTMLElement): HTMLElement | null {
  const labelledBy = dialog.getAttribute("aria-labelledby");
  const heading =
    (labelledBy ? dialog.querySelector<HTMLElement>(`[id="${labelledBy}"]`) : null) ??
    dialog.querySelector<HTMLElement>("h1, h2, h3");
  if (heading && !heading.hasAttribute("tabindex")) heading.setAttribute("tabindex", "-1");
  return heading;
}

export function focusHeading(dialog: HTMLElement | null | undefined): void {
  if (dialog) dialogHeading(dialog)?.focus({ preventScroll: true });
}

// A step inside a dialog that replaces or disables the focused control
// would leave the focus on the page's body, behind the dialog: it goes to
// the dialog's heading instead. A control that was only busy for a moment
// takes it back once it takes presses again, doing what it did; a
// confirming action never does.
//
// A press on the dialog's ground (its box, its words, its heading) is no
// move of the focus either: the engine would put it on the box, where
// nothing draws it and its heuristics leave the next Tab's move undrawn
// too (as the second click of the double-click that opened the dialog
// does). It goes back to the control that had it, drawn as it was.
function keepFocusInside(element: HTMLDialogElement): () => void {
  type Focused = { control: HTMLElement; action: string } | null;
  let focused: Focused = null;
  let restore: Focused = null as Focused;
  // The control that had the focus when a press on the ground began, and whether it was drawn.
  let pressedFrom: { control: HTMLElement; shown: boolean } | null = null;
  const onMouseDown = (event: MouseEvent) => {
    const target = event.target instanceof Element ? event.target : null;
    const control = target?.closest(tabbable);
    const ground = target !== null && !(control && element.contains(control));
    const active = document.activeElement;
    pressedFrom =
      ground && active instanceof HTMLElement && active !== element && element.contains(active)
        ? { control: active, shown: active.matches(":focus-visible") }
        : null;
    // The engine moves the focus in this press's own turn.
    setTimeout(() => (pressedFrom = null), 0);
  };
  const onFocusIn = (event: FocusEvent) => {
    const target = event.target;
    if (!(target instanceof HTMLElement)) return;
    if (target === element || target === dialogHeading(element)) {
      const back = pressedFrom;
      pressedFrom = null;
      if (back && back.control.isConnected && !back.control.matches(":disabled"))
        back.control.focus({ preventScroll: true, focusVisible: back.shown } as FocusOptions);
      return;
    }
    focused = { control: target, action: actionOf(target) };
    restore = null;
  };
  const observer = new MutationObserver(() => {
    if (!element.open || !element.isConnected) return;
    const active = document.activeElement;
    const heading = dialogHeading(element);
    const lost = active === null || active === document.body;
    const stuck = active instanceof HTMLElement && element.contains(active) && active.matches(":disabled");
    if (lost || stuck) {
      // A dialog opened over this one (inside it, or after it) keeps its own focus.
      const over = [...document.querySelectorAll("dialog[open]")].some(
        (other) =>
          other !== element &&
          !other.contains(element) &&
          (element.compareDocumentPosition(other) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0,
      );
      if (over) return;
      restore = focused;
      heading?.focus({ preventScroll: true });
      return;
    }
    if (restore === null || active !== heading) return;
    const { control, action } = restore;
    if (!control.isConnected || !element.contains(control) || control.matches("[data-confirms]")) restore = null;
    else if (actionOf(control) !== action && !control.matches(":disabled")) restore = null;
    else if (!control.matches(":disabled")) {
      restore = null;
      control.focus({ preventScroll: true });
    }
  });
  observer.observe(element, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
    attributeFilter: ["disabled", "hidden", "inert"],
  });
  element.addEventListener("focusin", onFocusIn);
  element.addEventListener("mousedown", onMouseDown, true);
  return () => {
    observer.disconnect();
    element.removeEventListener("focusin", onFocusIn);
    element.removeEventListener("mousedown", onMouseDown, true);
  };
}

// A modal <dialog> shown while the component is mounted, its controls in a
// Tab round. Escape never closes it by itself: it calls `onCancel` (the
// newest one given) and the parent decides. The focus stays inside it when
// a step replaces the focused control.
export function useModalDialog(onCancel: () => void) {
  const dialog = useRef<HTMLDialogElement>(null);
  const cancel = useRef(onCancel);
  cancel.current = onCancel;
  // Opened in the same turn as it is drawn, so keys pressed right after the
  // action that opened it land inside, not on the page behind.
  useLayoutEffect(() => {
    const element = dialog.current;
    if (!element) return;
    if (!element.open) element.showModal?.();
    const onCancelEvent = (event: Event) => {
      event.preventDefault();
      cancel.current();
    };
    const onKeyDown = tabRound(element);
    element.addEventListener("cancel", onCancelEvent);
    element.addEventListener("keydown", onKeyDown);
    const stopKeeping = keepFocusInside(element);
    return () => {
      stopKeeping();
      element.removeEventListener("cancel", onCancelEvent);
      element.removeEventListener("keydown", onKeyDown);
      if (element.open) element.close?.();
    };
  }, []);
  return dialog;
}

export function ConfirmDialog({
  title,
  children,
  action,
  cancel = "Keep open",
  onConfirm,
  onClose,
  busy = false,
  waiting = false,
}: {
  title: string;
  children?: ComponentChildren;
  action: string;
  cancel?: string;
  onConfirm: () => void;
  onClose: () => void;
  busy?: boolean;
  /** Confirmed, and waiting for another action to end: the cancel takes it back. */
  waiting?: boolean;
}) {
  const dialog = useModalDialog(() => {
    if (!busy) onClose();
  });
  // Cancel takes the focus on opening, never the action: Enter pressed twice
  // or held keeps the dialog open. It is drawn, however the dialog was opened.
  useLayoutEffect(() => {
    focusShown(dialog.current?.querySelector<HTMLButtonElement>(".dialog-actions .button:not([data-confirms])"));
  }, []);
  // The pressed confirm goes disabled: the focus stays in the dialog, on the way back.
  useLayoutEffect(() => {
    const element = dialog.current;
    if (!waiting || !element) return;
    const active = document.activeElement;
    if (active === null || active === document.body || active.matches(".dialog-actions .button.primary")) {
      element.querySelector<HTMLButtonElement>(".dialog-actions .button:not([data-confirms])")?.focus();
    }
  }, [waiting]);
  return (
    <dialog ref={dialog} class="confirm" aria-labelledby="confirm-title">
      <h2 id="confirm-title">{title}</h2>
      <p>{children}</p>
      <div class="dialog-actions">
        <Button disabled={busy} onClick={onClose}>
          {cancel}
        </Button>
        <Button tone="primary" confirms busy={busy || waiting} onClick={onConfirm}>
          {busy ? "Please wait…" : waiting ? "Waiting…" : action}
        </Button>
      </div>
    </dialog>
  );
}

export function ExternalLinkLabel({ children }: { children?: ComponentChildren }) {
  return (
    <>
      {children}
      <ArrowUpRight size={15} aria-hidden="true" />
    </>
  );
}
