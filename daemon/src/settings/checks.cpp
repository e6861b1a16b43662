/*
 * Checks settings answers already parsed from JSON and builds the bodies for changing them. The
 * readers turn a missing member, a wrong kind or an unacceptable value into
 * Problem::invalid_response and give no partial result. The builders send along the version or
 * revision the caller last saw as the expected one. No state is shared, so the functions can be
 * called in any order.
 */
#include "settings/checks.h"

#include <algorithm>
#include <array>

namespace vantor::settings {

namespace {

// Compares plain ASCII ranges, independent of the locale and valid for negative char values too.
bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// A value that is not an object yields null like a missing member, so callers need not test the
// answer's kind first.
const json::Value* member(const json::Value& value, std::string_view name) {
    return value.kind() == json::Kind::object ? value.find(name) : nullptr;
}

// The pointer leads into the given value and is valid only as long as that value is.
const std::string* text_member(const json::Value& value, std::string_view name) {
    const json::Value* found = member(value, name);
    return found && found->kind() == json::Kind::string ? &found->as_string() : nullptr;
}

}  // namespace

bool is_valid_language_tag(std::string_view text) {
    if (text.empty()) return true;
    // The longest tag possible is 3 + 1 + 8 + 1 + 8 = 21 characters.
    if (text.size() > 21) return false;
    std::size_t index = 0;
    for (std::size_t start = 0;; ++index) {
        // Without a further hyphen the subtag runs to the end. "pt-br" gives "pt", then "br";
        // "pt-" gives an empty second subtag, which the length test refuses.
        const std::size_t end = std::min(text.find('-', start), text.size());
        const std::string_view subtag = text.substr(start, end - start);
        if (index == 0) {
            if (subtag.size() < 2 || subtag.size() > 3 || !std::ranges::all_of(subtag, lower)) return false;
        } else {
            // Index 2 is the last one allowed, so a tag has three subtags at most. Capitals fail:
            // "pt-BR" is refused.
            if (index > 2 || subtag.size() < 2 || subtag.size() > 8 ||
                !std::ranges::all_of(subtag, [](char c) { return lower(c) || digit(c); }))
                return false;
        }
        if (end == text.size()) return true;
        start = end + 1;
    }
}

bool is_content_region(std::string_view text) {
    // The match is exact, so "Europe" with a capital is refused.
    constexpr std::string_view kRegions[] = {"", "africa", "americas", "asia", "europe", "oceania"};
    return std::ranges::find(kRegions, text) != std::end(kRegions);
}

std::expected<bool, Problem> read_idea_updates_email(const json::Value& answer) {
    const json::Value* value = member(answer, "ideaUpdatesEmail");
    if (!value || value->kind() != json::Kind::boolean) return std::unexpected(Problem::invalid_response);
    return value->as_bool();
}

std::expected<IdentityPreferences, Problem> read_identity_preferences(const json::Value& answer) {
    const std::string* language = text_member(answer, "language");
    const std::string* region = text_member(answer, "contentRegion");
    const json::Value* version = member(answer, "version");
    // The number class is tested before u is read below; a negative or fractional version is
    // refused.
    if (!language || !region || !version || version->kind() != json::Kind::number ||
        version->as_number().cls != json::NumberClass::unsigned_integer)
        return std::unexpected(Problem::invalid_response);
    if (!is_valid_language_tag(*language) || !is_content_region(*region))
        return std::unexpected(Problem::invalid_response);
    return IdentityPreferences{*language, *region, version->as_number().u};
}

json::Value identity_change_body(const SavePreferences& save) {
    return json::Value(json::Object{{"language", json::Value(save.language)},
                                    {"contentRegion", json::Value(save.content_region)},
                                    {"expectedVersion", json::Value::from_u64(save.expected_version)}});
}

std::expected<json::Value, Problem> notification_change_body(const json::Value& current, bool enabled) {
    // The current switch is only checked for being a boolean; its value is replaced by enabled.
    if (!read_idea_updates_email(current)) return std::unexpected(Problem::invalid_response);
    const json::Value* revision = member(current, "revision");
    if (!revision || revision->kind() != json::Kind::number) return std::unexpected(Problem::invalid_response);
    const auto cls = revision->as_number().cls;
    // The revision has to fit a signed 64-bit integer. Negative values and negative zero pass,
    // while fractions and unsigned values above the signed maximum are refused.
    const bool in_range =
        cls == json::NumberClass::signed_integer || cls == json::NumberClass::negative_zero ||
        (cls == json::NumberClass::unsigned_integer && revision->as_number().u <= 9'223'372'036'854'775'807ULL);
    if (!in_range) return std::unexpected(Problem::invalid_response);
    json::Object body{{"ideaUpdatesEmail", json::Value(enabled)}, {"expectedRevision", *revision}};
    // The other switches are copied from the current answer, so only ideaUpdatesEmail takes a new
    // value. One that is missing or not a boolean discards the whole body.
    for (std::string_view name : {"friendRequestPush", "friendAcceptedPush", "commentReplyPush"}) {
        const json::Value* push = member(current, name);
        if (!push || push->kind() != json::Kind::boolean) return std::unexpected(Problem::invalid_response);
        body.push_back({std::string(name), *push});
    }
    return json::Value(std::move(body));
}

}  // namespace vantor::settings
