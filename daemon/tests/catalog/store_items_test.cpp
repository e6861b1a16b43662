#include "catalog/store_items.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "catalog/store_checks.h"
#include "json/value.h"
#include "platform_protocol/store.pb.h"
#include "tests/support/temp_dir.h"

namespace vantor::catalog {
namespace {

const text::Url kApi = *text::parse_url("https://api.test");
const text::Url kCdn = *text::parse_url("https://cdn.test");
const ImageOrigins kOrigins{kApi, kCdn};

std::string item_url(std::string_view origin, std::string_view game, std::string_view item, int size = 512) {
    return std::string(origin) + "/v1/games/" + std::string(game) + "/store/items/" + std::string(item) +
           "/publications/pub_1/images/img_1/variants/" + std::to_string(size);
}

// The pages Python's protobuf writes from our store.proto, by name.
const std::map<std::string, std::string>& python_pages() {
    static const std::map<std::string, std::string> pages = [] {
        testing::TempDir dir;
        testing::shell_output("/usr/bin/python3 " + testing::shell_quote(VANTOR_STORE_FIXTURES) + " " +
                              testing::shell_quote(VANTOR_PROTO_DIR) + " " + testing::shell_quote(dir.path().string()) +
                              " https://api.test https://cdn.test");
        std::map<std::string, std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "pages")) {
            std::ifstream in(entry.path(), std::ios::binary);
            out[entry.path().stem().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return out;
    }();
    return pages;
}

std::expected<ItemPage, platform::IoError> read_page(const std::string& name, std::string_view game = "game_alpha") {
    const auto& pages = python_pages();
    const auto found = pages.find(name);
    EXPECT_NE(found, pages.end()) << name;
    return read_store_item_page(kOrigins, proto::as_bytes(found->second), game);
}

TEST(StorePage, SoundPageConvertsInPageOrder) {
    auto page = read_page("sound");
    ASSERT_TRUE(page) << page.error().to_string();
    ASSERT_EQ(page->items.size(), 2u);
    const StoreItem& sword = page->items[0];
    EXPECT_EQ(sword.item_id, "item_sword");
    EXPECT_EQ(sword.game_id, "game_alpha");
    EXPECT_EQ(sword.game_title, std::nullopt);
    EXPECT_EQ(sword.sparks, 120u);
    EXPECT_EQ(sword.offer_id, "offer_sword");
    EXPECT_EQ(sword.list_sparks, std::nullopt);
    // The reference is the variant's path on our own origin, never its URL.
    EXPECT_EQ(sword.image, "/v1/games/game_alpha/store/items/item_sword/publications/pub_1/images/img_1/variants/512");
    const StoreItem& shield = page->items[1];
    // A medium of kind "image" is never used; the second medium's picture is.
    EXPECT_EQ(shield.image,
              "/v1/games/game_alpha/store/items/item_shield/publications/pub_1/images/img_2/variants/512");
    EXPECT_EQ(shield.offer_id, std::nullopt) << "an offer id that is no id token is dropped";
    EXPECT_EQ(shield.list_sparks, 100u);
    EXPECT_EQ(shield.sale_ends_at, "2030-05-01T12:00:00Z");
    ASSERT_EQ(page->bundles.size(), 1u);
    const StoreBundle& bundle = page->bundles[0];
    EXPECT_EQ(bundle.key, "starter-pack");
    EXPECT_EQ(bundle.version, "bv_1");
    EXPECT_EQ(bundle.sparks, 150u);
    EXPECT_EQ(bundle.list_sparks, 200u);
    EXPECT_EQ(bundle.available_until, "2030-06-01T00:00:00Z");
    ASSERT_EQ(bundle.contents.size(), 2u);
    EXPECT_EQ(bundle.contents[0].image, sword.image);
    EXPECT_EQ(bundle.contents[1].quantity, 2u);
    EXPECT_EQ(bundle.contents[1].image, std::nullopt);
    EXPECT_EQ(page->next_cursor, "cursor_2");
}

TEST(StorePage, EveryBrokenRuleFailsTheWholePage) {
    const auto& pages = python_pages();
    int broken = 0;
    for (const auto& [name, bytes] : pages) {
        if (name == "sound" || name == "empty") continue;
        ++broken;
        auto page = read_store_item_page(kOrigins, proto::as_bytes(bytes), "game_alpha");
        ASSERT_FALSE(page) << name;
        EXPECT_EQ(page.error().kind(), platform::ErrorKind::InvalidData) << name;
        EXPECT_EQ(page.error().message(), "invalid public catalog response") << name;
    }
    EXPECT_GE(broken, 20);
    // The sound page asked for as another game's fails too.
    EXPECT_FALSE(read_page("sound", "game_beta"));
}

TEST(StorePage, EmptyPageAndEmptyCursor) {
    auto page = read_page("empty");
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->items.empty());
    EXPECT_EQ(page->next_cursor, std::nullopt);
}

// Pages built here, for the limits the Python pages do not reach.
platform::v1::StorePage base_page() {
    platform::v1::StorePage page;
    auto* item = page.add_items();
    item->set_item_id("i1");
    item->set_game_id("g");
    item->set_name("n");
    item->set_description("d");
    item->mutable_price()->set_zone_id("z");
    return page;
}

TEST(StorePage, Limits) {
    auto page = base_page();
    EXPECT_TRUE(check_store_page(page, "g", 1));
    EXPECT_FALSE(check_store_page(page, "g", 0));
    page.mutable_items(0)->mutable_price()->set_sparks_amount((std::uint64_t{1} << 53) - 1);
    EXPECT_TRUE(check_store_page(page, "g", 1));
    page.mutable_items(0)->mutable_price()->set_sparks_amount(std::uint64_t{1} << 53);
    EXPECT_FALSE(check_store_page(page, "g", 1));

    auto with_bundle_price = [](std::uint64_t sparks, std::uint64_t list) {
        auto p = base_page();
        auto* bundle = p.add_bundles();
        bundle->set_key("b");
        bundle->set_version("bv_");
        bundle->set_name("B");
        auto* content = bundle->add_contents();
        content->set_item_id("i1");
        content->set_name("n");
        content->set_quantity(64);
        bundle->mutable_price()->set_sparks_amount(sparks);
        bundle->mutable_price()->set_list_sparks_amount(list);
        bundle->mutable_price()->set_zone_id("z");
        return p;
    };
    EXPECT_TRUE(check_store_page(with_bundle_price(5, 5), "g", 1)) << "a bundle's list price may equal its price";
    EXPECT_FALSE(check_store_page(with_bundle_price(5, 4), "g", 1));
    EXPECT_FALSE(check_store_page(with_bundle_price(0, 4), "g", 1));

    auto described = with_bundle_price(5, 5);
    described.mutable_bundles(0)->set_description(std::string(200, 'x'));
    EXPECT_TRUE(check_store_page(described, "g", 1));
    described.mutable_bundles(0)->set_description(std::string(201, 'x'));
    EXPECT_FALSE(check_store_page(described, "g", 1));
}

TEST(StorePage, UndecodableBytesFail) {
    auto page = read_page("not_protobuf");
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().message(), "invalid public catalog response");
}

