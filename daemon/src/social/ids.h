#pragma once

// The social service's ids: what may stand as one piece of a request path.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "social/records.h"

namespace vantor::social {

// A message id or player id as the social service sends them: 1 to 128
// visible ASCII bytes without '#', '%', '/', ':', '?' or '\', not dots only.
bool is_social_id(std::string_view id);

namespace wire {
// The same rule as a request check: invalid_request, nothing sent.
std::expected<void, Problem> validate_id(std::string_view id);
// None stays none; a given id must pass the same rule.
std::expected<std::optional<std::string>, Problem> validate_optional_id(std::optional<std::string> id);
}  // namespace wire

}  // namespace vantor::social
