// The process's crash-report client: the scope, the before-send hook and
// the transport, reached from any thread.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "crash/crash.h"
#include "crash/scrub.h"
#include "crash/transport.h"
#include "diagnostics/daemon_events.h"
#include "diagnostics/diagnostics_log.h"
#include "diagnostics/panic.h"
#include "environment/build.h"

namespace vantor::crash {

namespace {

// All that one run of reporting needs. It is shared by pointer: a thread in capture_event holds
// its own reference, so the hub outlives that call even when the guard takes it out of g_hub
// meanwhile.
struct Hub {
    // The text as it was given, repeated in the header of each envelope.
    std::string dsn;
    std::string role;
    std::shared_ptr<CrashTransport> transport;
    CrashFilterState filter;
};

// Null while reporting is off; capture_event and flush_reports then do nothing.
std::atomic<std::shared_ptr<Hub>> g_hub;
// Null means the real steady clock.
std::atomic<MonotonicClock> g_clock{nullptr};
// The hook that crash_panic_hook replaced, called after the report has had its time to go out.
diagnostics::PanicHook g_previous_hook = nullptr;

std::chrono::steady_clock::time_point monotonic_now() {
    MonotonicClock clock = g_clock.load();
    return clock != nullptr ? clock() : std::chrono::steady_clock::now();
}

// Scope tags first come, first kept: an event's own tag wins.
void apply_scope(const Hub& hub, json::Value& event) {
    if (member(event, "event_id") == nullptr) set_member(event, "event_id", json::Value(new_event_id()));
    // Unlike the other members, the time is overwritten even when the event has one, so it tells
    // when the event was captured here.
    set_member(event, "timestamp", json::Value(rfc3339_millis(std::chrono::system_clock::now())));
    if (member(event, "platform") == nullptr) set_member(event, "platform", json::Value("native"));
    if (member(event, "level") == nullptr) set_member(event, "level", json::Value("error"));
    if (member(event, "release") == nullptr) set_member(event, "release", json::Value(std::string(kRelease)));
    if (member(event, "environment") == nullptr) set_member(event, "environment", json::Value("production"));
    json::Value* tags = member(event, "tags");
    if (tags == nullptr || tags->kind() != json::Kind::object) {
        set_member(event, "tags", json::Value(json::Object{}));
        // Looked up again, since adding a member can move the object's storage; tags that were not
        // an object are replaced by an empty one.
        tags = member(event, "tags");
    }
    if (member(*tags, "process") == nullptr) set_member(*tags, "process", json::Value(hub.role));
    if (member(*tags, "commit") == nullptr)
        set_member(*tags, "commit", json::Value(std::string(environment::source_commit())));
}

// Uploads run in the background, so the hook waits up to kShutdownTimeout for them before it
// passes the panic on. With reporting off, the first two calls return at once and the earlier hook
// still runs.
void crash_panic_hook(std::string_view text, const std::source_location* location) {
    capture_event(capture_panic(text, location));
    flush_reports(kShutdownTimeout);
    if (g_previous_hook != nullptr) g_previous_hook(text, location);
}

void capture_for_diagnostics(std::string_view level, std::string_view message,
                             const std::map<std::string, std::string>& tags) {
    capture_report(level, message, tags);
}

}  // namespace

ErrorReportsGuard::~ErrorReportsGuard() {
    // A guard that was moved from, or made by default, owns nothing and must not shut the client
    // down.
    if (!active_) return;
    // One deadline covers both waits below: when the flush takes 1.5 s, the upload thread gets the
    // remaining 0.5 s.
    auto deadline = std::chrono::steady_clock::now() + kShutdownTimeout;
    flush_reports(kShutdownTimeout);
    // Diagnostics stop feeding the client before the hub is taken away.
    diagnostics::set_report_capture(nullptr);
    std::shared_ptr<Hub> hub = g_hub.exchange(nullptr);
    if (!hub) return;
    // Fetched while the hub is still held, because the reset below may destroy the transport, and
    // the wait needs this handle afterwards.
    auto pending = hub->transport->pending();
    hub.reset();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    wait_for_upload_thread(pending, std::max(left, std::chrono::milliseconds(0)));
}

std::optional<ErrorReportsGuard> init_error_reports_with(std::string_view role, std::string_view dsn_text,
                                                         std::string ca_bundle) {
    auto dsn = parse_dsn(dsn_text);
    // Both early returns come before any global is touched, so a failed start leaves reporting as
    // it was.
    if (!dsn) return std::nullopt;
    auto transport = start_crash_transport(UploadSettings{*dsn, std::move(ca_bundle)});
    if (!transport) return std::nullopt;
    auto hub = std::make_shared<Hub>();
    hub->dsn = std::string(dsn_text);
    hub->role = std::string(role);
    hub->transport = std::move(transport);
    // The hub is published before the capture function is registered, so a diagnostic that arrives
    // at once finds a client.
    g_hub.store(std::move(hub));
    diagnostics::set_report_capture(capture_for_diagnostics);
    static std::once_flag hooked;
    // Installed once per process and left in place when the guard goes. A second installation
    // would get crash_panic_hook back as the earlier hook, and the hook would then call itself
    // without end.
    std::call_once(hooked, [] { g_previous_hook = diagnostics::set_panic_hook(crash_panic_hook); });
    ErrorReportsGuard guard;
    guard.active_ = true;
    return guard;
}

std::optional<ErrorReportsGuard> init_error_reports(std::string_view role) {
#if defined(VANTOR_PLATFORM_OVERRIDE)
    // Test builds: the stand-in's envelope endpoint, when one is named.
    if (const char* path = std::getenv("VANTOR_PLATFORM_ENDPOINTS"); path != nullptr && *path != 0) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto endpoints = json::parse_tree(text.str());
        const json::Value* dsn = endpoints ? endpoints->find("crash_dsn") : nullptr;
        const json::Value* ca = endpoints ? endpoints->find("ca_bundle") : nullptr;
        if (dsn != nullptr && dsn->kind() == json::Kind::string && ca != nullptr && ca->kind() == json::Kind::string)
            return init_error_reports_with(role, dsn->as_string(), ca->as_string());
    }
#endif
    return init_error_reports_with(role, kBuiltInDsn, {});
}

