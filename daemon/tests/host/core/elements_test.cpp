// The party member and leaderboard entry of the platform's answers, read
// element by element: each member's rule, the lists stopped by their first
// bad element, and members they do not list ignored.

#include "host/response/elements.h"

#include <gtest/gtest.h>

namespace vantor::host {
namespace {

// The check on the parse guards the tables below: a mistyped row would otherwise turn into a
// default value, be refused by the reader, and pass as an expected refusal for the wrong reason.
json::Value parse(std::string_view text) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

// The single problem expected for each refusal in these tests, whichever member was at fault.
const HostProblem kInvalid = HostProblem::make(502, "response_invalid", "operation response was invalid");

// The text is put in straight after the last member, so it must be empty or begin with a comma:
// `,"you":true` gives an entry with five members, and an empty string gives the smallest valid
// one.
std::string entry_with(std::string_view members) {
    return R"({"rank":1,"displayName":"Ann","value":-5,"games":3)" + std::string(members) + "}";
}

// Works like entry_with: further members need their leading comma.
std::string member_with(std::string_view members) {
    return R"({"userId":"usr_1","displayName":"Ann","isLeader":true,"inGame":false,"data":{"k":"v"})" +
           std::string(members) + "}";
}

TEST(Elements, LeaderboardEntryShapes) {
    // The you member may be absent, but if present it must be a boolean; null does not count as
    // absent. The number rows sit on the type limits: rank is unsigned 64-bit, so
    // 18446744073709551615 passes and one more fails, while value is signed 64-bit and takes both
    // of its extremes. A number written with a fraction or exponent is refused even when it is
    // whole, as with 1.0 and 1e2. Empty display names are fine.
    const std::vector<std::pair<std::string, bool>> cases = {
        {entry_with(""), true},
        {entry_with(R"(,"you":true)"), true},
        {entry_with(R"(,"you":false)"), true},
        {entry_with(R"(,"other":[1],"you2":null)"), true},
        {entry_with(R"(,"you":null)"), false},
        {entry_with(R"(,"you":"true")"), false},
        {entry_with(R"(,"you":1)"), false},
        {R"({"rank":18446744073709551615,"displayName":"","value":9223372036854775807,"games":0})", true},
        {R"({"rank":1,"displayName":"","value":-9223372036854775808,"games":0})", true},
        {R"({"rank":18446744073709551616,"displayName":"","value":0,"games":0})", false},
        {R"({"rank":1,"displayName":"","value":9223372036854775808,"games":0})", false},
        {R"({"rank":1,"displayName":"","value":-9223372036854775809,"games":0})", false},
        // -0 passed the answer checks as an integer: a value of 0, but no rank.
        {R"({"rank":1,"displayName":"","value":-0,"games":0})", true},
        {R"({"rank":-0,"displayName":"","value":0,"games":0})", false},
        {R"({"rank":-1,"displayName":"","value":0,"games":0})", false},
        {R"({"rank":1,"displayName":"","value":0,"games":-1})", false},
        {R"({"rank":1.0,"displayName":"","value":0,"games":0})", false},
        {R"({"rank":1,"displayName":"","value":1e2,"games":0})", false},
        {R"({"rank":1,"displayName":"","value":0.5,"games":0})", false},
        {R"({"rank":"1","displayName":"","value":0,"games":0})", false},
        {R"({"rank":1,"displayName":null,"value":0,"games":0})", false},
        {R"({"rank":1,"displayName":7,"value":0,"games":0})", false},
        {R"({"rank":1,"displayName":"","value":null,"games":0})", false},
        {R"({"displayName":"","value":0,"games":0})", false},
        {R"({"rank":1,"value":0,"games":0})", false},
        {R"({"rank":1,"displayName":"","games":0})", false},
        {R"({"rank":1,"displayName":"","value":0})", false},
        {"[]", false},
        {"null", false},
        {"\"x\"", false},
    };
    // The refused rows are also compared with the full problem, so a reader that failed with some
    // other status or code would not pass.
    for (const auto& [text, accepted] : cases) {
        const auto read = response::leaderboard_entry(parse(text));
        EXPECT_EQ(read.has_value(), accepted) << text;
        if (!read) {
            EXPECT_EQ(read.error(), kInvalid) << text;
        }
    }
    // An explicit false has to survive as false, while the entry without the member, read next,
    // has to give an empty optional. Merging the two would lose whether the platform said anything
    // about the player.
    auto read = response::leaderboard_entry(parse(entry_with(R"(,"you":false)")));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (response::LeaderboardEntry{1, "Ann", -5, 3, false}));
    read = response::leaderboard_entry(parse(entry_with("")));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->you, std::nullopt);
}

