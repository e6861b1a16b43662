/*
 * Pins the identifier and text checks at their edges: the longest accepted length next to one
 * more, refused characters, and input holding NUL, control or non-ASCII characters. The functions
 * that return text give a filtered copy, a trimmed part, or nullopt when validation fails. Lengths
 * of ids and tokens are probed with ASCII, while the copying, trimming and character functions are
 * also probed with multi-byte UTF-8, where characters and bytes differ.
 */
#include "text/identifiers.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::text {
namespace {

TEST(Identifiers, SimpleIds) {
    EXPECT_TRUE(is_simple_id("Game_1-beta"));
    EXPECT_TRUE(is_simple_id(std::string(160, 'a')));
    EXPECT_FALSE(is_simple_id(std::string(161, 'a')));
    for (std::string_view refused : {"", "a.b", "a b", "caf\u00e9", "a/b"}) {
        EXPECT_FALSE(is_simple_id(refused)) << refused;
    }
    // The explicit length keeps the NUL and what follows it in the view.
    EXPECT_FALSE(is_simple_id(std::string_view("a\0b", 3)));
    EXPECT_TRUE(check_identifier_list({}));
    EXPECT_TRUE(check_identifier_list({"a", "b-1", "C_2"}));
    // One bad entry refuses the whole list, while an empty list passes.
    EXPECT_FALSE(check_identifier_list({"a", "", "c"}));
    EXPECT_FALSE(check_identifier_list({"a", "b", std::string(161, 'c')}));
}

TEST(Identifiers, UrlTokens) {
    for (std::string accepted : {std::string("a.b~c"), std::string("v1.2_beta-3"), std::string("~"), std::string(".a"),
                                 std::string("a.."), std::string(128, 'z')}) {
        EXPECT_TRUE(is_url_token(accepted)) << accepted;
    }
    // Dots are allowed beside other characters, as in ".a", but a token made of dots alone is
    // refused, at 128 characters too.
    for (std::string refused : {std::string(), std::string("."), std::string(".."), std::string(128, '.'),
                                std::string(129, 'a'), std::string("a b"), std::string("a/b"), std::string("a%20"),
                                std::string("caf\u00e9"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(is_url_token(refused)) << refused;
    }
}

TEST(Identifiers, VisibleAscii) {
    const std::string longest(2048, '~');
    EXPECT_EQ(validate_visible_ascii("a"), "a");
    EXPECT_EQ(validate_visible_ascii(longest), longest);
    EXPECT_EQ(validate_visible_ascii("!azAZ09~"), "!azAZ09~");
    // Visible means '!' to '~': space, 0x7f and bytes from 0x80 up are out.
    for (std::string refused :
         {std::string(), std::string(2049, 'a'), std::string("a b"), std::string("a\tb"), std::string("a\x7f"),
          std::string("\x80"), std::string("caf\u00e9"), std::string("a\0b", 3), std::string("\xff")}) {
        EXPECT_EQ(validate_visible_ascii(refused), std::nullopt) << refused;
    }
}

TEST(Identifiers, FileNameCharacters) {
    EXPECT_TRUE(has_only_file_name_chars(""));
    EXPECT_TRUE(has_only_file_name_chars("My Game-1.0_final.zip"));
    for (std::string_view refused : {"a/b", "a+b", "a\\b", "caf\u00e9", "a\tb", "a:b"}) {
        EXPECT_FALSE(has_only_file_name_chars(refused)) << refused;
    }
}

TEST(Identifiers, CopyWithoutControls) {
    EXPECT_EQ(take_chars_without_controls("a\tb\r\nc", 10), "ab\nc");
    // A dropped control does not use up the limit: U+0085 goes, and x, y and z still make three. A
    // kept line feed does count, as the three line feeds below show.
    EXPECT_EQ(take_chars_without_controls("x\u0085yzw", 3), "xyz");
    EXPECT_EQ(take_chars_without_controls("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9");
    EXPECT_EQ(take_chars_without_controls("\x01\x7f\u009f\t\r", 5), "");
    EXPECT_EQ(take_chars_without_controls("abc", 0), "");
    EXPECT_EQ(take_chars_without_controls("\n\n\n", 2), "\n\n");
    EXPECT_EQ(take_chars_without_controls("a\U0001F600b", 2), "a\U0001F600");
    // An ill-formed byte is kept as U+FFFD, so the copy stays UTF-8.
    EXPECT_EQ(take_chars_without_controls("a\xff"
                                          "b",
                                          3),
              "a\uFFFDb");
}

TEST(Identifiers, ControlsAndWhiteSpace) {
    EXPECT_TRUE(contains_control_character("a\x1f"));
    EXPECT_TRUE(contains_control_character("\u0080"));
    EXPECT_TRUE(contains_control_character("a\u009fb"));
    // U+00A0 is the first code point after the C1 controls.
    EXPECT_FALSE(contains_control_character("a\u00a0b\u00e9 /"));
    EXPECT_FALSE(contains_control_character(""));
    EXPECT_EQ(first_character("\u00e9t\u00e9"), U'\u00e9');
    EXPECT_EQ(last_character("\u00e9t\u00e9"), U'\u00e9');
    EXPECT_EQ(last_character("ab\U0001F600"), U'\U0001F600');
    EXPECT_EQ(last_character("a"), U'a');
    EXPECT_TRUE(is_blank(""));
    EXPECT_TRUE(is_blank(" \t\n\u00a0\u3000"));
    EXPECT_FALSE(is_blank(" a "));
    // U+200B has no width but is not white space in Unicode, so neither is_blank nor
    // trim_white_space treats it so.
    EXPECT_FALSE(is_blank("\u200b"));
    EXPECT_TRUE(is_white_space(U'\u3000'));
    // U+0085 is a control character and white space at once.
    EXPECT_TRUE(is_white_space(U'\u0085'));
    EXPECT_FALSE(is_white_space(U'\u200b'));
}

TEST(Identifiers, IdTokensAndTrimming) {
    EXPECT_TRUE(is_id_token("a"));
    EXPECT_TRUE(is_id_token("9_a-b"));
    EXPECT_TRUE(is_id_token(std::string(128, 'x')));
    EXPECT_FALSE(is_id_token(std::string(129, 'x')));
    EXPECT_FALSE(is_id_token(""));
    // A hyphen or underscore may follow but not lead.
    EXPECT_FALSE(is_id_token("-a"));
    EXPECT_FALSE(is_id_token("_a"));
    EXPECT_FALSE(is_id_token("a/b"));
    EXPECT_FALSE(is_id_token("a.b"));
    EXPECT_EQ(trim_white_space(" \t a b\u3000\n"), "a b");
    EXPECT_EQ(trim_white_space("\u00a0\u00e9\u00a0"), "\u00e9");
    EXPECT_EQ(trim_white_space(" \u2003 "), "");
    EXPECT_EQ(trim_white_space("\u200bx"), "\u200bx");
}

}  // namespace
}  // namespace vantor::text
