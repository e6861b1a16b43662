/*
 * Pins down the JSON forms of the referral actions, snapshot, stamp, invitation and problem,
 * together with the error wording for bad input. Optional values may be missing or null when read,
 * but are written as null. Counts and the stamp are required. As with other responses, unknown
 * keys are skipped, while arrays must have exactly the right length.
 */
#include "referrals/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"
#include "tests/support/record_cases.h"

namespace vantor::referrals {
namespace {

using namespace testing;

TEST(ReferralsAction, VariantsAndRefusals) {
    using namespace referrals;
    // Reading checks only that the email is a string; whether it is an address is not decided at
    // this stage.
    expect_reads(Action{Invite{"not an address"}}, {R"({"kind":"invite","email":"not an address"})"});
    expect_reads(Action{Read{}}, {R"(["read"])"});
    expect_outcomes<Action>({
        {R"({"kind":"page"})", "unknown variant `page`, expected `read` or `invite`"},
        {R"({"kind":"invite"})", "missing field `email`"},
        {R"({"kind":"invite","email":null})", "invalid type: null, expected a string"},
    });
}

// A valid stamp for the failure case below, so that the missing counts are what gets reported.
constexpr std::string_view kStamp = R"({"state":"locked","itemId":null})";

TEST(ReferralsSnapshot, OptionalValuesAndCounts) {
    // A default stamp is locked and has no item, as the expected text shows.
    Snapshot bare{"p", std::nullopt, std::nullopt, 0, 1, 0, std::nullopt, Stamp{}, std::nullopt};
    expect_round_trip(bare, R"({"playerId":"p","handle":null,"inviteUrl":null,"referredCount":0,"goal":1,)"
                            R"("invitationsRemainingToday":0,"referrerHandle":null,)"
                            R"("stamp":{"state":"locked","itemId":null},"invitation":null})");
    // The object leaves out the optional keys and carries an unknown nested one. The array form
    // has to fill all nine places, and its stamp may itself be an array.
    expect_response_reads(bare, {R"({"playerId":"p","referredCount":0,"goal":1,"invitationsRemainingToday":0,)"
                                 R"("stamp":{"state":"locked"},"extra":{"a":[]}})",
                                 R"(["p",null,null,0,1,0,null,["locked",null],null])"});
    // Works on a copy and sets the goal to the largest 64-bit value, 18446744073709551615, which
    // must be written and read back exactly.
    Snapshot invited = bare;
    invited.handle = "ann";
    invited.invite_url = "https://r/ann";
    invited.goal = std::numeric_limits<std::uint64_t>::max();
    invited.stamp = Stamp{StampState::earned, std::nullopt};
    invited.invitation = Invitation{"a@b", true};
    expect_round_trip(
        invited, R"({"playerId":"p","handle":"ann","inviteUrl":"https://r/ann","referredCount":0,)"
                 R"("goal":18446744073709551615,"invitationsRemainingToday":0,"referrerHandle":null,)"
                 R"("stamp":{"state":"earned","itemId":null},"invitation":{"email":"a@b","alreadyInvited":true}})");
    struct Failure {
        std::string text;
        std::string_view expected;
    };
    // The three required counts, supplied so that the cases using them get as far as the stamp.
    const std::string counts = R"("referredCount":0,"goal":1,"invitationsRemainingToday":0)";
    // The first missing required field in declaration order is the one named: an empty object
    // reports playerId, and once that is present referredCount comes up, although handle and
    // inviteUrl are missing too. Arrays that are too short and too long have different messages.
    for (const auto& c : std::vector<Failure>{
             {"{}", "missing field `playerId`"},
             {"{\"playerId\":\"p\",\"stamp\":" + std::string(kStamp) + "}", "missing field `referredCount`"},
             {"{\"playerId\":\"p\"," + counts + "}", "missing field `stamp`"},
             {"{\"playerId\":\"p\"," + counts + ",\"stamp\":null}", "invalid type: null, expected struct Stamp"},
             {R"(["p",null,null,0,1,0,null,["locked",null]])",
              "invalid length 8, expected struct Snapshot with 9 elements"},
             {R"(["p",null,null,0,1,0,null,["locked",null],null,1])",
              "invalid length 10, expected 9 elements in sequence"},
         }) {
        EXPECT_EQ(response_outcome<Snapshot>(c.text), c.expected) << c.text;
    }
    // Counts are whole and unsigned, so -1 and 0.5 are both refused.
    expect_response_refuses<Snapshot>({
        R"({"playerId":"p","referredCount":0,"goal":-1,"invitationsRemainingToday":0,"stamp":["locked",null]})",
        R"({"playerId":"p","referredCount":0.5,"goal":1,"invitationsRemainingToday":0,"stamp":["locked",null]})",
    });
}

TEST(ReferralsStamp, StatesAndInvitations) {
    // A state may be a bare name or an object whose only key is that name. The empty object as its
    // content is accepted here, though the web reader of Progress refuses it.
    expect_response_reads(
        Stamp{StampState::earned, std::nullopt},
        {R"({"state":"earned"})", R"({"state":{"earned":{}},"itemId":null,"x":[1]})", R"(["earned",null])"});
    // State names are case-sensitive, the state is required, and the array form needs its second
    // place even when there is no item.
    expect_response_refuses<Stamp>(
        {R"({"state":"unlocked"})", R"({"state":"Earned"})", R"({"itemId":"i"})", R"(["earned"])"});
    // The flag must be a JSON boolean; a number, a string and null are not converted. A repeated
    // key is refused even when both values agree.
    expect_response_refuses<Invitation>({R"({"email":"a","alreadyInvited":1})",
                                         R"({"email":"a","alreadyInvited":"true"})",
                                         R"({"email":"a","alreadyInvited":null})", R"({"email":"a"})",
                                         R"({"email":"a","email":"a","alreadyInvited":false})"});
    expect_round_trip(Problem::forbidden, R"("forbidden")");
    // Fixes the enumerator's number at 9, so inserting a problem ahead of it fails here even
    // though the text form is unchanged.
    EXPECT_EQ(static_cast<int>(*json::read_text<Problem>(R"("forbidden")", kResponse)), 9);
    expect_response_refuses<Problem>({R"("not_found")"});
}

}  // namespace
}  // namespace vantor::referrals