TEST(Elements, PartyMemberShapes) {
    // The five members are all required, and the flags must be real booleans, so 0 and "true" are
    // refused. Data must be an object whose values are all strings: one number among good strings,
    // as in a:"1", b:2, refuses the whole member. An empty object and empty strings are accepted,
    // and extra members such as a null role are ignored.
    const std::vector<std::pair<std::string, bool>> cases = {
        {member_with(""), true},
        {member_with(R"(,"extra":{"a":1},"role":null)"), true},
        {R"({"userId":"","displayName":"","isLeader":false,"inGame":true,"data":{}})", true},
        {R"({"userId":"u","displayName":"d","isLeader":false,"inGame":true,"data":{"a":"1","b":2}})", false},
        {R"({"userId":"u","displayName":"d","isLeader":false,"inGame":true,"data":{"a":null}})", false},
        {R"({"userId":"u","displayName":"d","isLeader":false,"inGame":true,"data":{"a":{}}})", false},
        {R"({"userId":"u","displayName":"d","isLeader":false,"inGame":true,"data":null})", false},
        {R"({"userId":"u","displayName":"d","isLeader":false,"inGame":true,"data":[]})", false},
        {R"({"userId":"u","displayName":"d","isLeader":0,"inGame":true,"data":{}})", false},
        {R"({"userId":"u","displayName":"d","isLeader":false,"inGame":"true","data":{}})", false},
        {R"({"userId":"u","displayName":"d","isLeader":false,"inGame":null,"data":{}})", false},
        {R"({"userId":1,"displayName":"d","isLeader":false,"inGame":true,"data":{}})", false},
        {R"({"userId":"u","displayName":null,"isLeader":false,"inGame":true,"data":{}})", false},
        {R"({"displayName":"d","isLeader":false,"inGame":true,"data":{}})", false},
        {R"({"userId":"u","isLeader":false,"inGame":true,"data":{}})", false},
        {R"({"userId":"u","displayName":"d","inGame":true,"data":{}})", false},
        {R"({"userId":"u","displayName":"d","isLeader":false,"data":{}})", false},
        {R"({"userId":"u","displayName":"d","isLeader":false,"inGame":true})", false},
        {"[]", false},
        {"null", false},
    };
    for (const auto& [text, accepted] : cases) {
        const auto read = response::party_member(parse(text));
        EXPECT_EQ(read.has_value(), accepted) << text;
        if (!read) {
            EXPECT_EQ(read.error(), kInvalid) << text;
        }
    }
    // The data arrives as z then a and is compared with a then z, so the result must not depend on
    // the order in the text. The empty value of z has to be kept and not treated as missing.
    const auto read = response::party_member(
        parse(R"({"userId":"usr_2","displayName":"Bo","isLeader":false,"inGame":true,"data":{"z":"","a":"x"}})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (party::Member{"usr_2", "Bo", false, true, {{"a", "x"}, {"z", ""}}}));
}

// A list is read whole or not at all: a bad element turns the result into the problem, and the
// good elements before it are not handed out.
TEST(Elements, ListsStopAtTheFirstBadElement) {
    const std::string good = entry_with("");
    const std::string mine = entry_with(R"(,"you":true)");
    auto entries = response::leaderboard_entries(parse("[" + good + "," + mine + "]"));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    // The entries keep the order of the text, and the optional you is read separately for each:
    // empty for the first, true for the second.
    EXPECT_EQ((*entries)[0].you, std::nullopt);
    EXPECT_EQ((*entries)[1].you, true);
    // An empty list is a valid answer and gives no entries, unlike null or an object.
    EXPECT_TRUE(response::leaderboard_entries(parse("[]"))->empty());
    // The bad element stands in the middle in the first row and at the end in the next two. The
    // last three are not arrays at all; the final one is a string that merely contains the
    // characters of an empty list.
    for (const std::string& list :
         {"[" + good + "," + entry_with(R"(,"you":"true")") + "," + good + "]", "[" + good + ",null]",
          "[" + good + ",[]]", std::string("{}"), std::string("null"), std::string("\"[]\"")})
        EXPECT_EQ(response::leaderboard_entries(parse(list)).error(), kInvalid) << list;

    const std::string member = member_with("");
    // The same member appears twice and both are kept: the reader does not look for repeated user
    // ids.
    auto members = response::party_members(parse("[" + member + "," + member + "]"));
    ASSERT_TRUE(members);
    EXPECT_EQ(members->size(), 2u);
    EXPECT_TRUE(response::party_members(parse("[]"))->empty());
    // The only fault lies one level down, a number inside data, with the five members themselves
    // present and of the right kind. It must still refuse the list, both between good members and
    // as the sole element.
    const std::string number_data =
        R"({"userId":"u","displayName":"d","isLeader":false,"inGame":true,"data":{"level":3}})";
    for (const std::string& list : {"[" + member + "," + number_data + "," + member + "]", "[" + number_data + "]",
                                    std::string("null"), std::string("{}")})
        EXPECT_EQ(response::party_members(parse(list)).error(), kInvalid) << list;
}

}  // namespace
}  // namespace vantor::host
