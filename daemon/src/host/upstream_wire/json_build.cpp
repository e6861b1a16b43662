/*
 * Wipes and moves message texts, and turns doubles and collected members into JSON values.
 */
#include "host/upstream_wire/json_build.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <sodium.h>

namespace vantor::upstream_wire {

void wipe_text(std::string& text) {
    text.resize(text.capacity());
    sodium_memzero(text.data(), text.size());
    text.clear();
}

std::string take(std::string& text) {
    // A short string may be copied out of its inline buffer by the move, leaving its characters
    // behind, hence the wipe afterwards.
    std::string out = std::move(text);
    wipe_text(text);
    return out;
}

json::Value double_value(double d) {
    // JSON has no text for these.
    if (!std::isfinite(d)) return json::Value(nullptr);
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return json::Value::number(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

json::Value ObjectBuilder::finish() {
    // Gives byte order whatever order `add` was called in.
    std::sort(object_.begin(), object_.end(),
              [](const json::Member& a, const json::Member& b) { return a.key < b.key; });
    return json::Value(std::move(object_));
}

}  // namespace vantor::upstream_wire
