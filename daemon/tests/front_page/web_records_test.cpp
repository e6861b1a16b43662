/*
 * Reads RawPage from JSON and checks that page and row fields get their types while the items of a
 * row are kept without being judged.
 */
#include "front_page/web_records.h"

#include <gtest/gtest.h>

#include "tests/support/web_cases.h"

namespace vantor::front_page {
namespace {

using namespace testing;

TEST(RawPage, RowsKeepTheirItemsAsValues) {
    // The two items are an object and the array [1], which could not both be games, yet both must
    // survive. The second row comes as an array, where the null is its tag.
    auto page = read_on<RawPage>(Road::tree,
                                 R"({"lineupId":"l","servedId":"fps_1","platform":"windows","rows":[)"
                                 R"({"key":"k","kind":"shelf","title":" T ","items":[{"gameId":"g"},[1]],"more":1},)"
                                 R"(["k2","hero","T2",null,[]]]})");
    ASSERT_TRUE(page.has_value()) << page.error().message;
    EXPECT_EQ(page->served_id, "fps_1");
    ASSERT_EQ(page->rows.size(), 2u);
    EXPECT_EQ(page->rows[0].title, " T ");
    EXPECT_EQ(page->rows[0].items.size(), 2u);
    EXPECT_EQ(page->rows[1].tag, std::nullopt);
    expect_web_reads(RawPage{"l", std::nullopt, "windows", {}},
                     {R"({"lineupId":"l","platform":"windows","rows":[]})", R"(["l",null,"windows",[]])"});
    // The second text leaves out the servedId place, so its three values no longer line up with
    // the four fields.
    expect_web_refuses<RawPage>({R"({"lineupId":"l","rows":[]})", R"(["l","windows",[]])",
                                 R"({"lineupId":"l","platform":"windows","rows":[{"key":"k","kind":"s","title":"t"}]})",
                                 R"({"lineupId":"l","platform":"windows","rows":[["k","s","t",[]]]})"});
}

}  // namespace
}  // namespace vantor::front_page
