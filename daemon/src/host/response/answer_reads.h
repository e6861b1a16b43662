#pragma once

// Strict reads of an operation's answer for the code that turns it into a
// game's records or messages: a member missing or of another kind throws
// Refused, which the caller turns into its one problem. A reader takes them
// all with `using namespace response::reads`.

#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"

namespace vantor::host::response::reads {

struct Refused {};

inline const json::Value& required(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (value == nullptr) throw Refused{};
    return *value;
}

inline const std::string& text(const json::Value& object, std::string_view key) {
    const json::Value& value = required(object, key);
    if (value.kind() != json::Kind::string) throw Refused{};
    return value.as_string();
}

inline bool flag(const json::Value& value) {
    if (value.kind() != json::Kind::boolean) throw Refused{};
    return value.as_bool();
}

inline std::uint64_t unsigned_number(const json::Value& value) {
    if (value.kind() != json::Kind::number || value.as_number().cls != json::NumberClass::unsigned_integer)
        throw Refused{};
    return value.as_number().u;
}

// An integer that fits in 64 signed bits; -0 is refused.
inline std::int64_t signed_number(const json::Value& value) {
    if (value.kind() != json::Kind::number) throw Refused{};
    const auto& number = value.as_number();
    if (number.cls == json::NumberClass::signed_integer) return number.i;
    if (number.cls == json::NumberClass::unsigned_integer && number.u <= INT64_MAX)
        return static_cast<std::int64_t>(number.u);
    throw Refused{};
}

}  // namespace vantor::host::response::reads
