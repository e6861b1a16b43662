#pragma once

// The settings command's rules and the platform's preference answers, pure.

#include <cstdint>
#include <expected>
#include <string_view>

#include "json/value.h"
#include "settings/records.h"

namespace vantor::settings {

// Empty, or up to 21 bytes: 2 or 3 lower-case letters, then at most two
// subtags of 2 to 8 lower-case letters or digits, joined by '-'.
bool is_valid_language_tag(std::string_view text);
// Empty (no region), "africa", "americas", "asia", "europe" or "oceania".
bool is_content_region(std::string_view text);
// The answer's "ideaUpdatesEmail", which must be a boolean.
std::expected<bool, Problem> read_idea_updates_email(const json::Value& answer);

struct IdentityPreferences {
    std::string language;
    std::string content_region;
    std::uint64_t version = 0;
};
std::expected<IdentityPreferences, Problem> read_identity_preferences(const json::Value& answer);

// The body of an identity-preferences change, in the order the platform
// documents it.
json::Value identity_change_body(const SavePreferences& save);
// The notification-preferences change built from the record just read:
// the wanted e-mail setting, the read revision as the expected one, and the
// three push settings copied; invalid_response when the record lacks one.
std::expected<json::Value, Problem> notification_change_body(const json::Value& current, bool enabled);

}  // namespace vantor::settings
