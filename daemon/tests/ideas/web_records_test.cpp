/*
 * Checks how raw web records for ideas, pages, people, comments and claims are read, and how
 * strictly a request reads its kind tag. kMinimal and minimal_idea are the same smallest idea as
 * text and as value, and the idea tests vary them a field at a time. Unknown keys are skipped in
 * the web records, but a known key of the wrong type refuses the record. Lists held as plain JSON
 * values, such as an idea's claims and a page's items, are the exception: their elements are not
 * checked here.
 */
#include "ideas/web_records.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/support/web_cases.h"

namespace vantor::ideas {
namespace {

using namespace testing;

// Has to end in a closing brace with a key before it, since idea_with cuts off the last character
// and appends more keys.
constexpr std::string_view kMinimal = R"({"id":"i","likeCount":0,"createdAt":"t","status":"open"})";

// Reopens the object to add keys: "title":null gives {"id":"i",...,"status":"open","title":null}.
// The rest must hold at least one pair, or the added comma would leave broken JSON.
std::string idea_with(std::string_view rest) {
    std::string text(kMinimal);
    text.pop_back();
    return text + "," + std::string(rest) + "}";
}

// Like count and status are not set, so the comparison with kMinimal also relies on RawIdea
// starting at 0 and open.
RawIdea minimal_idea() {
    RawIdea idea;
    idea.id = "i";
    idea.created_at = "t";
    return idea;
}

TEST(RawIdea, MinimalObjectTakesItsDefaults) {
    // The array may stop after status, its eighth element; the fields behind it take their
    // defaults.
    expect_web_reads(minimal_idea(), {kMinimal, idea_with(R"("author":null,"unknown":{"x":[1]})"),
                                      R"(["i","","",[],0,null,"t","open"])"});
    expect_web_outcomes<RawIdea>({
        {R"({"id":"i","createdAt":"t","status":"open"})", "missing field `likeCount`", "missing field `likeCount`"},
        {R"({"likeCount":0,"createdAt":"t"})", "missing field `id`", "missing field `id`"},
    });
    // A key with a default may be left out but not be null; only the author above may be either.
    // The first array ends before status, and the second has fifteen elements, which is too many.
    expect_web_refuses<RawIdea>({idea_with(R"("title":null)"), idea_with(R"("deleted":null)"),
                                 idea_with(R"("tags":null)"), idea_with(R"("images":null)"),
                                 idea_with(R"("activeClaimCount":null)"), R"(["i","","",[],0,null,"t"])",
                                 R"(["i","","",[],0,null,"t","open",0,0,0,false,[],[],1])"});
}

TEST(RawIdea, StatusNames) {
    RawIdea being_made = minimal_idea();
    being_made.status = IdeaStatus::being_made;
    // The status goes in as raw JSON, so callers bring their own quotes and can also pass null, a
    // number or an object.
    auto with_status = [](std::string_view status) {
        return R"({"id":"i","likeCount":0,"createdAt":"t","status":)" + std::string(status) + "}";
    };
    expect_web_reads(being_made, {with_status(R"("being_made")"), with_status(R"({"being_made":null})"),
                                  with_status(R"("being\u005fmade")")});
    // Names match exactly, including case and trailing spaces. The object form needs a single key
    // with null: {"made":{}} is refused here, although the query reader accepts {} in that place.
    expect_web_refuses<RawIdea>({with_status(R"("Open")"), with_status(R"("made ")"), with_status(R"("closed")"),
                                 with_status(R"("")"), with_status("null"), with_status("3"), with_status("{}"),
                                 with_status(R"({"made":1})"), with_status(R"({"made":{}})"),
                                 with_status(R"({"made":null,"open":null})"), with_status(R"(["made"])")});
}

TEST(RawIdea, CountsClaimsAndImages) {
    RawIdea idea = minimal_idea();
    // The largest 64-bit count, 18446744073709551615, must arrive without rounding.
    idea.like_count = std::numeric_limits<std::uint64_t>::max();
    expect_web_reads(idea, {R"({"id":"i","likeCount":18446744073709551615,"createdAt":"t","status":"open"})"});
    // The first text is one past the maximum and must be refused, not wrapped to 0. 2.0 is refused
    // although it is whole, and so are digits inside a string.
    for (auto count : {"18446744073709551616", "-1", "2.0", "\"3\""}) {
        expect_web_refuses<RawIdea>(
            {R"({"id":"i","likeCount":)" + std::string(count) + R"(,"createdAt":"t","status":"open"})"});
    }
    // Claims stay values: a number among them costs the idea nothing.
    auto claimed = read_on<RawIdea>(Road::tree, idea_with(R"("claims":[{"state":"active"},5,"x"])"));
    ASSERT_TRUE(claimed.has_value());
    // Stops the test here if the size is wrong, because the next line indexes the second claim.
    ASSERT_EQ(claimed->claims.size(), 3u);
    EXPECT_EQ(json::to_text(claimed->claims[1]), "5");
    RawIdea pictured = minimal_idea();
    pictured.images = {RawIdeaImage{"https://a/1.png"}};
    pictured.author = RawPerson{"Ann", "player", std::nullopt, std::nullopt};
    // The image's alt is an unknown key and is skipped; only the url is kept.
    expect_web_reads(pictured, {idea_with(R"("images":[{"url":"https://a/1.png","alt":"x"}],)"
                                          R"("author":{"displayName":"Ann","kind":"player"})")});
    // Unlike claims, these are read into typed fields, so a single image without a url or a number
    // among the tags refuses the whole idea.
    expect_web_refuses<RawIdea>(
        {idea_with(R"("images":[{"alt":"x"}])"), idea_with(R"("author":"Ann")"), idea_with(R"("tags":["a",1])")});
}

TEST(RawIdeaPage, ItemsStayUnread) {
    expect_web_reads(RawIdeaPage{}, {R"({"items":[]})", "[[]]"});
    RawIdeaPage cursor_only;
    cursor_only.next_cursor = "c";
    expect_web_reads(cursor_only, {R"([[],"c"])"});
    // Neither 3 nor an idea with only an id would read as a RawIdea, yet both are counted, so one
    // bad item does not cost the page.
    auto page = read_on<RawIdeaPage>(Road::text, R"({"items":[3,{"id":"i"}],"nextCursor":null})");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->items.size(), 2u);
    // Items has no default: a missing or null list is refused and not taken as an empty page.
    expect_web_refuses<RawIdeaPage>({R"({"nextCursor":"c"})", R"({"items":null})"});
}

TEST(RawPerson, AllOptional) {
    expect_web_reads(RawPerson{}, {"{}", "[]"});
    expect_web_reads(RawPerson{std::nullopt, "player", std::nullopt, std::nullopt}, {R"({"kind":"player","other":1})"});
    expect_web_reads(RawPerson{"Ann", std::nullopt, "p1", std::nullopt}, {R"(["Ann",null,"p1"])"});
    // Five nulls are refused because the person has four fields.
    expect_web_refuses<RawPerson>({R"({"handle":5})", R"([null,null,null,null,null])", "\"Ann\"", "3"});
}

TEST(RawComment, Forms) {
    expect_web_reads(RawComment{"c", std::nullopt, "b", "t"},
                     {R"({"id":"c","body":"b","createdAt":"t"})",
                      R"({"id":"c","author":null,"body":"b","createdAt":"t"})", R"(["c",null,"b","t"])"});
    // An empty author object is a person with nothing set, which is different from no author.
    expect_web_reads(RawComment{"c", RawPerson{}, "b", "t"}, {R"({"id":"c","author":{},"body":"b","createdAt":"t"})"});
    expect_web_refuses<RawComment>({R"({"id":"c","author":"a","body":"b","createdAt":"t"})",
                                    R"({"id":"c","createdAt":"t"})", R"({"id":"c","body":null,"createdAt":"t"})",
                                    R"(["c",null,"b"])"});
}

TEST(RawClaim, Forms) {
    // State is the one key a claim needs. As it comes second, the array form must reach two
    // elements, which is why ["c"] is refused below.
    expect_web_reads(RawClaim{"", "active", "", "", std::nullopt, std::nullopt},
                     {R"({"state":"active"})", R"({"state":"active","game":null})"});
    expect_web_reads(RawClaim{"", "expired", "", "", std::nullopt, std::nullopt}, {R"(["","expired"])"});
    RawClaim shipped{"c", "shipped", "", "", std::nullopt, store::StoreGame{}};
    shipped.game->game_id = "g";
    shipped.game->name = "N";
    shipped.game->description = "D";
    shipped.game->access_model = "free";
    // The game is given by position too. What is not set on shipped.game has to equal StoreGame's
    // defaults for the two to compare equal.
    expect_web_reads(
        shipped, {R"({"id":"c","state":"shipped","game":[false,null,null,null,"g","N","","D",[],[],"free",[],null]})"});
    // An id may be missing but not null. A game, once present, has to be complete: one with only
    // gameId refuses the whole claim.
    expect_web_refuses<RawClaim>({R"({"id":null,"state":"active"})", R"({"id":"c"})", "[]", R"(["c"])",
                                  R"(["c","active","","",null,null,1])",
                                  R"({"state":"shipped","game":{"gameId":"g"}})"});
}

}  // namespace
}  // namespace vantor::ideas

