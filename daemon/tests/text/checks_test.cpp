/*
 * Pins the message text limit at 4,000 characters, counted as code points and not bytes, with
 * absent or empty text accepted and a NUL refused.
 */
#include "text/checks.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::text {
namespace {

TEST(MessageText, LengthInCharactersAndNoNul) {
    std::string four_thousand;
    for (int i = 0; i < 4000; ++i) four_thousand += "\xf0\x9f\x8e\xae";  // 16,000 bytes
    EXPECT_TRUE(is_valid_message_text(std::nullopt));
    EXPECT_TRUE(is_valid_message_text(""));
    EXPECT_TRUE(is_valid_message_text(four_thousand));
    EXPECT_FALSE(is_valid_message_text(four_thousand + "a"));
    // The explicit length keeps the NUL inside the string.
    EXPECT_FALSE(is_valid_message_text(std::string("a\0b", 3)));
    EXPECT_TRUE(contains_nul_character(std::string("\0", 1)));
    EXPECT_FALSE(contains_nul_character("plain"));
}

}  // namespace
}  // namespace vantor::text
