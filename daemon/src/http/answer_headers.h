#pragma once

// Readers of the header lines of platform answers, and the checks of what a
// request may carry. Pure: no I/O, so the fuzzers and the tests call them
// directly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor::http {

// An answer's headers as received: names as sent, repeats kept in order.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// RFC 9110 token (methods, header names).
bool is_token(std::string_view text);
// A header value we may send: no NUL, CR, LF, DEL or other control byte but tab.
bool is_field_value(std::string_view text);

// The first header of that name (ASCII case-insensitive).
std::optional<std::string_view> first_header(const HeaderList& headers, std::string_view name);

// The status of a status line ("HTTP/1.1 200 OK"); nothing when malformed.
std::optional<std::uint16_t> parse_status_line(std::string_view line);
// One header line as libcurl hands it over ("Name: value\r\n"); the value
// loses surrounding spaces and tabs. Nothing for a line that is no header.
std::optional<std::pair<std::string, std::string>> parse_header_line(std::string_view line);

// The declared body length: nothing when absent or malformed; when it is
// present but not a plain decimal number, or when two copies disagree,
// `malformed` is set.
std::optional<std::uint64_t> declared_length(const HeaderList& headers, bool& malformed);

// A Retry-After value as whole seconds (digits after one optional "+", inside
// visible ASCII and tabs, trimmed); nothing for anything else, HTTP dates included.
std::optional<std::uint64_t> retry_after_value(std::string_view value);

// true when a "cache-control" of visible ASCII lists the directive no-store.
bool cache_control_no_store(const HeaderList& headers);

}  // namespace vantor::http
