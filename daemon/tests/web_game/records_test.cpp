/*
 * Pins the JSON text of a Launch, the array and object forms it is read from, and the exact error
 * text when reading fails.
 */
#include "web_game/records.h"

#include <gtest/gtest.h>

#include "tests/support/record_cases.h"

namespace vantor::web_game {
namespace {

using namespace testing;

TEST(Launch, FourStrings) {
    Launch launch{"p", "g", "Game", "https://play.example/g"};
    expect_round_trip(launch, R"({"playerId":"p","gameId":"g","title":"Game","url":"https://play.example/g"})");
    // An array is read by position, an object by key in any order, with the unknown x passed over.
    expect_response_reads(launch,
                          {R"(["p","g","Game","https://play.example/g"])",
                           R"({"url":"https://play.example/g","x":1,"title":"Game","gameId":"g","playerId":"p"})"});
    // Empty strings count as values, unlike the absent or null url refused below.
    expect_response_reads(Launch{"p", "g", "", ""}, {R"({"playerId":"p","gameId":"g","title":"","url":""})"});
    EXPECT_EQ(response_outcome<Launch>(R"({"playerId":"p","gameId":"g","title":"t"})"), "missing field `url`");
    EXPECT_EQ(response_outcome<Launch>(R"(["p","g","t"])"), "invalid length 3, expected struct Launch with 4 elements");
    EXPECT_EQ(response_outcome<Launch>(R"({"playerId":"p","gameId":"g","title":"t","url":null})"),
              "invalid type: null, expected a string");
}

}  // namespace
}  // namespace vantor::web_game
