#pragma once

// Crash-report events, held as JSON objects in the Sentry event shape, and
// the envelopes that carry them. Pure: no I/O, no global state.

#include <chrono>
#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace vantor::crash {

// A parsed DSN: scheme "https" (or "http"), the public key as its user
// part, host, port, path prefix and project number.
struct Dsn {
    std::string scheme;
    std::string public_key;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;  // before the project, "/" at least
    std::string project;
    std::string text;
};
std::optional<Dsn> parse_dsn(std::string_view text);

// scheme://host[:port]/path/api/<project>/envelope/ (the port only when it
// is not the scheme's default).
std::string upload_address(const Dsn& dsn);

// The "X-Sentry-Auth" value: key, protocol 7, the given time and our client.
std::string auth_header(const Dsn& dsn, std::chrono::system_clock::time_point now);

// 32 lower-case hexadecimal digits of a random (version 4) UUID.
std::string new_event_id();

// Every run of ASCII digits becomes one "0", so that an index of 3 and one
// of 17 read the same.
std::string normalize_digits(std::string_view text);

// A panic: level fatal, one exception "panic" with the stack of the calling
// thread (innermost frames of the crash module left out), the tag
// "panic.location" = file:line:column when the location is known.
json::Value capture_panic(std::string_view text, const std::source_location* location);

// An event with a message, a level and tags.
json::Value message_event(std::string_view level, std::string_view message,
                          const std::map<std::string, std::string>& tags);

// What identifies the error an event reports (see the limits).
std::string event_key(const json::Value& event);

// The member of an object, or null.
json::Value* member(json::Value& object, std::string_view key);
void set_member(json::Value& object, std::string_view key, json::Value value);
void remove_member(json::Value& object, std::string_view key);

// An envelope of one event item, as the Sentry envelope format writes it.
std::string envelope_bytes(const json::Value& event, std::string_view dsn, std::string_view sent_at);

// RFC 3339 in UTC with milliseconds and "Z".
std::string rfc3339_millis(std::chrono::system_clock::time_point time);

// ---- frontend envelopes ----------------------------------------------------

inline constexpr std::size_t kWebEnvelopeLimit = 262'144;

enum class WebReportError { TooLarge, Malformed };
std::string_view web_report_error_name(WebReportError error);

// Reads an envelope that the frontend made, as a whole: every "event" item
// read strictly into the members we know (unknown ones dropped), the
// frontend's time stamp and breadcrumbs left out. Then each event gets the
// platform "javascript", loses release and environment and gets the tag
// "process" = "window". Any fault refuses the whole envelope.
std::expected<std::vector<json::Value>, WebReportError> read_web_envelope(std::string_view envelope);

}  // namespace vantor::crash
