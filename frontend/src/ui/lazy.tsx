// A view whose code is loaded when it is first drawn: the window's first
// script then carries only what the store's first view needs, and the pages
// behind a click come in a chunk of their own.

import type { ComponentType, JSX } from "preact";
import { useEffect, useState } from "preact/hooks";

export interface LazyView<P> {
  (props: P): JSX.Element | null;
  /** Starts loading the view's code; the same promise for every call. */
  load(): Promise<ComponentType<P>>;
}

export function lazyView<P extends object>(load: () => Promise<ComponentType<P>>): LazyView<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const start = () => {
    loading ??= load().then(
      (view) => (loaded = view),
      (failure: unknown) => {
        // A later draw tries again.
        loading = null;
        throw failure;
      },
    );
    return loading;
  };
  function Lazy(props: P): JSX.Element | null {
    const [, setReady] = useState(0);
    useEffect(() => {
      if (loaded) return;
      let live = true;
      start().then(
        () => live && setReady((count) => count + 1),
        () => {},
      );
      return () => void (live = false);
    }, []);
    const View = loaded;
    return View ? <View {...props} /> : null;
  }
  Lazy.load = start;
  return Lazy;
}
