// What the pages call to report an error. The SDK behind it is a chunk of its
// own, loaded once the start is over: until then reports and the window's
// uncaught errors wait here, and are handed over as they would have been at
// once.

import type { NativeError } from "../errors/native-error";
import type { ReportingClient } from "./error-reports";

type Sdk = typeof import("./error-reports");

// Enough for a start that goes wrong; the SDK keeps each error once anyway.
const waitingLimit = 20;

let sdk: Sdk | null = null;
let wanted = false;
let waiting: ((sdk: Sdk) => void)[] = [];

function handOver(report: (sdk: Sdk) => void): void {
  if (!wanted) return;
  if (sdk) report(sdk);
  else if (waiting.length < waitingLimit) waiting.push(report);
}

// The page is briefly idle while its first reads are on their way; parsing
// and setting up the SDK then would hold up their answers and the first
// pictures' decoding, so it waits out the start's first seconds as well.
const reportsSetUpAfter = 2000;

/** After the first frame and the start's first seconds, when the page is idle if it can say so. */
function afterStart(run: () => void): void {
  const idle = () =>
    typeof requestIdleCallback === "function" ? requestIdleCallback(run, { timeout: 1000 }) : setTimeout(run, 0);
  const later = () => setTimeout(idle, reportsSetUpAfter);
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(later);
  else later();
}

/** A copy of an early error or rejection event, to be raised once more. */
function replayed(event: ErrorEvent | PromiseRejectionEvent): Event {
  if (event.type === "error") {
    const { message, filename, lineno, colno, error } = event as ErrorEvent;
    return new ErrorEvent("error", { message, filename, lineno, colno, error });
  }
  const { promise, reason } = event as PromiseRejectionEvent;
  if (typeof PromiseRejectionEvent === "function")
    return new PromiseRejectionEvent("unhandledrejection", { promise, reason });
  // Engines without the constructor: the SDK also reads the reason from the detail.
  return new CustomEvent("unhandledrejection", { detail: { reason } });
}

export function setUpErrorReports(client: ReportingClient): void {
  if (!client.reportError || wanted) return;
  wanted = true;
  // Uncaught errors before the SDK has put in its own handlers wait with the
  // reports, in the order they came: the SDK listens for the window's events,
  // so each is raised again, for its handlers alone, once it is in.
  const keep = (event: ErrorEvent | PromiseRejectionEvent) => handOver(() => window.dispatchEvent(replayed(event)));
  window.addEventListener("error", keep);
  window.addEventListener("unhandledrejection", keep);
  afterStart(() => {
    import("./error-reports").then(
      (loaded) => {
        window.removeEventListener("error", keep);
        window.removeEventListener("unhandledrejection", keep);
        loaded.setUpErrorReports(client);
        sdk = loaded;
        for (const report of waiting) report(loaded);
        waiting = [];
      },
      () => {
        // Without its code no report can be built: the page goes on without.
        window.removeEventListener("error", keep);
        window.removeEventListener("unhandledrejection", keep);
        wanted = false;
        waiting = [];
      },
    );
  });
}

export function reportNativeFailure(error: NativeError): void {
  handOver((loaded) => loaded.reportNativeFailure(error));
}

export function reportActionError(action: string, failure: unknown): void {
  handOver((loaded) => loaded.reportActionError(action, failure));
}

export function reportBoundaryError(error: Error): void {
  handOver((loaded) => loaded.reportBoundaryError(error));
}
