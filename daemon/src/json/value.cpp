/*
 * Reads JSON text into a Value, puts it in tree form, compares, prints and wipes it. read_value
 * does the building, driving a TextReader with stacks of its own; parse_content adds the check for
 * trailing text, and parse_tree runs make_tree on that result. Reading is iterative while the
 * other walks recurse, so for a parsed value their stack use follows the nesting that the reader's
 * depth budget let in. Reader errors are passed up, never a partial value.
 */
#include "json/value.h"

#include <string.h>

#include <algorithm>
#include <charconv>

#include "json/writer.h"

namespace vantor::json {

Value Value::number(std::string_view text) {
    Number n = classify_number(text);
    return Value(NumberValue{std::string(text), n.cls, n.u, n.i});
}

// Equality looks at the text alone, so going through to_string makes from_u64(7) and from_i64(7)
// equal, while number("7.0") differs from both.
Value Value::from_u64(std::uint64_t n) { return number(std::to_string(n)); }
Value Value::from_i64(std::int64_t n) { return number(std::to_string(n)); }

// A linear scan, since content form is neither sorted nor free of repeats. For {"a":1,"a":2} it
// finds 1, but 2 once make_tree has run. The pointer leads into this value and dies with any
// change that moves its members.
const Value* Value::find(std::string_view key) const {
    if (kind() != Kind::object) return nullptr;
    for (const auto& m : as_object()) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

// Member order counts: two objects with the same members in another order are unequal unless both
// are put in tree form first.
bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

namespace {

// A container being read: its children wait on read_value's two stacks from
// `start`, so that each container is made once, at its final size.
struct Frame {
    bool is_array;
    // An index, not an iterator: the stacks grow and may reallocate while the container is open.
    std::size_t start;
    std::string key;  // the pending member's key, for objects
};

}  // namespace

// For [1,{"a":2}] the array's frame starts at 0 of elements and 1 is pushed there; the object's
// frame starts at 0 of members and gets a:2. Closing the object moves that member out and pushes
// the object onto elements; closing the array then takes both elements from 0 on.
Result<Value> read_value(TextReader& reader) {
    // Iterative, so that the depth budget alone bounds the work per level.
    std::vector<Frame> stack;
    std::vector<Value> elements;
    std::vector<Member> members;
    for (;;) {
        Value current;
        auto kind = reader.peek();
        if (!kind) return std::unexpected(kind.error());
        bool opened = false;
        switch (*kind) {
        case Kind::null:
            if (auto ok = reader.read_null(); !ok) return std::unexpected(ok.error());
            break;
        case Kind::boolean: {
            auto b = reader.read_bool();
            if (!b) return std::unexpected(b.error());
            current = Value(*b);
            break;
        }
        case Kind::number: {
            auto n = reader.read_number();
            if (!n) return std::unexpected(n.error());
            current = Value(NumberValue{std::string(n->text), n->cls, n->u, n->i});
            break;
        }
        case Kind::string: {
            std::string s;
            if (auto ok = reader.read_string(s); !ok) return std::unexpected(ok.error());
            current = Value(std::move(s));
            break;
        }
        case Kind::array:
            if (auto ok = reader.begin_array(); !ok) return std::unexpected(ok.error());
            stack.push_back(Frame{true, elements.size(), {}});
            opened = true;
            break;
        case Kind::object:
            if (auto ok = reader.begin_object(); !ok) return std::unexpected(ok.error());
            stack.push_back(Frame{false, members.size(), {}});
            opened = true;
            break;
        }
        if (!opened) {
            // A bare scalar is the whole value; what follows it is left for the caller, as
            // parse_content does with finish().
            if (stack.empty()) return current;
            Frame& top = stack.back();
            if (top.is_array)
                elements.push_back(std::move(current));
            else
                members.push_back(Member{std::move(top.key), std::move(current)});
        }
        // Find the next value to read, closing finished containers.
        for (;;) {
            // A container just opened comes here too, so an empty one closes at once. A member's
            // key waits in its frame until the value after it, however deep, is complete.
            Frame& top = stack.back();
            Result<bool> more = top.is_array ? reader.next_element() : reader.next_member(top.key);
            if (!more) return std::unexpected(more.error());
            if (*more) break;
            Value closed;
            if (top.is_array) {
                // The open container's children are the tail of the stack, since inner containers
                // have already removed theirs; what lies before start belongs to outer ones.
                const auto from = elements.begin() + static_cast<std::ptrdiff_t>(top.start);
                closed = Value(Array(std::make_move_iterator(from), std::make_move_iterator(elements.end())));
                elements.erase(from, elements.end());
            } else {
                const auto from = members.begin() + static_cast<std::ptrdiff_t>(top.start);
                closed = Value(Object(std::make_move_iterator(from), std::make_move_iterator(members.end())));
                members.erase(from, members.end());
            }
            // top dangles from here on, so the parent's frame is fetched afresh.
            stack.pop_back();
            if (stack.empty()) return closed;
            Frame& parent = stack.back();
            if (parent.is_array)
                elements.push_back(std::move(closed));
            else
                members.push_back(Member{std::move(parent.key), std::move(closed)});
        }
    }
}

Result<Value> parse_content(std::string_view text, unsigned depth) {
    TextReader reader(text, depth);
    auto value = read_value(reader);
    if (!value) return value;
    if (auto ok = reader.finish(); !ok) return std::unexpected(ok.error());
    return value;
}

Result<Value> parse_tree(std::string_view text, unsigned depth) {
    auto value = parse_content(text, depth);
    if (value) make_tree(*value);
    return value;
}

bool is_tree(const Value& value) {
    switch (value.kind()) {
    case Kind::array:
        return std::ranges::all_of(value.as_array(), [](const Value& element) { return is_tree(element); });
    case Kind::object: {
        const Object& members = value.as_object();
        for (std::size_t i = 0; i < members.size(); ++i) {
            // The strict comparison catches a repeat as well as a wrong order: keys a,a and b,a
            // both fail.
            if (i > 0 && !(members[i - 1].key < members[i].key)) return false;
            if (!is_tree(members[i].value)) return false;
        }
        return true;
    }
    default: return true;
    }
}

void make_tree(Value& value) {
    // Depth is bounded by the reading budget, so recursion is bounded too.
    switch (value.kind()) {
    case Kind::array:
        for (auto& element : value.as_array()) make_tree(element);
        break;
    case Kind::object: {
        Object& members = value.as_object();
        // b:1,a:2,b:3 sorts to a:2,b:1,b:3, and keeping the last of each run leaves a:2,b:3. The
        // sort must be stable, or an earlier repeat could win.
        auto before = [](const Member& a, const Member& b) { return a.key < b.key; };
        // Records' objects are small: sorted in place, stably, without the
        // buffer that std::stable_sort asks for.
        if (members.size() <= 32) {
            for (std::size_t i = 1; i < members.size(); ++i) {
                // Equal keys are not before one another, so the walk stops at them and repeats
                // keep their text order.
                for (std::size_t j = i; j > 0 && before(members[j], members[j - 1]); --j) {
                    std::swap(members[j], members[j - 1]);
                }
            }
        } else {
            std::stable_sort(members.begin(), members.end(), before);
        }
        // Keep the last of each run of equal keys, in place.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            // kept never passes i, so members i and i + 1 are still unmoved when their keys are
            // compared.
            if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
            if (kept != i) members[kept] = std::move(members[i]);
            ++kept;
        }
        members.erase(members.begin() + static_cast<std::ptrdiff_t>(kept), members.end());
        for (auto& m : members) make_tree(m.value);
        break;
    }
    default: break;
    }
}

void write_value(std::string& out, const Value& value) {
    switch (value.kind()) {
    case Kind::null: out += "null"; break;
    case Kind::boolean: out += value.as_bool() ? "true" : "false"; break;
    case Kind::number: out += value.as_number().text; break;
    case Kind::string: write_string(out, value.as_string()); break;
    case Kind::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value.as_array()) {
            if (!first) out += ',';
            first = false;
            write_value(out, element);
        }
        out += ']';
        break;
    }
    case Kind::object: {
        out += '{';
        bool first = true;
        for (const auto& m : value.as_object()) {
            if (!first) out += ',';
            first = false;
            write_string(out, m.key);
            out += ':';
            write_value(out, m.value);
        }
        out += '}';
        break;
    }
    }
}

std::string to_text(const Value& value) {
    std::string out;
    write_value(out, value);
    return out;
}

namespace {
void wipe_string(std::string& s) {
    // The whole buffer, spare capacity included; explicit_bzero is never
    // left out as a dead store and runs at memset's speed.
    explicit_bzero(s.data(), s.capacity());
    s.clear();
}
}  // namespace

void wipe_json_value(Value& value) {
    switch (value.kind()) {
    case Kind::string: wipe_string(value.as_string()); break;
    case Kind::array:
        for (auto& element : value.as_array()) wipe_json_value(element);
        break;
    case Kind::object: {
        // In place: moving a short key out would leave its bytes behind.
        Object& members = value.as_object();
        for (auto& m : members) {
            wipe_string(m.key);
            wipe_json_value(m.value);
        }
        // Only after the loop: clear() destroys the strings, and freeing a buffer does not erase
        // it.
        members.clear();
        break;
    }
    default: break;
    }
}

}  // namespace vantor::json