void capture_event(json::Value event) {
    std::shared_ptr<Hub> hub = g_hub.load();
    // Later steps add members to the event, so anything but an object is dropped here.
    if (!hub || event.kind() != json::Kind::object) return;
    // The scope is merged before the filter runs, so the filter sees the event as it would be
    // sent, with its tags and release. A false from the filter drops the event.
    apply_scope(*hub, event);
    auto home = diagnostics::home_text();
    if (!filter_crash_event(hub->filter, event, monotonic_now(), home)) return;
    hub->transport->send_envelope(envelope_bytes(event, hub->dsn, rfc3339_millis(std::chrono::system_clock::now())));
}

void capture_report(std::string_view level, std::string_view message, const std::map<std::string, std::string>& tags) {
    capture_event(message_event(level, message, tags));
}

void report_webview_failure(std::string_view kind) {
    std::string message = "web view process failed: " + std::string(kind);
    capture_event(message_event("error", message, {{"webview.failure", std::string(kind)}}));
}

std::expected<std::size_t, WebReportError> report_web_envelope(std::string_view envelope) {
    auto events = read_web_envelope(envelope);
    if (!events) return std::unexpected(events.error());
    for (json::Value& event : *events) capture_event(std::move(event));
    // Counts the events read from the envelope, not those sent: with three events of which the
    // filter drops one, the result is still 3.
    return events->size();
}

bool flush_reports(std::chrono::milliseconds timeout) {
    std::shared_ptr<Hub> hub = g_hub.load();
    // Without a client there is nothing to wait for, which counts as done.
    if (!hub) return true;
    return hub->transport->flush(timeout);
}

void set_crash_clock(MonotonicClock clock) { g_clock.store(clock); }

}  // namespace vantor::crash
