/*
 * Covers the way from a deep link's text to a Link, the building of create-page addresses from a
 * prompt, and the JSON form of Link records. Parsing results are turned into JSON by describe, so
 * one table can compare links of different kinds with refusals. Prompts and links are refused with
 * an empty optional, whereas reading Link JSON gives an error with a message. The record tests use
 * the content dialect for reading and the plain writer for output.
 */
#include "environment/deep_link.h"

#include <gtest/gtest.h>

#include "json/codec.h"

namespace vantor::environment {
namespace {

using environment::Link;
namespace link = environment::link;

// Gives refusals a text of their own. "none" is not valid JSON, so it cannot be confused with a
// written Link.
std::string describe(const std::optional<Link>& l) { return l ? json::to_json(*l) : "none"; }

TEST(DeepLinks, RoutesAndRefusals) {
    struct Case {
        std::string text;
        std::string link;  // the Link's JSON, or "none"
    };
    // The scheme ignores case, but the route after it does not: Library is refused. Game ids may
    // have up to 128 characters and cannot consist of dots alone; percent escapes and spaces are
    // refused, not decoded. Handles run from 3 to 24 characters, start with a letter and have no
    // capitals. A trailing slash, query, fragment, port or user name also makes a link invalid.
    // Some routes, such as party, work with or without an id, while game and invite need one.
    const std::vector<Case> cases{
        {"vantor-desktop://library", R"({"kind":"page","page":"library"})"},
        {"VANTOR-DESKTOP://library", R"({"kind":"page","page":"library"})"},
        {"vantor-desktop://library/", "none"},
        {"vantor-desktop://Library", "none"},
        {"vantor-desktop://inbox", R"({"kind":"page","page":"inbox"})"},
        {"vantor-desktop://home/x", "none"},
        {"vantor-desktop://game/abc_1.2-x~y", R"({"kind":"game","game":"abc_1.2-x~y"})"},
        {"vantor-desktop://game/...", "none"},
        {"vantor-desktop://game/..", "none"},
        {"vantor-desktop://game/a%20b", "none"},
        {"vantor-desktop://game/a b", "none"},
        {"vantor-desktop://game/" + std::string(128, 'g'),
         R"({"kind":"game","game":")" + std::string(128, 'g') + "\"}"},
        {"vantor-desktop://game/" + std::string(129, 'g'), "none"},
        {"vantor-desktop://game/a/b", "none"},
        {"vantor-desktop://game", "none"},
        {"vantor-desktop://invite", "none"},
        {"vantor-desktop://invite/inv-1", R"({"kind":"invite","invitationId":"inv-1"})"},
        {"vantor-desktop://profile/ab", "none"},
        {"vantor-desktop://profile/1abc", "none"},
        {"vantor-desktop://profile/" + std::string(24, 'p'),
         R"({"kind":"profile","handle":")" + std::string(24, 'p') + "\"}"},
        {"vantor-desktop://profile/" + std::string(25, 'p'), "none"},
        {"vantor-desktop://profile/Abc", "none"},
        {"vantor-desktop://settings", R"({"kind":"settings"})"},
        {"vantor-desktop://settings/storage", R"({"kind":"settings","section":"storage"})"},
        {"vantor-desktop://settings/privacy", "none"},
        {"vantor-desktop://mods", R"({"kind":"page","page":"mods"})"},
        {"vantor-desktop://mods/quillrock", R"({"kind":"mod","slug":"quillrock"})"},
        {"vantor-desktop://mods/other", "none"},
        {"vantor-desktop://party", R"({"kind":"page","page":"party"})"},
        {"vantor-desktop://party/p1", R"({"kind":"party","partyId":"p1"})"},
        {"vantor-desktop://messages/player-9", R"({"kind":"conversation","playerId":"player-9"})"},
        {"vantor-desktop://home?x=1", "none"},
        {"vantor-desktop://home#x", "none"},
        {"vantor-desktop://home:8080", "none"},
        {"vantor-desktop://user@home", "none"},
        {"vantor-desktop:home", "none"},
        {"vantor-desktop-staging://home", "none"},
        {"https://home", "none"},
        {"vantor-desktop://nowhere", "none"},
        {"vantor-desktop://" + std::string(497, 'h'), "none"},
        {"vantor-desktop://game/" + std::string(491, 'g'), "none"},  // 513 bytes
    };
    for (const auto& c : cases) EXPECT_EQ(describe(parse_deep_link(Environment::production, c.text)), c.link) << c.text;
    // Each environment answers to its own scheme only, so two installed builds do not take each
    // other's links.
    EXPECT_EQ(describe(parse_deep_link(Environment::staging, "vantor-desktop-staging://home")),
              R"({"kind":"page","page":"home"})");
    EXPECT_EQ(describe(parse_deep_link(Environment::staging, "vantor-desktop://home")), "none");
}

