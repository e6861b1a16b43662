/*
 * Checks how comment pages and update entries are turned from JSON into the values the catalog
 * hands on. Small builders produce valid JSON or raw records, and each test changes one part to
 * see whether the reader fails the page, drops a member or falls back. Comment pages are strict:
 * one bad entry or an overlong cursor fails the whole page. Update pages are lenient: surplus
 * items are cut off and an overlong cursor is dropped. The release note for an update arrives
 * separately and is merged in by update_from_raw.
 */
#include "catalog/comments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::catalog {
namespace {

// The extra text goes in just before the closing brace, so it must be empty or start with a comma.
// The base entry has no author, body, revision or update time; a test that needs one adds it here.
std::string comment(std::string_view id, std::string_view extra = "", std::string_view game = "game_1") {
    return R"({"id":")" + std::string(id) + R"(","gameId":")" + std::string(game) +
           R"(","state":"visible","replyCount":2,"score":-3,"createdAt":"2025-01-01T00:00:00Z")" + std::string(extra) +
           "}";
}

// The total is 7 whatever the number of items, so a page is accepted even when the two differ.
std::string page(const std::vector<std::string>& items, std::string_view extra = "") {
    std::string out = R"({"total":7,"items":[)";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out + "]" + std::string(extra) + "}";
}

// A page holds at most 10 comments, and each must belong to the game that was asked for. A total
// may reach 2^53 - 1, and a cursor of 2049 bytes is too long.
TEST(CommentPage, PageRules) {
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(comment("c" + std::to_string(i)));
    ASSERT_TRUE(read_comment_page(page(ten), "game_1"));
    auto eleven = ten;
    eleven.push_back(comment("c10"));
    const std::vector<std::pair<std::string, std::string>> failing = {
        {"11 items", page(eleven)},
        {"another game's third comment", page({comment("a"), comment("b"), comment("c", "", "game_2")})},
        {"65-byte time", page({R"({"id":"a","gameId":"game_1","state":"visible","replyCount":0,"createdAt":")" +
                               std::string(65, '2') + "\"}"})},
        {"bad id", page({comment("-a")})},
        {"total 2^53", R"({"total":9007199254740992,"items":[]})"},
        {"cursor 2049", page({}, R"(,"nextCursor":")" + std::string(2049, 'c') + "\"")},
        {"trailing text", page({}) + " x"},
        {"not json", "<html>"},
    };
    // The failures share one message, so a caller can't tell from the text which rule was broken.
    for (const auto& [name, body] : failing) {
        auto read = read_comment_page(body, "game_1");
        ASSERT_FALSE(read) << name;
        EXPECT_EQ(read.error().message(), "invalid public catalog response") << name;
    }
    // An empty cursor means the same as none: there is no further page. The total here is the
    // largest accepted one.
    auto cut = read_comment_page(R"({"total":9007199254740991,"items":[],"nextCursor":""})", "game_1");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->next_cursor, std::nullopt);
    // Same entry as the failing 65-byte one, one byte shorter. A creation time is limited in
    // length but need not be readable, and the entry also shows that the score may be left out.
    auto time64 =
        read_comment_page(page({R"({"id":"a","gameId":"game_1","state":"visible","replyCount":0,"createdAt":")" +
                                std::string(64, '2') + "\"}"}),
                          "game_1");
    ASSERT_TRUE(time64);
    EXPECT_EQ(time64->items[0].edited, false) << "an unreadable time marks nothing";
}

// Unusable members don't fail the page. A missing, blank or overlong name becomes "Player", and a
// body that is blank or holds a carriage return becomes nullopt. The edited mark needs three
// things together: a body that was kept, a revision above 1, and an update more than 60,000 ms
// after creation. So revision 5 a day later still gives false when the body was refused.
TEST(CommentPage, EntryConversion) {
    struct Case {
        std::string name;
        std::string extra;
        std::optional<std::string> author;
        std::optional<std::string> body;
        bool edited;
    };
    const std::string t0 = R"(,"createdAt":"2025-01-01T00:00:00Z")";
    const std::vector<Case> cases = {
        {"no display name", R"(,"bodyMarkdown":"hi")", "Player", "hi", false},
        {"blank display name", R"(,"authorDisplayName":" \u00a0 ","bodyMarkdown":"hi")", "Player", "hi", false},
        {"201-character name", R"(,"authorDisplayName":")" + std::string(201, 'n') + "\"", "Player", std::nullopt,
         false},
        {"trimmed name", R"(,"authorDisplayName":"  Mia ")", "Mia", std::nullopt, false},
        {"body with CR", R"(,"bodyMarkdown":"a\rb","revision":5,"updatedAt":"2025-01-02T00:00:00Z")", "Player",
         std::nullopt, false},
        {"spaces-only body", R"(,"bodyMarkdown":"   ","revision":5,"updatedAt":"2025-01-02T00:00:00Z")", "Player",
         std::nullopt, false},
        {"60,001 ms, revision 2", R"(,"bodyMarkdown":"b","revision":2,"updatedAt":"2025-01-01T00:01:00.001Z")",
         "Player", "b", true},
        {"60,001 ms, revision 1", R"(,"bodyMarkdown":"b","revision":1,"updatedAt":"2025-01-01T00:01:00.001Z")",
         "Player", "b", false},
        {"60,000 ms", R"(,"bodyMarkdown":"b","revision":2,"updatedAt":"2025-01-01T00:01:00Z")", "Player", "b", false},
        {"space separator", R"(,"bodyMarkdown":"b","revision":2,"updatedAt":"2025-01-01 00:01:01Z")", "Player", "b",
         true},
        {"line feeds kept", R"(,"bodyMarkdown":" a\nb ")", "Player", "a\nb", false},
        {"body cut at 10000", R"(,"bodyMarkdown":")" + std::string(10'005, 'w') + "\"", "Player",
         std::string(10'000, 'w'), false},
    };
    for (const auto& c : cases) {
        auto read = read_comment_page(page({comment("c1", c.extra)}), "game_1");
        ASSERT_TRUE(read) << c.name;
        const GameComment& got = read->items.at(0);
        EXPECT_EQ(got.author, c.author) << c.name;
        EXPECT_EQ(got.body, c.body) << c.name;
        EXPECT_EQ(got.edited, c.edited) << c.name;
        // The score and reply count come from the base entry and must survive whatever happens to
        // the name and body.
        EXPECT_EQ(got.score, -3) << c.name;
        EXPECT_EQ(got.reply_count, 2u) << c.name;
    }
    // Any other state keeps only the counts and the time.
    auto hidden = read_comment_page(
        page(
            {R"({"id":"c1","gameId":"game_1","state":"Visible","authorDisplayName":"Mia","bodyMarkdown":"b","revision":9,"updatedAt":"2026-01-01T00:00:00Z","score":4,"replyCount":1,"createdAt":"2025-01-01T00:00:00Z"})"}),
        "game_1");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->items[0], (GameComment{.id = "c1",
                                             .author = std::nullopt,
                                             .body = std::nullopt,
                                             .score = 4,
                                             .reply_count = 1,
                                             .created_at = "2025-01-01T00:00:00Z",
                                             .edited = false}));
    EXPECT_EQ(hidden->total, 7u);
}

