#include "sparks/records.h"

#include "item_purchase/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::sparks {
namespace {

using namespace testing;

TEST(SparksAction, FinishIsAUnitVariantHere) {
    expect_reads(sparks::Action{sparks::Finish{}}, {R"({"kind":"finish"})", R"({"kind":"finish","requestId":"r"})"});
    EXPECT_EQ(outcome<item_purchase::Action>(R"({"kind":"finish"})"), "missing field `requestId`");
    expect_reads(sparks::Action{sparks::Buy{"p"}}, {R"({"kind":"buy","packId":"p"})", R"(["buy","p"])"});
    expect_reads(sparks::Action{sparks::Resume{}}, {R"(["resume"])"});
    expect_outcomes<sparks::Action>({
        {R"({"kind":"review","gameId":"g","offerId":"o"})",
         "unknown variant `review`, expected one of `read`, `buy`, `resume`, `cancel`, `finish`"},
        {R"({"kind":"buy"})", "missing field `packId`"},
        {R"({"kind":"buy","packId":null})", "invalid type: null, expected a string"},
        {R"({"kind":"buy","packId":"p","requestId":"r"})", "unknown field `requestId`, expected `packId`"},
        {R"(["cancel",null])", "invalid length 1, expected 0 elements in sequence"},
    });
}

}  // namespace
}  // namespace vantor::sparks
