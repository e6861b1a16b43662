/*
 * Pins the rules of the small checks that catalog data passes through: ids, display texts, edit
 * times, digests, image paths, prices and play links. Many cases sit in pairs on either side of a
 * limit, so moving a rule by one character or millisecond fails a row. Yes-or-no checks return a
 * bool, while the cleaning functions return the kept text or nullopt, which keeps refused input
 * apart from an empty string. The tests share no state and need no order.
 */
#include "catalog/checks.h"

#include <gtest/gtest.h>

#include "catalog/records.h"
#include "json/value.h"
#include "text/identifiers.h"
#include "web_game/link.h"

namespace vantor::catalog {
namespace {

// An id has at most 160 characters, is not empty, and may hold capitals, ':', '.', '_' and '-' but
// not start with '-'. A handle is narrower: 3 to 24 characters, without capitals or '-'. So "ab"
// is an id but too short for a handle, and 25 letters are an id but too long for one.
TEST(CatalogChecks, IdentifiersAndHandles) {
    struct Case {
        std::string text;
        bool id;
        bool handle;
    };
    const Case cases[] = {
        {std::string(160, 'a'), true, false},
        {std::string(161, 'a'), false, false},
        {"-abc", false, false},
        {"a:b.c_d-e", true, false},
        {"", false, false},
        {"a/b", false, false},
        {"caf\xc3\xa9", false, false},
        {"ab", true, false},
        {"abc", true, true},
        {"Abc", true, false},
        {"a_1", true, true},
        {std::string(24, 'a'), true, true},
        {std::string(25, 'a'), true, false},
        {"a-b", true, false},
    };
    // is_valid_id and model::is_identifier are held to the same column, so a rule changed in one
    // must change in the other.
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_id(c.text), c.id) << c.text;
        EXPECT_EQ(model::is_identifier(c.text), c.id) << c.text;
        EXPECT_EQ(is_valid_handle(c.text), c.handle) << c.text;
    }
    // Tokens are stricter than ids: the dot and colon that ids allow are refused, and so are a
    // leading '_' and a length of 129. A missing token gives the same nullopt as a refused one.
    EXPECT_EQ(keep_id_token(std::string("offer-1_a")), "offer-1_a");
    for (std::string bad : {std::string("offer.1"), std::string("_offer"), std::string("a:b"), std::string(129, 'a')})
        EXPECT_EQ(keep_id_token(bad), std::nullopt);
    EXPECT_EQ(keep_id_token(std::nullopt), std::nullopt);
}

// Too much length is handled in two ways: a label over 200 characters is refused whole, while a
// text is cut at the limit its caller passes.
TEST(CatalogChecks, LabelsAndTexts) {
    EXPECT_EQ(clean_label("  Ada Lovelace \xe3\x80\x80"), "Ada Lovelace");  // U+3000 is white space too
    EXPECT_EQ(clean_label(std::string(200, 'x')), std::string(200, 'x'));
    EXPECT_EQ(clean_label(std::string(201, 'x')), std::nullopt);
    EXPECT_EQ(clean_label("a\tb"), std::nullopt);
    // The literal is split because a hex escape swallows every hex digit after it: without the
    // break, 'b' would become part of the \x85 escape.
    EXPECT_EQ(clean_label("a\xc2\x85"
                          "b"),
              std::nullopt);  // U+0085 inside
    EXPECT_EQ(clean_label("   "), std::nullopt);
    EXPECT_EQ(clean_label("a\nb"), std::nullopt);

    // A line feed may stay inside a text, but a carriage return or tab refuses it, so CRLF input
    // yields nullopt and not converted line ends.
    EXPECT_EQ(clean_text(" line one\nline two ", 5000), "line one\nline two");
    EXPECT_EQ(clean_text("a\r\nb", 5000), std::nullopt);
    EXPECT_EQ(clean_text("a\tb", 5000), std::nullopt);
    EXPECT_EQ(clean_text("elephant", 5), "eleph");
    EXPECT_EQ(clean_text("\xf0\x9f\x98\x80"
                         "abc",
                         2),
              "\xf0\x9f\x98\x80"
              "a");                              // an emoji is one character
    EXPECT_EQ(clean_text("ab   cd", 3), "ab ");  // cut, not trimmed again
    EXPECT_EQ(clean_text(" \n ", 10), std::nullopt);
}

