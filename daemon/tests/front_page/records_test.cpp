/*
 * Checks how FrontPage and its rows are written as JSON and read back, using shared helpers for
 * round trips, accepted forms and refusals. Writing gives one fixed form with explicit nulls.
 * Reading also takes arrays, another member order and unknown members.
 */
#include "front_page/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/record_cases.h"

namespace vantor::front_page {
namespace {

using namespace testing;

TEST(FrontPage, AbsentValuesAreWrittenAsNullAndReadEitherWay) {
    FrontPage empty{"l", std::nullopt, "windows", {}};
    expect_round_trip(empty, R"({"lineupId":"l","servedId":null,"platform":"windows","rows":[]})");
    expect_response_reads(
        empty, {R"({"lineupId":"l","platform":"windows","rows":[],"next":{"a":[1]}})", R"(["l",null,"windows",[]])"});
    // The platform and the kind are open texts at this level: plan9 and new-kind pass through
    // unchanged.
    FrontPage page{"l", "s", "plan9", {Row{"k", "new-kind", "Fresh", std::nullopt, {}}}};
    expect_round_trip(page, R"({"lineupId":"l","servedId":"s","platform":"plan9","rows":[)"
                            R"({"key":"k","kind":"new-kind","title":"Fresh","tag":null,"items":[]}]})");
    expect_response_reads(page, {R"({"rows":[{"items":[],"title":"Fresh","kind":"new-kind","key":"k","x":null}],)"
                                 R"("platform":"plan9","servedId":"s","lineupId":"l"})"});
    EXPECT_EQ(response_outcome<FrontPage>(R"({"lineupId":"l","rows":[]})"), "missing field `platform`");
    // An array goes by position, so all four places must be there, even when servedId is null.
    EXPECT_EQ(response_outcome<FrontPage>(R"(["l",null,"windows"])"),
              "invalid length 3, expected struct FrontPage with 4 elements");
    // The row array in the last case has four values because the place of its tag is left out; an
    // object row may omit the tag.
    expect_response_refuses<FrontPage>({
        R"({"platform":"windows","rows":[]})",
        R"({"lineupId":null,"platform":"windows","rows":[]})",
        R"({"lineupId":"l","platform":"windows","rows":null})",
        R"({"lineupId":"l","platform":"windows"})",
        R"({"lineupId":"l","platform":"windows","rows":[{"key":"k","kind":"x","title":"t","items":null}]})",
        R"({"lineupId":"l","platform":"windows","rows":[["k","x","t",[]]]})",
    });
}

}  // namespace
}  // namespace vantor::front_page
