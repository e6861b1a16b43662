/*
 * Checks what comes from outside before the consent code uses it: a game id before it becomes a
 * path, a permission record before its microphone state is read, and a catalogue item before its
 * texts are shown. Bad ids and records come back as a Problem, while an absent microphone or an
 * unusable catalogue item is an empty optional.
 */
#include "consent/game_permissions.h"

#include <algorithm>
#include <array>

#include "library/sandbox_permissions.h"
#include "social/ids.h"
#include "text/identifiers.h"

namespace vantor::consent {

namespace {

// The states a record may hold; the comparison is exact, so "Granted" is refused.
constexpr std::array<std::string_view, 4> kMicrophoneStates = {"denied", "missing", "granted", "revoked"};

// A trimmed text that is not blank, or none.
std::optional<std::string> shown_text(const json::Value* value) {
    // The kind is tested first, because only a string may be read with as_string.
    if (!value || value->kind() != json::Kind::string) return std::nullopt;
    std::string_view trimmed = text::trim_white_space(value->as_string());
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace

std::expected<std::string, social::Problem> permission_key(std::string_view game_id) {
    // The game id is one piece of the path.
    if (auto valid = social::wire::validate_id(game_id); !valid) return std::unexpected(valid.error());
    std::string path(kGamePermissionsPath);
    path += game_id;
    return path;
}

std::expected<std::optional<MicrophoneState>, social::Problem> read_microphone_state(const json::Value& record,
                                                                                     std::string_view game_id,
                                                                                     std::string_view build_id) {
    // The record must match this game and build before anything in it is used; whatever the check
    // finds wrong is reported as invalid_response.
    auto checked = library::check_permission_record(record, game_id, build_id);
    if (!checked) return std::unexpected(social::Problem::invalid_response);
    // Only the first microphone entry counts, whatever follows it.
    const json::Value* entry = library::find_microphone_entry(*checked->permissions);
    // Success holding an empty optional: a build without a microphone is an answer, not an error,
    // and its state is not even looked at.
    if (!entry || !library::permission_declared(*entry)) return std::optional<MicrophoneState>{};
    const json::Value* state = entry->find("state");
    if (!state || state->kind() != json::Kind::string ||
        std::ranges::find(kMicrophoneStates, state->as_string()) == kMicrophoneStates.end())
        return std::unexpected(social::Problem::invalid_response);
    return MicrophoneState{state->as_string(), checked->revision};
}

std::optional<social::PermissionCopy> permission_entry(std::string_view name, const json::Value& catalog_item) {
    auto title = shown_text(catalog_item.find("title"));
    // The title and the description are both required, so one blank text drops the whole entry.
    if (!title) return std::nullopt;
    auto description = shown_text(catalog_item.find("description"));
    if (!description) return std::nullopt;
    return social::PermissionCopy{std::string(name), std::move(*title), std::move(*description)};
}

}  // namespace vantor::consent
