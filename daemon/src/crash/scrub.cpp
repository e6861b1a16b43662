#include "crash/scrub.h"

#include "crash/event.h"
#include "diagnostics/redaction.h"
#include "text/url.h"

namespace vantor::crash {

namespace {

using json::Kind;
using json::Value;

// The web-view framework's asset scheme, and the host it serves assets
// under where custom schemes are not used.
constexpr std::string_view kAssetScheme = "vantor-ui";
constexpr std::string_view kAssetHost = "localhost";

// Every string below, and every key of an object, redacted.
void redact_all(Value& value, std::optional<std::string_view> home) {
    switch (value.kind()) {
    case Kind::string: value.as_string() = diagnostics::redact_crash_text(value.as_string(), home); break;
    case Kind::array:
        for (Value& v : value.as_array()) redact_all(v, home);
        break;
    case Kind::object:
        for (auto& m : value.as_object()) {
            m.key = diagnostics::redact_crash_text(m.key, home);
            redact_all(m.value, home);
        }
        break;
    // Numbers, booleans and null hold no text and stay as they are.
    default: break;
    }
}

void scrub_stacktrace(Value* trace, std::optional<std::string_view> home) {
    if (trace == nullptr) return;
    Value* frames = member(*trace, "frames");
    // Without an array of frames the trace has no shape to walk, so the whole value is redacted as
    // ordinary text.
    if (frames == nullptr || frames->kind() != Kind::array) {
        redact_all(*trace, home);
        return;
    }
    for (Value& frame : frames->as_array()) {
        if (frame.kind() != Kind::object) continue;
        // The variables go before the loop below starts, because erasing a member during the
        // iteration would disturb it.
        remove_member(frame, "vars");
        for (auto& m : frame.as_object()) {
            if ((m.key == "abs_path" || m.key == "filename") && m.value.kind() == Kind::string)
                m.value.as_string() = scrub_frame_path(m.value.as_string(), home);
            else
                redact_all(m.value, home);
        }
    }
}

void scrub_exception(Value& exception, std::optional<std::string_view> home) {
    if (exception.kind() != Kind::object) return redact_all(exception, home);
    for (auto& m : exception.as_object()) {
        if (m.key == "stacktrace") {
            scrub_stacktrace(&m.value, home);
        } else if (m.key == "mechanism" && m.value.kind() == Kind::object) {
            for (auto& field : m.value.as_object()) {
                // The mechanism type is a fixed word and must survive unchanged; its sibling
                // fields may hold free text.
                if (field.key != "type") redact_all(field.value, home);
            }
        } else {
            redact_all(m.value, home);
        }
    }
}

void scrub_threads(Value& threads, std::optional<std::string_view> home) {
    // Accepts both {"values": [...]} and a bare array; any other shape is redacted whole.
    Value* values = threads.kind() == Kind::object ? member(threads, "values") : &threads;
    if (values == nullptr || values->kind() != Kind::array) return redact_all(threads, home);
    for (Value& thread : values->as_array()) {
        if (thread.kind() != Kind::object) continue;
        for (auto& m : thread.as_object()) {
            if (m.key == "stacktrace")
                scrub_stacktrace(&m.value, home);
            else
                redact_all(m.value, home);
        }
    }
}

// Whether the text can be an asset URL at all, before the full parse (most
// frame paths are not): what the URL parser would read as our scheme or
// host must show in the ASCII text once tabs and line breaks are dropped
// and letters lower-cased; percent escapes and non-ASCII text (which host
// mapping may turn into ASCII) always go to the parser.
bool may_be_asset_url(std::string_view path) {
    std::string folded;
    folded.reserve(path.size());
    for (char c : path) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || c == '%') return true;
        if (c == '\t' || c == '\n' || c == '\r') continue;
        folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    // Leading spaces and control characters are skipped so that the scheme test sees the first
    // real character. The host may stand anywhere, so a false match is possible; it costs one
    // parse and the parser decides.
    std::size_t start = 0;
    while (start < folded.size() && static_cast<unsigned char>(folded[start]) <= 0x20) ++start;
    std::string_view text = std::string_view(folded).substr(start);
    return text.starts_with(kAssetScheme) || text.find(kAssetHost) != std::string_view::npos;
}

}  // namespace

std::string scrub_frame_path(std::string_view path, std::optional<std::string_view> home) {
    if (!may_be_asset_url(path)) return diagnostics::redact_crash_text(path, home);
    if (auto url = text::parse_url(path)) {
        if (url->scheme == kAssetScheme || (url->host && *url->host == kAssetHost)) return "app://" + url->path;
    }
    return diagnostics::redact_crash_text(path, home);
}

void scrub_crash_event(Value& event, std::optional<std::string_view> home) {
    if (event.kind() != Kind::object) return;
    // All removals and the replacement of the breadcrumbs come before the loop over the members,
    // which needs the object's member list to stay put.
    for (auto key : {"user", "request", "server_name"}) remove_member(event, key);
    set_member(event, "breadcrumbs", Value(json::Array{}));
    remove_member(event, "extra");
    remove_member(event, "modules");
    if (Value* entry = member(event, "logentry")) remove_member(*entry, "params");
    if (Value* contexts = member(event, "contexts")) {
        if (Value* device = member(*contexts, "device")) remove_member(*device, "name");
    }
    for (auto& m : event.as_object()) {
        const std::string& key = m.key;
        if (key == "event_id" || key == "timestamp" || key == "level" || key == "platform" || key == "release" ||
            key == "environment" || key == "breadcrumbs")
            continue;
        if (key == "exception") {
            Value* values = m.value.kind() == Kind::object ? member(m.value, "values") : nullptr;
            if (values != nullptr && values->kind() == Kind::array) {
                for (Value& e : values->as_array()) scrub_exception(e, home);
            } else {
                redact_all(m.value, home);
            }
        } else if (key == "stacktrace") {
            scrub_stacktrace(&m.value, home);
        } else if (key == "threads") {
            scrub_threads(m.value, home);
        } else {
            redact_all(m.value, home);
        }
    }
}

bool filter_crash_event(CrashFilterState& state, Value& event, CrashFilterState::Clock::time_point now,
                        std::optional<std::string_view> home) {
    scrub_crash_event(event, home);
    // Taken after the scrub, so the stored key is built from redacted text, and events that differ
    // only in what was redacted can share a key.
    std::string key = event_key(event);
    std::lock_guard guard(state.lock);
    // Entries are oldest first, so the loop stops at the first one still inside the window. With
    // 20 accepted at seconds 0 to 19, an event at 3000 is refused; at 3600 the first entry has
    // expired, 19 remain, and a new event can pass.
    while (!state.recent.empty()) {
        if (now - state.recent.front() < kCrashWindow) {
            if (state.recent.size() >= kCrashLimit) return false;
            break;
        }
        state.recent.pop_front();
    }
    // Tested after the hourly limit: an event refused by that limit is not marked as seen and can
    // pass later, and a repeat does not use up one of the 20 places.
    if (!state.seen.insert(std::move(key)).second) return false;
    state.recent.push_back(now);
    return true;
}

}  // namespace vantor::crash
