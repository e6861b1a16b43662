// The frameless window's caption buttons and its frame state.

import { useEffect, useState } from "preact/hooks";
import type { WindowFrame, WindowState } from "../../client/desktop-client";

export function useWindowFrameState(frame: WindowFrame): WindowState {
  const [state, setState] = useState<WindowState>({ fullscreen: false, maximized: false });
  useEffect(() => {
    let live = true;
    let stop: (() => void) | null = null;
    frame
      .onState((next) => {
        if (live) setState(next);
      })
      .then((release) => {
        if (live) stop = release;
        else release();
      })
      .catch(() => {});
    return () => {
      live = false;
      stop?.();
    };
  }, [frame]);
  return state;
}

function CaptionIcon({ kind }: { kind: "minimize" | "maximize" | "restore" | "close" }) {
  const paths = {
    minimize: "M0 5.5h10",
    maximize: "M.5.5h9v9h-9z",
    restore: "M2.5 2.5h7v7h-7zM.5 7.5V.5h7",
    close: "M.5.5l9 9M9.5.5l-9 9",
  };
  return (
    <svg width="10" height="10" viewBox="0 0 10 10" fill="none" stroke="currentColor" aria-hidden="true">
      <path d={paths[kind]} />
    </svg>
  );
}

export function CaptionButtons({ frame, maximized }: { frame: WindowFrame; maximized: boolean }) {
  const ignore = (run: () => Promise<void>) => () => void run().catch(() => {});
  return (
    <div class="caption-buttons" data-drag-region="false">
      <button
        type="button"
        class="caption-button"
        aria-label="Minimize"
        title="Minimize"
        onClick={ignore(frame.minimize)}
      >
        <CaptionIcon kind="minimize" />
      </button>
      <button
        type="button"
        class="caption-button"
        aria-label={maximized ? "Restore" : "Maximize"}
        title={maximized ? "Restore Down" : "Maximize"}
        onClick={ignore(frame.toggleMaximize)}
      >
        <CaptionIcon kind={maximized ? "restore" : "maximize"} />
      </button>
      <button
        type="button"
        class="caption-button caption-close"
        aria-label="Close"
        title="Close"
        onClick={ignore(frame.close)}
      >
        <CaptionIcon kind="close" />
      </button>
    </div>
  );
}
