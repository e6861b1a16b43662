#include "game_purchase/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::game_purchase {
namespace {

using namespace testing;

TEST(GamePurchaseAction, ThreeUnitVariants) {
    using namespace game_purchase;
    expect_reads(Action{Read{}}, {R"({"kind":"read"})"});
    expect_reads(Action{Buy{}}, {R"({"kind":"buy","offerId":"o"})", R"(["buy"])"});
    expect_reads(Action{Resume{}}, {R"(["resume"])"});
    expect_outcomes<Action>({
        {R"(["buy","o"])", "invalid length 1, expected 0 elements in sequence"},
        {R"({"kind":"finish"})", "unknown variant `finish`, expected one of `read`, `buy`, `resume`"},
    });
}

}  // namespace
}  // namespace vantor::game_purchase