// An edit counts only when the second time is more than 60,000 ms after the first. A second time
// before the first, a missing one or an unreadable one on either side gives false.
TEST(CatalogChecks, EditTimes) {
    struct Case {
        std::string first;
        std::optional<std::string> second;
        bool edited;
    };
    // Offsets are applied before comparing: 01:00:00+01:00 is 00:00:00Z, so 00:00:30Z is just 30
    // seconds later. With milliseconds, 00:00:00.999 to 00:01:01.000 is 60,001 ms and counts,
    // while 00:01:00.999 is exactly 60,000 and does not.
    const Case cases[] = {
        {"2026-01-01T00:00:00Z", "2026-01-01T00:01:00Z", false},
        {"2026-01-01T00:00:00Z", "2026-01-01T00:01:00.001Z", true},
        {"2026-01-01T00:00:00Z", "2026-01-01T00:01:00.0009Z", false},  // fractions of a millisecond drop
        {"2026-01-01T00:05:00Z", "2026-01-01T00:00:00Z", false},
        {"yesterday", "2026-01-01T00:05:00Z", false},
        {"2026-01-01T00:00:00Z", std::nullopt, false},
        {"2026-01-01T00:00:00Z", "soon", false},
        {"2026-01-01 00:00:00Z", "2026-01-01t00:02:00+00:00", true},
        {"2026-01-01T01:00:00+01:00", "2026-01-01 00:00:30Z", false},
        // Centuries apart, both ways: no overflow on the way.
        {"0001-01-01T00:00:00Z", "9999-12-31T23:59:59.999Z", true},
        {"9999-12-31T23:59:59Z", "0001-01-01T00:00:00Z", false},
        {"2026-01-01T00:00:00.999Z", "2026-01-01T00:01:01.000Z", true},
        {"2026-01-01T00:00:00.999Z", "2026-01-01T00:01:00.999Z", false},
    };
    for (const auto& c : cases) EXPECT_EQ(was_edited(c.first, c.second), c.edited) << c.first;
}

TEST(CatalogChecks, DigestsAndExpectedFiles) {
    const std::string hex(64, 'a');
    EXPECT_TRUE(is_sha256_hex(hex));
    EXPECT_FALSE(is_sha256_hex(std::string(64, 'A')));
    EXPECT_FALSE(is_sha256_hex(std::string(63, 'a')));
    EXPECT_FALSE(is_sha256_hex(std::string(65, 'a')));
    // The size is compared only when it is known; with nullopt the digest decides alone. Without
    // an expected file nothing matches.
    EXPECT_TRUE(matches_expected_file(ExpectedFile{hex, 10}, hex, std::nullopt));
    EXPECT_TRUE(matches_expected_file(ExpectedFile{hex, 10}, hex, 10));
    EXPECT_FALSE(matches_expected_file(ExpectedFile{hex, 10}, hex, 11));
    EXPECT_FALSE(matches_expected_file(ExpectedFile{hex, 10}, std::string(64, 'b'), 10));
    EXPECT_FALSE(matches_expected_file(std::nullopt, hex, std::nullopt));
}

TEST(CatalogChecks, ImagePathShapes) {
    const std::string game = "/v1/store/games/game_a/publications/pub1/images/img1/variants/";
    const std::string item = "/v1/games/game_a/store/items/item1/publications/pub1/images/img1/variants/";
    EXPECT_TRUE(is_game_image_path(game + "512"));
    EXPECT_TRUE(is_game_image_path(game + "1920"));
    EXPECT_FALSE(is_game_image_path(game + "256"));
    EXPECT_FALSE(is_game_image_path(game + "512/"));
    EXPECT_FALSE(is_game_image_path("/v1/store/Games/game_a/publications/pub1/images/img1/variants/512"));
    EXPECT_FALSE(is_game_image_path("/v1/store/games/-a/publications/pub1/images/img1/variants/512"));
    EXPECT_TRUE(is_item_image_path(item + "512"));
    EXPECT_FALSE(is_item_image_path(game + "512"));
    EXPECT_TRUE(is_idea_image_path("/v1/ideas/idea1/images/img1"));
    EXPECT_FALSE(is_idea_image_path("/v1/ideas/" + std::string(161, 'a') + "/images/img1"));

    // The public path is the private one without its "/me" segment. Idea images have no such
    // mapping, and a path that is already public is refused, not returned unchanged.
    EXPECT_EQ(me_image_path("/v1/me/store/games/game_a/publications/pub1/images/img1/variants/512"), game + "512");
    EXPECT_EQ(me_image_path("/v1/me/games/game_a/store/items/item1/publications/pub1/images/img1/variants/1920"),
              item + "1920");
    EXPECT_EQ(me_image_path("/v1/me/ideas/idea1/images/img1"), std::nullopt);
    EXPECT_EQ(me_image_path(game + "512"), std::nullopt);
    EXPECT_TRUE(is_me_image_path("/v1/me/store/games/game_a/publications/pub1/images/img1/variants/512"));
    EXPECT_FALSE(is_me_image_path("/v1/me/"));

    auto error = invalid_response();
    EXPECT_EQ(error.kind(), platform::ErrorKind::InvalidData);
    // The page and game readers report this same text, and their tests compare it too.
    EXPECT_EQ(error.message(), "invalid public catalog response");
}

