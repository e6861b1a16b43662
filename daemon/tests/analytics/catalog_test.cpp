// The embedded catalogue: loading, the checks and their texts, sampling.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analytics/catalog.h"
#include "json/value.h"

namespace vantor::analytics {
namespace {

// Wraps the text as a JSON string whatever it spells, so s("true") stays a string and is refused
// where a boolean is declared.
json::Value s(std::string text) { return json::Value(std::move(text)); }

// One call of check_event and its outcome. The surface comes last with a default, so that a case
// names it only when the event is sent from somewhere other than windows.
struct CheckCase {
    std::string event;
    Properties properties;
    std::string expected;  // empty: passes
    std::string surface = "windows";
};

TEST(Catalog, EmbeddedDocumentLoads) {
    const EventCatalog& catalog = embedded_catalog();
    EXPECT_EQ(catalog.events.size(), 40u);
    EXPECT_EQ(catalog.screens.size(), 18u);
    EXPECT_EQ(catalog.never_send.size(), 30u);
    EXPECT_EQ(catalog.stamped.size(), 11u);
    // Compares addresses, not contents: repeated calls must hand out the same object rather than
    // equal copies.
    EXPECT_EQ(&catalog, &embedded_catalog());
}

TEST(Catalog, ChecksInOrderWithTheirTexts) {
    // "game_" plus 64 characters is the longest id the cases let through. One more character
    // fails, and so does "game_" with nothing after it.
    std::string g64 = "game_" + std::string(64, 'a');
    // The texts are compared whole, so a changed wording fails here too. Two refusals are easy to
    // confuse: email and platform "may not be sent", while a merely unknown name such as colour
    // "is not declared". Where a case has two undeclarable names, aaa and url, the one text
    // returned names aaa.
    std::vector<CheckCase> cases{
        {"app_opened", {}, "app_opened.launch_source is required"},
        {"app_opened", {{"launch_source", s("icon")}}, ""},
        {"app_opened", {{"launch_source", s("desk")}}, "app_opened.launch_source has an invalid value"},
        {"sign_in_started", {{"method", s("email")}}, "sign_in_started may not be sent from windows"},
        {"sign_in_started", {{"method", s("email")}}, "", "web"},
        {"no_such_event", {}, "no_such_event is not in the catalog"},
        {"game_viewed", {{"game_id", s("game_1")}, {"source", s("home")}}, ""},
        {"game_viewed",
         {{"game_id", s("game_1")}, {"source", s("home")}, {"email", s("a@b.c")}},
         "game_viewed.email may not be sent"},
        {"game_viewed",
         {{"game_id", s("game_1")}, {"source", s("home")}, {"platform", s("windows")}},
         "game_viewed.platform may not be sent"},
        {"game_viewed",
         {{"game_id", s("game_1")}, {"source", s("home")}, {"colour", s("x")}},
         "game_viewed.colour is not declared"},
        {"game_viewed",
         {{"game_id", s("game_1")}, {"source", s("home")}, {"aaa", s("x")}, {"url", s("y")}},
         "game_viewed.aaa is not declared"},
        {"game_saved", {{"game_id", s("game_1")}, {"saved", s("true")}}, "game_saved.saved has an invalid value"},
        {"game_saved", {{"game_id", s("game_1")}, {"saved", json::Value(false)}}, ""},
        {"game_viewed", {{"game_id", s("game_")}, {"source", s("home")}}, "game_viewed.game_id has an invalid value"},
        {"game_viewed", {{"game_id", s(g64 + "a")}, {"source", s("home")}}, "game_viewed.game_id has an invalid value"},
        {"game_viewed", {{"game_id", s(g64)}, {"source", s("home")}}, ""},
        // $ is the very end: no trailing line break passes.
        {"game_viewed",
         {{"game_id", s("game_1\n")}, {"source", s("home")}},
         "game_viewed.game_id has an invalid value"},
        {"game_viewed",
         {{"game_id", json::Value::from_u64(1)}, {"source", s("home")}},
         "game_viewed.game_id has an invalid value"},
        {"$screen", {{"$screen_name", s("home")}}, ""},
        {"$screen", {{"$screen_name", s("attic")}}, "$screen.$screen_name has an invalid value"},
        {"error_shown",
         {{"area", s("app")}, {"code", s("Bad")}, {"recoverable", json::Value(true)}},
         "error_shown.code has an invalid value"},
        {"error_shown",
         {{"area", s("app")}, {"code", s("a" + std::string(47, 'b'))}, {"recoverable", json::Value(true)}},
         ""},
        {"error_shown",
         {{"area", s("app")}, {"code", s("a" + std::string(48, 'b'))}, {"recoverable", json::Value(true)}},
         "error_shown.code has an invalid value"},
        {"game_crashed",
         {{"game_id", s("game_1")}, {"status", s("exit_code_0xc0000005")}, {"code", s("0xC0000005")}},
         ""},
        {"game_crashed",
         {{"game_id", s("game_1")}, {"status", s("exit_code_0xC0000005")}},
         "game_crashed.status has an invalid value"},
    };
    // A case that should fail but passes is compared as "passed", because error() may only be read
    // from a result that holds one. The failure then shows both texts.
    for (const auto& c : cases) {
        auto checked = embedded_catalog().check_event(c.event, c.surface, c.properties);
        if (c.expected.empty())
            EXPECT_TRUE(checked) << c.event << ": " << checked.error();
        else
            EXPECT_EQ(checked ? std::string("passed") : checked.error(), c.expected) << c.event;
    }
}

TEST(Catalog, LoaderRules) {
    // The first two cases fix the exact text, for a document without events and for an event
    // without properties. Broken JSON only has to fail, and an unclosed group in a pattern has to
    // report an offset.
    EXPECT_EQ(parse_catalog("{}").error(), "no events");
    EXPECT_EQ(parse_catalog(R"({"events":{"e":{}}})").error(), "no properties");
    EXPECT_FALSE(parse_catalog("{"));
    EXPECT_NE(parse_catalog(R"({"events":{"e":{"properties":{"p":{"pattern":"("}}}}})").error().find("offset"),
              std::string::npos);
    // Own members win over the ref; enum only on strings; an enum that is no
    // array refuses everything; a pattern of another type is none.
    auto catalog = parse_catalog(R"({"values":{"v":{"type":"string","enum":["a"],"required":true}},
        "events":{"e":{"surfaces":["windows",1],"properties":{
          "p":{"ref":"v","enum":["b"]},"q":{"type":"boolean","enum":[true]},"r":{"type":"string","enum":"x"},
          "t":{"pattern":7,"required":"yes"}}}}})");
    // Stops the test here on failure, since the lambda below dereferences the catalogue.
    ASSERT_TRUE(catalog) << catalog.error();
    // Fixes the event and surface and turns a pass into an empty string, so each rule below is one
    // comparison. The surfaces list also holds the number 1, which neither stops the load nor
    // hides "windows".
    auto check = [&](Properties p) {
        auto r = catalog->check_event("e", "windows", p);
        return r ? std::string() : r.error();
    };
    // p takes type and required from v, but its own enum ["b"] replaces ["a"]: b passes, a is
    // refused, and leaving p out is still an error. This pass also shows that t may be absent, as
    // "yes" does not count as a true required.
    EXPECT_EQ(check({{"p", s("b")}}), "");
    EXPECT_EQ(check({{"p", s("a")}}), "e.p has an invalid value");
    EXPECT_EQ(check({}), "e.p is required");
    // false is not in q's enum [true] and passes all the same, because the enum is ignored on a
    // boolean.
    EXPECT_EQ(check({{"p", s("b")}, {"q", json::Value(false)}}), "");
    // r's enum is the bare string "x", so even the value x is refused.
    EXPECT_EQ(check({{"p", s("b")}, {"r", s("x")}}), "e.r has an invalid value");
    EXPECT_EQ(check({{"p", s("b")}, {"t", s("anything")}}), "");
}

TEST(Catalog, FnvVectorsOfTheSamplingBlock) {
    struct Vector {
        std::string id;
        std::uint32_t bucket;
    };
    // The hash modulo 10000 gives a bucket from 0 to 9999. The last id ends in the bytes C3 A9,
    // both above 7F: hashing them as sign-extended chars instead of unsigned bytes would give
    // another bucket.
    for (const auto& v : std::vector<Vector>{{"", 6261},
                                             {"a", 2220},
                                             {"vantor", 8287},
                                             {"019a2b3c-4d5e-7f60-8a9b-0c1d2e3f4a5b", 4179},
                                             {"QmFzZTY0SW5zdGFsbGF0aW9uSWQ", 1129},
                                             {"install-\xC3\xA9", 4239}})
        EXPECT_EQ(fnv1a(v.id) % 10000, v.bucket) << v.id;
    // The document's own vectors agree.
    auto document = json::parse_tree(embedded_catalog_text());
    // Reads the vectors from the embedded text itself, so the table above and the document are
    // both held against the same fnv1a.
    for (const auto& v : document->find("sampling")->find("vectors")->as_array())
        EXPECT_EQ(fnv1a(v.find("id")->as_string()) % 10000, v.find("bucket")->as_number().u);
}

}  // namespace
}  // namespace vantor::analytics
