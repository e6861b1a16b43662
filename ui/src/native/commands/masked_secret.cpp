/*
 * Recombines a secret that arrives as two base64 halves, accepting only an object that holds
 * exactly those halves. Each half is decoded into a holder that zeroes its bytes on destruction,
 * so every return path wipes them.
 */
#include "native/commands/masked_secret.h"

#include <sodium.h>

#include <string>
#include <string_view>
#include <vector>

namespace vantor::ui::commands {

namespace {

// Base64 into wiped storage; false when it is not base64.
bool from_base64(std::string_view text, std::vector<unsigned char>& out) {
    // Four characters carry three bytes, so 8 characters get 8 / 4 * 3 + 3 = 9 bytes of room for
    // at most 6.
    out.assign(text.size() / 4 * 3 + 3, 0);
    std::size_t length = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    out.resize(length);
    return true;
}

struct Wiped {
    std::vector<unsigned char> bytes;
    ~Wiped() { sodium_memzero(bytes.data(), bytes.size()); }
};

}  // namespace

bool join_masked_secret(const json::Value& value, json::SecretText& out) {
    if (value.kind() != json::Kind::object || value.as_object().size() != 2) return false;
    const json::Value* mask = value.find("mask");
    const json::Value* masked = value.find("masked");
    Wiped pad, halves;
    if (!mask || !masked || mask->kind() != json::Kind::string || masked->kind() != json::Kind::string ||
        !from_base64(mask->as_string(), pad.bytes) || !from_base64(masked->as_string(), halves.bytes) ||
        pad.bytes.size() != halves.bytes.size())
        return false;
    // Reached only after every check, which keeps `out` untouched on failure. Each byte is an XOR:
    // 0x5A with 0x13 gives 0x49.
    std::string& joined = out.buffer_for_writing(pad.bytes.size());
    for (std::size_t i = 0; i < pad.bytes.size(); ++i)
        joined.push_back(static_cast<char>(pad.bytes[i] ^ halves.bytes[i]));
    return true;
}

}  // namespace vantor::ui::commands
