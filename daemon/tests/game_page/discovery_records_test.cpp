/*
 * Pins how discovery actions and the discovery queue are read from JSON, down to the wording of
 * refusals. Actions are tried as tagged objects and as arrays that start with the kind, and the
 * queue as an object and as a plain array. The lambda in the first test wraps a feedback action's
 * text in an otherwise valid object, so only that part can cause the refusal.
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

TEST(DiscoveryAction, VariantsAndRefusals) {
    using game_page::Feedback;
    // Start has no fields, and a key it has no use for is ignored.
    expect_reads(DiscoveryAction{game_page::Start{}}, {R"({"kind":"start","queueId":"q"})", R"(["start"])"});
    // The feedback's action reads from its plain name or from an object with that name as its
    // single key, holding null or an empty object.
    expect_reads(
        DiscoveryAction{Feedback{"q", "g", FeedbackAction::skip}},
        {R"({"kind":"feedback","queueId":"q","gameId":"g","action":"skip"})",
         R"({"kind":"feedback","queueId":"q","gameId":"g","action":{"skip":null}})",
         R"({"kind":"feedback","queueId":"q","gameId":"g","action":{"skip":{}}})", R"(["feedback","q","g","skip"])"});
    auto feedback = [](std::string_view action) {
        return R"({"kind":"feedback","queueId":"q","gameId":"g","action":)" + std::string(action) + "}";
    };
    // Names are case-sensitive, the object form takes exactly one key, and that key must hold no
    // data: zero or two keys are refused, and so is a 1 as the value.
    const std::vector<std::pair<std::string_view, std::string_view>> refused{
        {R"("Skip")", "unknown variant `Skip`, expected one of `impression`, `open`, `skip`, `not_interested`"},
        {R"({"skip":1})", "invalid type: integer `1`, expected unit"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"({"skip":null,"open":null})", "invalid value: map, expected map with a single key"},
        {R"(null)", "invalid type: null, expected string or map"},
        {R"(2)", "invalid type: integer `2`, expected string or map"},
    };
    for (const auto& [action, message] : refused) EXPECT_EQ(outcome<DiscoveryAction>(feedback(action)), message);
    // The length leaves out the kind: "q" and "g" make 2 of the 3 elements.
    expect_outcomes<DiscoveryAction>({
        {R"({"kind":"feedback","queueId":"q","gameId":"g"})", "missing field `action`"},
        {R"(["feedback","q","g"])",
         "invalid length 2, expected struct variant DiscoveryAction::Feedback with 3 elements"},
        {R"({"kind":"read"})", "unknown variant `read`, expected `start` or `feedback`"},
    });
}

}  // namespace
}  // namespace vantor::game_page

namespace vantor::game_page {
namespace {

using namespace testing;

TEST(Discovery, QueueIdMayBeMissingOrNull) {
    Discovery queue{"p", std::nullopt, {"a", "b"}};
    expect_round_trip(queue, R"({"playerId":"p","queueId":null,"gameIds":["a","b"]})");
    // A missing queueId key reads like null, but the array form has to keep its place with a null.
    expect_response_reads(queue, {R"({"playerId":"p","gameIds":["a","b"]})", R"(["p",null,["a","b"]])"});
    // The list of games has no such default and must be there.
    EXPECT_EQ(response_outcome<Discovery>(R"({"playerId":"p","queueId":"q"})"), "missing field `gameIds`");
    EXPECT_EQ(response_outcome<Discovery>(R"(["p",null])"),
              "invalid length 2, expected struct Discovery with 3 elements");
}

}  // namespace
}  // namespace vantor::game_page
