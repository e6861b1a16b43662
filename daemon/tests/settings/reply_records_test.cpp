/*
 * Pins how settings replies are written and read. A reply keeps its variant in kind, and reading
 * is looser than writing: the variant may be given by name or by index, fields may come in another
 * order, and unknown ones are passed over.
 */
#include <gtest/gtest.h>

#include "settings/records.h"
#include "tests/support/record_cases.h"

namespace vantor::settings {
namespace {

using namespace testing;

TEST(SettingsReply, VariantsByNameAndPosition) {
    expect_round_trip(Reply{reply::Preferences{"p", "", "", 0}},
                      R"({"kind":"preferences","playerId":"p","language":"","contentRegion":"","version":0})");
    expect_round_trip(Reply{reply::IdeaEmail{"p", true}}, R"({"kind":"idea_email","playerId":"p","enabled":true})");
    // Index 1 stands for idea_email, the second variant. In the array form it comes first,
    // followed by the fields in order.
    expect_response_reads(Reply{reply::IdeaEmail{"p", false}},
                          {R"({"enabled":false,"kind":1,"playerId":"p","x":[]})", R"([1,"p",false])"});
    expect_response_outcomes<Reply>({
        {R"({"kind":"preferences","playerId":"p","language":"en","contentRegion":"europe"})",
         "missing field `version`"},
        {R"({"kind":"preferences","playerId":"p","language":"en","contentRegion":"europe","version":null})",
         "invalid type: null, expected u64"},
        {R"({"kind":"language"})", "unknown variant `language`, expected `preferences` or `idea_email`"},
        {R"({"kind":2})", "invalid value: integer `2`, expected variant index 0 <= i < 2"},
    });
    EXPECT_EQ(response_outcome<Problem>(R"("rate_limited")"), "ok");
    // Problem here is the settings enum, which has no busy.
    EXPECT_EQ(response_outcome<Problem>(R"("busy")"),
              "unknown variant `busy`, expected one of `sign_in_required`, `unavailable`, `invalid_response`, "
              "`invalid_request`, `version_conflict`, `forbidden`, `rate_limited`");
}

}  // namespace
}  // namespace vantor::settings