TEST(ItemImageRef, OnlyThisItemsOwn512Variant) {
    const std::string g = "game_alpha", i = "item_1";
    const std::vector<std::pair<std::string, bool>> cases = {
        {item_url("https://cdn.test", g, i), true},
        {item_url("https://api.test", g, i), true},
        {item_url("https://cdn.test", g, i, 1920), false},
        {item_url("https://cdn.test", "game_beta", i), false},
        {item_url("https://cdn.test", g, "item_2"), false},
        {item_url("https://elsewhere.test", g, i), false},
        {item_url("https://cdn.test", g, i) + "?sig=1", false},
        {item_url("https://cdn.test", g, i) + "#x", false},
        {item_url("https://u@cdn.test", g, i), false},
        {item_url("http://cdn.test", g, i), false},
        {"https://cdn.test/v1/store/games/game_alpha/publications/p/images/i/variants/512", false},
        {item_url("https://cdn.test", g, i) + "/", false},
        {"not a url", false},
    };
    for (const auto& [url, accepted] : cases) {
        auto ref = item_image_ref(kOrigins, url, g, i);
        EXPECT_EQ(ref.has_value(), accepted) << url;
        if (ref) {
            EXPECT_TRUE(ref->starts_with("/v1/games/")) << *ref;
        }
    }
    // A signed-in item image keeps its "/v1/me/" path, and only on the API origin.
    const std::string me =
        "https://api.test/v1/me/games/game_alpha/store/items/item_1/publications/p/images/m/variants/512";
    EXPECT_EQ(item_image_ref(kOrigins, me, g, i),
              "/v1/me/games/game_alpha/store/items/item_1/publications/p/images/m/variants/512");
    EXPECT_EQ(item_image_ref(kOrigins, "https://cdn.test" + me.substr(16), g, i), std::nullopt);
}

store::RawItemEntry raw_entry(std::vector<store::Media> media, std::optional<std::string> offer) {
    return store::RawItemEntry{
        .item = store::RawItem{.item_id = "item_1",
                               .game_id = "game_alpha",
                               .name = "Lamp",
                               .description = "Bright",
                               .media = std::move(media),
                               .price = store::RawItemPrice{.sparks_amount = 30, .offer_id = std::move(offer)}},
        .game_title = "Alpha"};
}

