/*
 * Pins the JSON forms of the board's actions, replies and list entries, together with the exact
 * wording of refusals. A record can be an object with a kind field or an array that starts with
 * the kind and then gives the fields in order. Actions go through expect_reads and
 * expect_outcomes, replies and entries through the response helpers. The messages are compared as
 * text, so rewording one breaks these tests.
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

TEST(BoardAction, VariantsAndRefusals) {
    // The array form carries no names, so it depends on the field order of the struct: moving a
    // member changes what the second text means.
    expect_reads(BoardAction{Post{"t", "b", {}, {}, "k"}},
                 {R"({"kind":"post","title":"t","body":"b","tags":[],"imageIds":[],"key":"k"})",
                  R"(["post","t","b",[],[],"k"])"});
    // The object may leave the cursor out, but the array has to fill its place with null. The list
    // name may also be written as an object with that name as its key.
    expect_reads(BoardAction{Mine{BoardList::claims, std::nullopt}},
                 {R"({"kind":"mine","list":"claims"})", R"(["mine",{"claims":{}},null])"});
    expect_reads(BoardAction{Image{"image/png", "AA=="}},
                 {R"({"kind":"image","contentType":"image/png","data":"AA=="})"});
    expect_reads(BoardAction{Candidates{"i"}}, {R"(["candidates","i"])"});
    // Each pair is a text and its expected message. A missing list and a null one are refused in
    // different words. Array lengths are counted without the kind, so ["mine","likes"] has two
    // items but is reported as length 1 where 2 are needed.
    expect_outcomes<BoardAction>({
        {R"({"kind":"post","title":"t","body":"b","tags":[],"key":"k"})", "missing field `imageIds`"},
        {R"({"kind":"post","title":"t","body":"b","tags":null,"imageIds":[],"key":"k"})",
         "invalid type: null, expected a sequence"},
        {R"({"kind":"post","title":"t","body":"b","tags":["a",1],"imageIds":[],"key":"k"})",
         "invalid type: integer `1`, expected a string"},
        {R"({"kind":"mine","list":"Likes"})", "unknown variant `Likes`, expected `likes` or `claims`"},
        {R"(["mine","likes"])", "invalid length 1, expected struct variant BoardAction::Mine with 2 elements"},
        {R"({"kind":"image","contentType":"image/png"})", "missing field `data`"},
    });
}

TEST(BoardReply, VariantsAndEntries) {
    expect_round_trip(BoardReply{reply::Posted{"p", "i"}}, R"({"kind":"posted","playerId":"p","ideaId":"i"})");
    // Replies skip keys they do not know, here title.
    expect_response_reads(BoardReply{reply::Posted{"p", "i"}},
                          {R"({"kind":"posted","playerId":"p","ideaId":"i","title":"x"})", R"(["posted","p","i"])"});
    expect_round_trip(BoardReply{reply::Image{"p", "img"}}, R"({"kind":"image","playerId":"p","imageId":"img"})");
    expect_round_trip(BoardReply{reply::Mine{"p", {}, std::nullopt}},
                      R"({"kind":"mine","playerId":"p","items":[],"nextCursor":null})");
    // A missing nextCursor reads the same as the null in the round trip above.
    expect_response_reads(BoardReply{reply::Mine{"p", {}, std::nullopt}},
                          {R"({"kind":"mine","playerId":"p","items":[]})"});
    expect_round_trip(BoardReply{reply::Candidates{"p", {}}}, R"({"kind":"candidates","playerId":"p","games":[]})");
    EXPECT_EQ(response_outcome<BoardReply>(R"({"kind":"posted","playerId":"p"})"), "missing field `ideaId`");
    // "post" is the kind of the action; the reply to it is "posted", and the two names are not
    // interchangeable.
    EXPECT_EQ(response_outcome<BoardReply>(R"({"kind":"post","playerId":"p","ideaId":"i"})"),
              "unknown variant `post`, expected one of `posted`, `image`, `mine`, `candidates`");
    EXPECT_EQ(response_outcome<BoardReply>(R"(["mine","p",[]])"),
              "invalid length 2, expected struct variant BoardReply::Mine with 3 elements");
    // Unlike nextCursor, items has no default, so both null and a missing key are refused. The
    // last text has no kind.
    expect_response_refuses<BoardReply>(
        {R"({"kind":"mine","playerId":"p","items":null})", R"({"kind":"mine","playerId":"p"})", R"({"playerId":"p"})"});

    // The closing nullopt is the claim. It stands as null in the round trip, and a missing key
    // reads the same.
    MineItem entry{ideas::Idea{"i", "T", "B", {}, 0, std::nullopt, "t", ideas::IdeaStatus::open, 0, 0, 0, {}},
                   std::nullopt};
    // Both entry texts below embed this object, so a change to the fields of Idea is made here
    // once. The keys follow the order of the braces above.
    const std::string idea =
        R"({"id":"i","title":"T","body":"B","tags":[],"likeCount":0,"author":null,"createdAt":"t","status":"open",)"
        R"("activeClaimCount":0,"madeCount":0,"commentCount":0,"images":[]})";
    expect_round_trip(entry, "{\"idea\":" + idea + ",\"claim\":null}");
    expect_response_reads(entry, {"{\"idea\":" + idea + "}"});
    EXPECT_EQ(response_outcome<MineItem>(R"({"claim":null})"), "missing field `idea`");
    EXPECT_EQ(response_outcome<OwnClaim>(R"({"state":"active"})"), "missing field `deadlineAt`");
    expect_round_trip(OwnClaim{"active", "t"}, R"({"state":"active","deadlineAt":"t"})");
}

}  // namespace
}  // namespace vantor::idea
