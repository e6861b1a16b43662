#pragma once

// A wire record read from a value tree parsed from text, as the Player Host
// reads its wire values: "ok" or the reading error's text.

#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"
#include "json/value.h"

namespace vantor::wire_test {

template <typename T>
std::string outcome(std::string_view text) {
    auto tree = json::parse_tree(text);
    if (!tree) return "parse: " + tree.error().message;
    auto read = json::read_value<T>(std::move(*tree), json::kHostWireReading);
    return read ? "ok" : read.error().message;
}

template <typename T>
T read(std::string_view text) {
    return json::read_value<T>(*json::parse_tree(text), json::kHostWireReading).value();
}

struct Case {
    std::string input;
    std::string expected;  // "ok" or the error's text
};

}  // namespace vantor::wire_test
