// store_items_page's answer on both sides: the platform's page handed on as
// it stands, then written as the game's StorePage. Tags null and [], and a
// next cursor null and "", are where the two sides differ; protoc reads what
// the game receives.

#include "host/core/store_page.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/wire/store_answer.h"
#include "platform_protocol/store.pb.h"
#include "tests/support/peer_script.h"
#include "tests/support/temp_dir.h"

namespace vantor::host::core {
namespace {

const std::string kProtos = std::string(VANTOR_SOURCE_DIR) + "/daemon/src/platform_protocol";

json::Value parse(std::string_view text) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

// A page of one valid item of "game-1" with the given tags and next cursor
// members (whole "key":value texts, or empty to leave the member out).
std::string page(std::string_view tags, std::string_view cursor) {
    std::string item = R"({"itemId":"sword","gameId":"game-1","name":"Sword","description":"A sword",)"
                       R"("media":[{"assetId":"a1","kind":"image","url":"https://cdn.example/a.png",)"
                       R"("expiresAt":"2030-01-01T00:00:00Z"}],"price":{"sparksAmount":5,"zoneId":"z1"})";
    if (!tags.empty()) item += "," + std::string(tags);
    item += "}";
    std::string text = R"({"items":[)" + item + "]";
    if (!cursor.empty()) text += "," + std::string(cursor);
    return text + "}";
}

struct Host {
    Host() : host(gate, GameBinding{"game-1", "build-1", true, false}) {
        execute = [this](model::UpstreamRequest, std::uint32_t) -> std::expected<UpstreamAnswer, UpstreamFailure> {
            return UpstreamAnswer{200, parse(answer)};
        };
    }
    core::Outcome run() { return core::store_items_page(host, parse(R"({"limit":10})"), execute); }
    SessionGate gate = *SessionGate::for_player("usr_me", "Me");
    HostState host;
    core::UpstreamExecutor execute;
    std::string answer;
};

std::string protoc_decode(const std::vector<std::uint8_t>& bytes) {
    testing::TempDir dir;
    std::ofstream(dir.path() / "page.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return testing::shell_output("protoc --decode=vantor.platform.v1.StorePage --proto_path=" + kProtos +
                                 " store.proto < " + (dir.path() / "page.bin").string());
}

// What the game receives for each page, or the problem's code.
TEST(StorePage, TagsAndNextCursorOnBothSides) {
    struct Case {
        std::string tags;
        std::string cursor;
        // The page the platform gave, accepted and handed on unchanged.
        bool handed_on;
        // The game's message: "" for a refused answer, else whether the item
        // has its tags, how many, and the next cursor written.
        bool encoded;
        bool has_tags = false;
        int tag_count = 0;
        std::string next_cursor;
    };
    const std::vector<Case> cases = {
        {R"("tags":null)", R"("nextCursor":"")", true, true, false, 0, ""},
        {R"("tags":[])", R"("nextCursor":"")", true, true, true, 0, ""},
        {R"("tags":["new","sale"])", R"("nextCursor":"c2")", true, true, true, 2, "c2"},
        {R"("tags":[])", R"("nextCursor":"c2")", true, true, true, 0, "c2"},
        // The last page's cursor is "" (the platform's message has no null):
        // a null or missing one is refused on both sides, never read as "".
        {R"("tags":null)", R"("nextCursor":null)", false, false, false, 0, ""},
        {R"("tags":[])", R"("nextCursor":null)", false, false, false, 0, ""},
        {R"("tags":[])", "", false, false, false, 0, ""},
        {"", R"("nextCursor":"")", false, false, false, 0, ""},
        {R"("tags":[1])", R"("nextCursor":"")", false, false, false, 0, ""},
        {R"("tags":"new")", R"("nextCursor":"")", false, false, false, 0, ""},
        // The page check judges the cursor; the message only needs a text.
        {R"("tags":[])", R"("nextCursor":"two words")", false, true, true, 0, "two words"},
    };
    for (const auto& c : cases) {
        const std::string text = page(c.tags, c.cursor);
        Host h;
        h.answer = text;
        const auto outcome = h.run();
        ASSERT_EQ(outcome.has_value(), c.handed_on) << text;
        if (!outcome) {
            EXPECT_EQ(outcome.error().code + ": " + outcome.error().message,
                      "upstream_invalid: store page was invalid");
        } else {
            EXPECT_EQ(std::string(outcome->body.begin(), outcome->body.end()), json::to_text(parse(text))) << text;
        }
        const auto encoded = wire::encode_store_items_page(parse(text));
        ASSERT_EQ(encoded.has_value(), c.encoded) << text;
        if (!encoded) {
            EXPECT_EQ(encoded.error(), HostProblem::make(502, "response_invalid", "operation response was invalid"));
            continue;
        }
        platform::v1::StorePage message;
        ASSERT_TRUE(message.ParseFromArray(encoded->data(), static_cast<int>(encoded->size())));
        ASSERT_EQ(message.items_size(), 1) << text;
        EXPECT_EQ(message.items(0).has_tags(), c.has_tags) << text;
        EXPECT_EQ(message.items(0).tags().values_size(), c.tag_count) << text;
        EXPECT_EQ(message.next_cursor(), c.next_cursor) << text;
    }
}

TEST(StorePage, ProtocReadsTheEmptyTagsAndNoCursor) {
    const auto with_null = wire::encode_store_items_page(parse(page(R"("tags":null)", R"("nextCursor":"")")));
    const auto with_empty = wire::encode_store_items_page(parse(page(R"("tags":[])", R"("nextCursor":"")")));
    const auto with_cursor = wire::encode_store_items_page(parse(page(R"("tags":["new"])", R"("nextCursor":"c2")")));
    ASSERT_TRUE(with_null && with_empty && with_cursor);
    const std::string null_text = protoc_decode(*with_null);
    const std::string empty_text = protoc_decode(*with_empty);
    const std::string cursor_text = protoc_decode(*with_cursor);
    EXPECT_EQ(null_text.find("tags"), std::string::npos) << null_text;
    EXPECT_NE(empty_text.find("  tags {\n  }\n"), std::string::npos) << empty_text;
    EXPECT_EQ(null_text.find("next_cursor"), std::string::npos) << null_text;
    EXPECT_EQ(empty_text.find("next_cursor"), std::string::npos) << empty_text;
    EXPECT_NE(cursor_text.find("  tags {\n    values: \"new\"\n  }\n"), std::string::npos) << cursor_text;
    EXPECT_NE(cursor_text.find("next_cursor: \"c2\""), std::string::npos) << cursor_text;
    // The empty tags are the one difference: field 6, length 0.
    EXPECT_EQ(with_empty->size(), with_null->size() + 2);
}

}  // namespace
}  // namespace vantor::host::core
