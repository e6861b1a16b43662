// Writing text of any bytes: the output is UTF-8 that reads back as the text
// with every ill-formed sequence replaced; the exact writer takes well-formed
// text only, and writes it as the other does.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/value.h"
#include "json/writer.h"
#include "text/utf8.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "json_writer_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string written;
    json::write_string(written, bytes);
    check(text::is_valid_utf8(written), "written text is not UTF-8");
    auto back = json::parse_content(written);
    check(back && back->kind() == json::Kind::string, "written text does not read back as a string");
    check(back->as_string() == text::to_utf8_lossy(bytes), "read back other than the text made well formed");
    std::string exact;
    bool valid = text::is_valid_utf8(bytes);
    check(json::write_exact_string(exact, bytes) == valid, "exact writer and the UTF-8 check disagree");
    check(valid ? exact == written : exact.empty(), "exact writer wrote other text");
    return 0;
}
