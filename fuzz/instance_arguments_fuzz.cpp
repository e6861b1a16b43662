// What a later start of the program hands the first one over its socket:
// any bytes either read as a working directory and arguments, each UTF-8
// without a NUL, one for each NUL of the bytes, or are refused when they do
// not end in one; bytes that are UTF-8 already write back the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "framework/instance_arguments.h"
#include "text/utf8.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "instance_arguments_fuzz: %s\n", what);
    std::abort();
}

void check_part(std::string_view part) {
    check(part.find('\0') == std::string_view::npos, "a part holds a NUL");
    check(vantor::text::is_valid_utf8(part), "a part is not UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto read = vantor::framework::decode_instance_arguments(bytes);
    check(read.has_value() == (!bytes.empty() && bytes.back() == '\0'), "refused or read against the rule");
    if (!read) return 0;
    check_part(read->cwd);
    for (const auto& arg : read->args) check_part(arg);
    check(read->args.size() + 1 == static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0')),
          "not one part for each NUL");
    if (vantor::text::is_valid_utf8(bytes))
        check(vantor::framework::encode_instance_arguments(*read) == bytes, "UTF-8 bytes do not write back");
    return 0;
}
