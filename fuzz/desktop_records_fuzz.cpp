// The payload records of the catalogue, idea, store-front, commerce, social,
// account, onboarding, settings, assistant, library, mods and web-game
// families, read as the clients read a response and as records from text:
// the first byte picks the record. A record that reads is written, and what
// is written must read back and be written the same again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json/codec.h"
#include "protocol/desktop_records.h"

namespace {

using namespace vantor;

void check(bool ok, const char* what, std::string_view kind) {
    if (ok) return;
    std::fprintf(stderr, "desktop_records_fuzz: %.*s: %s\n", static_cast<int>(kind.size()), kind.data(), what);
    std::abort();
}

void round_trip(const testing::desktop_records::Kind& kind, std::string_view text, const json::ReadOptions& options) {
    auto written = kind.reread(text, options);
    if (!written) {
        check(!written.error().message.empty(), "a refusal without a message", kind.name);
        return;
    }
    auto again = kind.reread(*written, options);
    check(again.has_value(), "a written record does not read back", kind.name);
    check(*again == *written, "a written record reads back as another", kind.name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto& kinds = testing::desktop_records::kinds();
    const auto& kind = kinds[data[0] % kinds.size()];
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    round_trip(kind, text, {.dialect = &json::kContentDialect});
    round_trip(kind, text, {});
    return 0;
}
