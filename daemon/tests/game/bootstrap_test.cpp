// The bootstrap object of a hosted game, with and without the build's pin.

#include "game/bootstrap.h"

#include <gtest/gtest.h>

namespace vantor::game {
namespace {

// A complete source without a pin and with the refusal flag off, so a test changes only what it is
// about.
BootstrapSource source() {
    return BootstrapSource{"game_1", "build_1", "rel_1", "Sample Game", "ab12", "hosted", false, std::nullopt};
}
// The hash has 64 characters; the cases below refuse 63 and 65.
CompatibilityPin pin() { return CompatibilityPin{"cmp_1", std::string(64, 'a'), "3"}; }

// The first two checks compare the whole text, so the order of the members counts as well as their
// values.
TEST(Bootstrap, SevenTextsAndTheVersionWithoutAPinAndTheirThreeWithOne) {
    auto plain = bootstrap_object(source());
    ASSERT_TRUE(plain);
    EXPECT_EQ(json::to_text(*plain),
              R"({"interface_version":6,"game_id":"game_1","build_id":"build_1","game_display_name":"Sample Game",)"
              R"("artifact_sha256":"ab12","execution_mode":"hosted","release_id":"rel_1"})");
    // Empty texts stay in the object as empty members and refuse nothing, unlike the empty texts
    // of a pin further down.
    BootstrapSource empty = source();
    empty.title = empty.client_digest = empty.execution_mode = empty.release_id = "";
    EXPECT_EQ(json::to_text(*bootstrap_object(empty)),
              R"({"interface_version":6,"game_id":"game_1","build_id":"build_1","game_display_name":"",)"
              R"("artifact_sha256":"","execution_mode":"","release_id":""})");
    BootstrapSource pinned = source();
    pinned.pin = pin();
    auto with_pin = bootstrap_object(pinned);
    ASSERT_TRUE(with_pin);
    // The seven members of the plain object and three from the pin make ten.
    EXPECT_EQ(with_pin->as_object().size(), 10u);
    EXPECT_EQ(with_pin->find("schema_hash")->as_string(), std::string(64, 'a'));
}

// Each case spoils a valid pin in one way or sets the flag beside it, and all end in the same
// problem.
TEST(Bootstrap, AMalformedOrRefusedPinIsAnInvalidRelease) {
    struct Case {
        std::string name;
        void (*change)(BootstrapSource&);
    } cases[] = {
        {"63-character hash", [](BootstrapSource& s) { s.pin->schema_hash.pop_back(); }},
        {"65-character hash", [](BootstrapSource& s) { s.pin->schema_hash.push_back('a'); }},
        {"empty composition", [](BootstrapSource& s) { s.pin->composition_id.clear(); }},
        {"empty protocol", [](BootstrapSource& s) { s.pin->protocol_version.clear(); }},
        {"flag set", [](BootstrapSource& s) { s.pin_refused = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BootstrapSource s = source();
        // The pin must be in place before change runs, since four of the changes reach through
        // s.pin.
        s.pin = pin();
        c.change(s);
        auto built = bootstrap_object(s);
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error(), library::Problem::invalid_release);
    }
    // The flag alone refuses nothing.
    BootstrapSource flagged = source();
    flagged.pin_refused = true;
    EXPECT_TRUE(bootstrap_object(flagged));
}

}  // namespace
}  // namespace vantor::game
