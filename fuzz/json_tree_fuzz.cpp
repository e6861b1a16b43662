// Tree reading: every object holds its keys once, in ascending byte order;
// reading the written tree gives the same tree; wiping leaves no text behind.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json/value.h"

namespace {

using namespace vantor::json;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "json_tree_fuzz: %s\n", what);
    std::abort();
}

// Walks the whole tree, since the key rule holds at each depth. The strict comparison catches both
// disorder and duplicates: a, b passes, while b, a and a, a fail. The test for index 0 comes first
// so that the first member has no predecessor read.
void check_sorted(const Value& value) {
    if (value.kind() == Kind::array) {
        for (const auto& element : value.as_array()) check_sorted(element);
    } else if (value.kind() == Kind::object) {
        const Object& members = value.as_object();
        for (std::size_t i = 0; i < members.size(); ++i) {
            check(i == 0 || members[i - 1].key < members[i].key, "tree keys not strictly ascending");
            check_sorted(members[i].value);
        }
    }
}

// Strings and objects must end up empty, but an array may keep its elements, so each of those is
// checked in turn. Other kinds are not examined.
void check_wiped(const Value& value) {
    switch (value.kind()) {
    case Kind::string: check(value.as_string().empty(), "a string survived wiping"); break;
    case Kind::object: check(value.as_object().empty(), "an object survived wiping"); break;
    case Kind::array:
        for (const auto& element : value.as_array()) check_wiped(element);
        break;
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto tree = parse_tree(text);
    // Only acceptance is compared.
    check(tree.has_value() == parse_content(text).has_value(), "tree and content readings disagree");
    if (!tree) return 0;
    check_sorted(*tree);

    // Works on a copy so the parsed tree stays as the reference.
    Value copy = *tree;
    make_tree(copy);
    check(copy == *tree, "make_tree changed a tree");
    auto again = parse_tree(to_text(*tree));
    check(again && *again == *tree, "written tree reads back to another tree");

    // Wiping comes last because it destroys the tree the checks above compare with.
    wipe_json_value(*tree);
    check_wiped(*tree);
    return 0;
}
