// Idempotency keys from fixed bytes against Python's base64, hashlib and uuid.

#include <gtest/gtest.h>

#include <set>

#include "provider/idempotency_key.h"
#include "tests/support/peer_script.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

// Prints the expected pair for one seed: its URL-safe base64 without padding, then a version 4
// UUID cut from the first 16 bytes of the SHA-256. The hash runs over the encoded key text, not
// over the raw seed.
constexpr std::string_view kPythonKeys = R"(
import base64, hashlib, sys, uuid
for line in open(sys.argv[1]):
    seed = bytes.fromhex(line.strip())
    key = base64.urlsafe_b64encode(seed).rstrip(b"=")
    social = str(uuid.UUID(bytes=hashlib.sha256(key).digest()[:16], version=4))
    print((key.decode() + " " + social).encode().hex())
)";

TEST(IdempotencyKeys, MatchPython) {
    std::vector<std::string> seeds;
    for (int n = 0; n < 40; ++n) {
        std::string seed(32, '\0');
        // The mask keeps each sum in one byte: n = 2, i = 3 gives 146 + 93 = 239, and n = 1, i = 0
        // gives 73 + 255 = 328, stored as 72.
        for (int i = 0; i < 32; ++i) seed[i] = static_cast<char>((n * 73 + i * 31 + (n == 1 ? 255 : 0)) & 0xFF);
        seeds.push_back(seed);
    }
    seeds.push_back(std::string(32, '\xff'));
    seeds.push_back(std::string(32, '\0'));
    auto outputs = testing::run_peer("/usr/bin/python3", kPythonKeys, seeds, "keys.py");
    ASSERT_EQ(outputs.size(), seeds.size());
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        std::span<const std::uint8_t, 32> seed(reinterpret_cast<const std::uint8_t*>(seeds[i].data()), 32);
        EXPECT_EQ(idempotency_key_from(seed) + " " + uuid_key_from(seed), outputs[i]);
    }
}

TEST(IdempotencyKeys, FreshKeysHaveTheirForm) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        auto key = new_idempotency_key();
        // 32 bytes are 256 bits, so 43 characters of six bits hold them without padding.
        ASSERT_EQ(key.size(), 43u);
        EXPECT_EQ(key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        auto social_key = new_uuid_key();
        ASSERT_EQ(social_key.size(), 36u);
        // In UUID text, index 14 is the version digit and index 19 carries the variant bits,
        // binary 10.
        EXPECT_EQ(social_key[14], '4');
        EXPECT_NE(std::string_view("89ab").find(social_key[19]), std::string_view::npos);
        seen.insert(key);
        seen.insert(social_key);
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace vantor
