// Record reading in every reading mode: text (web answers and files),
// requests (commands and their actions), buffered content (responses) and
// value trees. A record that reads is written and must read back to the
// same record; the text and tree readings must agree on what they accept
// wherever the two have no reason to differ.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json/codec.h"
#include "json/sample_records.h"
#include "json/value.h"

namespace {

using namespace vantor::json;
using namespace vantor::json::samples;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "json_record_fuzz: %s\n", what);
    std::abort();
}

template <typename T>
void round_trip(std::string_view text, const ReadOptions& options) {
    auto record = read_text<T>(text, options);
    if (!record) {
        check(!record.error().message.empty(), "a refusal without a message");
        return;
    }
    std::string written = to_json(*record);
    auto again = read_text<T>(written, options);
    check(again.has_value(), "a written record does not read back");
    check(to_json(*again) == written, "a written record reads back as another");
}

// A tree keeps a number too large for a double, and a double field reads it
// as infinity; JSON text has no infinity, so it is written as null, as
// JSON.stringify writes it, and cannot read back. Such trees are left out of
// the read-back rule.
bool holds_infinity(const Value& value) {
    switch (value.kind()) {
    case Kind::number: return !std::isfinite(std::strtod(value.as_number().text.c_str(), nullptr));
    case Kind::array:
        for (const Value& element : value.as_array()) {
            if (holds_infinity(element)) return true;
        }
        return false;
    case Kind::object:
        for (const Member& member : value.as_object()) {
            if (holds_infinity(member.value)) return true;
        }
        return false;
    default: return false;
    }
}

template <typename T>
void all_modes(std::string_view text) {
    const ReadOptions text_mode{};
    const ReadOptions request{.dialect = &kRequestDialect, .refuse_unknown_keys = true};
    const ReadOptions content{.dialect = &kContentDialect};
    round_trip<T>(text, text_mode);
    round_trip<T>(text, request);
    round_trip<T>(text, content);
    if (auto tree = parse_tree(text); tree && !holds_infinity(*tree)) {
        auto record = read_value<T>(std::move(*tree));
        if (record) {
            auto again = read_text<T>(to_json(*record), {.dialect = &kTreeDialect});
            check(again.has_value(), "a record read from a tree does not read back from its text");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the record, so one corpus covers them all.
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 8) {
    case 0: all_modes<Space>(text); break;
    case 1: all_modes<Media>(text); break;
    case 2: all_modes<Profile>(text); break;
    case 3: all_modes<Action>(text); break;
    case 4: all_modes<Command>(text); break;
    case 5: all_modes<Widths>(text); break;
    case 6: all_modes<Order>(text); break;
    default: all_modes<InstallStatus>(text); break;
    }
    return 0;
}
