/*
 * Checks how mod actions are read from JSON and the exact wording of refusals. An action comes
 * either as an object tagged by "kind" or as an array that starts with the tag, and both forms
 * must give the same value.
 */
#include "mods/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::mods {
namespace {

using namespace testing;

TEST(ModsAction, VariantsWithoutFieldsRefuseOtherMembers) {
    using namespace mods;
    expect_reads(Action{Status{}}, {R"({"kind":"status"})", R"(["status"])"});
    expect_reads(Action{Remove{}}, {R"(["remove"])"});
    // The game may be a plain string or an object with one key whose value is empty or null, and
    // "kind" need not come first.
    expect_reads(Action{InstallPrerequisite{Prerequisite::tf2}},
                 {R"({"kind":"install_prerequisite","game":"tf2"})", R"(["install_prerequisite",{"tf2":{}}])",
                  R"({"game":{"tf2":null},"kind":"install_prerequisite"})"});
    // Array lengths leave out the tag, so ["check",null] has length 1 where 0 is expected. Game
    // names are case-sensitive, and an object naming the game must have exactly one key.
    expect_outcomes<Action>({
        {R"({"kind":"status","x":1})", "unknown field `x`, there are no fields"},
        {R"({"kind":"play","game":"tf2"})", "unknown field `game`, there are no fields"},
        {R"(["check",null])", "invalid length 1, expected 0 elements in sequence"},
        {R"({"kind":"install_prerequisite"})", "missing field `game`"},
        {R"({"kind":"install_prerequisite","game":"TF2"})", "unknown variant `TF2`, expected `tf2` or `source_sdk`"},
        {R"({"kind":"install_prerequisite","game":{}})", "invalid value: map, expected map with a single key"},
        {R"({"kind":"install_prerequisite","game":{"tf2":null,"source_sdk":null}})",
         "invalid value: map, expected map with a single key"},
        {R"({"kind":"install_prerequisite","game":0})", "invalid type: integer `0`, expected string or map"},
        {R"({"kind":"read"})",
         "unknown variant `read`, expected one of `status`, `check`, `install`, `play`, "
         "`remove`, `install_prerequisite`"},
    });
}

}  // namespace
}  // namespace vantor::mods
