// The stand-in's catalogue answers, fetched by curl over TLS, read by our
// readers: what the live reads will meet.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "catalog/artwork.h"
#include "catalog/comments.h"
#include "catalog/idea_records.h"
#include "catalog/store_items.h"
#include "tests/support/platform_standin.h"

namespace vantor::catalog {
namespace {

class StandInAnswers : public ::testing::Test {
protected:
    // The body curl fetched, and the content type it was given.
    std::pair<std::string, std::string> get(const std::string& path) {
        const auto file = dir_.path() / "body";
        const std::string type =
            testing::shell_output("curl -s --cacert " + testing::shell_quote(standin_.ca_bundle()) + " -o " +
                                  testing::shell_quote(file.string()) + " -w '%{content_type}' " +
                                  testing::shell_quote(standin_.origin() + path));
        std::ifstream in(file, std::ios::binary);
        return {std::string(std::istreambuf_iterator<char>(in), {}), type};
    }

    testing::PlatformStandIn standin_;
    testing::TempDir dir_;
    const text::Url origin_ = *text::parse_url(standin_.origin());
};

TEST_F(StandInAnswers, StoreItemsItemListCommentsIdeasAndPictures) {
    auto [store, store_type] = get("/v1/games/game_sample/store/items?limit=50");
    EXPECT_EQ(store_type, "application/protobuf");
    auto page = read_store_item_page({origin_, origin_}, proto::as_bytes(store), "game_sample");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->items.size(), 2u);
    EXPECT_TRUE(page->items[0].image && page->items[0].image->starts_with("/v1/games/game_sample/store/items/"));

    auto [list, list_type] = get("/v1/store/items?limit=50");
    auto items = read_item_list({origin_, origin_}, *json::parse_tree(list));
    ASSERT_TRUE(items);
    EXPECT_EQ(items->items.size(), 2u);

    auto comments =
        read_comment_page(get("/v1/store/games/game_sample/comments?limit=10&sort=new").first, "game_sample");
    ASSERT_TRUE(comments);
    EXPECT_EQ(comments->items.size(), 3u);
    EXPECT_EQ(comments->items[2].author, std::nullopt);

    auto updates = read_update_page(get("/v1/store/games/game_sample/updates?limit=4").first, 4);
    ASSERT_TRUE(updates);
    EXPECT_EQ(updates->items.size(), 4u);
    EXPECT_TRUE(read_release_note(get("/v1/store/games/game_sample/updates/act_1").first));

    auto ideas = read_idea_list(origin_, get("/v1/ideas?sort=top&limit=20").first);
    ASSERT_TRUE(ideas);
    ASSERT_EQ(ideas->items.size(), 1u) << "the entry that is no idea is left out";
    EXPECT_EQ(ideas->items[0].images, (std::vector<std::string>{"/v1/ideas/idea_gardens/images/img_1"}));
    EXPECT_EQ(read_idea_comments(get("/v1/ideas/idea_gardens/comments").first).size(), 1u);

    auto [picture, picture_type] = get("/passport/badge.png");
    EXPECT_EQ(picture_type, "image/png");
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size());
    auto url = passport_data_url(picture_type, bytes, sha256_hex(bytes));
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->starts_with("data:image/png;base64,iVBOR"));
    EXPECT_EQ(get("/v1/ideas/idea_gardens/images/img_1").second, "image/webp");

    // Every request reached the log, none with a credential.
    const std::string log = standin_.log();
    EXPECT_NE(log.find("\"/v1/games/game_sample/store/items\""), std::string::npos);
    EXPECT_EQ(log.find("Authorization"), std::string::npos);
}

}  // namespace
}  // namespace vantor::catalog
