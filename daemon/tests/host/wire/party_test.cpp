/*
 * Checks how a party snapshot is read from JSON, by field name or by position, and which error
 * text each misfit gives. Members and the search are records nested in the snapshot, so a fault in
 * one of them becomes the outcome of the whole read. A complete snapshot is then read to check the
 * values that arrive.
 */
#include "host/party/records.h"

#include <gtest/gtest.h>

#include "read_outcome.h"

namespace vantor::party {
namespace {

using wire_test::Case;
using wire_test::outcome;
using wire_test::read;

// Has no braces and leaves out data, so each row can close the object with its own data or with
// none.
const std::string kAlone = R"("inParty":false,"version":0,"memberLimit":0,"members":[])";
const std::string kMember = R"({"userId":"u","displayName":"D","isLeader":true,"inGame":false,"data":{}})";

TEST(PartyRecords, Snapshots) {
    // Only search may be left out, so five or six elements pass while four and seven fail. The
    // version is a 64-bit number, but memberLimit has 32 bits, which makes 4294967295 its largest
    // value.
    const std::vector<Case> cases{
        {"{" + kAlone + R"(,"data":{}})", "ok"},
        {"{" + kAlone + R"(,"data":{},"search":null})", "ok"},
        {"{" + kAlone + "}", "missing field `data`"},
        {"{" + kAlone + R"(,"data":null})", "invalid type: null, expected a map"},
        {"{" + kAlone + R"(,"data":{"k":1}})", "invalid type: number, expected a string"},
        {R"({"inParty":true,"version":18446744073709551615,"memberLimit":4294967295,"members":[],"data":{}})", "ok"},
        {R"({"inParty":true,"version":1,"memberLimit":4294967296,"members":[],"data":{}})", "invalid number"},
        {R"({"inParty":true,"version":-1,"memberLimit":1,"members":[],"data":{}})", "invalid number"},
        {R"([false,0,0,[],{}])", "ok"},
        {R"([false,0,0,[],{},null])", "ok"},
        {R"([false,0,0,[]])", "invalid length 4, expected struct Snapshot with 6 elements"},
        {R"([false,0,0,[],{},null,1])", "invalid length 7, expected fewer elements in array"},
        {R"({"InParty":false})",
         "unknown field `InParty`, expected one of `inParty`, `version`, `memberLimit`, `members`, `data`, `search`"},
        {R"([true,1,2,[{"userId":"u","displayName":5,"isLeader":true,"inGame":false,"data":{}}],{}])",
         "invalid type: number, expected a string"},
        {R"([true,1,2,[{"userId":"u","displayName":"D","isLeader":true,"data":{}}],{}])", "missing field `inGame`"},
        {R"([true,1,2,[{"userId":"u","displayName":"D","isLeader":1,"inGame":false,"data":{}}],{}])",
         "invalid type: number, expected a boolean"},
        {R"([true,1,2,[["u","D",true,false,{}]],{},["q"]])", "ok"},
        {R"([true,1,2,[],{},{}])", "missing field `queue`"},
        {R"([true,1,2,[],{},{"queue":"q","x":1}])", "unknown field `x`, expected `queue`"},
        {R"([true,1,2,[],{},[]])", "invalid length 0, expected struct Search with 1 element"},
        {"null", "invalid type: null, expected struct Snapshot"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome<Snapshot>(c.input), c.expected) << c.input;

    const auto snapshot = read<Snapshot>(R"([true,1,2,[)" + kMember + R"(],{"b":"2","a":"1","B":"0"},{"queue":"q"}])");
    EXPECT_EQ(snapshot.search, Search{"q"});
    ASSERT_EQ(snapshot.data.size(), 3u);
    // Entries are ordered by key, not by their place in the JSON: "B" is 0x42 and sorts before "a"
    // at 0x61, although it was written last.
    EXPECT_EQ(snapshot.data.begin()->first, "B");
    EXPECT_EQ(snapshot.members.at(0).display_name, "D");
    EXPECT_EQ(read<Snapshot>("{" + kAlone + R"(,"data":{}})").search, std::nullopt);
}

}  // namespace
}  // namespace vantor::party
