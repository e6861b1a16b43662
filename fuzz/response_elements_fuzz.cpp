// The party member and leaderboard entry lists of the platform's answers,
// read from value trees; the first byte picks the list. An accepted list has
// one element per array element, and a refusal is always the same problem.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/response/elements.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "response_elements_fuzz: %s\n", what);
    std::abort();
}

template <typename List>
void check_list(const vantor::json::Value& value, const List& list) {
    if (list) {
        check(list->size() == value.as_array().size(), "one element each");
    } else {
        check(list.error().status == 502 && list.error().code == "response_invalid", "problem");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    using namespace vantor;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    auto value = json::parse_tree(text);
    if (!value) return 0;
    if (data[0] % 2 == 0) {
        check_list(*value, host::response::leaderboard_entries(*value));
    } else {
        check_list(*value, host::response::party_members(*value));
    }
    return 0;
}
