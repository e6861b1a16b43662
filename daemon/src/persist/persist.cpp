/*
 * Turns a JSON value into one canonical text and hands it to the atomic file writer.
 * `write_sorted` recurses through the value and appends to a single buffer, and a false answer at
 * any depth ends the whole walk. The file is touched only once the complete text exists and fits
 * the limit.
 */
#include "persist/persist.h"

#include <algorithm>
#include <string>
#include <vector>

#include "json/value.h"
#include "json/writer.h"
#include "library/record_file.h"

namespace vantor::persist {

namespace {

using json::Kind;

// False when a string is not valid UTF-8 or the text has grown past the
// cap; the text is then dropped whole, so stopping early changes nothing.
bool write_sorted(std::string& out, const json::Value& value) {
    switch (value.kind()) {
    case Kind::null: out += "null"; return true;
    case Kind::boolean: out += value.as_bool() ? "true" : "false"; return true;
    // The number's held text goes out as it is, without being parsed or reformatted.
    case Kind::number: out += value.as_number().text; return out.size() <= library::kRecordFileLimit;
    case Kind::string: return json::write_exact_string(out, value.as_string());
    case Kind::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value.as_array()) {
            if (!first) out += ',';
            first = false;
            // Checking after each element bounds how far a long array can run past the cap before
            // the walk stops.
            if (!write_sorted(out, element) || out.size() > library::kRecordFileLimit) return false;
        }
        out += ']';
        return true;
    }
    case Kind::object: {
        const json::Object& members = value.as_object();
        // Sorts pointers, so the members are neither copied nor moved and the caller's value keeps
        // its order.
        std::vector<const json::Member*> order;
        order.reserve(members.size());
        for (const auto& m : members) order.push_back(&m);
        // Stable, so that of repeated keys the one held last comes last.
        std::stable_sort(order.begin(), order.end(),
                         [](const json::Member* a, const json::Member* b) { return a->key < b->key; });
        out += '{';
        bool first = true;
        for (std::size_t i = 0; i < order.size(); ++i) {
            // Equal keys are neighbours now, and all but the last are skipped: {"b":1,"a":2,"b":3}
            // becomes {"a":2,"b":3}. A skipped value is never visited, so an invalid string inside
            // it does not cause a refusal.
            if (i + 1 < order.size() && order[i + 1]->key == order[i]->key) continue;
            if (!first) out += ',';
            first = false;
            if (!json::write_exact_string(out, order[i]->key)) return false;
            out += ':';
            if (!write_sorted(out, order[i]->value) || out.size() > library::kRecordFileLimit) return false;
        }
        out += '}';
        return true;
    }
    }
    return false;
}

}  // namespace

std::expected<void, library::Problem> write_json_value(const std::filesystem::path& path, const json::Value& value) {
    std::string bytes;
    bytes.reserve(128);
    // The size is tested again because a lone string or the closing brackets can pass the cap
    // after the last check inside the walk. A text of exactly the limit is accepted.
    if (!write_sorted(bytes, value) || bytes.size() > library::kRecordFileLimit) {
        return std::unexpected(library::Problem::storage_unavailable);
    }
    return library::write_file_atomically(path, bytes);
}

}  // namespace vantor::persist
