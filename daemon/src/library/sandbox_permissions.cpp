#include "library/sandbox_permissions.h"

namespace vantor::library {

namespace {

const json::Value* find_by(const json::Array& entries, std::string_view member, std::string_view name) {
    for (const json::Value& entry : entries) {
        if (entry.kind() != json::Kind::object) continue;
        const json::Value* text = entry.find(member);
        if (text && text->kind() == json::Kind::string && text->as_string() == name) return &entry;
    }
    return nullptr;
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

}  // namespace vantor::library
