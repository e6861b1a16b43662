// The update checker's rules as tables: the manifest, required offers,
// highlights, the check schedule on a given clock and the page's view.

#include <gtest/gtest.h>

#include "json/value.h"
#include "native/app_context.h"
#include "native/update/rules.h"

namespace vantor::ui::update {
namespace {

// The result is dereferenced without a check, so this is only for text known to be valid JSON.
json::Value parse(std::string_view text) { return *json::parse_content(text); }

// Build metadata takes part in the order here, although Semantic Versioning ignores it for
// precedence: 1.0.0 ranks below 1.0.0+build.1, and that below +build.2. Numeric parts compare as
// numbers, so beta.2 comes before beta.11 and 1.2.0 before 1.10.0.
TEST(UpdateRules, PrecedenceFollowsSemanticVersions) {
    // Each version ranks below the next.
    const std::string_view ordered[] = {
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
        "1.0.0",       "1.0.0+build.1", "1.0.0+build.2",    "1.0.1",      "1.2.0",        "1.10.0",        "2.0.0"};
    // The bound i + 1 keeps the right-hand neighbour inside the array: 14 versions give 13 pairs.
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        auto a = *parse_semantic_version(ordered[i]);
        auto b = *parse_semantic_version(ordered[i + 1]);
        EXPECT_TRUE(compare_precedence(a, b) < 0) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_TRUE(compare_precedence(b, a) > 0) << ordered[i + 1] << " > " << ordered[i];
        EXPECT_TRUE(compare_precedence(a, a) == 0) << ordered[i];
    }
}

// An offer is required when "required" is the boolean true or when the running version ranks below
// a valid minimum. Values of the wrong type and a minimum such as "2" are ignored. A running
// version that cannot be read counts as below any valid minimum, but without a minimum it requires
// nothing.
TEST(UpdateRules, RequiredOffers) {
    const struct {
        std::string_view manifest, running;
        bool required;
    } cases[] = {
        {R"({"required":true})", "1.0.14", true},
        {R"({"required":false,"minimumRequiredVersion":"1.1.0"})", "1.0.14", true},
        {R"({"required":false,"minimumRequiredVersion":"1.0.14"})", "1.0.14", false},
        {R"({"required":"true"})", "1.0.14", false},
        {R"({"minimumRequiredVersion":2})", "1.0.14", false},
        {R"({"minimumRequiredVersion":"2"})", "1.0.14", false},
        {R"({"minimumRequiredVersion":"1.0.14"})", "1.0.14-beta.1", true},
        {R"({"minimumRequiredVersion":"1.0.14-beta.2"})", "1.0.14-beta.10", false},
        {R"({"minimumRequiredVersion":"1.0.14+b2"})", "1.0.14+b1", true},
        {R"({"minimumRequiredVersion":"1.0.14+b1"})", "1.0.14", true},
        {R"({"minimumRequiredVersion":"1.0.14"})", "1.0.14+b1", false},
        {R"({"minimumRequiredVersion":"1.0.0"})", "not a version", true},
        {R"({})", "not a version", false},
        {R"([true])", "1.0.14", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_required(parse(c.manifest), c.running), c.required) << c.manifest << " on " << c.running;
}

// 0.0.0 and 0.0.0-dev are well-formed versions and still do not check, while 0.0.1 does. Text that
// is no full three-part version, such as 1.0 or v1.0.0, does not check either.
TEST(UpdateRules, OnlyProperVersionsCheck) {
    const std::pair<std::string_view, bool> cases[] = {
        {"1.0.14", true},     {"0.0.1", true}, {"0.1.0", true},   {"0.0.0", false},
        {"0.0.0-dev", false}, {"1.0", false},  {"v1.0.0", false}, {"", false},
    };
    for (auto [version, check] : cases) EXPECT_EQ(should_check(version), check) << version;
}

TEST(UpdateRules, HighlightsKeepThreeShortNotes) {
    std::string long_note(81, 'x');
    // Of the eight entries, the empty one, the number and the 81-character note are dropped. "New
    // map" is trimmed and kept, then a and b fill the remaining places, and c is one too many.
    // Dropped entries do not use up a place.
    std::string text = R"({"highlights":["  New map  ","",7,")" + long_note + R"(","a","b","c"]})";
    EXPECT_EQ(highlights(parse(text)), (std::vector<std::string>{"New map", "a", "b"}));
    // 80 characters count as scalars, not bytes.
    std::string eighty;
    // Each é takes two bytes in UTF-8, so the note is 160 bytes long but exactly 80 scalars, which
    // is still allowed.
    for (int i = 0; i < 80; ++i) eighty += "é";
    EXPECT_EQ(highlights(parse(R"({"highlights":[")" + eighty + R"("]})")), std::vector<std::string>{eighty});
    EXPECT_TRUE(highlights(parse(R"({"highlights":"New map"})")).empty());
    EXPECT_TRUE(highlights(parse(R"({})")).empty());
    // The escapes reach the JSON parser as written and become a no-break space and an ideographic
    // space, so trimming has to cover more than ASCII blanks.
    EXPECT_EQ(highlights(parse(R"({"highlights":["\u00a0x\u3000"]})")), std::vector<std::string>{"x"});
}

TEST(UpdateRules, ScheduleOnAGivenClock) {
    using namespace std::chrono;
    // The rules get the time as an argument, so a fixed instant makes each row exact and no test
    // has to wait.
    const system_clock::time_point start{seconds(1'000'000)};
    // Without failures a forced check waits 60 s and a scheduled one 900 s. After failures both
    // wait equally long: 1800 s after one, 14400 s after four, and from five on 21600 s, where
    // doubling would give 28800. The UINT32_MAX row shows that the limit holds for a huge count
    // too. A last check that lies in the future, as after the clock was set back, makes a check
    // due at once.
    const struct {
        std::uint32_t failures;
        bool forced;
        std::int64_t after;
        bool due;
    } cases[] = {
        {0, true, 59, false},    {0, true, 60, true},
        {0, false, 60, false},   {0, false, 899, false},
        {0, false, 900, true},   {1, true, 60, false},
        {1, true, 1799, false},  {1, false, 1800, true},
        {1, true, 1800, true},   {4, false, 14399, false},
        {4, false, 14400, true}, {5, false, 21599, false},
        {5, true, 21600, true},  {UINT32_MAX, false, 21600, true},
        {0, false, -1, true},    {3, true, -3600, true},
    };
    for (const auto& c : cases) {
        Schedule schedule{start, c.failures};
        auto now = start + seconds(c.after);
        EXPECT_EQ(take_attempt(schedule, now, c.forced), c.due)
            << c.failures << " failures, forced " << c.forced << ", after " << c.after << " s";
        // Only a granted attempt moves last_check. If a refused one did so too, repeated asking
        // would push the next check further and further away.
        EXPECT_EQ(*schedule.last_check, c.due ? now : start);
    }
    // With no last check recorded, even an unforced attempt is due immediately.
    Schedule first;
    EXPECT_TRUE(take_attempt(first, start, false));
    EXPECT_EQ(first.last_check, start);
    // Part of a second does not count.
    Schedule fraction{start, 0};
    // 59.999 s counts as 59 whole seconds, one short of the 60 that a forced check needs.
    EXPECT_FALSE(take_attempt(fraction, start + milliseconds(59'999), true));
}

TEST(UpdateRules, FailuresCountAndSaturate) {
    Schedule schedule;
    note_attempt(schedule, false);
    note_attempt(schedule, false);
    EXPECT_EQ(schedule.failures, 2u);
    // One success clears the whole count, so the next wait is the normal one again.
    note_attempt(schedule, true);
    EXPECT_EQ(schedule.failures, 0u);
    // At the maximum the count has to stay put; wrapping round to 0 would end the long wait after
    // failures.
    schedule.failures = UINT32_MAX;
    note_attempt(schedule, false);
    EXPECT_EQ(schedule.failures, UINT32_MAX);
}

TEST(UpdateRules, ViewKeepsItsKeyOrder) {
    EXPECT_EQ(json::to_text(view_json(std::nullopt)), "null");
    UpdateView view{"1.1.0", {"New map"}, true, Phase::downloading, 512, std::nullopt};
    // Comparing the text and not the parsed value also fixes the order of the keys. An unknown
    // total is written as null and not left out.
    EXPECT_EQ(json::to_text(view_json(view)),
              R"({"version":"1.1.0","highlights":["New map"],"required":true,"phase":"downloading","received":512,)"
              R"("total":null})");
    view.phase = Phase::ready;
    view.total = 512;
    EXPECT_EQ(json::to_text(view_json(view)),
              R"({"version":"1.1.0","highlights":["New map"],"required":true,"phase":"ready","received":512,)"
              R"("total":512})");
    view.phase = Phase::failed;
    EXPECT_NE(json::to_text(view_json(view)).find(R"("phase":"failed")"), std::string::npos);
}

TEST(UpdateRules, ManifestNeedsThisPlatformOverHttps) {
    // Builds a manifest that is valid apart from the given URL, so a refusal of one of these can
    // only be due to the URL.
    auto entry = [](std::string_view url) {
        return R"({"version":"1.1.0","notes":"n","pub_date":"2026-12-01T00:00:00Z","platforms":{"linux-x86_64":)"
               R"({"url":")" +
               std::string(url) + R"(","signature":"c2ln"}}})";
    };
    auto good = parse_manifest(entry("https://downloads.vantor.test/v/1.1.0.tar.gz"));
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(good->version, "1.1.0");
    EXPECT_EQ(good->package_url, "https://downloads.vantor.test/v/1.1.0.tar.gz");
    EXPECT_EQ(good->signature, "c2ln");
    EXPECT_TRUE(is_newer(*good, "1.0.14"));
    // An equal version is not newer, so an installed update is not offered again.
    EXPECT_FALSE(is_newer(*good, "1.1.0"));
    EXPECT_FALSE(is_newer(*good, "1.2.0"));
    // A release ranks above its own release candidate, so someone running 1.1.0-rc.1 is offered
    // 1.1.0.
    EXPECT_TRUE(is_newer(*good, "1.1.0-rc.1"));
    // The scheme is in capitals and the slashes are missing. The URL is accepted and stored in its
    // normal form, so later code sees one spelling.
    auto lenient = parse_manifest(entry("HTTPS:downloads.vantor.test/v/1.1.0.tar.gz"));
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->package_url, "https://downloads.vantor.test/v/1.1.0.tar.gz");

    // The first three rows differ only in the URL: the wrong scheme or no URL at all. The others
    // have an incomplete version, another platform only, a missing or non-text signature, no
    // platforms, an array in place of the object, or JSON that breaks off.
    const std::string refused[] = {
        entry("http://downloads.vantor.test/v.tar.gz"),
        entry("file:///tmp/v.tar.gz"),
        entry("not a url"),
        R"({"version":"1.1","platforms":{"linux-x86_64":{"url":"https://a.test/p","signature":"c2ln"}}})",
        R"({"version":"1.1.0","platforms":{"windows-x86_64":{"url":"https://a.test/p","signature":"c2ln"}}})",
        R"({"version":"1.1.0","platforms":{"linux-x86_64":{"url":"https://a.test/p"}}})",
        R"({"version":"1.1.0","platforms":{"linux-x86_64":{"url":"https://a.test/p","signature":7}}})",
        R"({"version":"1.1.0"})",
        R"([])",
        R"({"version":)",
    };
    for (const auto& text : refused) EXPECT_FALSE(parse_manifest(text)) << text;
}

}  // namespace
}  // namespace vantor::ui::update
