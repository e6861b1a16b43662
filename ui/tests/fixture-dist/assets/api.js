// The tests' page-side module over the injected bridge: what the program's
// pages bundle for themselves, kept to what the window tests use.

const native = () => window.vantorNative;

export function invoke(cmd, args = {}) {
  return native().invoke(cmd, args);
}

// Frames are numbered by the native side and handed over in that order; the
// end frame closes the channel after every message before it.
export class Channel {
  #next = 0;
  #pending = new Map();
  #closed = false;

  constructor(onmessage) {
    this.onmessage = onmessage || (() => {});
    this.id = native().registerCallback((frame) => this.#receive(frame));
  }

  #receive(frame) {
    if (this.#closed || !frame || typeof frame.index !== 'number' || frame.index < this.#next) return;
    this.#pending.set(frame.index, frame);
    for (;;) {
      const next = this.#pending.get(this.#next);
      if (!next) return;
      this.#pending.delete(this.#next);
      this.#next += 1;
      if (next.end) {
        this.#closed = true;
        native().removeCallback(this.id);
        return;
      }
      this.onmessage(next.message);
    }
  }

  toJSON() {
    return { $channel: this.id };
  }
}

export async function listen(event, handler, target = { kind: 'any' }) {
  const callback = native().registerCallback(handler);
  const id = await invoke('event:listen', { event, target, handler: callback });
  return async () => {
    native().removeCallback(callback);
    await invoke('event:unlisten', { event, id });
  };
}

export const app = {
  getName: () => invoke('app:name'),
  getVersion: () => invoke('app:version'),
  getIdentifier: () => invoke('app:identifier'),
};

export function currentWindow() {
  const label = native().windowLabel;
  return { label, isFullscreen: () => invoke('window:is_fullscreen', { label }) };
}
