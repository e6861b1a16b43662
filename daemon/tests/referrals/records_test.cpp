#include "referrals/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::referrals {
namespace {

using namespace testing;

TEST(ReferralsAction, VariantsAndRefusals) {
    using namespace referrals;
    expect_reads(Action{Invite{"not an address"}}, {R"({"kind":"invite","email":"not an address"})"});
    expect_reads(Action{Read{}}, {R"(["read"])"});
    expect_outcomes<Action>({
        {R"({"kind":"page"})", "unknown variant `page`, expected `read` or `invite`"},
        {R"({"kind":"invite"})", "missing field `email`"},
        {R"({"kind":"invite","email":null})", "invalid type: null, expected a string"},
    });
}

}  // namespace
}  // namespace vantor::referrals
