#include "game_page/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::game_page {
namespace {

using namespace testing;

TEST(GamePageAction, VariantsAndRefusals) {
    using namespace game_page;
    expect_reads(Action{Read{}}, {R"({"kind":"read","saved":true})"});
    expect_reads(Action{Save{false}}, {R"({"kind":"save","saved":false})"});
    expect_reads(Action{Like{true}}, {R"(["like",true])"});
    expect_reads(Action{Comment{"", ""}}, {R"({"kind":"comment","body":"","key":""})"});
    expect_outcomes<Action>({
        {R"({"kind":"save"})", "missing field `saved`"},
        {R"({"kind":"save","saved":null})", "invalid type: null, expected a boolean"},
        {R"({"kind":"save","saved":"true"})", "invalid type: string \"true\", expected a boolean"},
        {R"(["like"])", "invalid length 0, expected struct variant Action::Like with 1 element"},
        {R"(["like",true,true])", "invalid length 2, expected 1 element in sequence"},
        {R"({"kind":"comment","body":"b"})", "missing field `key`"},
        {R"({"kind":"Read"})", "unknown variant `Read`, expected one of `read`, `save`, `like`, `comment`"},
    });
}

}  // namespace
}  // namespace vantor::game_page
