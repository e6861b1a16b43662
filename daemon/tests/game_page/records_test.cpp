/*
 * Pins the JSON form of the game page's actions, its snapshot, the saved games list and the
 * problem codes. Values are checked against literal texts through the shared helpers, as objects
 * and as arrays in field order, and refusals are mostly compared by their exact message. A change
 * to a field's name, order or type therefore shows up here as a changed text.
 */
#include "game_page/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"
#include "tests/support/record_cases.h"

namespace vantor::game_page {
namespace {

using namespace testing;

TEST(GamePageAction, VariantsAndRefusals) {
    using namespace game_page;
    // Read takes no fields, so the extra key is ignored.
    expect_reads(Action{Read{}}, {R"({"kind":"read","saved":true})"});
    expect_reads(Action{Save{false}}, {R"({"kind":"save","saved":false})"});
    expect_reads(Action{Like{true}}, {R"(["like",true])"});
    // Empty strings are accepted; the reader asks for the keys, not for content.
    expect_reads(Action{Comment{"", ""}}, {R"({"kind":"comment","body":"","key":""})"});
    // A flag must be a real boolean, so null and the string "true" are both refused. In the array
    // form the kind is not counted: "like" alone has length 0, and with two flags length 2.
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

namespace vantor::game_page {
namespace {

using namespace testing;

TEST(GamePageSnapshot, AllFiveKeysRequired) {
    // Zero likes is written as a number and not left out.
    Snapshot snapshot{"p", "g", true, false, 0};
    expect_round_trip(snapshot, R"({"playerId":"p","gameId":"g","saved":true,"liked":false,"likes":0})");
    // The keys come in reverse order here, so an object's order does not matter, and the largest
    // 64-bit count is read exactly.
    expect_response_reads(Snapshot{"p", "g", false, true, std::numeric_limits<std::uint64_t>::max()},
                          {R"({"likes":18446744073709551615,"liked":true,"saved":false,"gameId":"g","playerId":"p"})"});
    EXPECT_EQ(response_outcome<Snapshot>(R"({"playerId":"p","gameId":"g","saved":true,"likes":0})"),
              "missing field `liked`");
    EXPECT_EQ(response_outcome<Snapshot>(R"(["p","g",true,false])"),
              "invalid length 4, expected struct Snapshot with 5 elements");
    // The count takes neither a negative number nor a fraction, and a flag no string.
    expect_response_refuses<Snapshot>(
        {R"(["p","g",true,false,-1])", R"(["p","g",true,false,1.5])", R"(["p","g","true",false,1])"});
}

TEST(SavedGames, ListsAndCompleteAreRequired) {
    // Empty lists are written as empty arrays, and they have to be present when read.
    expect_round_trip(SavedGames{"p", {}, {}, false},
                      R"({"playerId":"p","gameIds":[],"accountGameIds":[],"complete":false})");
    EXPECT_EQ(response_outcome<SavedGames>(R"({"playerId":"p","gameIds":[],"accountGameIds":[]})"),
              "missing field `complete`");
    EXPECT_EQ(response_outcome<SavedGames>(R"(["p",[],[]])"),
              "invalid length 3, expected struct SavedGames with 4 elements");
    // The elements are checked as well: a number in the list of ids refuses the whole record.
    expect_response_refuses<SavedGames>({R"(["p",[1],[],true])"});
}

TEST(GamePageProblem, NineCodes) {
    expect_round_trip(Problem::not_addable, R"("not_addable")");
    // Fixes the code's numeric value along with its name, so reordering the enumerators so that
    // this one moves would fail here.
    EXPECT_EQ(static_cast<int>(*json::read_text<Problem>(R"("not_addable")", kResponse)), 5);
    // One name that is no code, and one that differs from a lowercase name only in its first
    // letter.
    expect_response_refuses<Problem>({R"("not_supported")", R"("Not_found")"});
}

}  // namespace
}  // namespace vantor::game_page
