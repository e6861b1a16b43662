#include "catalog/web_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/peer_script.h"
#include "tests/support/record_cases.h"
#include "tests/support/web_cases.h"

namespace vantor::store {
namespace {

using namespace testing;

constexpr std::string_view kMinimal =
    R"({"gameId":"g","name":"N","description":"D","tags":[],"supportedPlatforms":[],"accessModel":"paid",)"
    R"("media":[]})";

// The minimal game with `rest` added to its object.
std::string game_with(std::string_view rest) {
    std::string text(kMinimal);
    text.pop_back();
    return text + "," + std::string(rest) + "}";
}

StoreGame minimal_game() {
    StoreGame game;
    game.game_id = "g";
    game.name = "N";
    game.description = "D";
    game.access_model = "paid";
    return game;
}

// ---- The common reading rules, run through the store's records ----

TEST(WebReadingRules, PresenceKeysAndRepeats) {
    expect_web_outcomes<StoreGame>({
        {"{}", "missing field `gameId`", "missing field `gameId`"},
        {R"({"gameId":"g"})", "missing field `name`", "missing field `name`"},
        // Another case is another key.
        {replace_first(std::string(kMinimal), "gameId", "GameId"), "missing field `gameId`", "missing field `gameId`"},
        {game_with(R"("later":{"a":[[{"b":{}}],{"c":[1,2,{"d":null}]}]})"), "ok", "ok"},
        {game_with(R"("later":{"a":[1,]})"), "", ""},
        {game_with(R"("later":1,"later":2)"), "ok", "ok"},
        // A field twice: the text refuses it even after a null; the tree
        // keeps the later value.
        {game_with(R"("slug":null,"slug":"s")"), "duplicate field `slug`", "ok"},
        {game_with(R"("slug":"a","slug":"b")"), "duplicate field `slug`", "ok"},
    });
    // The later of two values is the one the tree keeps.
    auto tree = read_on<StoreGame>(Road::tree, game_with(R"("slug":"a","slug":"b")"));
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->slug, "b");
    // All optional or defaulted: {} and [] are records of nones and defaults.
    expect_web_reads(RawRelease{}, {"{}", "[]", " [ ] "});
    expect_web_reads(RawDesktopArt{}, {"{}", "[]"});
}

TEST(WebReadingRules, IntegerWidths) {
    expect_web_reads(catalog::LikeState{0}, {R"({"total":0})"});
    expect_web_reads(catalog::LikeState{std::numeric_limits<std::uint64_t>::max()},
                     {R"({"total":18446744073709551615})"});
    expect_web_refuses<catalog::LikeState>({R"({"total":18446744073709551616})", R"({"total":-1})", R"({"total":-0})",
                                            R"({"total":1.0})", R"({"total":1e3})", R"({"total":"5"})",
                                            R"({"total":null})"});
    expect_web_reads(Variant{4294967295u, "u"}, {R"({"size":4294967295,"url":"u"})"});
    expect_web_refuses<Variant>({R"({"size":4294967296,"url":"u"})", R"({"size":512.0,"url":"u"})",
                                 R"({"size":5e2,"url":"u"})", R"({"size":-1,"url":"u"})"});
}

TEST(WebReadingRules, FloatingPoint) {
    expect_web_reads(RawFocus{3.0, 0.0}, {R"({"x":3,"y":0})", "[3,0]"});
    // Past a double's range: refused from text, infinity from a tree.
    const std::string huge = R"({"x":1e400,"y":0})";
    EXPECT_NE(web_outcome<RawFocus>(Road::text, huge), "ok");
    auto tree = read_on<RawFocus>(Road::tree, huge);
    ASSERT_TRUE(tree.has_value());
    EXPECT_TRUE(std::isinf(tree->x) && tree->x > 0);
}

TEST(WebReadingRules, ListsAndOptionalTexts) {
    auto with_languages = [](std::vector<std::string> languages) {
        StoreGame game = minimal_game();
        game.languages = std::move(languages);
        return game;
    };
    expect_web_reads(with_languages({}), {kMinimal, game_with(R"("languages":[])")});
    expect_web_reads(with_languages({"en"}), {game_with(R"("languages":["en"])")});
    expect_web_refuses<StoreGame>({game_with(R"("languages":null)"), game_with(R"("languages":["en",1])")});
    StoreGame empty_slug = minimal_game();
    empty_slug.slug = "";
    expect_web_reads(minimal_game(), {game_with(R"("slug":null)")});
    expect_web_reads(empty_slug, {game_with(R"("slug":"")")});
}

TEST(WebReadingRules, WholeDocuments) {
    expect_web_reads(catalog::LikeState{5}, {" \t\r\n{\"total\":5} \n", "[5]"});
    expect_web_refuses<catalog::LikeState>({"", " ", R"({"total":5}x)", R"({"total":5} {})", R"({"total":5},)",
                                            "\xEF\xBB\xBF{\"total\":5}", "[]", "<html><body>502</body></html>",
                                            R"("total")", "5", "null"});
    // 127 levels nest; the 128th is refused (the game's object is the first).
    auto nested = [](int levels) {
        return game_with(R"("communityRating":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']'));
    };
    expect_web_outcomes<StoreGame>(
        {{nested(127), "ok", "ok"}, {nested(128), "recursion limit exceeded", "recursion limit exceeded"}});
}

// ---- The store game ----

TEST(StoreGame, MinimalObjectTakesItsDefaults) {
    StoreGame game = minimal_game();
    EXPECT_FALSE(game.spinnable);
    EXPECT_TRUE(game.home_eligible);
    expect_web_reads(game, {kMinimal, game_with(R"("homeEligible":true,"subtitle":"","unknown":[1])")});
    game.home_eligible = false;
    expect_web_reads(game, {game_with(R"("homeEligible":false)")});
    expect_web_refuses<StoreGame>({game_with(R"("homeEligible":null)"), game_with(R"("subtitle":null)"),
                                   game_with(R"("spinnable":"true")"), game_with(R"("media":{})"),
                                   game_with(R"("inDevelopment":null)")});
    expect_web_reads(minimal_game(), {game_with(R"("slug":null,"price":null,"release":null,"credits":null)")});
}

TEST(StoreGame, MinimumAge) {
    for (auto [value, expected] : std::vector<std::pair<std::string_view, std::optional<int>>>{
             {"12", 12}, {"0", 0}, {"255", 255}, {"null", std::nullopt}}) {
        StoreGame game = minimal_game();
        if (expected) game.minimum_age = static_cast<std::uint8_t>(*expected);
        expect_web_reads(game, {game_with(std::string(R"("minimumAge":)") + std::string(value))});
    }
    for (auto value : {"12.5", "256", "-1", "18.0", "1e1", "\"12\""}) {
        expect_web_refuses<StoreGame>({game_with(std::string(R"("minimumAge":)") + value)});
    }
}

TEST(StoreGame, MediaSlots) {
    StoreGame none = minimal_game();
    StoreGame empty = minimal_game();
    empty.media_slots = MediaSlots{};
    expect_web_reads(none, {kMinimal, game_with(R"("mediaSlots":null)")});
    expect_web_reads(empty, {game_with(R"("mediaSlots":{})"), game_with(R"("mediaSlots":{"trailers":[]})"),
                             game_with(R"("mediaSlots":[])")});
    expect_web_refuses<StoreGame>({game_with(R"("mediaSlots":{"trailers":null})"), game_with(R"("mediaSlots":nul)"),
                                   game_with(R"("mediaSlots":nulL)"), game_with(R"("mediaSlots":"none")")});
    StoreGame two = minimal_game();
    two.media_slots = MediaSlots{{TrailerSlot{"v1", "p1"}, TrailerSlot{"v2", std::nullopt}}};
    expect_web_reads(two, {game_with(R"("mediaSlots":{"trailers":[{"assetId":"v1","posterAssetId":"p1"},["v2"]]})"),
                           game_with(R"("mediaSlots":{"trailers":[["v1","p1"],["v2",null]]})")});
    expect_web_refuses<StoreGame>({game_with(R"("mediaSlots":{"trailers":[{"assetId":"v1"},{"poster":"p"}]})"),
                                   game_with(R"("mediaSlots":{"trailers":[["v1","p",1]]})")});
}

TEST(StoreGame, CommunityRatingIsKeptAsSent) {
    for (auto value : {R"("4.5 of 5")", "4.50", "true", "[1,{\"a\":2}]", "{}"}) {
        auto game = read_on<StoreGame>(Road::text, game_with(std::string(R"("communityRating":)") + value));
        ASSERT_TRUE(game.has_value()) << value;
        ASSERT_TRUE(game->community_rating.has_value());
        EXPECT_EQ(json::to_text(*game->community_rating), value);
    }
    expect_web_reads(minimal_game(), {game_with(R"("communityRating":null)")});
}

TEST(StoreGame, ArrayForm) {
    const std::string required_only = R"(["g","N","D",[],[],"paid",[]])";
    // spinnable, credits, mediaSlots, storeArt, then the seven required,
    // then price: the thirteenth and last without a default.
    const std::string head = R"(false,null,null,null,"g","N","","D",[],[],"paid",[])";
    StoreGame priced = minimal_game();
    priced.price = Price{"EUR", 1999, 999, 50, std::nullopt, true};
    expect_web_reads(minimal_game(), {"[" + head + ",null]"});
    expect_web_reads(priced, {"[" + head + R"(,["EUR",1999,999,50,null,true]])"});
    StoreGame full = minimal_game();
    full.slug = "s";
    full.minimum_age = 16;
    full.home_eligible = false;
    full.community_rating = json::Value::number("4");
    const std::string all = "[" + head + R"(,null,"s",null,[],16,null,false,false,4])";
    expect_web_reads(full, {all});
    // Twelve elements, twenty-two, and the required fields alone are refused.
    expect_web_refuses<StoreGame>({"[" + head + "]", all.substr(0, all.size() - 1) + ",null]", required_only});
}

TEST(StoreGame, OneBadMediaItemRefusesTheGame) {
    StoreGame game = minimal_game();
    game.media = {Media{"a1", "IMAGE", "", {Variant{512, "https://a/512.webp"}}}, Media{"", "image", "", {}}};
    const std::string media =
        R"([{"assetId":"a1","kind":"IMAGE","variants":[[512,"https://a/512.webp"]]},["","image"]])";
    expect_web_reads(game, {replace_first(std::string(kMinimal), R"("media":[])", R"("media":)" + media)});
    expect_web_refuses<StoreGame>(
        {replace_first(std::string(kMinimal), R"("media":[])", R"("media":[{"kind":"IMAGE"},{"assetId":"a1"}])")});
}

// ---- Art and credits ----

TEST(StorePage, ReadsAnswerBodies) {
    const std::string one_game = R"({"items":[)" + std::string(kMinimal) + R"(],"nextCursor":"c2"})";
    const std::vector<std::pair<std::string, std::optional<StorePage>>> cases = {
        {R"({"items": []})", StorePage{}},
        {R"({"items": [], "nextCursor": null})", StorePage{}},
        {R"({"items": [], "total": 3, "extra": {"a": [1]}})", StorePage{}},
        {R"([[], "abc"])", StorePage{{}, "abc"}},
        {R"([[]])", StorePage{}},
        {R"({"items": []} )"
         "\n\t\r",
         StorePage{}},
        {one_game, StorePage{{minimal_game()}, "c2"}},
        {R"({"nextCursor": "abc"})", std::nullopt},
        {R"({"items": [], "items": []})", std::nullopt},
        {R"({"items": [], "nextCursor": null, "nextCursor": "a"})", std::nullopt},
        {R"({"items": null})", std::nullopt},
        {R"({"items": [], "nextCursor": 5})", std::nullopt},
        {R"([])", std::nullopt},
        {R"([[], "a", 1])", std::nullopt},
        {R"({"items": []} {})", std::nullopt},
        {R"({"items": []} x)", std::nullopt},
        {R"({"items": [{}]})", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"null", std::nullopt},
        {R"("items")", std::nullopt},
    };
    for (const auto& [body, expected] : cases) {
        auto page = parse_store_page(body);
        EXPECT_EQ(page.has_value(), expected.has_value()) << body;
        if (page && expected) {
            EXPECT_EQ(*page, *expected) << body;
        }
    }
    EXPECT_EQ(parse_store_page("7").error().message.find("invalid type: integer `7`, expected struct StorePage"), 0u);
    EXPECT_NE(parse_store_page("[]").error().message.find("struct StorePage with 2 elements"), std::string::npos);
}

TEST(StorePage, NestingLimit) {
    // The page object is the first level: 127 levels read, 128 do not.
    auto nested = [](int levels) {
        std::string deep;
        for (int i = 0; i < levels - 1; ++i) deep += "[";
        for (int i = 0; i < levels - 1; ++i) deep += "]";
        return R"({"items":[],"x":)" + deep + "}";
    };
    EXPECT_TRUE(parse_store_page(nested(127)).has_value());
    auto refused = parse_store_page(nested(128));
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().message.find("recursion limit exceeded"), std::string::npos);
}

TEST(StoreArt, PicturesAndFocalPoints) {
    auto with_art = [](std::optional<StoreArt> art) {
        StoreGame game = minimal_game();
        game.store_art = std::move(art);
        return game;
    };
    expect_web_reads(with_art(StoreArt{}), {game_with(R"("storeArt":{})"), game_with(R"("storeArt":[])"),
                                            game_with(R"("storeArt":{"desktop":{}})"),
                                            game_with(R"("storeArt":{"desktop":{"keyArt":null}})")});
    StoreArt key_only;
    key_only.desktop.key_art = RawArt{"k", std::nullopt};
    expect_web_reads(with_art(key_only), {game_with(R"("storeArt":{"desktop":{"keyArt":{"assetId":"k"}}})"),
                                          game_with(R"("storeArt":{"desktop":{"keyArt":["k"]}})")});
    StoreArt focused;
    focused.desktop.icon = RawArt{"i", RawFocus{1.0, 0.0}};
    focused.desktop.capsule_wide = RawArt{"", RawFocus{-3, 7.5}};
    expect_web_reads(with_art(focused),
                     {game_with(R"("storeArt":{"desktop":{"icon":{"assetId":"i","focalPoint":{"x":1,"y":0}},)"
                                R"("capsuleWide":{"assetId":"","focalPoint":[-3,7.5]}}})")});
    expect_web_refuses<StoreGame>({
        game_with(R"("storeArt":{"desktop":null})"),
        game_with(R"("storeArt":{"desktop":{"keyArt":{}}})"),
        game_with(R"("storeArt":{"desktop":{"keyArt":"k"}})"),
        game_with(R"("storeArt":{"desktop":{"keyArt":{"assetId":"k","focalPoint":{"x":0.5}}}})"),
        game_with(R"("storeArt":{"desktop":{"keyArt":{"assetId":"k","focalPoint":{"x":"0.5","y":0}}}})"),
        game_with(R"("storeArt":{"desktop":{"keyArt":{"assetId":"k","focalPoint":[0.5]}}})"),
    });
}

TEST(RawCredits, Forms) {
    expect_web_reads(RawCredits{"d", std::nullopt, std::nullopt}, {R"({"developer":"d"})", R"(["d"])"});
    expect_web_reads(RawCredits{"d", std::nullopt, "f"}, {R"(["d",null,"f"])", R"({"franchise":"f","developer":"d"})"});
    expect_web_refuses<RawCredits>({R"({"publisher":"p"})", R"(["d",null,"f",1])", R"({"developer":null})",
                                    R"({"developer":"d","publisher":1})", "[]"});
}

// ---- Media, variants, prices, releases ----

TEST(Media, DefaultsAndRefusals) {
    expect_web_reads(Media{"", "IMAGE", "", {}}, {R"({"kind":"IMAGE"})", R"({"kind":"IMAGE","variants":[]})"});
    expect_web_reads(Media{"a", "VIDEO", "", {}}, {R"(["a","VIDEO"])"});
    expect_web_refuses<Media>({"{}", R"({"kind":null})", R"({"kind":"IMAGE","variants":null})",
                               R"({"kind":"IMAGE","url":null})", R"({"kind":"IMAGE","assetId":null})", R"(["a"])"});
    expect_web_refuses<Variant>({R"({"size":512})", R"([512])", R"([512,"u",1])"});
}

TEST(Media, VariantListFromItsOwnText) {
    EXPECT_EQ(read_variant_list("  []  ").value(), std::vector<Variant>{});
    EXPECT_EQ(read_variant_list(R"([{"size":512,"url":"a"},[1920,"b"]])").value(),
              (std::vector<Variant>{{512, "a"}, {1920, "b"}}));
    for (auto text : {"[],", "[", "", "null", "[{\"size\":512}]"}) EXPECT_FALSE(read_variant_list(text)) << text;
}

TEST(Price, WidthsAndForms) {
    const Price price{"EUR", 1999, 999, 255, std::nullopt, true};
    expect_web_reads(
        price, {R"({"currency":"EUR","baseMinor":1999,"finalMinor":999,"discountPercent":255,"purchasable":true})",
                R"({"currency":"EUR","baseMinor":1999,"finalMinor":999,"discountPercent":255,"dealEndsAt":null,)"
                R"("purchasable":true})",
                R"(["EUR",1999,999,255,null,true])"});
    expect_web_refuses<Price>({
        R"({"currency":"EUR","baseMinor":1999,"finalMinor":999,"discountPercent":256,"purchasable":true})",
        R"({"currency":"EUR","baseMinor":1999,"finalMinor":999,"discountPercent":0})",
        R"({"currency":"EUR","baseMinor":1999,"finalMinor":999,"discountPercent":0,"purchasable":"true"})",
        R"({"currency":"EUR","baseMinor":1999,"finalMinor":999,"discountPercent":0,"dealEndsAt":5,"purchasable":true})",
        R"(["EUR",1999,999,255,true])",
    });
}

TEST(RawRelease, Forms) {
    expect_web_reads(RawRelease{std::nullopt, true, std::nullopt}, {R"({"stage":null,"comingSoon":true})"});
    expect_web_reads(RawRelease{"Coming_Soon", false, "2026"}, {R"(["Coming_Soon",false,"2026"])"});
    expect_web_reads(RawRelease{"early_access", false, std::nullopt}, {R"(["early_access"])"});
    expect_web_refuses<RawRelease>({R"(["s",false,"d",1])", R"({"comingSoon":"true"})", R"({"comingSoon":1})",
                                    R"({"comingSoon":null})", R"({"stage":1})"});
}

// ---- The item store ----

TEST(RawItemPage, EntriesItemsAndPrices) {
    expect_web_reads(RawItemPage{}, {R"({"items":[]})", R"({"items":[],"nextCursor":null})", "[[]]"});
    RawItemPage page;
    page.items.push_back(RawItemEntry{RawItem{"i", "g", "Hat", "", {}, RawItemPrice{0, std::nullopt}}, "Game"});
    page.next_cursor = "c";
    expect_web_reads(page, {R"({"items":[{"item":{"itemId":"i","gameId":"g","name":"Hat","price":{"sparksAmount":0}},)"
                            R"("gameTitle":"Game"}],"nextCursor":"c"})",
                            R"([[[["i","g","Hat","",[],[0]],"Game"]],"c"])"});
    expect_web_refuses<RawItemPage>({
        "{}",
        R"({"items":[{"item":{"itemId":"i","gameId":"g","name":"Hat","description":null,"price":[0]},"gameTitle":"G"}]})",
        R"({"items":[{"item":{"itemId":"i","gameId":"g","name":"Hat","price":[0]}}]})",
        R"({"items":[{"item":{"itemId":"i","gameId":"g","name":"Hat","price":[0]},"gameTitle":null}]})",
        R"({"items":[{"item":{"itemId":"i","gameId":"g","name":"Hat"},"gameTitle":"G"}]})",
        R"({"items":[{"item":["i","g","Hat","",[]],"gameTitle":"G"}]})",
        R"({"items":[{"item":{"itemId":"i","gameId":"g","name":"Hat","price":[-1]},"gameTitle":"G"}]})",
        R"({"items":[{"item":{"itemId":"i","gameId":"g","name":"Hat","price":[1.5]},"gameTitle":"G"}]})",
        R"({"items":[{"item":{"itemId":"i","gameId":"g","name":"Hat","price":[18446744073709551616]},"gameTitle":"G"}]})",
    });
}

}  // namespace
}  // namespace vantor::store