TEST(ItemFromRaw, PictureAndOffer) {
    const std::string good = item_url("https://cdn.test", "game_alpha", "item_1");
    const std::string foreign = item_url("https://elsewhere.test", "game_alpha", "item_1");
    // The first 512 variant of a medium is the only one tried.
    auto item = item_from_raw(
        kOrigins,
        raw_entry(
            {store::Media{.asset_id = "a", .kind = "IMAGE", .url = "", .variants = {{512, foreign}, {512, good}}}},
            "offer_1"));
    EXPECT_EQ(item.image, std::nullopt);
    EXPECT_EQ(item.offer_id, "offer_1");
    EXPECT_EQ(item.game_title, "Alpha");
    EXPECT_EQ(item.sparks, 30u);

    item = item_from_raw(
        kOrigins,
        raw_entry({store::Media{.asset_id = "a",
                                .kind = "IMAGE",
                                .url = "",
                                .variants = {{1920, item_url("https://cdn.test", "game_alpha", "item_1", 1920)}}},
                   store::Media{.asset_id = "b", .kind = "IMAGE", .url = "", .variants = {{512, good}}}},
                  std::string(129, 'o')));
    EXPECT_EQ(item.image, "/v1/games/game_alpha/store/items/item_1/publications/pub_1/images/img_1/variants/512");
    EXPECT_EQ(item.offer_id, std::nullopt) << "129 bytes";
    EXPECT_EQ(item_from_raw(kOrigins, raw_entry({}, "offer 1")).offer_id, std::nullopt);
}

json::Value tree(std::string_view text) { return *json::parse_tree(text); }

std::string catalog_item(std::string_view game, std::string_view item, std::string_view extra = "") {
    return R"({"item":{"itemId":")" + std::string(item) + R"(","gameId":")" + std::string(game) +
           R"(","name":"Lamp","description":"Bright","tags":null,"media":[{"assetId":"a","kind":"IMAGE","url":"https://cdn.test/x","expiresAt":"2030-01-01T00:00:00Z","variants":[{"size":512,"url":")" +
           item_url("https://cdn.test", game, item) +
           R"("}]}],"price":{"sparksAmount":5,"zoneId":"z1","offerId":"o1"})" + std::string(extra) +
           R"(},"gameTitle":"Alpha"})";
}

TEST(CatalogPage, Checks) {
    const std::string two =
        "{\"items\":[" + catalog_item("game_a", "item_1") + "," + catalog_item("game_b", "item_1") + "]}";
    EXPECT_TRUE(map_catalog_page(tree(two), 2)) << "one item id under two games";
    EXPECT_FALSE(map_catalog_page(tree(two), 1));
    EXPECT_FALSE(map_catalog_page(tree(two), 0));
    EXPECT_FALSE(map_catalog_page(tree(R"({"items":[]})"), 101));
    EXPECT_TRUE(map_catalog_page(tree(R"({"items":[],"nextCursor":""})"), 100));
    EXPECT_FALSE(map_catalog_page(tree(R"({"items":[],"nextCursor":"a b"})"), 100));
    const std::string twice =
        "{\"items\":[" + catalog_item("game_a", "item_1") + "," + catalog_item("game_a", "item_1") + "]}";
    EXPECT_FALSE(map_catalog_page(tree(twice), 2));
    const std::vector<std::pair<std::string, bool>> extras = {
        {"", true},
        {R"(,"backgroundColor":"#aBcDeF")", true},
        {R"(,"backgroundColor":"aBcDeF0")", false},
        {R"(,"slug":"lamp-2")", true},
        {R"(,"slug":"lamp-")", false},
        {R"(,"unknown":1)", false},
    };
    for (const auto& [extra, passes] : extras) {
        EXPECT_EQ(map_catalog_page(tree("{\"items\":[" + catalog_item("game_a", "item_1", extra) + "]}"), 1), passes)
            << extra;
    }
    EXPECT_FALSE(map_catalog_page(tree("{\"items\":[" + catalog_item("-game", "item_1") + "]}"), 1));
}

TEST(CatalogPage, ReadAsRecordsFirst) {
    const std::string good = catalog_item("game_a", "item_1");
    auto with = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return "{\"items\":[" + text + "]}";
    };
    const std::vector<std::pair<std::string, bool>> pages{
        {"{\"items\":[" + good + "]}", true},
        {"[[" + good + "]]", true},
        {"{\"items\":[" + good + "],\"nextCursor\":null}", false},
        {with(R"("tags":null,)", ""), false},
        {with(R"("tags":null,)", R"("tags":["a"],)"), true},
        {with(R"("tags":null,)", R"("tags":["a"],"slug":null,)"), false},
        {with(R"("tags":null,)", R"("tags":["a"],"backgroundColor":null,)"), false},
        {with(R"("offerId":"o1")", R"("offerId":"o1","list":1)"), false},
        {with(R"("gameTitle":"Alpha")", R"("gameTitle":"Alpha","x":1)"), false},
        {with(R"("offerId":"o1")", R"("offerId":null)"), true},
        {with(R"("sparksAmount":5)", R"("sparksAmount":9007199254740991)"), true},
        {with(R"("sparksAmount":5)", R"("sparksAmount":9007199254740992)"), false},
        {with(R"("expiresAt":"2030-01-01T00:00:00Z")", R"("expiresAt":"soon")"), false},
        {with("https://cdn.test/x", "https://user@cdn.test/x"), false},
        {with("https://cdn.test/x", "https://cdn.test?x=1"), true},
    };
    for (const auto& [page, passes] : pages) EXPECT_EQ(map_catalog_page(tree(page), 1), passes) << page;
}

