/*
 * Pins the JSON forms of the actions on an idea, of the snapshot sent back for it, and of the
 * problem codes. Optional fields may be missing or null in an object, but an array needs each
 * place filled. Snapshots skip unknown keys, while an action with fields can refuse them. As the
 * refusal messages are compared word for word, they are part of what these tests hold fixed.
 */
#include "idea/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"
#include "tests/support/record_cases.h"

namespace vantor::idea {
namespace {

using namespace testing;

TEST(IdeaAction, VariantsAndRefusals) {
    using namespace idea;
    // An action without fields ignores extra keys, here liked. Compare release below, which has a
    // field and refuses gameId.
    expect_reads(Action{Read{}}, {R"({"kind":"read","liked":true})"});
    // A claim without a game can be written three ways: key missing, null, or null in its array
    // place.
    expect_reads(Action{Claim{std::nullopt}},
                 {R"({"kind":"claim"})", R"({"kind":"claim","gameId":null})", R"(["claim",null])"});
    expect_reads(Action{Claim{"g"}}, {R"(["claim","g"])"});
    // The first two fields of an edit are optional; the revision and the key are not.
    expect_reads(Action{Edit{std::nullopt, std::nullopt, 4, "k"}},
                 {R"({"kind":"edit","expectedRevision":4,"key":"k"})", R"(["edit",null,null,4,"k"])"});
    expect_reads(Action{Link{"c", "g"}}, {R"({"kind":"link","claimId":"c","gameId":"g"})"});
    // A number of the right type but out of range, such as -4 for u64, is an invalid value, while
    // the text "true" for a boolean is an invalid type. Lengths leave out the kind:
    // ["edit",null,null,4] counts as 3 where 4 are needed.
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

TEST(IdeaSnapshot, ViewerIsOptionalAndExtraKeysAreSkipped) {
    Snapshot bare{"p", "i", false, 0, std::nullopt};
    expect_round_trip(bare, R"({"playerId":"p","ideaId":"i","liked":false,"likes":0,"viewer":null})");
    expect_response_reads(
        bare, {R"({"playerId":"p","ideaId":"i","liked":false,"likes":0,"title":"x"})", R"(["p","i",false,0,null])"});
    // 2^64 - 1 likes would not survive a trip through a double or a signed 64-bit integer, so this
    // catches a reader that uses either.
    Snapshot full{"p", "i", true, std::numeric_limits<std::uint64_t>::max(),
                  Viewer{std::nullopt, true, false, true, 4}};
    expect_round_trip(full,
                      R"({"playerId":"p","ideaId":"i","liked":true,"likes":18446744073709551615,)"
                      R"("viewer":{"ownClaimId":null,"canClaim":true,"canEdit":false,"canDelete":true,"revision":4}})");
    // A missing ownClaimId reads as none, and unknown keys are skipped inside the viewer too.
    expect_response_reads(full, {R"({"playerId":"p","ideaId":"i","liked":true,"likes":18446744073709551615,)"
                                 R"("viewer":{"canClaim":true,"canEdit":false,"canDelete":true,"revision":4,"x":0}})"});
    EXPECT_EQ(response_outcome<Snapshot>(R"({"playerId":"p","ideaId":"i","liked":true})"), "missing field `likes`");
    EXPECT_EQ(response_outcome<Snapshot>(R"(["p","i",false,0])"),
              "invalid length 4, expected struct Snapshot with 5 elements");
    // In order: a negative count, a fraction, a text and a number in place of the boolean, and a
    // viewer without its revision. The viewer may be absent, but once present it must be complete
    // apart from ownClaimId.
    expect_response_refuses<Snapshot>({
        R"({"playerId":"p","ideaId":"i","liked":false,"likes":-1})",
        R"({"playerId":"p","ideaId":"i","liked":false,"likes":1.5})",
        R"({"playerId":"p","ideaId":"i","liked":"true","likes":1})",
        R"({"playerId":"p","ideaId":"i","liked":1,"likes":1})",
        R"({"playerId":"p","ideaId":"i","liked":false,"likes":1,"viewer":{"canClaim":true,"canEdit":true,"canDelete":true}})",
    });
}

TEST(IdeaProblem, TwentyThreeCodes) {
    expect_round_trip(Problem::images_unavailable, R"("images_unavailable")");
    // Fixes the number behind the name as well. Adding or moving an enumerator ahead of this one
    // changes the 15 and fails here.
    EXPECT_EQ(static_cast<int>(*json::read_text<Problem>(R"("images_unavailable")", kResponse)), 15);
    // A code can be the bare name or an object with the name as its key and null as its value.
    expect_response_reads(Problem::game_not_eligible, {R"("game_not_eligible")", R"({"game_not_eligible":null})"});
    // Case matters, an unknown name has no fallback, and a number is not taken for a code.
    expect_response_refuses<Problem>({R"("Conflict")", R"("unknown")", R"(3)"});
}

}  // namespace
}  // namespace vantor::idea
