/*
 * Checks how onboarding actions are read from JSON, as tagged objects or as arrays led by the tag,
 * and the exact refusals. Reading settles member names and types but not meaning, so a birthday
 * that is no date still gives an action.
 */
#include "onboarding/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::onboarding {
namespace {

using namespace testing;

TEST(OnboardingAction, VariantsAndRefusals) {
    using namespace onboarding;
    // The read action skips an extra member, whereas save_birthday below refuses one.
    expect_reads(Action{Read{}}, {R"({"kind":"read","extra":[1]})", R"(["read"])"});
    expect_reads(Action{SaveBirthday{"not a date"}}, {R"({"kind":"save_birthday","birthday":"not a date"})"});
    expect_reads(Action{SetupProfile{"h", "D", 3}},
                 {R"(["setup_profile","h","D",3])",
                  R"({"expectedVersion":3,"displayName":"D","handle":"h","kind":"setup_profile"})"});
    expect_reads(Action{UpdateProfile{"D", 0}}, {R"({"kind":"update_profile","displayName":"D","expectedVersion":0})"});
    // The version must be a non-negative whole number, and the string "3" is not converted. Array
    // lengths leave out the tag: ["setup_profile","h","D"] counts as 2, and one value too many
    // gives 4 where 3 are expected.
    expect_outcomes<Action>({
        {R"({"kind":"save_birthday"})", "missing field `birthday`"},
        {R"({"kind":"save_birthday","birthday":null})", "invalid type: null, expected a string"},
        {R"({"kind":"save_birthday","birthday":20000101})", "invalid type: integer `20000101`, expected a string"},
        {R"({"kind":"save_birthday","birthday":"b","x":1})", "unknown field `x`, expected `birthday`"},
        {R"({"kind":"update_profile","displayName":"D","expectedVersion":-1})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"kind":"update_profile","displayName":"D","expectedVersion":1.5})",
         "invalid type: floating point `1.5`, expected u64"},
        {R"({"kind":"update_profile","displayName":"D","expectedVersion":"3"})",
         "invalid type: string \"3\", expected u64"},
        {R"(["setup_profile","h","D"])",
         "invalid length 2, expected struct variant Action::SetupProfile with 3 elements"},
        {R"(["setup_profile","h","D",3,4])", "invalid length 4, expected 3 elements in sequence"},
    });
}

}  // namespace
}  // namespace vantor::onboarding
