#include "idea/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::idea {
namespace {

using namespace testing;

TEST(IdeaAction, VariantsAndRefusals) {
    using namespace idea;
    expect_reads(Action{Read{}}, {R"({"kind":"read","liked":true})"});
    expect_reads(Action{Claim{std::nullopt}},
                 {R"({"kind":"claim"})", R"({"kind":"claim","gameId":null})", R"(["claim",null])"});
    expect_reads(Action{Claim{"g"}}, {R"(["claim","g"])"});
    expect_reads(Action{Edit{std::nullopt, std::nullopt, 4, "k"}},
                 {R"({"kind":"edit","expectedRevision":4,"key":"k"})", R"(["edit",null,null,4,"k"])"});
    expect_reads(Action{Link{"c", "g"}}, {R"({"kind":"link","claimId":"c","gameId":"g"})"});
    expect_outcomes<Action>({
        {R"({"kind":"claim","gameId":5})", "invalid type: integer `5`, expected a string"},
        {R"(["claim"])", "invalid length 0, expected struct variant Action::Claim with 1 element"},
        {R"({"kind":"edit","expectedRevision":4})", "missing field `key`"},
        {R"({"kind":"edit","expectedRevision":-4,"key":"k"})", "invalid value: integer `-4`, expected u64"},
        {R"(["edit",null,null,4])", "invalid length 3, expected struct variant Action::Edit with 4 elements"},
        {R"({"kind":"like","liked":"true"})", "invalid type: string \"true\", expected a boolean"},
        {R"({"kind":"release","claimId":"c","gameId":"g"})", "unknown field `gameId`, expected `claimId`"},
        {R"({"kind":"delete"})", "missing field `key`"},
        {R"({"kind":"delete_comment","commentId":null})", "invalid type: null, expected a string"},
    });
}

}  // namespace
}  // namespace vantor::idea
