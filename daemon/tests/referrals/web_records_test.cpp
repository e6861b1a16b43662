/*
 * Checks which JSON texts read as a referral progress in its web form and which are refused. The
 * cases centre on the stamp, whose state may be a name or an object with that name as its single
 * key holding null.
 */
#include "referrals/web_records.h"

#include <gtest/gtest.h>

#include "tests/support/web_cases.h"

namespace vantor::referrals {
namespace {

using namespace testing;

TEST(Progress, StampStatesAndForms) {
    const Progress earned{std::nullopt, std::nullopt, 2, 5, 3, std::nullopt, Stamp{StampState::earned, std::nullopt}};
    expect_web_reads(earned,
                     {R"({"referredCount":2,"goal":5,"invitationsRemainingToday":3,"stamp":{"state":"earned"}})",
                      R"({"referredCount":2,"goal":5,"invitationsRemainingToday":3,"stamp":{"state":{"earned":null}}})",
                      R"([null,null,2,5,3,null,[{"earned":null},null]])"});
    // Zero is a readable goal; the reader sets no lower bound of one.
    Progress zero_goal = earned;
    zero_goal.goal = 0;
    expect_web_reads(zero_goal, {R"([null,null,2,0,3,null,["earned",null]])"});
    // The stamp is required and cannot be null. Its state object must hold exactly one key with
    // null inside, so two states or an empty object fail. The last array has six elements instead
    // of seven, which puts the stamp in the place of the optional value before it.
    expect_web_refuses<Progress>({
        R"({"referredCount":2,"goal":5,"invitationsRemainingToday":3})",
        R"({"referredCount":2,"goal":5,"invitationsRemainingToday":3,"stamp":null})",
        R"({"referredCount":2,"goal":5,"invitationsRemainingToday":3,"stamp":{"state":"Earned"}})",
        R"({"referredCount":2,"goal":5,"invitationsRemainingToday":3,"stamp":{"state":{"earned":null,"locked":null}}})",
        R"({"referredCount":2,"goal":5,"invitationsRemainingToday":3,"stamp":{"state":{"earned":{}}}})",
        R"({"referredCount":2,"goal":5,"invitationsRemainingToday":3,"stamp":["earned"]})",
        R"([null,null,2,5,3,["earned",null]])",
    });
}

}  // namespace
}  // namespace vantor::referrals
