#pragma once

// The small rules the store features apply to identifiers and texts from
// the desktop client and from platform answers, and the builders of their
// request URLs. Each is a pure function; the caller reports a failure as
// its own problem.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "host/model/values.h"
#include "text/url.h"

namespace vantor::provider {

// 1 to 128 bytes, each visible ASCII (0x21 to 0x7E).
bool is_opaque_key(std::string_view text);
// The prefix, then exactly 26 upper-case Crockford base-32 characters.
bool is_prefixed_ulid(std::string_view text, std::string_view prefix);
// 1 to 40 bytes: a-z first, then a-z or '_'.
bool is_lower_snake_code(std::string_view text);
// 1 to 128 bytes of A-Z, a-z, 0-9, '-' or '_'.
bool is_token_id(std::string_view text);
// 1 to 128 bytes: an ASCII letter or digit, then letters, digits, '-',
// '.', ':' or '_' (the Player Host's rule, shared).
using model::is_bounded_key;
// 1 to 40 bytes: a-z first, then a-z, 0-9 or '_'.
bool is_lower_identifier(std::string_view text);
// Not blank, at most 500 characters (counted untrimmed), no NUL.
bool is_comment_body(std::string_view text);

// The first n characters, then trimmed: leading white space counts against n.
std::string truncate_chars_trimmed(std::string_view text, std::size_t n);
// Every CR and LF becomes one space, then truncate_chars_trimmed.
std::string single_line_text(std::string_view text, std::size_t n);

// base + prefix + "/" + id + suffix with every ':' of the id as "%3A".
// The id must be letters, digits, '-', '.', '_' or ':' and not only dots,
// so that it stays one path segment; otherwise, or when the text does not
// parse as an absolute URL, nothing.
std::optional<text::Url> api_path_with_escaped_id(std::string_view base, std::string_view prefix, std::string_view id,
                                                  std::string_view suffix);
// The base with each segment appended as one percent-encoded path segment;
// "." and ".." are skipped. Nothing for a base that is not an absolute URL
// with a hierarchical path.
std::optional<text::Url> url_with_segments(std::string_view base, std::initializer_list<std::string_view> segments);

// A client's request key: 16 to 128 bytes of A-Z, a-z, 0-9, '-' or '_'.
bool validate_client_key(std::string_view text);
// A record id: 1 to 160 bytes of A-Z, a-z, 0-9, '-' or '_'.
bool validate_record_id(std::string_view text);
// An address to send mail to, trimmed of Unicode white space: one '@' with
// text on both sides, at most 254 bytes, no white space or control
// character inside. Looser than the sign-in rule: no dot is asked for.
std::optional<std::string> validate_email_address(std::string_view text);
// The text at "/error/code" of a JSON body, else a top-level "error" text;
// empty when there is neither.
std::string error_code_text(std::string_view body);

// The text at "/error/<member>" of a JSON body; nothing when the body is
// not JSON or the member is absent or not a text.
std::optional<std::string> error_text(std::string_view body, std::string_view member);

}  // namespace vantor::provider
