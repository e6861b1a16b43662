#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor::text {

// A parsed URL as the WHATWG URL Standard describes it, for the subset our
// programs meet: every scheme, including file, and hosts that are ASCII.
// Hosts that would need IDNA (non-ASCII after percent-decoding, or a label
// starting with "xn--") are refused rather than guessed at.
struct Url {
    std::string scheme;  // lower-case, without ':'
    std::string username;
    std::string password;
    // Serialized host: lower-cased domain, dotted IPv4, "[...]" IPv6, or an
    // opaque host for non-special schemes; empty for "file:///x".
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;  // null when absent or the scheme's default
    // "/a/b" for a list of segments (or "" when the list is empty), the
    // opaque path itself when opaque_path is set ("mailto:x" has "x").
    std::string path;
    bool opaque_path = false;
    std::optional<std::string> query;     // without '?'
    std::optional<std::string> fragment;  // without '#'

    // http, https, ws, wss, ftp and file.
    bool special() const;
    // 80, 443, 80, 443, 21 for the special schemes with one; 0 otherwise.
    std::uint16_t default_port() const;

    std::string href() const;
    // "scheme://host[:port]" for http(s), ws(s) and ftp (and blob: of
    // http(s)); "null" for every opaque origin.
    std::string origin() const;
    // Same scheme, host and port; an opaque origin is never the same as
    // another URL's.
    bool same_origin(const Url& other) const;

    bool operator==(const Url&) const = default;
};

// Parses input, relative to base when given. Nullopt where the standard
// fails, and for hosts outside the subset above.
std::optional<Url> parse_url(std::string_view input, const Url* base = nullptr);

// application/x-www-form-urlencoded: '&'-separated pairs, '+' as space,
// percent-decoded, invalid UTF-8 replaced by U+FFFD. No leading '?' is
// stripped: pass Url::query, which has none.
std::vector<std::pair<std::string, std::string>> parse_urlencoded(std::string_view input);

// The pairs as "a=b&c=d": UTF-8, space as '+', everything outside
// ASCII alphanumerics and "*-._" percent-encoded.
std::string serialize_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs);

// One name or value as serialize_urlencoded writes it.
std::string form_urlencode(std::string_view value);

// Percent-encodes with the component set (what a value placed inside a
// path segment, query or fragment of any URL needs).
std::string percent_encode_component(std::string_view value);

// Decodes every "%XX" with two hex digits; other bytes pass unchanged.
// The result is bytes, not necessarily UTF-8.
std::string percent_decode(std::string_view value);

}  // namespace vantor::text
