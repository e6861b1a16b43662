/*
 * Checks the JSON reading and writing of the ideas query, an idea, the ideas reply and its claim
 * and comment records. The tests hand a value and its texts to shared expect_ helpers, with keyed
 * objects and positional arrays side by side. The query refuses an unknown key, while an idea or a
 * reply lets one pass. sample_idea and kIdeaWritten are the same idea as a value and as text, so
 * they have to change together.
 */
#include "ideas/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"
#include "tests/support/record_cases.h"

namespace vantor::ideas {
namespace {

using namespace testing;

TEST(IdeasQuery, ListAndOne) {
    using ideas::List;
    using ideas::One;
    // Status and cursor may be null or left out of the object, but the array form has to hold a
    // place for both.
    expect_reads(IdeasQuery{List{IdeaSort::top, std::nullopt, std::nullopt}},
                 {R"({"kind":"list","sort":"top"})", R"({"kind":"list","sort":"top","status":null,"cursor":null})",
                  R"(["list","top",null,null])"});
    // A variant without fields can be a bare string or an object with one key, whose value may be
    // null, as for the sort, or {}, as for the status.
    expect_reads(IdeasQuery{List{IdeaSort::new_, IdeaStatus::being_made, "c"}},
                 {R"({"kind":"list","sort":{"new":null},"status":{"being_made":{}},"cursor":"c"})",
                  R"(["list","new","being_made","c"])"});
    expect_reads(IdeasQuery{One{"i"}}, {R"({"kind":"one","id":"i"})", R"(["one","i"])"});
    // The array length in the message counts the fields after the tag, so ["list","top",null] has
    // 2 of the 3.
    expect_outcomes<IdeasQuery>({
        {R"({"kind":"list"})", "missing field `sort`"},
        {R"({"kind":"list","status":"open"})", "missing field `sort`"},
        {R"(["list","top",null])", "invalid length 2, expected struct variant IdeasQuery::List with 3 elements"},
        {R"({"kind":"list","sort":"Top"})", "unknown variant `Top`, expected `top` or `new`"},
        {R"({"kind":"list","sort":"hot"})", "unknown variant `hot`, expected `top` or `new`"},
        {R"({"kind":"list","sort":"top","status":"closed"})",
         "unknown variant `closed`, expected one of `open`, `being_made`, `made`"},
        {R"({"kind":"list","sort":"top","cursor":1})", "invalid type: integer `1`, expected a string"},
        {R"({"kind":"one","id":"i","sort":"top"})", "unknown field `sort`, expected `id`"},
        {R"({"kind":"one"})", "missing field `id`"},
    });
}

// Filled by position, so a field added or moved in Idea shifts these values. The first 0 is the
// like count; the later three are the active claim, made and comment counts.
Idea sample_idea() {
    return Idea{"i1", "Title", "Body", {}, 0, std::nullopt, "2024-01-01", IdeaStatus::being_made, 0, 0, 0, {}};
}

// The writer's exact output: keys in this order, and an empty author written as null instead of
// being dropped.
constexpr std::string_view kIdeaWritten =
    R"({"id":"i1","title":"Title","body":"Body","tags":[],"likeCount":0,"author":null,"createdAt":"2024-01-01",)"
    R"("status":"being_made","activeClaimCount":0,"madeCount":0,"commentCount":0,"images":[]})";

TEST(Idea, AuthorIsTheOnlyKeyThatMayBeMissing) {
    expect_round_trip(sample_idea(), kIdeaWritten);
    // The first text leaves out the author and carries an unknown key; the second gives all twelve
    // fields by position.
    expect_response_reads(
        sample_idea(), {R"({"id":"i1","title":"Title","body":"Body","tags":[],"likeCount":0,"createdAt":"2024-01-01",)"
                        R"("status":"being_made","activeClaimCount":0,"madeCount":0,"commentCount":0,"images":[],)"
                        R"("newer":{"x":1}})",
                        R"(["i1","Title","Body",[],0,null,"2024-01-01","being_made",0,0,0,[]])"});
    EXPECT_EQ(
        response_outcome<Idea>(R"({"id":"i1","title":"Title","body":"Body","tags":[],"createdAt":"t",)"
                               R"("status":"open","activeClaimCount":0,"madeCount":0,"commentCount":0,"images":[]})"),
        "missing field `likeCount`");
    // Each array spoils one place: a negative count, a fractional count, a number among the tags,
    // null for the tags, and an unknown status.
    expect_response_refuses<Idea>({
        R"(["i1","Title","Body",[],-1,null,"t","open",0,0,0,[]])",
        R"(["i1","Title","Body",[],1.5,null,"t","open",0,0,0,[]])",
        R"(["i1","Title","Body",[1],0,null,"t","open",0,0,0,[]])",
        R"(["i1","Title","Body",null,0,null,"t","open",0,0,0,[]])",
        R"(["i1","Title","Body",[],0,null,"t","closed",0,0,0,[]])",
    });
}

TEST(IdeasReply, VariantsClaimsAndTags) {
    const std::string idea(kIdeaWritten);
    IdeasReply one = reply::One{sample_idea(), {}, {}, {}};
    expect_round_trip(one, "{\"kind\":\"one\",\"idea\":" + idea + ",\"comments\":[],\"made\":[],\"claims\":[]}");
    // Claims may be missing in both forms. The last text shows that the tag need not come first
    // and may be a position: 1 is `one`, because `page` is 0.
    expect_response_reads(
        one, {"{\"kind\":\"one\",\"idea\":" + idea + ",\"comments\":[],\"made\":[]}", "[\"one\"," + idea + ",[],[]]",
              "{\"made\":[],\"comments\":[],\"kind\":1,\"idea\":" + idea + "}"});
    IdeasReply page = reply::Page{{}, std::nullopt};
    expect_round_trip(page, R"({"kind":"page","items":[],"nextCursor":null})");
    expect_response_reads(page, {R"({"kind":"page","items":[],"extra":[]})"});
    EXPECT_EQ(response_outcome<IdeasReply>(R"({"items":[]})"), "missing field `kind`");
    EXPECT_EQ(response_outcome<IdeasReply>(R"({"kind":"list","items":[]})"),
              "unknown variant `list`, expected `page` or `one`");
    // Comments without made is refused, and so is a null claims, although leaving claims out is
    // fine. The page array stops before its cursor, which only the object form may omit.
    expect_response_refuses<IdeasReply>(
        {"{\"kind\":\"one\",\"idea\":" + idea + ",\"comments\":[]}",
         "{\"kind\":\"one\",\"idea\":" + idea + ",\"comments\":[],\"made\":[],\"claims\":null}", R"(["page",[]])",
         R"(5)"});
    // An empty state is kept as it is, and an absent claimant is written as null.
    expect_round_trip(IdeaClaim{"c", "", "t1", "t2", std::nullopt},
                      R"({"id":"c","state":"","claimedAt":"t1","deadlineAt":"t2","claimant":null})");
    expect_round_trip(IdeaComment{"c", std::nullopt, "u", "hi", "t"},
                      R"({"id":"c","author":null,"authorId":"u","body":"hi","createdAt":"t"})");
}

}  // namespace
}  // namespace vantor::ideas