namespace vantor::catalog {
namespace {

using namespace testing;

TEST(Counters, LikesAndPlayTotal) {
    expect_web_reads(LikeState{0}, {R"({"total":0,"liked":true})"});
    expect_web_refuses<LikeState>({"{}", R"({"total":null})", "[]"});
    expect_web_reads(PlayTotal{"unavailable", std::nullopt, std::nullopt},
                     {R"({"status":"unavailable"})", R"({"status":"unavailable","total":null})", R"(["unavailable"])"});
    expect_web_reads(PlayTotal{"counting", 7, "2025-01-01"}, {R"(["counting",7,"2025-01-01"])"});
    expect_web_refuses<PlayTotal>({"{}", "[]", R"({"status":"available","total":18446744073709551616})",
                                   R"({"status":"available","collectionStart":5})"});
}

TEST(Listings, ListingsAndPages) {
    expect_web_reads(StoreListing{{"g"}, std::nullopt},
                     {R"({"game":{"gameId":"g"}})", R"({"game":["g"],"developer":null})", R"([["g"]])"});
    for (auto developer : {R"("Dev")", "3", R"({"name":"D","handle":"d","more":[1]})"}) {
        auto listing =
            read_on<StoreListing>(Road::text, std::string(R"({"game":{"gameId":"g"},"developer":)") + developer + "}");
        ASSERT_TRUE(listing.has_value()) << developer;
        EXPECT_EQ(json::to_text(listing->developer.value()), developer);
    }
    expect_web_refuses<StoreListing>({R"({"developer":{}})", R"({"game":"g"})", R"({"game":{}})"});
    expect_web_reads(ListingPage{}, {R"({"items":[],"nextCursor":"c"})"});
    expect_web_refuses<ListingPage>(
        {"{}", R"({"items":null})", R"({"items":[{"game":{"gameId":"g"}},{}]})", R"({"items":[]} {"items":[]})"});
}

TEST(Updates, PagesNotesAndDetails) {
    expect_web_reads(UpdatePage{}, {R"({"items":[]})", R"({"items":[],"nextCursor":null})"});
    UpdatePage page{{RawUpdate{"a1", "patch", "2025-01-01T00:00:00Z", std::nullopt},
                     RawUpdate{"a2", "release", "t", RawNote{"Title", ""}}},
                    "next"};
    expect_web_reads(page, {R"({"items":[["a1","patch","2025-01-01T00:00:00Z"],)"
                            R"({"activationId":"a2","reason":"release","activatedAt":"t",)"
                            R"("releaseNote":{"title":"Title","markdown":""}}],"nextCursor":"next"})"});
    expect_web_refuses<UpdatePage>({
        "{}",
        R"({"items":[{"activationId":"a","reason":"r","activatedAt":"t","releaseNote":{}}]})",
        R"({"items":[{"activationId":"a","activatedAt":"t"}]})",
        R"({"items":[{"activationId":"a","reason":"r","activatedAt":null}]})",
        R"({"items":[{"activationId":"a","reason":1,"activatedAt":"t"}]})",
        R"({"items":[{"activationId":"a","reason":"r","activatedAt":"t","releaseNote":"n"}]})",
        R"({"items":[["a","r"]]})",
    });
    expect_web_reads(RawNote{"T", std::nullopt}, {R"({"title":"T"})", R"({"title":"T","markdown":null})", R"(["T"])"});
    expect_web_reads(UpdateDetail{}, {"{}", R"({"releaseNote":null})", "[]"});
    expect_web_refuses<UpdateDetail>({"{} {}"});
}

TEST(Comments, PagesAndComments) {
    expect_web_reads(CommentPage{}, {R"({"items":[],"total":0})", R"([[],0])"});
    expect_web_refuses<CommentPage>({R"({"items":[]})", R"({"items":null,"total":0})"});
    RawGameComment comment{"c", "g", "visible", std::nullopt, std::nullopt, 0, 2, "t", std::nullopt, 0};
    expect_web_reads(comment,
                     {R"({"id":"c","gameId":"g","state":"visible","replyCount":2,"createdAt":"t"})",
                      R"({"id":"c","gameId":"g","state":"visible","authorDisplayName":null,"bodyMarkdown":null,)"
                      R"("updatedAt":null,"replyCount":2,"createdAt":"t"})",
                      R"(["c","g","visible",null,null,0,2,"t"])"});
    for (auto [score, value] : std::vector<std::pair<std::string_view, std::int64_t>>{
             {"-5", -5}, {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()}}) {
        comment.score = value;
        expect_web_reads(comment, {R"(["c","g","visible",null,null,)" + std::string(score) + R"(,2,"t"])"});
    }
    // "-0" is no integer on either road.
    for (auto bad : {"9223372036854775808", "2.0", "null", "-0"}) {
        expect_web_refuses<RawGameComment>({R"(["c","g","visible",null,null,)" + std::string(bad) + R"(,2,"t"])"});
    }
    expect_web_refuses<RawGameComment>({
        R"({"id":"c","gameId":"g","state":"visible","createdAt":"t"})",
        R"({"id":"c","gameId":"g","state":"visible","replyCount":-1,"createdAt":"t"})",
        R"({"id":"c","gameId":"g","state":"visible","replyCount":1,"createdAt":null})",
        R"(["c","g","visible",null,null,0,2])",
        R"(["c","g","visible",null,null,0,2,"t",null,0,1])",
    });
}

// The comment query a client sends inside its `game_comments` command.
TEST(CommentsQuery, NamesKeysAndForms) {
    const json::ReadOptions request{.dialect = &json::kRequestDialect};
    auto read = [&](std::string_view text) { return json::read_text<CommentsQuery>(text, request); };
    EXPECT_EQ(read(R"({"sort":"top"})"), (CommentsQuery{CommentSort::top, std::nullopt, std::nullopt}));
    EXPECT_EQ(read(R"({"sort":{"new":null},"cursor":null,"parent":null})"),
              (CommentsQuery{CommentSort::new_, std::nullopt, std::nullopt}));
    EXPECT_EQ(read(R"(["new"])"), (CommentsQuery{CommentSort::new_, std::nullopt, std::nullopt}));
    EXPECT_EQ(read(R"(["top","c","p"])"), (CommentsQuery{CommentSort::top, "c", "p"}));
    EXPECT_EQ(read(R"({"sort":"new","extra":null})").error().message,
              "unknown field `extra`, expected one of `sort`, `cursor`, `parent`");
    for (auto text : {"{}", R"({"sort":"Top"})", R"({"sort":"oldest"})", R"({"sort":{"top":1}})",
                      R"({"sort":{"top":null,"new":null}})", R"({"sort":{}})", "[]", R"(["new",null,null,null])"}) {
        EXPECT_FALSE(read(text).has_value()) << text;
    }
}

// ---- Python's json.loads as the tree road's peer ----

// Each input is a JSON pointer, a tab and a document; Python prints the
// value at the pointer as compact JSON (a double past its range as Infinity).
constexpr std::string_view kPythonAt = R"(
import json, sys
for line in open(sys.argv[1]):
    pointer, text = bytes.fromhex(line.strip()).decode("utf-8").split("\t", 1)
    value = json.loads(text)
    for part in pointer.split("/")[1:]:
        value = value[int(part)] if isinstance(value, list) else value[part]
    print(json.dumps(value, separators=(",", ":")).encode("utf-8").hex())
)";

std::string number_text(double x) {
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    std::string text = json::to_json(x);
    return text;
}

TEST(WebTreePeer, PythonSetsWhatTheTreeRoadKeeps) {
    const std::string twice_priced = store::game_with(
        R"("price":{"currency":"EUR","baseMinor":1,"finalMinor":1,"discountPercent":0,"purchasable":false},)"
        R"("price":{"currency":"USD","baseMinor":1999,"finalMinor":999,"discountPercent":50,"dealEndsAt":"soon",)"
        R"("purchasable":true})");
    const std::string far_focus =
        store::game_with(R"("storeArt":{"desktop":{"icon":{"assetId":"i","focalPoint":{"x":1e400,"y":0.25}}}})");
    auto outputs = run_peer("/usr/bin/python3", kPythonAt,
                            {"/price\t" + twice_priced, "/storeArt/desktop/icon/focalPoint/x\t" + far_focus,
                             "/storeArt/desktop/icon/focalPoint/y\t" + far_focus},
                            "at.py");
    ASSERT_EQ(outputs.size(), 3u);

    // A repeated "price": the text refuses it, the tree takes the second.
    EXPECT_EQ(web_outcome<store::StoreGame>(Road::text, twice_priced), "duplicate field `price`");
    auto priced = read_on<store::StoreGame>(Road::tree, twice_priced);
    ASSERT_TRUE(priced.has_value()) << priced.error().message;
    ASSERT_TRUE(priced->price.has_value());
    EXPECT_EQ(json::to_json(*priced->price), outputs[0]);

    // 1e400 in a focal point: refused from text, infinity from a tree.
    EXPECT_NE(web_outcome<store::StoreGame>(Road::text, far_focus), "ok");
    auto focused = read_on<store::StoreGame>(Road::tree, far_focus);
    ASSERT_TRUE(focused.has_value()) << focused.error().message;
    const auto& focus = focused->store_art->desktop.icon->focal_point.value();
    EXPECT_EQ(number_text(focus.x), outputs[1]);
    EXPECT_EQ(number_text(focus.y), outputs[2]);
}

}  // namespace
}  // namespace vantor::catalog
