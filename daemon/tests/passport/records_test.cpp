/*
 * Pins the JSON of passport pages, items, artwork and problems. Written text is compared exactly,
 * while reading is shown to take more forms than writing produces.
 */
#include "passport/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/record_cases.h"

namespace vantor::passport {
namespace {

using namespace testing;

TEST(PassportPage, ItemsArtworkAndProblems) {
    expect_round_trip(Page{"p", {}, std::nullopt}, R"({"playerId":"p","items":[],"nextCursor":null})");
    // nextCursor is written as null but may be missing when read; the array form goes by field
    // order.
    expect_response_reads(Page{"p", {}, std::nullopt}, {R"({"playerId":"p","items":[]})", R"(["p",[],null])"});
    Item item{"o1", "d1", "Hat", "2024-01-01T00:00:00Z", std::nullopt, false};
    expect_round_trip(item, R"({"ownedItemId":"o1","definitionId":"d1","name":"Hat",)"
                            R"("obtainedAt":"2024-01-01T00:00:00Z","artwork":null,"removed":false})");
    expect_response_reads(item, {R"({"ownedItemId":"o1","definitionId":"d1","name":"Hat",)"
                                 R"("obtainedAt":"2024-01-01T00:00:00Z","removed":false,"x":[]})"});
    // The second text is taken as it comes, with no check that it is hex.
    expect_response_reads(Artwork{"https://a", "not hex"}, {R"(["https://a","not hex"])"});
    // removed must be a JSON bool, and an artwork object may not lack a member although the whole
    // artwork may be null.
    expect_response_refuses<Item>({R"(["o1","d1","Hat","t",null,"true"])", R"(["o1","d1","Hat","t",null,1])",
                                   R"(["o1","d1","Hat","t",{"url":"u"},false])"});
    expect_response_refuses<Page>({R"({"playerId":"p","items":{}})"});
    expect_round_trip(Problem::invalid_request, R"("invalid_request")");
    // The message lists the variants in order, so adding or reordering one changes this text.
    EXPECT_EQ(response_outcome<Problem>(R"("rate_limited")"),
              "unknown variant `rate_limited`, expected one of `sign_in_required`, `unavailable`, `invalid_response`, "
              "`invalid_request`, `forbidden`");
}

}  // namespace
}  // namespace vantor::passport
