// Error reports: the SDK builds envelopes, and the desktop program sends
// them on; the page itself never reaches the network.

import {
  BrowserClient,
  captureException,
  createTransport,
  dedupeIntegration,
  defaultStackParser,
  globalHandlersIntegration,
  linkedErrorsIntegration,
  setCurrentClient,
  setTag,
  type Event,
} from "@sentry/browser";
import { assetHost, assetScheme, crashReportDsn } from "../config";
import type { NativeError } from "../errors/native-error";

/** What error reports need of the desktop client. */
export interface ReportingClient {
  reportError?: (envelope: string) => Promise<void>;
  about?: () => Promise<{ version: string; channel?: string }>;
}

let enabled = false;
const reportedFailures = new Set<string>();

/** Forgets the set-up; for tests, which start many pages in one process. */
export function resetErrorReports(): void {
  enabled = false;
  reportedFailures.clear();
}

export function clientTransport(send: (envelope: string) => Promise<void>) {
  const decoder = new TextDecoder();
  return (options: Parameters<typeof createTransport>[0]) =>
    createTransport({ ...options, bufferSize: 64 }, async (request) => {
      const body = typeof request.body === "string" ? request.body : decoder.decode(request.body);
      try {
        await send(body);
      } catch {
        // Dropped: a report that cannot be handed over is not retried.
        return {};
      }
      return { statusCode: 200, headers: { "x-sentry-rate-limits": null, "retry-after": null } };
    });
}

export function setUpErrorReports(client: ReportingClient): void {
  const reportError = client.reportError?.bind(client);
  if (!reportError) return;
  const sdk = new BrowserClient({
    dsn: crashReportDsn,
    integrations: [globalHandlersIntegration(), linkedErrorsIntegration({ limit: 5 }), dedupeIntegration()],
    stackParser: defaultStackParser,
    transport: clientTransport(reportError),
    dataCollection: { userInfo: false, cookies: false, httpHeaders: false, httpBodies: [], urlQueryParams: false },
    sendClientReports: false,
    maxBreadcrumbs: 0,
    beforeSend: (event) => scrubEvent(event),
  });
  setCurrentClient(sdk);
  sdk.init();
  enabled = true;
  client
    .about?.()
    .then((about) => {
      setTag("app_version", about.version);
      setTag("channel", about.channel ?? "production");
    })
    .catch(() => {});
}

/** A frame's address without query or fragment; the page's own assets as app:// paths. */
export function appPath(url: string): string {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return url;
  }
  if (parsed.protocol === assetScheme || parsed.hostname === assetHost) return `app://${parsed.pathname}`;
  return `${parsed.origin === "null" ? `${parsed.protocol}//${parsed.host}` : parsed.origin}${parsed.pathname}`;
}

export function scrubEvent<T extends Event>(event: T): T {
  delete event.user;
  delete event.request;
  delete event.extra;
  event.breadcrumbs = [];
  for (const exception of event.exception?.values ?? []) {
    for (const frame of exception.stacktrace?.frames ?? []) {
      if (frame.filename !== undefined) frame.filename = appPath(frame.filename);
      if (frame.abs_path !== undefined) frame.abs_path = appPath(frame.abs_path);
      delete frame.vars;
    }
  }
  return event;
}

export function reportNativeFailure(error: NativeError): void {
  if (!enabled) return;
  const code = error.code ?? "unrecognized";
  const key = `${error.command}\u0000${code}`;
  if (reportedFailures.has(key)) return;
  reportedFailures.add(key);
  const failure = new Error(`${error.command} failed: ${code}`);
  failure.name = "NativeCommandFailure";
  const tags: Record<string, string> = { command: error.command, code };
  if (error.requestId) tags.request_id = error.requestId;
  if (error.traceId) tags.trace_id = error.traceId;
  captureException(failure, {
    level: "error",
    fingerprint: ["native-command", error.command, code],
    tags,
    contexts: { native_command: { reason: error.reason } },
  });
}

export function reportActionError(action: string, failure: unknown): void {
  if (!enabled) return;
  captureException(failure, { level: "error", tags: { action } });
}

export function reportBoundaryError(error: Error): void {
  if (!enabled) return;
  captureException(error, { tags: { boundary: "recovery" } });
}
