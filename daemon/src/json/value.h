#pragma once

// A JSON value held in memory. Two readings build it:
//  - content: objects keep their members in text order, repeats included
//    (a buffered response or action, whose readers must see both);
//  - tree: objects hold each key once, the last repeat winning, in ascending
//    byte order of the keys.
// Numbers keep the exact text they were written with.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/error.h"
#include "json/text_reader.h"

namespace vantor::json {

class Value;

struct Member;

using Array = std::vector<Value>;
using Object = std::vector<Member>;

struct NumberValue {
    std::string text;
    NumberClass cls = NumberClass::other;
    std::uint64_t u = 0;
    std::int64_t i = 0;

    friend bool operator==(const NumberValue& a, const NumberValue& b) { return a.text == b.text; }
};

class Value {
public:
    Value() = default;
    Value(std::nullptr_t);
    Value(bool b);
    Value(NumberValue n);
    Value(std::string s);
    Value(const char* s);
    Value(Array a);
    Value(Object o);

    static Value number(std::string_view text);  // text must follow the JSON grammar
    static Value from_u64(std::uint64_t n);
    static Value from_i64(std::int64_t n);

    Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
    bool is_null() const noexcept { return kind() == Kind::null; }

    bool as_bool() const { return std::get<bool>(v_); }
    const NumberValue& as_number() const { return std::get<NumberValue>(v_); }
    NumberValue& as_number() { return std::get<NumberValue>(v_); }
    const std::string& as_string() const { return std::get<std::string>(v_); }
    std::string& as_string() { return std::get<std::string>(v_); }
    const Array& as_array() const { return std::get<Array>(v_); }
    Array& as_array() { return std::get<Array>(v_); }
    const Object& as_object() const { return std::get<Object>(v_); }
    Object& as_object() { return std::get<Object>(v_); }

    // The first member with this key, or null.
    const Value* find(std::string_view key) const;

    friend bool operator==(const Value&, const Value&);

private:
    std::variant<std::monostate, bool, NumberValue, std::string, Array, Object> v_;
};

struct Member {
    std::string key;
    Value value;
    friend bool operator==(const Member&, const Member&) = default;
};

// Defined once Member is complete: they need the variant's destructor, and
// clang instantiates std::vector<Member>'s (constexpr) destructor at once.
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : v_(b) {}
inline Value::Value(NumberValue n) : v_(std::move(n)) {}
inline Value::Value(std::string s) : v_(std::move(s)) {}
inline Value::Value(const char* s) : v_(std::string(s)) {}
inline Value::Value(Array a) : v_(std::move(a)) {}
inline Value::Value(Object o) : v_(std::move(o)) {}

// Reads the value at the reader's position (content form).
Result<Value> read_value(TextReader& reader);
// A whole document in content form; only white space may follow the value.
Result<Value> parse_content(std::string_view text, unsigned depth = kDefaultDepth);
// A whole document in tree form.
Result<Value> parse_tree(std::string_view text, unsigned depth = kDefaultDepth);
// Content form to tree form: keys sorted by bytes, the last repeat kept.
void make_tree(Value& value);
// Whether the value is in tree form already (make_tree would change nothing):
// every object's keys strictly ascending by bytes.
bool is_tree(const Value& value);

// Compact text of the value, object members in their held order.
void write_value(std::string& out, const Value& value);
std::string to_text(const Value& value);

// Overwrites every string and key with zero bytes (spare capacity included)
// and empties every object; arrays keep their (wiped) elements.
void wipe_json_value(Value& value);

}  // namespace vantor::json
