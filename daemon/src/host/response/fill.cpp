/*
 * Checks and copies JSON object members into the caller's maps, and finds the highest revision
 * among open handles. Both fills walk the members through in_key_order, so the visiting order does
 * not depend on how the object was parsed. They write straight into the map, and a failure leaves
 * the members before it there.
 */
#include "host/response/fill.h"

#include <algorithm>

namespace vantor::host::response {

namespace {

HostProblem invalid() { return HostProblem::make(502, "response_invalid", "operation response was invalid"); }

// A value that is not an object takes the same path as a missing key, so find runs only on
// objects.
std::expected<std::uint64_t, HostProblem> u64_field(const json::Value& value, std::string_view key) {
    const json::Value* field = value.kind() == json::Kind::object ? value.find(key) : nullptr;
    if (field == nullptr || field->kind() != json::Kind::number ||
        field->as_number().cls != json::NumberClass::unsigned_integer)
        return std::unexpected(invalid());
    return field->as_number().u;
}

// Members in byte order of their names, whichever form the object was read in.
std::vector<const json::Member*> in_key_order(const json::Value& object) {
    // The pointers refer into `object`, which must stay alive and unchanged while the list is
    // used.
    std::vector<const json::Member*> members;
    if (object.kind() != json::Kind::object) return members;
    for (const auto& m : object.as_object()) members.push_back(&m);
    // A stable sort leaves members of equal name in their original order, so with insert_or_assign
    // the last of them wins.
    std::ranges::stable_sort(members, {}, &json::Member::key);
    return members;
}

}  // namespace

std::expected<void, HostProblem> fill_string_map(const json::Value& object,
                                                 std::unordered_map<std::string, std::string>& map) {
    if (object.kind() != json::Kind::object) return std::unexpected(invalid());
    for (const auto* m : in_key_order(object)) {
        if (m->value.kind() != json::Kind::string) return std::unexpected(invalid());
        map.insert_or_assign(m->key, m->value.as_string());
    }
    return {};
}

std::expected<void, HostProblem> fill_operation_counters(
    const json::Value& object, std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>>& map) {
    if (object.kind() != json::Kind::object) return std::unexpected(invalid());
    for (const auto* m : in_key_order(object)) {
        const auto calls = u64_field(m->value, "calls");
        if (!calls) return std::unexpected(calls.error());
        const auto errors = u64_field(m->value, "errors");
        if (!errors) return std::unexpected(errors.error());
        map.insert_or_assign(m->key, std::pair{*calls, *errors});
    }
    return {};
}

}  // namespace vantor::host::response

namespace vantor::host::channels {

std::uint64_t largest_open_revision(std::span<const std::uint64_t> revisions, std::uint64_t floor) {
    // Starting from the floor covers an empty span: {4, 9} with floor 6 gives 9, and no revisions
    // give 6.
    std::uint64_t largest = floor;
    for (const auto revision : revisions) largest = std::max(largest, revision);
    return largest;
}

}  // namespace vantor::host::channels
