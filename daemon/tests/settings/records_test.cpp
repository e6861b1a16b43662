/*
 * Reads settings actions from JSON and compares them with the expected values. An action may come
 * as an object with its kind or as an array with the kind first and the fields in order, and both
 * forms must give the same value. The refusals pin the exact message text.
 */
#include "settings/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::settings {
namespace {

using namespace testing;

TEST(SettingsAction, VariantsAndRefusals) {
    using namespace settings;
    // The region eu is not one that is_content_region accepts. Reading an action checks the types
    // and not the meaning, so that rule has to be applied separately.
    expect_reads(Action{SavePreferences{"en", "eu", 0}},
                 {R"({"kind":"save_preferences","language":"en","contentRegion":"eu","expectedVersion":0})",
                  R"(["save_preferences","en","eu",0])"});
    expect_reads(Action{SetIdeaEmail{false, "k"}},
                 {R"({"kind":"set_idea_email","enabled":false,"key":"k"})", R"(["set_idea_email",false,"k"])"});
    expect_reads(Action{IdeaEmail{}}, {R"({"kind":"idea_email","enabled":true})"});
    // Nothing is converted to a boolean, and field names are matched with their case.
    expect_outcomes<Action>({
        {R"({"kind":"save_preferences","language":"en","contentRegion":"eu"})", "missing field `expectedVersion`"},
        {R"({"kind":"save_preferences","language":"en","contentRegion":"eu","expectedVersion":-3})",
         "invalid value: integer `-3`, expected u64"},
        {R"({"kind":"set_idea_email","enabled":1,"key":"k"})", "invalid type: integer `1`, expected a boolean"},
        {R"({"kind":"set_idea_email","enabled":"true","key":"k"})",
         "invalid type: string \"true\", expected a boolean"},
        {R"({"kind":"set_idea_email","enabled":null,"key":"k"})", "invalid type: null, expected a boolean"},
        {R"({"kind":"set_idea_email","Enabled":true,"key":"k"})",
         "unknown field `Enabled`, expected `enabled` or `key`"},
    });
}

}  // namespace
}  // namespace vantor::settings
