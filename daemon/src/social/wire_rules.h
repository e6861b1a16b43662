#pragma once

// The social wire's pure rules: problem codes of failed answers, request
// addresses and the printable-text check.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "social/records.h"

namespace vantor::social::wire {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

Problem classify_error(std::uint16_t status, std::optional<std::string_view> code);
// The base with `path` and the pairs in form encoding; a path that is not
// a plain list of named pieces, or that the URL would change, is refused.
std::expected<std::string, Problem> endpoint_url(std::string_view base, std::string_view path, const QueryPairs& query);
// 1 to 4,096 bytes, none of them a C0 or C1 control character.
bool is_printable_text(std::string_view text);

}  // namespace vantor::social::wire
