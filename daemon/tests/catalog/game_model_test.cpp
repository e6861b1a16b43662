/*
 * Checks the conversion of raw store games into the Game values that the rest of the program
 * shows, along with store pages, ratings, people and trailers. The tests start from a minimal
 * valid game, change some members, and pass it through game_from_raw with one shared set of base
 * addresses. Required members and the price decide whether the game converts at all; a bad
 * optional member is merely left out. Image addresses are accepted only from known origins and for
 * the same game, and come out as paths without the origin. Art and trailer posters name images by
 * asset id, so they depend on the media list of the same game.
 */
#include "catalog/game_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/codec.h"

namespace vantor::catalog {
namespace {

// Built once, on first use, and shared by the tests as a constant. The three bases have different
// hosts, so a test can tell which origin a rule accepts.
const PublicCatalog& bases() {
    static const PublicCatalog catalog =
        *PublicCatalog::for_bases("https://api.test/", "https://cdn.test/", "https://media.test/", nullptr);
    return catalog;
}

// Absolute address as the store sends it; ref gives the path expected after conversion. Both must
// keep the same path layout, or the image comparisons fail for the wrong reason.
std::string variant_url(std::string_view image, int size, std::string_view game = "game_a",
                        std::string_view origin = "https://cdn.test") {
    return std::string(origin) + "/v1/store/games/" + std::string(game) + "/publications/pub1/images/" +
           std::string(image) + "/variants/" + std::to_string(size);
}
std::string ref(std::string_view image, int size, std::string_view game = "game_a") {
    return "/v1/store/games/" + std::string(game) + "/publications/pub1/images/" + std::string(image) + "/variants/" +
           std::to_string(size);
}

// The third member stays empty for images; videos use it for their address, as the trailer test
// shows.
store::Media image(std::string asset, std::vector<store::Variant> variants) {
    return store::Media{std::move(asset), "IMAGE", "", std::move(variants)};
}

// Only the id and name are set. The leading spaces in the name are deliberate input for the title
// check.
store::StoreGame base_game() {
    store::StoreGame raw;
    raw.game_id = "game_a";
    raw.name = "  Orbit";
    return raw;
}

Read<ConvertedGame> convert(store::StoreGame raw) { return game_from_raw(bases(), std::move(raw)); }

TEST(GameModel, RequiredMembersAndPrice) {
    auto ok = convert(base_game());
    ASSERT_TRUE(ok);
    // The title keeps its leading spaces: the name must contain something other than white space,
    // but it is not trimmed.
    EXPECT_EQ(ok->game.title, "  Orbit");
    EXPECT_EQ(ok->rest.game_id, "game_a");

    // Returns whether the changed game converts, and on failure also checks that the error is the
    // common one.
    auto with = [](auto change) {
        auto raw = base_game();
        change(raw);
        auto converted = convert(std::move(raw));
        if (!converted) {
            EXPECT_EQ(converted.error().message(), "invalid public catalog response");
        }
        return converted.has_value();
    };
    EXPECT_FALSE(with([](auto& r) { r.name = " \xe3\x80\x80 "; }));
    EXPECT_FALSE(with([](auto& r) { r.game_id = "-game"; }));
    // A price above its base, 101 against 100, or a discount of 100 percent fails the whole game
    // instead of just removing the price.
    EXPECT_FALSE(with([](auto& r) { r.price = store::Price{"EUR", 100, 101, 0, std::nullopt, true}; }));
    EXPECT_FALSE(with([](auto& r) { r.price = store::Price{"EUR", 100, 50, 100, std::nullopt, true}; }));
    EXPECT_TRUE(with([](auto& r) { r.price = store::Price{"EUR", 100, 50, 50, std::nullopt, true}; }));
}

// Screenshots come from images with a usable 512 variant, at most 12, in media order. The
// full-size list runs parallel to them, index by index, and the artwork is the first screenshot.
TEST(GameModel, Screenshots) {
    auto raw = base_game();
    // 13 images, one more than the limit, each with both sizes.
    for (int i = 0; i < 13; ++i) {
        const std::string id = "s" + std::to_string(i);
        raw.media.push_back(image(id, {{512, variant_url(id, 512)}, {1920, variant_url(id, 1920)}}));
    }
    auto game = convert(raw)->game;
    ASSERT_EQ(game.screenshots.size(), 12u);
    EXPECT_EQ(game.screenshots[0], ref("s0", 512));
    EXPECT_EQ(game.full_screenshots[0], ref("s0", 1920));
    EXPECT_EQ(game.artwork, ref("s0", 512));

    raw = base_game();
    // Variants are tried one after another, so "mixed" skips the one whose size disagrees with its
    // path and the one of another game, and takes the third. A query string or a foreign host
    // rules an image out. A "/v1/me/" path counts only on the API origin, not on the CDN, and
    // keeps its "/me" segment in the result.
    raw.media = {
        image("big", {{1920, variant_url("big", 1920)}}),            // no 512: none
        image("mixed", {{512, variant_url("mixed", 1920)},           // a 512 whose path says 1920
                        {512, variant_url("mixed", 512, "game_b")},  // another game
                        {512, variant_url("mixed", 512)}}),
        {"vid", "VIDEO", "", {{512, variant_url("vid", 512)}}},
        image("query", {{512, variant_url("query", 512) + "?x=1"}}),
        image("third", {{512, variant_url("third", 512, "game_a", "https://elsewhere.test")}}),
        image("me-cdn", {{512, "https://cdn.test/v1/me/store/games/game_a/publications/pub1/images/m/variants/512"}}),
        image("me-api", {{512, "https://api.test/v1/me/store/games/game_a/publications/pub1/images/m/variants/512"}}),
    };
    game = convert(raw)->game;
    EXPECT_EQ(game.screenshots, (std::vector<std::string>{
                                    ref("mixed", 512),
                                    "/v1/me/store/games/game_a/publications/pub1/images/m/variants/512",
                                }));
    EXPECT_EQ(game.full_screenshots, game.screenshots);  // no 1920: the screenshot again
}

// A focal point arrives as a fraction and is stored as a whole percentage, rounded and held within
// 0 to 100. 0.125 gives 12.5 and so 13, 1.7 gives 100 and -3 gives 0. A value that is not a number
// becomes the middle, 50.
TEST(GameModel, ArtSlotsAndFocus) {
    auto raw = base_game();
    raw.media = {image("key", {{512, variant_url("key", 512)}, {1920, variant_url("key", 1920)}}),
                 image("icon", {{1920, variant_url("icon", 1920)}}), image("tall", {{512, variant_url("tall", 512)}})};
    store::RawDesktopArt art;
    art.key_art = store::RawArt{"key", store::RawFocus{0.125, 1.7}};
    art.icon = store::RawArt{"icon", std::nullopt};
    art.capsule_tall = store::RawArt{"tall", store::RawFocus{std::numeric_limits<double>::quiet_NaN(), -3}};
    art.capsule_wide = store::RawArt{"missing", std::nullopt};
    raw.store_art = store::StoreArt{art};
    auto game = convert(raw)->game;
    ASSERT_TRUE(game.art.key_art);
    // Key art takes the 1920 variant when there is one. The tall capsule has just a 512 variant
    // and uses that.
    EXPECT_EQ(*game.art.key_art, (Art{ref("key", 1920), 13, 100}));
    // The icon slot does not accept the 1920 variant, the only one this image has, so it stays
    // empty. A slot that names an unknown asset is empty too.
    EXPECT_EQ(game.art.icon, std::nullopt);
    EXPECT_EQ(game.art.capsule_tall, (Art{ref("tall", 512), 50, 0}));
    EXPECT_EQ(game.art.capsule_wide, std::nullopt);

    raw.store_art.reset();
    // Gives the icon a 512 variant, which the direct call below needs. The comparison after it
    // shows that images alone fill no slot once the store art is gone.
    raw.media[1] = image("icon", {{512, variant_url("icon", 512)}});
    EXPECT_EQ(convert(raw)->game.art, DesktopArt{});
    // A missing focal point is the middle.
    EXPECT_EQ(resolve_art_slot(ArtContext{bases(), "game_a", raw.media}, store::RawArt{"icon", std::nullopt}, {512}),
              (Art{ref("icon", 512), 50, 50}));
}

// Each row sets one optional member and looks at the result. Rejected values leave the game itself
// intact, which the loop asserts before running the row's check.
TEST(GameModel, FilteredMembers) {
    struct Case {
        const char* what;
        // Plain function pointers are enough because the lambdas capture nothing. They return
        // void, which the ASSERT macros inside them require.
        void (*change)(store::StoreGame&);
        void (*check)(const Game&);
    };
    const Case cases[] = {
        {"age 21 kept", [](auto& r) { r.minimum_age = 21; }, [](const Game& g) { EXPECT_EQ(g.minimum_age, 21); }},
        {"age 22 dropped", [](auto& r) { r.minimum_age = 22; },
         [](const Game& g) { EXPECT_EQ(g.minimum_age, std::nullopt); }},
        {"slug", [](auto& r) { r.slug = "orbit-2"; }, [](const Game& g) { EXPECT_EQ(g.slug, "orbit-2"); }},
        {"slug upper", [](auto& r) { r.slug = "Orbit"; }, [](const Game& g) { EXPECT_EQ(g.slug, std::nullopt); }},
        {"slug empty", [](auto& r) { r.slug = ""; }, [](const Game& g) { EXPECT_EQ(g.slug, std::nullopt); }},
        {"published", [](auto& r) { r.published_at = "2026-01-01T00:00:00Z"; },
         [](const Game& g) { EXPECT_EQ(g.published_at, "2026-01-01T00:00:00Z"); }},
        {"published empty", [](auto& r) { r.published_at = ""; }, [](const Game& g) { EXPECT_EQ(g.published_at, ""); }},
        {"published space", [](auto& r) { r.published_at = "2026-01-01 00:00"; },
         [](const Game& g) { EXPECT_EQ(g.published_at, std::nullopt); }},
        {"languages",
         [](auto& r) {
             // Three of these five are dropped: the empty one, the one with '_' and the one with
             // 36 characters.
             r.languages = {"en", "", "pt-BR", "zh_Hans", std::string(36, 'a')};
             for (int i = 0; i < 120; ++i) r.languages.push_back("x" + std::to_string(i));
         },
         [](const Game& g) {
             // Filtering comes before the limit. 122 of the 125 tags are valid and 100 are kept;
             // limiting first would leave 97, since the three bad ones are among the first 100.
             ASSERT_EQ(g.languages.size(), 100u);
             EXPECT_EQ(g.languages[1], "pt-BR");
             EXPECT_EQ(g.languages[2], "x0");
         }},
        {"stage coming soon",
         [](auto& r) {
             r.release = store::RawRelease{"coming_soon", false, "2025-Q4"};
         },
         [](const Game& g) {
             EXPECT_TRUE(g.upcoming);
             EXPECT_FALSE(g.early_access);
             EXPECT_EQ(g.release_date, "2025-Q4");
         }},
        {"no stage",
         [](auto& r) {
             // Without a stage the flag decides whether the game is upcoming. The date is checked
             // for its shape, not against the calendar, so "2025-13" is kept.
             r.release = store::RawRelease{std::nullopt, true, "2025-13"};
         },
         [](const Game& g) {
             EXPECT_TRUE(g.upcoming);
             EXPECT_EQ(g.release_date, "2025-13");
         }},
        {"other stage",
         [](auto& r) {
             // A stage that is present outranks the flag: "released" is not upcoming although the
             // flag is true. The quarter needs a capital Q.
             r.release = store::RawRelease{"released", true, "2025-q4"};
         },
         [](const Game& g) {
             EXPECT_FALSE(g.upcoming);
             EXPECT_EQ(g.release_date, std::nullopt);
         }},
        {"early access",
         [](auto& r) {
             // The month needs two digits, so "2025-1" is dropped.
             r.release = store::RawRelease{"early_access", false, "2025-1"};
         },
         [](const Game& g) {
             EXPECT_TRUE(g.early_access);
             EXPECT_EQ(g.release_date, std::nullopt);
         }},
        {"day and year",
         [](auto& r) {
             r.release = store::RawRelease{std::nullopt, false, "2025-04-30"};
         },
         [](const Game& g) { EXPECT_EQ(g.release_date, "2025-04-30"); }},
        {"flags", [](auto& r) { r.home_eligible = false, r.spinnable = true, r.in_development = true; },
         [](const Game& g) {
             EXPECT_FALSE(g.home_eligible);
             EXPECT_TRUE(g.spinnable && g.in_development);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto raw = base_game();
        c.change(raw);
        auto converted = convert(std::move(raw));
        ASSERT_TRUE(converted);
        c.check(converted->game);
    }
}

// A page holds at most 50 games. Unlike on an update page, a surplus item or a cursor of 2049
// bytes fails it, and nothing is cut or dropped. White space may follow the JSON, other text may
// not.
TEST(GameModel, StorePages) {
    auto game_text = [](int i) {
        return R"({"gameId":"game_)" + std::to_string(i) +
               R"(","name":"G","subtitle":"","description":"","tags":[],"supportedPlatforms":[],"accessModel":"free","media":[]})";
    };
    auto page_text = [&](int count, std::string cursor) {
        std::string text = R"({"items":[)";
        for (int i = 0; i < count; ++i) text += (i ? "," : "") + game_text(i);
        return text + R"(],"nextCursor":")" + cursor + R"("})";
    };
    auto fifty = read_store_page(bases(), page_text(50, std::string(2048, 'c')));
    ASSERT_TRUE(fifty);
    EXPECT_EQ(fifty->items.size(), 50u);
    EXPECT_EQ(fifty->next_cursor, std::string(2048, 'c'));
    EXPECT_FALSE(read_store_page(bases(), page_text(51, "c")));
    EXPECT_FALSE(read_store_page(bases(), page_text(1, std::string(2049, 'c'))));
    EXPECT_EQ(read_store_page(bases(), page_text(1, ""))->next_cursor, std::nullopt);
    EXPECT_FALSE(read_store_page(bases(), page_text(1, "") + " x"));
    EXPECT_TRUE(read_store_page(bases(), page_text(1, "") + " \n"));
    // One bad game fails the page.
    std::string bad = page_text(2, "");
    // The replacement has the same length and hits the second of two games, so the id is the only
    // thing wrong and the valid first game does not save the page.
    bad.replace(bad.find("game_1"), 6, "-ame_1");
    EXPECT_FALSE(read_store_page(bases(), bad));
}

TEST(GameModel, RatingsAndPeople) {
    // parse_tree is dereferenced at once, so the texts passed here must be valid JSON; the cases
    // test the rating rules, not the parser.
    auto rating = [](std::string text) { return read_rating(*json::parse_tree(text)); };
    auto good = rating(R"({"source":"vantor_db","status":"available","count":40,"average":7.25})");
    ASSERT_TRUE(good);
    // The average from 1 to 10 is stored times ten and rounded: 7.25 gives 72.5 and so 73.
    EXPECT_EQ(*good, (Rating{73, 40, std::nullopt}));
    EXPECT_EQ(rating(R"({"source":"vantor_db","status":"available","count":1,"average":10,"observedAt":null})"),
              (Rating{100, 1, std::nullopt}));
    // The observation time is passed on as any string, and null counts as missing. Another type,
    // such as the number 1 in the list below, loses the whole rating.
    EXPECT_EQ(rating(R"({"source":"vantor_db","status":"available","count":1,"average":1.0,"observedAt":"x"})"),
              (Rating{10, 1, "x"}));
    for (std::string bad : {
             R"({"source":"vantor_db","status":"available","count":0,"average":7})",
             R"({"source":"vantor_db","status":"available","count":5,"average":0.9})",
             R"({"source":"vantor_db","status":"available","count":5,"average":10.5})",
             R"({"source":"other","status":"available","count":5,"average":7})",
             R"({"source":"vantor_db","status":"pending","count":5,"average":7})",
             R"({"source":"vantor_db","status":"available","count":5,"average":"7"})",
             R"({"source":"vantor_db","status":"available","count":9007199254740992,"average":7})",
             R"({"source":"vantor_db","status":"available","count":5,"average":7,"observedAt":1})",
             R"([1])",
         })
        EXPECT_EQ(rating(bad), std::nullopt) << bad;

    // The name decides whether there is a person at all: missing, blank, over 120 characters or
    // with a control character inside, it gives nullopt. A bad or empty handle only loses the
    // handle.
    auto person = [](std::string text) { return read_named_person(*json::parse_tree(text)); };
    EXPECT_EQ(person(R"({"name":"  Studio ","handle":"studio.one"})"), (NamedPerson{"Studio", "studio.one"}));
    EXPECT_EQ(person(R"({"name":"Studio","handle":"bad handle"})"), (NamedPerson{"Studio", std::nullopt}));
    EXPECT_EQ(person(R"({"name":"Studio","handle":""})"), (NamedPerson{"Studio", std::nullopt}));
    EXPECT_EQ(person(R"({"name":"   "})"), std::nullopt);
    EXPECT_EQ(person(R"({"name":"a\u0085b"})"), std::nullopt);
    EXPECT_EQ(person(R"({"name":")" + std::string(121, 'n') + R"("})"), std::nullopt);
    EXPECT_TRUE(person(R"({"name":")" + std::string(120, 'n') + R"("})"));
    EXPECT_EQ(person(R"({"handle":"studio"})"), std::nullopt);
}

TEST(GameModel, Trailers) {
    // Unlike an image address, a video address may carry a query string.
    const std::string video =
        "https://media.test/v1/games/game_a/publications/pub1/assets/v1/objects/source?X-Amz-Signature=abc";
    std::vector<store::Media> media{{"v1", "VIDEO", video, {}},
                                    {"v2", "VIDEO", "https://elsewhere.test/v1/games/game_a/x", {}},
                                    image("poster", {{512, variant_url("poster", 512)}})};
    // Without slots the videos in the media list become the trailers, with no poster. The second
    // one is left out because its host is not the media base.
    auto from_videos = trailers_from_slots(bases(), "game_a", media, {});
    ASSERT_EQ(from_videos.size(), 1u);
    EXPECT_EQ(from_videos[0].poster, std::nullopt);
    // With slots, each slot makes one trailer, even when several name the same video, and five
    // slots are cut to four. The poster is an asset id that is looked up in the media list and
    // resolved to its 512 path.
    auto from_slots = trailers_from_slots(
        bases(), "game_a", media,
        {{"v1", "poster"}, {"v1", std::nullopt}, {"v1", std::nullopt}, {"v1", std::nullopt}, {"v1", std::nullopt}});
    ASSERT_EQ(from_slots.size(), 4u);
    EXPECT_EQ(from_slots[0].poster, ref("poster", 512));
}

}  // namespace
}  // namespace vantor::catalog
