#pragma once

// What text must lose before it is written for support or leaves the
// machine: secrets, tokens, e-mail addresses, user names in paths, account
// identifiers and URL queries.

#include <optional>
#include <string>
#include <string_view>

namespace vantor::diagnostics {

// The diagnostics rules: the home folder becomes "~", eight pattern rules,
// long tokens that are not plain hex identifiers become "<redacted>", and
// the result is capped at 2048 bytes (then "…").
std::string redact_text(std::string_view text, std::optional<std::string_view> home);

// The crash-report scrub: home folder, user folders, e-mail addresses and
// URL queries.
std::string redact_crash_text(std::string_view text, std::optional<std::string_view> home);

}  // namespace vantor::diagnostics
