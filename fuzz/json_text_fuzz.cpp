// Text reading: what parse_content accepts writes to a text that reads back
// to the same value; skip_value accepts exactly the same documents; a smaller
// depth budget only ever refuses more.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json/text_reader.h"
#include "json/value.h"

namespace {

using namespace vantor::json;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "json_text_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = parse_content(text);

    TextReader reader(text);
    bool skipped = reader.skip_value().has_value() && reader.finish().has_value();
    check(skipped == value.has_value(), "skip_value and parse_content disagree");

    auto shallow = parse_content(text, 4);
    check(!shallow || (value && *shallow == *value), "a smaller depth budget accepted more");

    if (!value) {
        check(value.error().line >= 1, "a refusal without a position");
        return 0;
    }
    std::string written = to_text(*value);
    auto again = parse_content(written);
    check(again.has_value(), "written text does not read back");
    check(*again == *value, "written text reads back to another value");
    check(to_text(*again) == written, "writing is not stable");
    return 0;
}
