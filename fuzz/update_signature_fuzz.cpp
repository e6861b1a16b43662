// The packages' signature files and key files: any text gives a parsed file
// or a refusal, and verifying a parsed one never crashes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "native/update/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace vantor::ui::update;
    auto key = parse_public_key_file(text);
    (void)parse_public_key(text);
    (void)parse_signature(text);
    if (auto signature = parse_signature_file(text)) {
        PublicKey other;
        other.key_id = signature->key_id;
        (void)verify(key ? *key : other, *signature, {data, size}, "1.0.0");
    }
    return 0;
}
