// The page's masked secret joined into wiped storage. From any pad and
// secret, the two halves the page makes join back into the secret; from any
// JSON value, the joiner either refuses and leaves the secret as it was or
// joins exactly two base64 halves of one length into that many bytes.
//
// Input: the first byte picks the mode. Even: the rest split into a pad and
// a secret of half its length each, masked as the page masks them (the
// second member first when the byte's second bit is set). Odd: the rest as
// the page's JSON.

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/secret_text.h"
#include "json/value.h"
#include "native/commands/masked_secret.h"

namespace {

namespace json = vantor::json;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "masked_secret_fuzz: %s\n", what);
    std::abort();
}

std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // its terminating zero
    return out;
}

void round_trip(std::uint8_t mode, std::string_view rest) {
    const std::size_t n = rest.size() / 2;
    const std::string_view pad = rest.substr(0, n), secret = rest.substr(n, n);
    std::string masked(n, '\0');
    for (std::size_t i = 0; i < n; ++i) masked[i] = static_cast<char>(pad[i] ^ secret[i]);
    json::Member first{"mask", json::Value(base64(pad))}, second{"masked", json::Value(base64(masked))};
    if (mode & 2) std::swap(first, second);
    const json::Value value(json::Object{std::move(first), std::move(second)});
    json::SecretText out("before");
    check(vantor::ui::commands::join_masked_secret(value, out), "the page's own halves are refused");
    check(out.view() == secret, "the halves join into another secret");
}

void any_value(std::string_view text) {
    auto value = json::parse_content(text);
    if (!value) return;
    json::SecretText out("before");
    if (!vantor::ui::commands::join_masked_secret(*value, out)) {
        check(out.view() == "before", "a refused value changed the secret");
        return;
    }
    check(value->kind() == json::Kind::object && value->as_object().size() == 2, "joined from another shape");
    const json::Value* mask = value->find("mask");
    const json::Value* masked = value->find("masked");
    check(mask && masked && mask->kind() == json::Kind::string && masked->kind() == json::Kind::string,
          "joined without two texts");
    // Base64 of n bytes is 4 * ceil(n / 3) characters.
    check(
        (out.size() + 2) / 3 * 4 == mask->as_string().size() && (out.size() + 2) / 3 * 4 == masked->as_string().size(),
        "the secret's length is not the halves' length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1)
        any_value(rest);
    else
        round_trip(data[0], rest);
    return 0;
}
