/*
 * Checks what a private test version passes through: the spelling of its token, the link that
 * carries it, the rules on its record, its JSON form, and whether a release is the one asked for.
 * Every test calls plain functions on fixed input, and the current time is passed in, so results
 * do not depend on the day. The functions answer in different senses: token and link give nullopt
 * when refused, the record check gives a value when something is wrong, and the scope check gives
 * true when the release differs.
 */
#include "private_version/private_versions.h"

#include <gtest/gtest.h>

#include "environment/environment.h"
#include "json/codec.h"

namespace vantor::private_version {
namespace {

using environment::Environment;

const std::string kToken = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";  // bytes 0..31

// An accepted token comes back unchanged. 43 characters carry 258 bits for 256 bits of data, so
// the last two must be zero, or several spellings would mean the same bytes.
TEST(TestTokens, CanonicalUrlSafeBase64OfThirtyTwoBytes) {
    EXPECT_EQ(validate_test_token(kToken), kToken);
    // Wrong lengths, characters outside the URL-safe alphabet, padding, spaces and an empty
    // string. In the one ending in 9 only the spare bits are wrong: 8 stands for 60, binary
    // 111100, and 9 for 61, binary 111101.
    const std::vector<std::string> refused{kToken.substr(0, 42),
                                           kToken + "A",
                                           "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh+",
                                           "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh/",
                                           "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh9",  // bits left over
                                           "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdH=8",
                                           std::string(43, ' '),
                                           ""};
    for (const auto& token : refused) EXPECT_EQ(validate_test_token(token), std::nullopt) << token;
    // What libsodium's own decoder makes of the accepted token.
    EXPECT_EQ(validate_test_token("-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_0"),
              "-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_0");
}

TEST(TestLinks, BothFormsForTheBuildsEnvironment) {
    // Asked of the environment code instead of written out, so the test follows the origin that
    // code gives.
    const std::string web = std::string(environment::website_origin(Environment::production));
    EXPECT_EQ(parse_test_link(Environment::production, "vantor-desktop://test#token=" + kToken), kToken);
    EXPECT_EQ(parse_test_link(Environment::production, web + "/test#token=" + kToken), kToken);
    // Each environment has a scheme of its own, so a production link is refused by a staging build
    // even though its token is good.
    EXPECT_EQ(parse_test_link(Environment::staging, "vantor-desktop://test#token=" + kToken), std::nullopt);
    EXPECT_EQ(parse_test_link(Environment::staging, "vantor-desktop-staging://test#token=" + kToken), kToken);
    // One character too many refuses the whole link; the token is not cut to its first 43
    // characters.
    EXPECT_EQ(parse_test_link(Environment::production, web + "/test#token=" + kToken + "x"), std::nullopt);
    EXPECT_EQ(parse_test_link(Environment::production, web + "/other#token=" + kToken), std::nullopt);
    EXPECT_EQ(parse_test_link(Environment::production, "vantor-desktop://library"), std::nullopt);
}

// A record that passes each rule in production, for tests to change one field at a time. The
// minimum age is left unset, which is allowed, and the expiry is one second after the time the
// rule test uses.
private_version::Version sound_version() {
    private_version::Version v;
    v.environment_id = "env_production";
    v.game_id = "game-1";
    v.release_id = "rel_2";
    v.game_name = "Quill Rock";
    v.creator_id = "creator";
    v.targets = {Target{"windows", "1.0.0"}};
    v.expires_at = json::DateTime(2'000'000'000, 0);
    return v;
}

TEST(PrivateVersions, EveryRuleInItsTurn) {
    const json::DateTime now(1'999'999'999, 0);
    auto check = [&](const private_version::Version& v) {
        return check_private_version_at(v, Environment::production, now).has_value() ? "invalid" : "sound";
    };
    // The starting record has to pass, or an "invalid" below would say nothing about the field
    // that was changed.
    EXPECT_STREQ(check(sound_version()), "sound");
    struct Case {
        const char* name;
        void (*change)(private_version::Version&);
        const char* expected;
    };
    // Limits are tested from both sides where it matters: a name of 480 bytes passes and 481
    // fails, age 16 passes and 17 fails. A version expiring exactly now has expired already, while
    // one second more is enough. Lengths count bytes, not characters.
    const std::vector<Case> cases{
        {"staging environment", [](auto& v) { v.environment_id = "env_staging"; }, "invalid"},
        {"expires now", [](auto& v) { v.expires_at = json::DateTime(1'999'999'999, 0); }, "invalid"},
        {"expires a second later", [](auto& v) { v.expires_at = json::DateTime(2'000'000'000, 0); }, "sound"},
        {"game id with a dot", [](auto& v) { v.game_id = "a.b"; }, "invalid"},
        {"empty release id", [](auto& v) { v.release_id = ""; }, "invalid"},
        {"129-byte creator id", [](auto& v) { v.creator_id = std::string(129, 'c'); }, "invalid"},
        {"480-byte name", [](auto& v) { v.game_name = std::string(480, 'n'); }, "sound"},
        {"481-byte name", [](auto& v) { v.game_name = std::string(481, 'n'); }, "invalid"},
        {"name with a line feed", [](auto& v) { v.game_name = "a\nb"; }, "invalid"},
        {"name with U+0085", [](auto& v) { v.game_name = "a\xc2\x85"; }, "invalid"},
        {"minimum age 16", [](auto& v) { v.minimum_age = 16; }, "sound"},
        {"minimum age 17", [](auto& v) { v.minimum_age = 17; }, "invalid"},
        {"minimum age 0", [](auto& v) { v.minimum_age = 0; }, "invalid"},
        {"no targets", [](auto& v) { v.targets.clear(); }, "sound"},
        {"seven targets",
         [](auto& v) {
             v.targets.assign(7, Target{"web", "1"});
         },
         "invalid"},
        {"windows twice",
         [](auto& v) {
             // The versions differ, so the platform name alone makes it a duplicate.
             v.targets = {Target{"windows", "1"}, Target{"windows", "2"}};
         },
         "invalid"},
        {"Windows",
         [](auto& v) {
             // Platform names are compared with their case.
             v.targets = {Target{"Windows", "1"}};
         },
         "invalid"},
        {"six platforms",
         [](auto& v) {
             // Six different platforms pass, in no particular order.
             v.targets = {Target{"ios", "1"},   Target{"web", "1"},     Target{"linux", "1"},
                          Target{"macos", "1"}, Target{"android", "1"}, Target{"windows", "1"}};
         },
         "sound"},
        {"257-byte target version",
         [](auto& v) {
             v.targets = {Target{"web", std::string(257, 'v')}};
         },
         "invalid"},
    };
    for (const auto& c : cases) {
        // A new record for every case, so that changes do not add up.
        auto v = sound_version();
        c.change(v);
        EXPECT_STREQ(check(v), c.expected) << c.name;
    }
    // The environment id that production refused passes here: it has to match the build and is not
    // bad in itself.
    auto staging = sound_version();
    staging.environment_id = "env_staging";
    EXPECT_FALSE(check_private_version_at(staging, Environment::staging, now).has_value());
}

TEST(PrivateVersions, RecordsReadAndWriteAsTheProtocolCarriesThem) {
    auto v = sound_version();
    std::string text = json::to_json(v);
    // The whole text is compared, so key order counts too. An unset age is written as null and not
    // left out, and 2'000'000'000 seconds after the epoch is 2033-05-18T03:33:20Z.
    EXPECT_EQ(text,
              R"({"environmentId":"env_production","gameId":"game-1","releaseId":"rel_2","gameName":"Quill Rock",)"
              R"("creatorId":"creator","minimumAge":null,"targets":[{"platform":"windows","version":"1.0.0"}],)"
              R"("expiresAt":"2033-05-18T03:33:20Z"})");
    EXPECT_EQ(json::read_text<private_version::Version>(text).value(), v);
    // An age of 256 already fails while reading, before the record check could apply its own
    // limit.
    EXPECT_FALSE(json::read_text<private_version::Version>(
                     R"({"environmentId":"e","gameId":"g","releaseId":"r","gameName":"n","creatorId":"c",)"
                     R"("minimumAge":256,"targets":[],"expiresAt":"2033-05-18T03:33:20Z"})")
                     .has_value());
}

TEST(PrivateScope, OnlyTheRequestedPrivateReleaseOfThisEnvironment) {
    const ReleaseScope release{"rel-1", "env_production", "private"};
    // With no release asked for, nothing can differ, even for a public release of another
    // environment.
    EXPECT_FALSE(
        private_scope_differs(std::nullopt, ReleaseScope{"x", "env_staging", "public"}, Environment::production));
    EXPECT_FALSE(private_scope_differs("rel-1", release, Environment::production));
    // Ids are compared exactly, capitals included.
    EXPECT_TRUE(private_scope_differs("REL-1", release, Environment::production));
    EXPECT_TRUE(
        private_scope_differs("rel-1", ReleaseScope{"rel-1", "env_production", "public"}, Environment::production));
    EXPECT_TRUE(
        private_scope_differs("rel-1", ReleaseScope{"rel-1", "env_staging", "private"}, Environment::production));
    // A staging build asks for its own environment's releases.
    EXPECT_FALSE(private_scope_differs("rel-1", ReleaseScope{"rel-1", "env_staging", "private"}, Environment::staging));
    // The same id and release as in the match above; only the build's environment has changed.
    EXPECT_TRUE(private_scope_differs("rel-1", release, Environment::staging));
}

}  // namespace
}  // namespace vantor::private_version
