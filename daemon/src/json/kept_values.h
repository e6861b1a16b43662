#pragma once

// Values that pass through the daemon unread and must come out as they came
// in:
//  - NumberText, a JSON number held as its text: written back unquoted with
//    the digits it was read with (1500.50 stays 1500.50, 100 stays 100);
//  - TreeValue, any JSON value held as a tree: object keys in ascending byte
//    order, the last of repeated keys kept, numbers as their text. Written
//    in that order, so that what a client hands on does not depend on the
//    order in which the service wrote its keys.

#include <optional>
#include <string>
#include <string_view>

#include "json/codec.h"
#include "json/value.h"

namespace vantor::json {

class NumberText {
public:
    NumberText() = default;
    // The text when it follows the JSON number grammar.
    static std::optional<NumberText> parse(std::string_view text);
    static NumberText from_i64(std::int64_t value);

    const std::string& text() const { return text_; }
    bool operator==(const NumberText&) const = default;

private:
    explicit NumberText(std::string text) : text_(std::move(text)) {}
    std::string text_ = "0";

    friend struct CodecFor<NumberText>;
};

class TreeValue {
public:
    TreeValue() = default;
    // Put in tree form whatever order the value came in.
    explicit TreeValue(Value value);

    const Value& value() const { return value_; }
    bool operator==(const TreeValue&) const = default;

private:
    Value value_;

    friend struct CodecFor<TreeValue>;
};

template <>
struct CodecFor<NumberText> {
    static const Codec& get();
};
template <>
struct CodecFor<TreeValue> {
    static const Codec& get();
};

}  // namespace vantor::json
