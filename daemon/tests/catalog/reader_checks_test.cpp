/*
 * Runs the catalogue's text, date, digest, handle and image-path checks on fixed strings, with no
 * client and no network. Most cases sit in pairs on either side of a limit, so a changed bound
 * fails one of the two. The checks share no state and can run in any order.
 */
#include "catalog/checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::catalog {
namespace {

TEST(ReaderChecks, LabelsAndTexts) {
    EXPECT_EQ(clean_label("  Mia  "), "Mia");
    EXPECT_EQ(clean_label(std::string(200, 'a')), std::string(200, 'a'));
    // The bound is 200: one character more refuses the label instead of cutting it, whereas
    // clean_text cuts.
    EXPECT_EQ(clean_label(std::string(201, 'a')), std::nullopt);
    EXPECT_EQ(clean_label("a\tb"), std::nullopt);
    // The two bytes are UTF-8 for the control character U+0085. The literal is split because
    // "\x85b" would read the b as another hex digit.
    EXPECT_EQ(clean_label("a\xC2\x85"
                          "b"),
              std::nullopt);
    EXPECT_EQ(clean_label("   "), std::nullopt);
    EXPECT_EQ(clean_text("a\nb", 10), "a\nb");
    EXPECT_EQ(clean_text("a\rb", 10), std::nullopt);
    EXPECT_EQ(clean_text("elephant", 5), "eleph");
    // The limit counts code points, not bytes: the four-byte emoji counts as one, so a limit of 2
    // keeps it and the "a".
    EXPECT_EQ(clean_text("\xF0\x9F\x98\x80"
                         "ab",
                         2),
              "\xF0\x9F\x98\x80"
              "a");
}

TEST(ReaderChecks, EditedAndDigests) {
    EXPECT_FALSE(was_edited("2025-01-01T00:00:00Z", "2025-01-01T00:01:00Z"));
    // A gap of exactly one minute is no edit; one millisecond more is.
    EXPECT_TRUE(was_edited("2025-01-01T00:00:00Z", "2025-01-01T00:01:00.001Z"));
    EXPECT_FALSE(was_edited("2025-01-01T00:01:00Z", "2025-01-01T00:00:00Z"));
    EXPECT_FALSE(was_edited("soon", "2025-01-01T00:09:00Z"));
    EXPECT_FALSE(was_edited("2025-01-01T00:00:00Z", std::nullopt));
    EXPECT_TRUE(is_sha256_hex(std::string(64, 'f')));
    EXPECT_FALSE(is_sha256_hex(std::string(64, 'F')));
    EXPECT_FALSE(is_sha256_hex(std::string(63, 'f')));
    EXPECT_FALSE(is_sha256_hex(std::string(65, 'f')));
    EXPECT_TRUE(is_valid_handle("a_1"));
    EXPECT_FALSE(is_valid_handle("ab"));
    EXPECT_FALSE(is_valid_handle("Abc"));
}

TEST(ReaderChecks, ImagePaths) {
    const std::string game = "/v1/store/games/g/publications/p/images/i/variants/";
    EXPECT_TRUE(is_game_image_path(game + "512"));
    EXPECT_FALSE(is_game_image_path(game + "256"));
    EXPECT_FALSE(is_game_image_path(game + "512/"));
    EXPECT_TRUE(is_idea_image_path("/v1/ideas/i/images/x"));
    EXPECT_FALSE(is_idea_image_path("/v1/ideas/" + std::string(161, 'i') + "/images/x"));
    EXPECT_EQ(me_image_path("/v1/me/store/games/g/publications/p/images/i/variants/1920"),
              "/v1/store/games/g/publications/p/images/i/variants/1920");
    EXPECT_EQ(me_image_path("/v1/me/ideas/i/images/x"), std::nullopt);
}

}  // namespace
}  // namespace vantor::catalog
