/*
 * Looks up entries in a build's permission record and gathers from it the permissions a consent
 * prompt shows. The lookups share one strict text match and hand back pointers into the caller's
 * JSON, so that JSON must outlive them. Reading first checks that the record is for the right game
 * and build, then takes each requested name through the permissions list and the catalogue before
 * copying it.
 */
#include "library/sandbox_permissions.h"

#include <algorithm>

#include "consent/game_permissions.h"

namespace vantor::library {

namespace {

// Entries of another kind, and members that are missing or not text, are stepped over and do not
// end the search. With duplicates the first match wins; null means none matched.
const json::Value* find_by(const json::Array& entries, std::string_view member, std::string_view name) {
    for (const json::Value& entry : entries) {
        if (entry.kind() != json::Kind::object) continue;
        const json::Value* text = entry.find(member);
        if (text && text->kind() == json::Kind::string && text->as_string() == name) return &entry;
    }
    return nullptr;
}

// Takes null as no match, so the result of find() can be passed straight in.
bool is_text(const json::Value* value, std::string_view text) {
    return value && value->kind() == json::Kind::string && value->as_string() == text;
}

}  // namespace

const json::Value* find_permission_entry(const json::Array& entries, std::string_view name) {
    return find_by(entries, "permission", name);
}

const json::Value* find_catalog_entry(const json::Array& entries, std::string_view name) {
    return find_by(entries, "id", name);
}

const json::Value* find_microphone_entry(const json::Array& entries) {
    return find_permission_entry(entries, kMicrophonePermission);
}

// The text "true", the number 1 and a missing member all count as not declared.
bool permission_declared(const json::Value& entry) {
    const json::Value* declared = entry.find("declared");
    return declared && declared->kind() == json::Kind::boolean && declared->as_bool();
}

bool permission_listed(std::span<const social::PermissionCopy> collected, std::string_view name) {
    return std::ranges::any_of(collected, [&](const social::PermissionCopy& copy) { return copy.id == name; });
}

std::optional<PermissionRecord> check_permission_record(const json::Value& record, std::string_view game_id,
                                                        std::string_view build_id) {
    if (!is_text(record.find("gameId"), game_id)) return std::nullopt;
    if (!is_text(record.find("buildId"), build_id)) return std::nullopt;
    // A plain unsigned integer: -1, 1.5, 1e0, -0 and "1" are not revisions.
    const json::Value* revision = record.find("revision");
    if (!revision || revision->kind() != json::Kind::number ||
        revision->as_number().cls != json::NumberClass::unsigned_integer)
        return std::nullopt;
    const json::Value* permissions = record.find("permissions");
    if (!permissions || permissions->kind() != json::Kind::array) return std::nullopt;
    // The list is pointed to, not copied: the result is usable only while the record lives.
    return PermissionRecord{&permissions->as_array(), revision->as_number().u};
}

// Asked for a, b, a, with both declared and described, a "granted" and b "denied", it gives
// declared a, b and not_granted b. A failed record gives none, while a good one with nothing to
// show gives empty lists and its revision.
std::optional<SandboxPermissions> read_sandbox_permissions(const json::Value& record, std::string_view game_id,
                                                           std::string_view build_id,
                                                           std::span<const std::string> requested) {
    auto checked = check_permission_record(record, game_id, build_id);
    if (!checked) return std::nullopt;
    const json::Value* catalog = record.find("catalog");
    if (!catalog || catalog->kind() != json::Kind::array) return std::nullopt;

    SandboxPermissions read{.declared = {}, .not_granted = {}, .revision = checked->revision};
    for (const std::string& name : requested) {
        // Only names already taken up are caught here; a repeated name that was passed over goes
        // through the same lookups again and is passed over again.
        if (permission_listed(read.declared, name)) continue;
        const json::Value* entry = find_permission_entry(*checked->permissions, name);
        if (!entry || !permission_declared(*entry)) continue;
        const json::Value* item = find_catalog_entry(catalog->as_array(), name);
        if (!item) continue;
        auto copy = consent::permission_entry(name, *item);
        if (!copy) continue;
        // A state that is missing or not text is no grant.
        if (!is_text(entry->find("state"), "granted")) read.not_granted.push_back(*copy);
        // The move must come last, since not_granted copies from the same value.
        read.declared.push_back(std::move(*copy));
    }
    return read;
}

}  // namespace vantor::library
