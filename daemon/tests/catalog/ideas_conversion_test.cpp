/*
 * Feeds hand-written JSON to the catalog's idea, comment and claim readers and checks what
 * survives: which bad input sinks a whole record or page, and which is dropped, trimmed or cut
 * while the rest is kept. The idea tests start from one well-formed idea as text, change a piece
 * of it, then parse and convert it. Conversion also takes the API's own address, because an image
 * link is judged against it.
 */
#include "catalog/idea_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/value.h"

namespace vantor::catalog {
namespace {

const text::Url kApi = *text::parse_url("https://api.test");

json::Value tree(std::string_view text) { return *json::parse_tree(text); }

// extra is pasted in after the last field, so it must be empty or start with a comma. The title
// has outer spaces and the body a line break: the first is expected to be trimmed, the second to
// be kept.
std::string idea(std::string_view extra, std::string_view id = "idea_1") {
    return R"({"id":")" + std::string(id) +
           R"(","title":" Sky city ","body":"Floating\nislands","tags":[],"likeCount":3,"createdAt":"2025-01-01T00:00:00Z","status":"being_made","activeClaimCount":1,"madeCount":2,"commentCount":4,"deleted":false,"images":[],"claims":[])" +
           std::string(extra) + "}";
}

std::optional<ideas::Idea> convert(std::string_view text) { return read_idea(kApi, tree(text)); }

TEST(IdeaFromRaw, TextsTagsAndImages) {
    auto plain = convert(idea(""));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->title, "Sky city");
    EXPECT_EQ(plain->body, "Floating\nislands");
    EXPECT_EQ(plain->status, ideas::IdeaStatus::being_made);
    EXPECT_EQ(plain->comment_count, 4u);

    // A title of spaces alone trims to nothing and refuses the idea. So does the tab inside the
    // next title, which trimming the ends can't remove.
    EXPECT_FALSE(convert(
        R"({"id":"i","title":"   ","body":"","tags":[],"likeCount":0,"createdAt":"t","status":"open","activeClaimCount":0,"madeCount":0,"commentCount":0,"deleted":false,"images":[],"claims":[]})"));
    EXPECT_FALSE(convert(
        R"({"id":"i","title":"a\tb","body":"","tags":[],"likeCount":0,"createdAt":"t","status":"open","activeClaimCount":0,"madeCount":0,"commentCount":0,"deleted":false,"images":[],"claims":[]})"));
    EXPECT_FALSE(convert(idea("", "-x")));
    // Long or untidy values are cut down here, not refused: 130 letters of title become 120. Tags
    // are lower-cased before duplicates go, so Two and two count once, and the list stops at five,
    // leaving out six and seven. The 64-character createdAt is the longest that passes; the case
    // after this has 65 and loses the whole idea.
    auto long_title = convert(
        R"({"id":"i","title":")" + std::string(130, 'T') +
        R"(","body":"a\rb","tags":["one","Two","two","3","four-4","five","six","seven"],"likeCount":0,"createdAt":")" +
        std::string(64, 't') +
        R"(","status":"open","activeClaimCount":0,"madeCount":0,"commentCount":0,"deleted":false,"images":[],"claims":[]})");
    ASSERT_TRUE(long_title);
    EXPECT_EQ(long_title->title, std::string(120, 'T'));
    EXPECT_EQ(long_title->body, "") << "a body that does not clean is the empty text";
    EXPECT_EQ(long_title->tags, (std::vector<std::string>{"one", "two", "3", "four-4", "five"}));
    EXPECT_FALSE(convert(
        R"({"id":"i","title":"t","body":"","tags":[],"likeCount":0,"createdAt":")" + std::string(65, 't') +
        R"(","status":"open","activeClaimCount":0,"madeCount":0,"commentCount":0,"deleted":false,"images":[],"claims":[]})"));

    // Six images: one on another host, three with a query, then b and c, which have an acceptable
    // form. The refused ones still use up the four places, so b and c are not reached.
    std::string images = R"({"url":"https://other.test/v1/ideas/i/images/a"})";
    for (int i = 0; i < 3; ++i) images += R"(,{"url":"https://api.test/v1/ideas/i/images/a?x=1"})";
    images += R"(,{"url":"https://api.test/v1/ideas/i/images/b"},{"url":"https://api.test/v1/ideas/i/images/c"})";
    std::string with_images = idea("");
    // 11 is the length of the text being replaced, as are 15 and 9 in the next test; a changed
    // search text needs its count changed too.
    with_images.replace(with_images.find(R"("images":[])"), 11, R"("images":[)" + images + "]");
    auto no_images = convert(with_images);
    ASSERT_TRUE(no_images);
    EXPECT_TRUE(no_images->images.empty()) << "only the first four are looked at";
}

