#include "catalog/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/record_cases.h"

namespace vantor::catalog {
namespace {

using namespace testing;

constexpr std::string_view kSevenKeys =
    R"({"id":"g","title":"T","subtitle":"S","description":"D","tags":["a"],"platforms":["windows"],)"
    R"("accessModel":"paid"})";
constexpr std::string_view kSevenKeysWritten =
    R"({"id":"g","title":"T","subtitle":"S","description":"D","tags":["a"],"platforms":["windows"],)"
    R"("accessModel":"paid","artwork":null,"price":null,"slug":null,"publishedAt":null,"languages":[],)"
    R"("minimumAge":null,"screenshots":[],"fullScreenshots":[],)"
    R"("art":{"keyArt":null,"capsuleTall":null,"capsuleWide":null,"icon":null},"upcoming":false,)"
    R"("spinnable":false,"inDevelopment":false,"homeEligible":true,"earlyAccess":false,"releaseDate":null})";

Game minimal_game() {
    Game game;
    game.id = "g";
    game.title = "T";
    game.subtitle = "S";
    game.description = "D";
    game.tags = {"a"};
    game.platforms = {"windows"};
    game.access_model = "paid";
    return game;
}

// The same game with the seven keys followed by `rest`, in object form.
std::string game_with(std::string_view rest) {
    std::string text(kSevenKeys);
    text.pop_back();
    return text + "," + std::string(rest) + "}";
}

TEST(Game, SevenKeysReadWithTheirDefaultsAndWriteAllTwentyTwo) {
    expect_response_reads(minimal_game(), {kSevenKeys, kSevenKeysWritten});
    expect_round_trip(minimal_game(), kSevenKeysWritten);
    // The first nine values make the shortest array; artwork and price may be null.
    expect_response_reads(minimal_game(),
                          {R"(["g","T","S","D",["a"],["windows"],"paid",null,null])",
                           R"(["g","T","S","D",["a"],["windows"],"paid",null,null,null,null,[],null,[],[],)"
                           R"({},false,false,false,true,false,null])"});
}

TEST(Game, DefaultsNullsAndRanges) {
    Game full = minimal_game();
    full.artwork = "https://a/s.webp";
    full.price = store::Price{"EUR", 1999, 999, 50, std::nullopt, true};
    full.slug = "g-1";
    full.minimum_age = 255;
    full.art.icon = Art{"https://a/i.png", 0, 100};
    full.home_eligible = false;
    full.release_date = "2025-Q2";
    expect_response_reads(
        full, {game_with(R"("artwork":"https://a/s.webp","price":{"currency":"EUR","baseMinor":1999,)"
                         R"("finalMinor":999,"discountPercent":50,"purchasable":true},"slug":"g-1",)"
                         R"("minimumAge":255,"art":{"icon":{"path":"https://a/i.png","focusX":0,"focusY":100}},)"
                         R"("homeEligible":false,"releaseDate":"2025-Q2","later":{"x":[1]})")});
    EXPECT_EQ(response_outcome<Game>(game_with(R"("price":null)")), "ok");
    EXPECT_EQ(response_outcome<Game>(game_with(R"("slug":null,"minimumAge":null)")), "ok");
    expect_response_refuses<Game>({
        game_with(R"("languages":null)"),
        game_with(R"("art":null)"),
        game_with(R"("upcoming":null)"),
        game_with(R"("minimumAge":256)"),
        game_with(R"("minimumAge":-1)"),
        game_with(R"("art":{"icon":{"path":"p","focusX":256,"focusY":0}})"),
        game_with(R"("art":["only","three",null])"),
        game_with(R"("id":"again")"),
        R"({"id":"g","title":"T","subtitle":"S","description":"D","tags":[],"platforms":[]})",
        R"(["g","T","S","D",[],[],"paid",null])",
        R"(["g","T","S","D",[],[],"paid",null,null,null,null,[],null,[],[],{},false,false,false,true,false,null,1])",
    });
    // A client names the missing key and the short array's place.
    EXPECT_EQ(response_outcome<Game>(R"({"id":"g","title":"T","subtitle":"S","description":"D","tags":[],)"
                                     R"("platforms":[]})"),
              "missing field `accessModel`");
    EXPECT_EQ(response_outcome<Game>(R"(["g","T","S","D",[],[],"paid",null])"),
              "invalid length 8, expected struct Game with 22 elements");
}

TEST(Price, WritesSixKeysAndKeepsFullWidths) {
    store::Price price{"USD", std::numeric_limits<std::uint64_t>::max(), 0, 150, std::nullopt, false};
    expect_round_trip(price, R"({"currency":"USD","baseMinor":18446744073709551615,"finalMinor":0,)"
                             R"("discountPercent":150,"dealEndsAt":null,"purchasable":false})");
    expect_response_reads(price, {R"(["USD",18446744073709551615,0,150,null,false])"});
    expect_response_refuses<store::Price>({
        R"({"currency":"USD","baseMinor":-1,"finalMinor":0,"discountPercent":1,"purchasable":true})",
        R"({"currency":"USD","baseMinor":9.99,"finalMinor":0,"discountPercent":1,"purchasable":true})",
        R"({"currency":"USD","baseMinor":1,"finalMinor":0,"discountPercent":256,"purchasable":true})",
        R"(["USD",1,0,1,null])",
    });
}

TEST(Page, CursorAndEmptyPage) {
    expect_round_trip(Page{}, R"({"items":[],"nextCursor":null})");
    expect_response_reads(Page{{minimal_game()}, "c2"},
                          {"{\"items\":[" + std::string(kSevenKeys) + "],\"nextCursor\":\"c2\"}"});
    expect_response_reads(Page{}, {R"({"items":[]})", R"([[],null])"});
    expect_response_refuses<Page>({R"({"nextCursor":null})", R"([[]])", R"({"items":[{}]})"});
}

TEST(Detail, ArrayFormCountsAndDefaults) {
    const std::string game(kSevenKeys);
    Detail detail;
    detail.game = minimal_game();
    expect_round_trip(detail, "{\"game\":" + std::string(kSevenKeysWritten) +
                                  ",\"webPlayable\":false,\"credits\":null,\"trailers\":[],\"likes\":null,"
                                  "\"updates\":[],\"comments\":null,\"rating\":null,\"plays\":null,\"moreFrom\":null}");
    expect_response_reads(detail, {"{\"game\":" + game + ",\"trailers\":[]}", "[" + game + ",false,null,[],null]",
                                   "{\"game\":" + game + ",\"trailers\":[],\"likes\":null,\"credits\":null}"});
    struct Short {
        std::string text;
        std::string_view expected;
    };
    for (const auto& c : std::vector<Short>{
             {"[]", "invalid length 0, expected struct Detail with 10 elements"},
             {"[" + game + "]", "invalid length 2, expected struct Detail with 10 elements"},
             {"[" + game + ",true]", "invalid length 2, expected struct Detail with 10 elements"},
             {"[" + game + ",true,null]", "invalid length 3, expected struct Detail with 10 elements"},
             {"[" + game + ",true,null,[]]", "invalid length 4, expected struct Detail with 10 elements"},
             {"{\"game\":" + game + "}", "missing field `trailers`"},
         }) {
        EXPECT_EQ(response_outcome<Detail>(c.text), c.expected) << c.text;
    }
    expect_response_refuses<Detail>({"{\"game\":" + game + ",\"trailers\":[],\"webPlayable\":null}",
                                     "{\"game\":" + game + ",\"trailers\":null}",
                                     "{\"game\":" + game + ",\"trailers\":[],\"updates\":null}"});
}

TEST(Detail, NestedRecords) {
    expect_response_reads(Rating{100, 1, std::nullopt}, {R"({"averageTenths":100,"votes":1})"});
    expect_response_refuses<Rating>({R"({"averageTenths":65536,"votes":1})", R"({"averageTenths":-1,"votes":1})",
                                     R"({"averageTenths":7.5,"votes":1})"});
    expect_round_trip(Credits{"Dev", std::nullopt, std::nullopt},
                      R"({"developer":"Dev","publisher":null,"franchise":null})");
    expect_response_reads(Credits{"Dev", std::nullopt, std::nullopt}, {R"(["Dev",null,null])"});
    EXPECT_EQ(response_outcome<Credits>(R"(["Dev"])"), "invalid length 1, expected struct Credits with 3 elements");
    expect_round_trip(MoreFrom{"Dev", {}}, R"({"name":"Dev","games":[]})");
    expect_response_refuses<MoreFrom>({R"({"name":"Dev","games":[{}]})"});
    expect_round_trip(Plays{7, "2020-01-01"}, R"({"total":7,"since":"2020-01-01"})");
    expect_round_trip(Trailer{"https://v", std::nullopt}, R"({"url":"https://v","poster":null})");
}

TEST(Comments, DefaultsAndArrayForms) {
    GameComment comment{"c", std::nullopt, std::nullopt, 0, 2, "2024-01-01T00:00:00Z", false};
    expect_response_reads(comment, {R"({"id":"c","replyCount":2,"createdAt":"2024-01-01T00:00:00Z"})",
                                    R"({"id":"c","author":null,"body":null,"replyCount":2,)"
                                    R"("createdAt":"2024-01-01T00:00:00Z"})",
                                    R"(["c",null,null,0,2,"2024-01-01T00:00:00Z"])"});
    expect_round_trip(
        GameComment{"c", "Ann", "hi", -3, 0, "t", true},
        R"({"id":"c","author":"Ann","body":"hi","score":-3,"replyCount":0,"createdAt":"t","edited":true})");
    EXPECT_EQ(response_outcome<GameComment>(R"(["c",null,null,0,2])"),
              "invalid length 5, expected struct GameComment with 7 elements");
    expect_response_refuses<GameComment>(
        {R"({"id":"c","score":null,"replyCount":2,"createdAt":"t"})", R"({"id":"c","replyCount":-1,"createdAt":"t"})"});

    expect_round_trip(Comments{3, {}, std::nullopt}, R"({"total":3,"items":[],"nextCursor":null})");
    expect_response_reads(Comments{3, {}, std::nullopt}, {R"({"total":3,"items":[]})", R"([3,[]])"});
    EXPECT_EQ(response_outcome<Comments>(R"({"total":3})"), "missing field `items`");

    expect_round_trip(UpdateHistory{}, R"({"items":[],"nextCursor":null})");
    EXPECT_EQ(response_outcome<UpdateHistory>(R"([[]])"),
              "invalid length 1, expected struct UpdateHistory with 2 elements");
    expect_response_reads(Update{"u", "patch", "t", std::nullopt, std::nullopt}, {R"(["u","patch","t",null,null])"});
    expect_response_refuses<Update>({R"(["u","patch","t",null])"});
}

TEST(ItemPage, EmptyPageAndShortArrays) {
    expect_round_trip(ItemPage{}, R"({"items":[],"nextCursor":null,"bundles":[]})");
    expect_response_reads(ItemPage{}, {R"({"items":[]})", R"({"items":[],"nextCursor":null})", R"([[],null])"});
    EXPECT_EQ(response_outcome<ItemPage>(R"([[]])"), "invalid length 1, expected struct ItemPage with 3 elements");
    EXPECT_EQ(response_outcome<ItemPage>(R"({"nextCursor":"c"})"), "missing field `items`");
    expect_response_refuses<ItemPage>({R"({"items":[],"bundles":null})"});

    StoreItem item{"i", "g", std::nullopt, "Hat", "A hat", 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    expect_round_trip(item, R"({"itemId":"i","gameId":"g","gameTitle":null,"name":"Hat","description":"A hat",)"
                            R"("sparks":0,"image":null,"offerId":null,"listSparks":null,"saleEndsAt":null})");
    expect_response_reads(item, {R"({"itemId":"i","gameId":"g","name":"Hat","description":"A hat","sparks":0})",
                                 R"(["i","g",null,"Hat","A hat",0,null,null])"});
    EXPECT_EQ(response_outcome<StoreItem>(R"(["i","g",null,"Hat","A hat",0,null])"),
              "invalid length 7, expected struct StoreItem with 10 elements");

    StoreBundle bundle{"k", "3", "Kit",        "All",       {BundleContent{"i", "Hat", 2, std::nullopt}},
                       0,   0,   std::nullopt, std::nullopt};
    expect_round_trip(bundle, R"({"key":"k","version":"3","name":"Kit","description":"All",)"
                              R"("contents":[{"itemId":"i","name":"Hat","quantity":2,"image":null}],"sparks":0,)"
                              R"("listSparks":0,"saleEndsAt":null,"availableUntil":null})");
    EXPECT_EQ(response_outcome<StoreBundle>(R"({"key":"k","version":"3","name":"Kit","description":"All",)"
                                            R"("contents":[],"sparks":0})"),
              "missing field `listSparks`");
    expect_response_refuses<StoreBundle>({R"(["k","3","Kit","All",[],0,0,null])", R"({"key":"k","version":3})"});
    expect_response_refuses<BundleContent>({R"(["i","Hat",2])"});
}

}  // namespace
}  // namespace vantor::catalog
