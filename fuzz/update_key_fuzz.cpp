// The build's and the feed's public keys come as the Base64 of a key file.
// Any text gives a key or a refusal; the Base64 of any bytes reads exactly
// as those bytes read as a key file; a key read back from its own line is
// the same key.

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "native/update/minisign.h"

namespace {

std::string to_base64(const std::uint8_t* data, std::size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

bool same(const std::expected<vantor::ui::update::PublicKey, std::string>& a,
          const std::expected<vantor::ui::update::PublicKey, std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->key_id == b->key_id && a->key == b->key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor::ui::update;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)parse_public_key(text);

    auto file = parse_public_key_file(text);
    if (!same(parse_public_key(to_base64(data, size)), file)) std::abort();

    if (file) {
        std::uint8_t line[42] = {'E', 'd'};
        std::memcpy(line + 2, file->key_id.data(), 8);
        std::memcpy(line + 10, file->key.data(), 32);
        if (!same(parse_public_key_file(to_base64(line, sizeof line)), file)) std::abort();
    }
    return 0;
}
