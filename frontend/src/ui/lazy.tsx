// A view whose code is loaded when it is first drawn: the window's first
// script then carries only what the store's first view needs, and the pages
// behind a click come in a chunk of their own. When its code cannot be
// loaded, the view says so in its place and loads again on "Try again";
// when the program lacks files of its own, it says that they are damaged and
// how to repair them, which trying again cannot.

import type { ComponentType, JSX } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { reportActionError } from "../reports/reporting";
import { DamagedFiles, damagedLead, damagedTitle, repairStep, type InstallKind } from "./damaged-files";
import { Button, SkeletonGrid, StateFrame, useModalDialog } from "./primitives";

export interface LazyView<P> {
  (props: P): JSX.Element | null;
  /** Starts loading the view's code; the same promise for every call. */
  load(): Promise<ComponentType<P>>;
}

export interface LazyOptions {
  /** The view is a modal dialog: its failure shows in a dialog's frame, closed by the view's own onClose. */
  dialog?: boolean;
  /** The view is a page: while its code takes longer than a moment, the page shows that it is loading. */
  page?: boolean;
}

/** How long a page's code may take before the page says that it is loading: a quick load shows no flash. */
export const loadingDelay = 200;

function LoadingPage() {
  return (
    <section class="page" aria-busy="true">
      <p class="visually-hidden" role="status">
        Loading this page.
      </p>
      <SkeletonGrid count={4} />
    </section>
  );
}

const failedTitle = "Something didn’t load";
const failedBody = "Vantor Games couldn’t load this part of the window. Try again.";

/** The damaged files' sentence, its command as code that keeps to one line. */
function DamagedBody({ install }: { install: InstallKind | null }) {
  const step = repairStep(install);
  return (
    <>
      {damagedLead} {step.lead}
      {step.command && <code class="repair-command">{step.command}</code>}
      {step.end}
    </>
  );
}

function FailedDialog({
  damaged,
  onRetry,
  onClose,
}: {
  damaged: DamagedFiles | null;
  onRetry: () => void;
  onClose?: () => void;
}) {
  const dialog = useModalDialog(() => onClose?.());
  return (
    <dialog ref={dialog} class="confirm" aria-labelledby="lazy-failed-title" role="alertdialog">
      <h2 id="lazy-failed-title">{damaged ? damagedTitle : failedTitle}</h2>
      <p>{damaged ? <DamagedBody install={damaged.install} /> : failedBody}</p>
      <div class="dialog-actions">
        {onClose && <Button onClick={onClose}>Close</Button>}
        {!damaged && (
          <Button tone="primary" onClick={onRetry}>
            Try again
          </Button>
        )}
      </div>
    </dialog>
  );
}

export function lazyView<P extends object>(
  load: () => Promise<ComponentType<P>>,
  options: LazyOptions = {},
): LazyView<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const start = () => {
    loading ??= load().then(
      (view) => (loaded = view),
      (failure: unknown) => {
        // The next attempt loads again.
        loading = null;
        throw failure;
      },
    );
    return loading;
  };
  function Lazy(props: P): JSX.Element | null {
    const [, setReady] = useState(0);
    const [failed, setFailed] = useState<false | true | DamagedFiles>(false);
    const [attempt, setAttempt] = useState(0);
    const [slow, setSlow] = useState(false);
    useEffect(() => {
      if (loaded || !options.page) return;
      const timer = setTimeout(() => setSlow(true), loadingDelay);
      return () => clearTimeout(timer);
    }, [attempt]);
    // Whether this draw had the view: another instance's load may bring the
    // code in between a draw without it and this draw's effects.
    const drawn = useRef(false);
    drawn.current = loaded !== null;
    // With the draw, not after its paint, which may come much later: a
    // draw without the view always hears of its code.
    useLayoutEffect(() => {
      if (loaded) {
        if (!drawn.current) setReady((count) => count + 1);
        return;
      }
      let live = true;
      start().then(
        () => live && setReady((count) => count + 1),
        (failure: unknown) => {
          if (!live) return;
          reportActionError("load_view", failure);
          setFailed(failure instanceof DamagedFiles ? failure : true);
        },
      );
      return () => void (live = false);
    }, [attempt]);
    const View = loaded;
    if (View) return <View {...props} />;
    if (!failed) return slow ? <LoadingPage /> : null;
    const retry = () => {
      setFailed(false);
      setAttempt((count) => count + 1);
    };
    const damaged = failed instanceof DamagedFiles ? failed : null;
    if (options.dialog)
      return <FailedDialog damaged={damaged} onRetry={retry} onClose={(props as { onClose?: () => void }).onClose} />;
    if (damaged) return <StateFrame alert title={damagedTitle} body={<DamagedBody install={damaged.install} />} />;
    return (
      <StateFrame alert title={failedTitle} body={failedBody}>
        <Button tone="primary" onClick={retry}>
          Try again
        </Button>
      </StateFrame>
    );
  }
  Lazy.load = start;
  return Lazy;
}
