#pragma once

// Building the codec's JSON values: objects in key byte order, numbers as
// exact text, texts moved out of the decoded message with nothing left
// behind in it (answers carry join tickets and payment references).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"

namespace vantor::upstream_wire {

// Overwrites the whole buffer, spare capacity included, then empties it.
void wipe_text(std::string& text);
// The text moved out; what the move left in `text` is wiped.
std::string take(std::string& text);

inline json::Value text_value(std::string& text) { return json::Value(take(text)); }
inline json::Value unsigned_value(std::uint64_t n) { return json::Value::from_u64(n); }
inline json::Value signed_value(std::int64_t n) { return json::Value::from_i64(n); }
// Shortest round-trip text; null for a NaN or an infinity.
json::Value double_value(double d);

// Members added in any order, reserved up front so that no member is moved
// into a new buffer behind a released one; sorted by key when finished.
class ObjectBuilder {
public:
    explicit ObjectBuilder(std::size_t members) { object_.reserve(members); }
    ObjectBuilder& add(std::string_view key, json::Value value) {
        object_.push_back(json::Member{std::string(key), std::move(value)});
        return *this;
    }
    json::Value finish();

private:
    json::Object object_;
};

}  // namespace vantor::upstream_wire