TEST(IdeaFromRaw, DeletedIdeaKeepsCountsAuthorAndStatus) {
    std::string deleted = idea(R"(,"author":{"displayName":" Ana ","kind":"player"})");
    deleted.replace(deleted.find(R"("deleted":false)"), 15, R"("deleted":true)");
    deleted.replace(deleted.find(R"("tags":[])"), 9, R"("tags":["kept"])");
    auto read = convert(deleted);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title, "Removed idea");
    EXPECT_EQ(read->body, "");
    EXPECT_TRUE(read->tags.empty());
    EXPECT_EQ(read->author, "Ana");
    EXPECT_EQ(read->like_count, 3u);
    EXPECT_EQ(read->status, ideas::IdeaStatus::being_made);
}

TEST(IdeaList, PageRulesAndSkippedEntries) {
    std::string items;
    // Every tenth entry is the number 7, so 5 of the 50 are skipped and 45 remain. Entry 0 is one
    // of them, which makes idea_1 the first item.
    for (int i = 0; i < 50; ++i)
        items += (i ? "," : "") + (i % 10 == 0 ? std::string("7") : idea("", "idea_" + std::to_string(i)));
    auto page = read_idea_list(kApi, R"({"items":[)" + items + R"(],"nextCursor":""})");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->items.size(), 45u);
    EXPECT_EQ(page->items[0].id, "idea_1");
    EXPECT_EQ(page->next_cursor, std::nullopt);
    // The limit counts entries as sent, before any are skipped: this page has only 46 readable
    // ideas but 51 entries, and is refused whole.
    auto over = read_idea_list(kApi, R"({"items":[)" + items + "," + idea("") + "]}");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(), "invalid public catalog response");
    EXPECT_FALSE(read_idea_list(kApi, R"({"items":[],"nextCursor":")" + std::string(2049, 'c') + "\"}"));
}

TEST(IdeaComments, ConversionAndTheFirstFifty) {
    // The service author keeps its name but loses its id, although a playerId was sent. A comment
    // without an author still reads; one whose body trims to nothing does not.
    const std::vector<std::pair<std::string, std::optional<ideas::IdeaComment>>> cases = {
        {R"({"id":"c1","body":"  nice ","createdAt":"t","author":{"displayName":"Bo","kind":"player","playerId":"p_1","handle":"bo_1"}})",
         ideas::IdeaComment{.id = "c1", .author = "Bo", .author_id = "p_1", .body = "nice", .created_at = "t"}},
        {R"({"id":"c1","body":"x","createdAt":"t","author":{"displayName":"Bot","kind":"service","playerId":"p_1"}})",
         ideas::IdeaComment{.id = "c1", .author = "Bot", .author_id = std::nullopt, .body = "x", .created_at = "t"}},
        {R"({"id":"c1","body":"   ","createdAt":"t"})", std::nullopt},
        {R"({"id":"c1","body":"x","createdAt":")" + std::string(65, 't') + "\"}", std::nullopt},
        {R"({"id":"c1","body":"x","createdAt":")" + std::string(64, 't') + "\"}",
         ideas::IdeaComment{.id = "c1",
                            .author = std::nullopt,
                            .author_id = std::nullopt,
                            .body = "x",
                            .created_at = std::string(64, 't')}},
    };
    for (const auto& [text, expected] : cases) {
        auto raw = json::read_text<ideas::RawComment>(text);
        ASSERT_TRUE(raw) << text;
        EXPECT_EQ(ideas::idea_comment_from_raw(std::move(*raw)), expected) << text;
    }
    // 60 entries, the first a bare number. The cut to fifty comes before the skipping, so the
    // number takes a place and 49 comments are left, not 50.
    std::string items = "1";
    for (int i = 1; i < 60; ++i) items += R"(,{"id":"c)" + std::to_string(i) + R"(","body":"b","createdAt":"t"})";
    EXPECT_EQ(read_idea_comments(R"({"items":[)" + items + "]}").size(), 49u);
    EXPECT_TRUE(read_idea_comments("not json").empty());
}

TEST(IdeaClaims, ActiveAndExpiredOnly) {
    // k1, k2 and k6 survive. The state must match in exact lower case, claimedAt may not be empty,
    // and a missing claimant costs only the name. For k2 the handle A is not used, so the trimmed
    // display name takes its place, without the @.
    auto claims = tree(R"([
        {"id":"k1","state":"active","claimedAt":"a","deadlineAt":"b","claimant":{"handle":"ann_b","displayName":"Ann"}},
        {"id":"k2","state":"expired","claimedAt":"a","deadlineAt":"b","claimant":{"handle":"A","displayName":" Ann "}},
        {"id":"k3","state":"shipped","claimedAt":"a","deadlineAt":"b"},
        {"id":"k4","state":"active","claimedAt":"","deadlineAt":"b"},
        {"id":"k5","state":"Active","claimedAt":"a","deadlineAt":"b"},
        {"id":"k6","state":"active","claimedAt":"a","deadlineAt":"b"},
        5])");
    auto read = idea_claims(std::move(claims.as_array()));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].claimant, "@ann_b");
    EXPECT_EQ(read[1].claimant, "Ann");
    EXPECT_EQ(read[1].state, "expired");
    EXPECT_EQ(read[2].id, "k6");
    EXPECT_EQ(read[2].claimant, std::nullopt);
}

}  // namespace
}  // namespace vantor::catalog
