// The one module through which a page reaches the desktop program. The
// program injects a small object before any page script runs; everything the
// pages use (invoke, channels, events, identity, window state, drag regions)
// is built here on its four primitives.

import type { ChannelArg } from "./command";
import type { CommandName, CommandResult, InvokeArgs } from "./commands";
import type { ListenTarget } from "./framework-commands";

export type { ListenTarget };

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

/** What the desktop program injects as `window.vantorNative`. */
export interface NativeBridge {
  /** The label of the window that shows this page ("main", "purchase-7"). */
  readonly windowLabel: string;
  /** True in a document of the window's own load (its page's process had died, or "Reload window"), not the page's. */
  readonly ownLoad?: boolean;
  /** The desktop's double-click time in milliseconds. */
  readonly doubleClickTime?: number;
  /** Runs one command; rejects with the command's error value. */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Registers a function the native side may call any number of times. */
  registerCallback(callback: (message: unknown) => void): number;
  removeCallback(id: number): void;
}

declare global {
  interface Window {
    vantorNative?: NativeBridge;
  }
}

let installed: NativeBridge | null = null;

/** Replaces the bridge; the test harness installs its fake through this. */
export function installBridge(bridge: NativeBridge | null): void {
  installed = bridge;
}

export function bridge(): NativeBridge {
  const found = installed ?? (typeof window === "undefined" ? undefined : window.vantorNative);
  if (!found) throw new Error("The desktop program is not available.");
  return found;
}

/** Runs one command of the map in native/commands.ts, typed by its entry there. */
export function invoke<C extends CommandName>(command: C, ...[args]: InvokeArgs<C>): Promise<CommandResult<C>> {
  let current: NativeBridge;
  try {
    current = bridge();
  } catch (error) {
    return Promise.reject(error);
  }
  return current.invoke(command, args ?? {}) as Promise<CommandResult<C>>;
}

export function registerCallback(callback: (message: unknown) => void): number {
  return bridge().registerCallback(callback);
}

export function removeCallback(id: number): void {
  bridge().removeCallback(id);
}

/** A channel message as the native side sends it: numbered from 0. */
export type ChannelFrame = { index: number; message: unknown } | { index: number; end: true };

/**
 * An ordered channel. The native side numbers its messages; frames may
 * arrive in any order, and the handler sees each message once, in the order
 * of sending. An end frame closes the channel only after every message
 * before it was handed over.
 */
export class Channel<T = unknown> implements ChannelArg<T> {
  readonly id: number;
  onmessage: (message: T) => void;
  #next = 0;
  #pending = new Map<number, ChannelFrame>();
  #closed = false;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage;
    this.id = registerCallback((frame) => this.#receive(frame));
  }

  get closed(): boolean {
    return this.#closed;
  }

  #receive(raw: unknown): void {
    if (this.#closed || !isFrame(raw) || raw.index < this.#next) return;
    this.#pending.set(raw.index, raw);
    for (;;) {
      const frame = this.#pending.get(this.#next);
      if (!frame) return;
      this.#pending.delete(this.#next);
      this.#next += 1;
      if ("end" in frame) {
        this.close();
        return;
      }
      this.onmessage(frame.message as T);
    }
  }

