#include "purchases/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::purchases {
namespace {

using namespace testing;

TEST(PurchasesAction, CursorIsOptionalButHoldsItsPlace) {
    using namespace purchases;
    expect_reads(Action{Page{std::nullopt}},
                 {R"({"kind":"page"})", R"({"kind":"page","cursor":null})", R"(["page",null])"});
    expect_reads(Action{Page{"c"}}, {R"(["page","c"])"});
    expect_reads(Action{Refund{"c"}}, {R"({"kind":"refund","commandId":"c"})"});
    expect_outcomes<Action>({
        {R"(["page"])", "invalid length 0, expected struct variant Action::Page with 1 element"},
        {R"({"kind":"page","cursor":5})", "invalid type: integer `5`, expected a string"},
        {R"({"kind":"refund"})", "missing field `commandId`"},
        {R"({"kind":"refund","commandId":"c","cursor":null})", "unknown field `cursor`, expected `commandId`"},
    });
}

}  // namespace
}  // namespace vantor::purchases
