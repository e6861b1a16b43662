// Envelopes made by the frontend's SDK (@sentry/browser, under Node), one
// per line as JSON texts: a thrown error with its stack and the page data
// that a frontend event may carry in tags and contexts, and a message.
// Usage: node frontend_envelopes.cjs FRONTEND_DIR
const path = require("path");
const resolve = (name) => require.resolve(name, { paths: [process.argv[2]] });
const core = require(resolve("@sentry/core"));
const browser = require(resolve("@sentry/browser"));

const dsn = core.makeDsn("https://5f3c9a1e7b2d4c6f8a0e1b3d5c7f9a2e@o450821.ingest.crash-reports.vantor.games/450821347624");
const metadata = { sdk: { name: "sentry.javascript.browser", version: "11" } };

function envelopeOf(event) {
  const envelope = core.createEventEnvelope(event, dsn, metadata);
  const body = core.serializeEnvelope(envelope);
  return typeof body === "string" ? body : new TextDecoder().decode(body);
}

function thrown() {
  try {
    null.id;
  } catch (error) {
    return error;
  }
}

const error = thrown();
const exception = core.exceptionFromError(browser.defaultStackParser, error);
const errorEvent = {
  event_id: core.uuid4(),
  timestamp: Date.now() / 1000,
  level: "error",
  platform: "javascript",
  release: "web@1",
  environment: "development",
  exception: { values: [exception] },
  tags: { page: "https://vantor.games/account?token=abc", owner: "player@vantor.test" },
  contexts: { page: { href: "https://vantor.games/x?session=1#frag", email: "player@vantor.test" } },
  breadcrumbs: [{ message: "clicked" }],
  user: { email: "player@vantor.test" },
};
const messageEvent = { event_id: core.uuid4(), level: "warning", message: "slow page é", timestamp: 1 };
for (const event of [errorEvent, messageEvent]) process.stdout.write(JSON.stringify(envelopeOf(event)) + "\n");