TEST(CatalogChecks, Prices) {
    const store::Price good{"EUR", 1200, 1200, 0, std::nullopt, true};
    EXPECT_TRUE(store::Price::is_valid(good));
    // Each change works on a fresh copy of the good price, so one case can't spoil the next.
    auto with = [&](auto change) {
        store::Price price = good;
        change(price);
        return store::Price::is_valid(price);
    };
    // The final amount must lie between 1 and the base amount, here 1200.
    EXPECT_FALSE(with([](auto& p) { p.final_minor = 0; }));
    EXPECT_FALSE(with([](auto& p) { p.final_minor = 1201; }));
    EXPECT_FALSE(with([](auto& p) { p.discount_percent = 100; }));
    // 99 passes although base and final are both 1200: the percentage is checked for range, not
    // against the amounts.
    EXPECT_TRUE(with([](auto& p) { p.discount_percent = 99; }));
    EXPECT_FALSE(with([](auto& p) { p.currency = "eUR"; }));
    EXPECT_FALSE(with([](auto& p) { p.currency = "EURO"; }));
    EXPECT_FALSE(with([](auto& p) { p.base_minor = p.final_minor = std::uint64_t{1} << 53; }));
    // 2^53 - 1 is the largest amount allowed, the end of the range in which a double holds every
    // integer exactly.
    EXPECT_TRUE(with([](auto& p) { p.base_minor = p.final_minor = (std::uint64_t{1} << 53) - 1; }));
    EXPECT_TRUE(with([](auto& p) { p.deal_ends_at = "2026-02-01T00:00:00Z"; }));
    EXPECT_FALSE(with([](auto& p) { p.deal_ends_at = "next week"; }));
}

TEST(WebGameLinks, OriginsAndPlayLinks) {
    using environment::Environment;
    const std::string id = "game_0123456789ABCDEFGHJKMNPQRS";
    EXPECT_EQ(web_game::game_origin(Environment::production, id),
              "https://0123456789abcdefghjkmnpqrs." + std::string(web_game::web_game_host(Environment::production)));
    // After "game_" come exactly 26 digits or capitals, without I, L, O and U. Lower case is
    // refused in the id even though the host name uses it.
    for (std::string bad :
         {"game_0123456789abcdefghjkmnpqrs", "game_0123456789ABCDEFGHJKMNPQRI", "game_0123456789ABCDEFGHJKMNPQRL",
          "game_0123456789ABCDEFGHJKMNPQRO", "game_0123456789ABCDEFGHJKMNPQRU", "game_0123456789ABCDEFGHJKMNPQR"})
        EXPECT_EQ(web_game::game_origin(Environment::production, bad), std::nullopt) << bad;

    const std::string origin = *web_game::game_origin(Environment::production, id);
    // The play argument is pasted in as raw JSON, so it must be a complete value such as an object
    // or null.
    auto listing = [&](std::string play) {
        return *json::parse_tree(R"({"game":{"gameId":")" + id + R"(","name":" Orbit "},"play":)" + play + "}");
    };
    auto link = web_game::read_game_link(
        Environment::production, "", id,
        listing(R"({"versionId":"v1","threads":true,"url":")" + origin + "/gt/" + id + R"(/v1/"})"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->name, " Orbit ");
    EXPECT_EQ(link->url, origin + "/gt/" + id + "/v1/");
    // 0 means that a link was read; other numbers are LinkRefusal values.
    auto refusal = [&](std::string play) {
        auto read = web_game::read_game_link(Environment::production, "", id, listing(play));
        return read ? 0 : static_cast<int>(read.error());
    };
    // This url ends in "/v1", without the closing slash that the accepted link has.
    EXPECT_EQ(refusal(R"({"versionId":"v1","threads":false,"url":")" + origin + "/g/" + id + R"(/v1"})"), 2);
    EXPECT_EQ(refusal("null"), 4);
    EXPECT_EQ(refusal(R"({"versionId":"-v1","threads":false,"url":""})"), 2);
    EXPECT_EQ(refusal(R"({"versionId":"v1","threads":"no","url":""})"), 2);
    auto other = web_game::read_game_link(Environment::production, "", "game_other", listing("null"));
    EXPECT_EQ(other.error(), web_game::LinkRefusal::invalid);
}

}  // namespace
}  // namespace vantor::catalog
