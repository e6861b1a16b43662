#include "game_checkout/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::game_checkout {
namespace {

using namespace testing;

TEST(GameCheckoutAction, VariantsAndRefusals) {
    using namespace game_checkout;
    expect_reads(Action{Confirm{"p", 2}}, {R"({"kind":"confirm","promptId":"p","version":2})", R"(["confirm","p",2])"});
    expect_reads(Action{Check{"p"}}, {R"({"kind":"check","promptId":"p"})"});
    expect_outcomes<Action>({
        {R"({"kind":"confirm","promptId":"p"})", "missing field `version`"},
        {R"({"kind":"check","promptId":"p","version":2})", "unknown field `version`, expected `promptId`"},
        {R"({"kind":"dismiss"})", "missing field `promptId`"},
        {R"({"kind":"cancel","promptId":1})", "invalid type: integer `1`, expected a string"},
    });
}

}  // namespace
}  // namespace vantor::game_checkout