namespace vantor::ideas {
namespace {

// The query's "kind" tag, read from the request: names only, never
// positions, compared after the escapes are decoded.
TEST(IdeasQueryTag, NamesOnly) {
    const json::ReadOptions request{.dialect = &json::kRequestDialect, .refuse_unknown_keys = true};
    // Gives "ok" or the error message. The id belongs to `one`, so with that kind the text is a
    // complete query.
    auto read = [&](std::string_view kind) {
        auto query = json::read_text<IdeasQuery>(R"({"kind":)" + std::string(kind) + R"(,"id":"i"})", request);
        return query ? std::string("ok") : query.error().message;
    };
    EXPECT_EQ(read(R"("one")"), "ok");
    EXPECT_EQ(read(R"("on\u0065")"), "ok");
    // These are strings, so they fail as unknown names; the values in the next loop fail earlier,
    // by their type.
    for (auto kind : {R"("One")", R"("one ")", R"("")"})
        EXPECT_NE(read(kind).find("unknown variant"), std::string::npos) << kind;
    // The number 1 is refused here, although the ideas reply reads it as `one`.
    for (auto kind : {"1", "true", "null", "[]", "{}"})
        EXPECT_NE(read(kind).find("invalid type"), std::string::npos) << kind;
}

}  // namespace
}  // namespace vantor::ideas