TEST(CreateLinks, PromptsAreTrimmedCheckedAndEncoded) {
    const std::string page(kCreatePageUrl);
    // A prompt that is blank after trimming gives the bare page, without an empty prompt
    // parameter.
    EXPECT_EQ(create_link("   "), page);
    EXPECT_EQ(create_link(""), page);
    // Traced: the outer spaces go, inner spaces become +, & becomes %26 so that it cannot start a
    // new parameter, and the line break becomes %0A.
    EXPECT_EQ(create_link("  a racing game & more\nwith cats "), page + "?prompt=a+racing+game+%26+more%0Awith+cats");
    // The encoding works on UTF-8 bytes, so the two-byte é gives two escapes.
    EXPECT_EQ(create_link("caf\xc3\xa9"), page + "?prompt=caf%C3%A9");
    // Unicode white space at the ends goes too (U+00A0, U+3000, U+0085).
    EXPECT_EQ(create_link("\xc2\xa0"
                          "cats\xe3\x80\x80\xc2\x85"),
              page + "?prompt=cats");
    // Control characters inside the text refuse the whole prompt instead of being dropped. The
    // line break accepted above is an exception.
    EXPECT_EQ(create_link("a\tb"), std::nullopt);
    EXPECT_EQ(create_link("a\x7f"), std::nullopt);
    EXPECT_EQ(create_link("a\xc2\x85"
                          "b"),
              std::nullopt);  // U+0085 inside
    std::string long_prompt;
    // Two-byte characters show that the limit is not 8000 bytes: this prompt has 16000 and passes,
    // but one more character is refused.
    for (int i = 0; i < 8000; ++i) long_prompt += "\xc3\xa9";  // 8000 characters, 16000 bytes
    EXPECT_TRUE(create_link(long_prompt).has_value());
    EXPECT_EQ(create_link(long_prompt + "e"), std::nullopt);
}

TEST(LinkRecords, WrittenAndReadAsTheFrontendSeesThem) {
    // An unset section is left out when writing, not written as null.
    EXPECT_EQ(json::to_json(Link{link::Settings{}}), R"({"kind":"settings"})");
    EXPECT_EQ(json::to_json(Link{link::Settings{environment::SettingsSection::storage}}),
              R"({"kind":"settings","section":"storage"})");
    EXPECT_EQ(json::to_json(Link{link::PrivateTest{7}}), R"({"kind":"private_test","requestId":7})");
    const json::ReadOptions content{.dialect = &json::kContentDialect};
    // Null and absent mean the same when reading, so both give Settings without a section.
    EXPECT_EQ(json::read_text<Link>(R"({"kind":"settings","section":null})", content).value(), Link{link::Settings{}});
    // The array form carries the kind first and the fields after it; the optional section may be
    // missing.
    EXPECT_EQ(json::read_text<Link>(R"(["settings"])", content).value(), Link{link::Settings{}});
    // The kind may come last, and a field the chosen variant does not have, such as slug, is
    // ignored.
    EXPECT_EQ(json::read_text<Link>(R"({"slug":"x","game":"g","kind":"game"})", content).value(),
              Link{link::Game{"g"}});
    EXPECT_EQ(json::read_text<Link>(R"({"kind":"private_test","requestId":"7"})", content).error().message,
              "invalid type: string \"7\", expected u64");
    EXPECT_EQ(json::read_text<Link>(R"({"kind":"Game","game":"g"})", content).error().message,
              "unknown variant `Game`, expected one of `private_test`, `game`, `mod`, `invite`, `party`, `profile`, "
              "`page`, `settings`, `conversation`");
    // The count excludes the kind, so an array holding nothing else has length 0 where Game needs
    // 1.
    EXPECT_EQ(json::read_text<Link>(R"(["game"])", content).error().message,
              "invalid length 0, expected struct variant Link::Game with 1 element");
    // The link is decoded as a nested record with the same dialect.
    auto nav = json::read_text<environment::Navigation>(
        R"({"requestId":"nav_0123456789abcdef0123456789abcdef","link":{"kind":"settings"}})", content);
    ASSERT_TRUE(nav.has_value());
    EXPECT_EQ(nav->link, Link{link::Settings{}});
}

}  // namespace
}  // namespace vantor::environment