TEST(ItemPage, ChecksAgainstItsGameAndLimit) {
    auto item = [](std::string_view game, std::string_view id, std::string_view extra = "") {
        return R"({"itemId":")" + std::string(id) + R"(","gameId":")" + std::string(game) +
               R"(","name":"Lamp","description":"Bright\nlight","tags":[],"media":[],)"
               R"("price":{"sparksAmount":5,"zoneId":"z1"})" +
               std::string(extra) + "}";
    };
    auto page = [](std::vector<std::string> items, std::string_view cursor = "") {
        std::string text = "{\"items\":[";
        for (std::size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + items[i];
        return text + "],\"nextCursor\":\"" + std::string(cursor) + "\"}";
    };
    EXPECT_TRUE(check_item_page(tree(page({})), "g", 50));
    EXPECT_FALSE(check_item_page(tree(R"({"items":[]})"), "g", 50));
    std::vector<std::string> many(51, item("g", "i"));
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = item("g", "i" + std::to_string(i));
    EXPECT_FALSE(check_item_page(tree(page(many)), "g", 50));
    many.pop_back();
    EXPECT_TRUE(check_item_page(tree(page(many)), "g", 50));
    EXPECT_FALSE(check_item_page(tree(page({item("g", "a"), item("h", "b")})), "g", 50));
    EXPECT_FALSE(check_item_page(tree(page({item("g", "a"), item("g", "a")})), "g", 50));
    EXPECT_TRUE(check_item_page(tree(page({item("g", "a")}, "c~1")), "g", 50));
    EXPECT_FALSE(check_item_page(tree(page({item("g", "a")}, "c 1")), "g", 50));
    const std::vector<std::pair<std::string, bool>> extras{
        {R"(,"backgroundColor":"#aBc0eF")", true},
        {R"(,"backgroundColor":"aBc0eF")", false},
        {R"(,"slug":"lamp.2")", true},
        {R"(,"slug":"2lamp")", false},
        {R"(,"slug":"lamp-")", false},
        {R"(,"slug":"la--mp")", false},
    };
    for (const auto& [extra, passes] : extras)
        EXPECT_EQ(check_item_page(tree(page({item("g", "a", extra)})), "g", 50), passes) << extra;
    // The value is read from a copy and goes on as received.
    const json::Value value = tree(page({item("g", "a")}));
    const json::Value before = value;
    EXPECT_TRUE(check_item_page(value, "g", 1));
    EXPECT_EQ(value, before);
}

TEST(CatalogPage, ItemListAndOneStoreItem) {
    auto page =
        read_item_list(kOrigins, tree("{\"items\":[" + catalog_item("game_a", "item_1") + "],\"nextCursor\":\"\"}"));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->items.size(), 1u);
    EXPECT_EQ(page->items[0].game_title, "Alpha");
    EXPECT_EQ(page->items[0].image, "/v1/games/game_a/store/items/item_1/publications/pub_1/images/img_1/variants/512");
    EXPECT_TRUE(page->bundles.empty());
    EXPECT_EQ(page->next_cursor, std::nullopt);
    EXPECT_FALSE(read_item_list(kOrigins, tree(R"({"items":[{"item":{}}]})")));

    auto one = read_store_item(kOrigins, tree(catalog_item("game_a", "item_1")));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->offer_id, "o1");
    EXPECT_FALSE(read_store_item_value(kOrigins, tree(catalog_item("game_a", "item 1"))));
    EXPECT_FALSE(read_store_item(kOrigins, tree("[]")));
}

}  // namespace
}  // namespace vantor::catalog