  close(): void {
    if (this.#closed) return;
    this.#closed = true;
    this.#pending.clear();
    try {
      removeCallback(this.id);
    } catch {
      // The bridge is gone with the page; nothing is left to release.
    }
  }

  /** How a channel travels inside an argument record. */
  toJSON(): { $channel: number } {
    return { $channel: this.id };
  }
}

function isFrame(value: unknown): value is ChannelFrame {
  if (typeof value !== "object" || value === null) return false;
  const index = (value as { index?: unknown }).index;
  return typeof index === "number" && Number.isSafeInteger(index) && index >= 0;
}

/** The record that a listener receives; pages read only `payload`. */
export interface NativeEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

const listeners = new Map<number, { event: string; callback: number }>();

/** Listens to a named event; resolves with the function that stops listening. */
export async function listen<T = unknown>(
  event: string,
  handler: (event: NativeEvent<T>) => void,
  target: ListenTarget = { kind: "any" },
): Promise<() => Promise<void>> {
  const callback = registerCallback((message) => handler(message as NativeEvent<T>));
  let id: number;
  try {
    id = await invoke("event:listen", { event, target, handler: callback });
  } catch (error) {
    removeCallback(callback);
    throw error;
  }
  listeners.set(id, { event, callback });
  return async () => {
    // The page's own record goes first, so no event reaches a stopped handler.
    const record = listeners.get(id);
    if (!record) return;
    listeners.delete(id);
    removeCallback(record.callback);
    await invoke("event:unlisten", { event, id });
  };
}

export const app = {
  name: () => invoke("app:name"),
  version: () => invoke("app:version"),
  identifier: () => invoke("app:identifier"),
};

export interface WindowSize {
  width: number;
  height: number;
}

/** A handle on the page's own window. */
export interface CurrentWindow {
  readonly label: string;
  isFullscreen(): Promise<boolean>;
  isMaximized(): Promise<boolean>;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  onResized(handler: (size: WindowSize) => void): Promise<() => Promise<void>>;
}

export function currentWindow(): CurrentWindow {
  const label = bridge().windowLabel;
  return {
    label,
    isFullscreen: () => invoke("window:is_fullscreen", { label }),
    isMaximized: () => invoke("window:is_maximized", { label }),
    minimize: () => invoke("window:minimize", { label }),
    toggleMaximize: () => invoke("window:toggle_maximize", { label }),
    close: () => invoke("window:close", { label }),
    onResized: (handler) =>
      listen<WindowSize>("window:resized", (event) => handler(event.payload), { kind: "window", label }),
  };
}

/** The attribute that marks a drag region; the program marks only with "deep". */
export const dragRegionAttribute = "data-drag-region";

const clickableTags = new Set(["A", "BUTTON", "INPUT", "SELECT", "TEXTAREA", "LABEL", "SUMMARY"]);
const clickableRoles = new Set(["button", "link", "menuitem", "tab", "checkbox", "radio", "switch", "option"]);

function isClickable(element: Element): boolean {
  if (clickableTags.has(element.tagName.toUpperCase())) return true;
  const editable = element.getAttribute("contenteditable");
  if (editable !== null && editable.toLowerCase() !== "false") return true;
  const tabIndex = element.getAttribute("tabindex");
  if (tabIndex !== null && tabIndex.trim() !== "-1") return true;
  const role = element.getAttribute("role");
  return role !== null && clickableRoles.has(role.trim().toLowerCase());
}

/** Whether a press on `pressed` lies in a drag region. */
export function inDragRegion(pressed: Element): boolean {
  for (let element: Element | null = pressed; element; element = element.parentElement) {
    const mark = element.getAttribute(dragRegionAttribute);
    if (mark === null) {
      // A dialog is drawn above the page, its backdrop too (where a press
      // lands on the dialog itself): a press there is the dialog's, not
      // that of the region that holds it in the document.
      if (element.tagName.toUpperCase() === "DIALOG" || isClickable(element)) return false;
      continue;
    }
    if (mark === "false") return false;
    if (mark === "deep") return true;
    if (mark === "" || mark === "true") return element === pressed;
    return false;
  }
  return false;
}

/** Starts the window drag and double-click maximise for marked regions. */
export function installDragRegions(target: Document = document): () => void {
  const onMouseDown = (event: MouseEvent) => {
    if (event.button !== 0 || event.detail > 2 || !(event.target instanceof Element)) return;
    if (!inDragRegion(event.target)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const label = bridge().windowLabel;
    const command = event.detail === 2 ? "window:drag_toggle_maximize" : "window:start_dragging";
    invoke(command, { label }).catch(() => {});
  };
  target.addEventListener("mousedown", onMouseDown, true);
  return () => target.removeEventListener("mousedown", onMouseDown, true);
}
