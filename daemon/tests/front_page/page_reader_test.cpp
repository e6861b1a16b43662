/*
 * Builds front page JSON as text, hands it to read_front_page and checks which pages are accepted
 * and what is kept of them. The helpers nest: game goes into row, row or rows go into page, and
 * read parses the finished text and asks for the "windows" platform. One test walks along the
 * limits with a verdict for each page, and the other looks at the values that come out of pages
 * that were read.
 */
#include "front_page/page_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "catalog/catalog.h"

namespace vantor::front_page {
namespace {

const catalog::PublicCatalog& bases() {
    static const catalog::PublicCatalog catalog =
        *catalog::PublicCatalog::for_bases("https://api.test/", "https://cdn.test/", "https://media.test/", nullptr);
    return catalog;
}

std::string game(int i) {
    return R"({"gameId":"game_)" + std::to_string(i) +
           R"(","name":"G","subtitle":"","description":"","tags":[],"supportedPlatforms":[],"accessModel":"free","media":[]})";
}

// The key, title and tag are raw JSON, so a text brings its own quotes and null is passed bare.
// With items at 2 the list holds game_0 and game_1 with one comma between them.
std::string row(std::string key = "\"r1\"", std::string title = "\"Top\"", int items = 1, std::string tag = "null") {
    std::string list;
    for (int i = 0; i < items; ++i) list += (i ? "," : "") + game(i);
    return R"({"key":)" + key + R"(,"kind":"shelf","title":)" + title + R"(,"tag":)" + tag + R"(,"items":[)" + list +
           "]}";
}

std::string page(std::string rows, std::string platform = "\"windows\"", std::string served = "\"fps_1\"",
                 std::string lineup = "\"l1\"") {
    return R"({"lineupId":)" + lineup + R"(,"servedId":)" + served + R"(,"platform":)" + platform + R"(,"rows":[)" +
           rows + "]}";
}

// The keys differ (r0, r1 and so on) and the rows have no items, so only the number of rows can
// decide the result.
std::string rows(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + row("\"r" + std::to_string(i) + "\"", "\"T\"", 0);
    return out;
}

// The parse result is dereferenced unchecked, so even a page meant to be refused must be valid
// JSON.
std::expected<FrontPage, game_page::Problem> read(const std::string& text) {
    return read_front_page(*json::parse_tree(text), "windows", bases());
}

TEST(FrontPageReader, PagesAndRows) {
    struct Case {
        const char* what;
        std::string text;
        bool reads;
    };
    // One space, 198 letters and one space make exactly 200 characters.
    const std::string title200 = "\" " + std::string(198, 't') + " \"";
    // In the bad game case the first [] in the row's text is its items list, because the row has
    // no games and its tag is null; the replacement puts a malformed game there.
    const Case cases[] = {
        {"one row", page(row()), true},
        {"other platform case", page(row(), "\"Windows\""), false},
        {"empty lineup", page(row(), "\"windows\"", "\"fps_1\"", "\"\""), false},
        {"32 rows", page(rows(32)), true},
        {"33 rows", page(rows(33)), false},
        {"100 items", page(row("\"r\"", "\"T\"", 100)), true},
        {"101 items", page(row("\"r\"", "\"T\"", 101)), false},
        {"empty items", page(row("\"r\"", "\"T\"", 0)), true},
        {"key of 128", page(row("\"" + std::string(128, '~') + "\"")), true},
        {"key of 129", page(row("\"" + std::string(129, 'k') + "\"")), false},
        {"key with space", page(row("\"r 1\"")), false},
        {"key non-ASCII", page(row("\"r\u00e9\"")), false},
        {"blank title", page(row("\"r\"", "\"   \"")), false},
        {"title 200 with spaces", page(row("\"r\"", title200)), true},
        {"title 201", page(row("\"r\"", "\"" + std::string(201, 't') + "\"")), false},
        {"tag with space", page(row("\"r\"", "\"T\"", 1, "\"a b\"")), false},
        {"bad game", page(row("\"r\"", "\"T\"", 0).replace(row("\"r\"", "\"T\"", 0).find("[]"), 2, "[{\"gameId\":5}]")),
         false},
        {"array form", R"(["l1",null,"windows",[["r","shelf","T",null,[]]]])", true},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.text).has_value(), c.reads) << c.what;
}

TEST(FrontPageReader, KeepsWhatItRead) {
    auto read_page = read(page(row("\"r1\"", "\" Top \"", 2, "\"t-1\"")));
    ASSERT_TRUE(read_page);
    EXPECT_EQ(read_page->lineup_id, "l1");
    EXPECT_EQ(read_page->served_id, "fps_1");
    ASSERT_EQ(read_page->rows.size(), 1u);
    EXPECT_EQ(read_page->rows[0].title, " Top ");
    EXPECT_EQ(read_page->rows[0].tag, "t-1");
    ASSERT_EQ(read_page->rows[0].items.size(), 2u);
    EXPECT_EQ(read_page->rows[0].items[1].id, "game_1");
    // A served id with a space or of 129 characters is dropped and the page still reads, whereas
    // the same text as a row key refuses the whole page.
    for (const char* served : {"\"fps 1\"", "null"}) {
        auto dropped = read(page(row(), "\"windows\"", served));
        ASSERT_TRUE(dropped) << served;
        EXPECT_EQ(dropped->served_id, std::nullopt) << served;
    }
    auto long_served = read(page(row(), "\"windows\"", "\"" + std::string(129, 's') + "\""));
    ASSERT_TRUE(long_served);
    EXPECT_EQ(long_served->served_id, std::nullopt);
}

}  // namespace
}  // namespace vantor::front_page