// The defaults form a valid update; the time is passed on unchecked so that tests can supply
// unreadable or overlong ones.
RawUpdate raw_update(std::string id, std::string time = "2025-01-01T00:00:00Z", std::optional<RawNote> note = {}) {
    return RawUpdate{.activation_id = std::move(id),
                     .reason = "patch",
                     .activated_at = std::move(time),
                     .release_note = std::move(note)};
}

TEST(Updates, KeepValidLooksAtTheFirstN) {
    // The limit counts entries looked at, not entries kept. The bad first one uses up one of the
    // three places, so u4 is never reached and two remain.
    auto kept = keep_valid_updates({raw_update("-bad"), raw_update("u2"), raw_update("u3"), raw_update("u4")}, 3);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].activation_id, "u2");
    EXPECT_EQ(kept[1].activation_id, "u3");
    // As with comments, the time is checked for length only: 64 letters pass, 65 drop the entry.
    EXPECT_TRUE(keep_valid_updates({raw_update("u1", std::string(65, 't'))}, 5).empty());
    EXPECT_EQ(keep_valid_updates({raw_update("u1", std::string(64, 't'))}, 5).size(), 1u);
}

TEST(Updates, PageReader) {
    std::string items;
    for (int i = 0; i < 25; ++i)
        items += std::string(i ? "," : "") + R"({"activationId":"u)" + std::to_string(i) +
                 R"(","reason":"r","activatedAt":"2025-01-01T00:00:00Z"})";
    // 25 items against a limit of 20 are cut to 20, where a comment page with too many items would
    // fail.
    auto read = read_update_page(R"({"items":[)" + items + R"(],"nextCursor":")" + std::string(2049, 'c') + "\"}", 20);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->items.size(), 20u);
    EXPECT_EQ(read->next_cursor, std::nullopt) << "a long cursor is dropped, not fatal";
    auto kept = read_update_page(R"({"items":[],"nextCursor":")" + std::string(2048, 'c') + "\"}", 4);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->next_cursor, std::string(2048, 'c'));
    // Items of the wrong JSON type still fail the page; leniency covers only surplus items and the
    // cursor.
    EXPECT_FALSE(read_update_page(R"({"items":{}})", 4));
}

TEST(Updates, NoteConversion) {
    const RawNote own{.title = " Short ", .markdown = "own text"};
    // No full note: the entry's own title, never its markdown.
    EXPECT_EQ(update_from_raw(raw_update("u1", "t", own), std::nullopt),
              (Update{.id = "u1", .reason = "patch", .activated_at = "t", .title = "Short", .markdown = std::nullopt}));
    // A full note wins; its markdown is trimmed and cut to 20,000 characters.
    std::string long_text = "  ";
    for (int i = 0; i < 25'000; ++i) long_text += "\xC3\xA9";  // é, one character of two bytes
    auto full = update_from_raw(raw_update("u1", "t", own), RawNote{.title = "Full", .markdown = long_text});
    EXPECT_EQ(full.title, "Full");
    ASSERT_TRUE(full.markdown);
    // 20,000 characters of two bytes each make 40,000 bytes. The two leading spaces show the
    // order: cutting before trimming would leave 19,998 characters, or 39,996 bytes.
    EXPECT_EQ(full.markdown->size(), 40'000u);
    // A title or text with nothing left after cleaning becomes nullopt, so an update can't carry
    // an empty heading.
    EXPECT_EQ(update_from_raw(raw_update("u1"), RawNote{.title = "\t", .markdown = " \n "}),
              (Update{.id = "u1",
                      .reason = "patch",
                      .activated_at = "2025-01-01T00:00:00Z",
                      .title = std::nullopt,
                      .markdown = std::nullopt}));
    EXPECT_EQ(read_release_note(R"({"releaseNote":{"title":"T","markdown":"m"}})"),
              (RawNote{.title = "T", .markdown = "m"}));
    EXPECT_EQ(read_release_note(R"({"releaseNote":{"title":"T"}} {})"), std::nullopt);
}

}  // namespace
}  // namespace vantor::catalog
