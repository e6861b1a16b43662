/*
 * Pins how store events are read from JSON and written back, with exact texts and exact error
 * messages. An Event is read from an object or from an array in field order, alone or in a list,
 * and a bad one is refused with a message that these tests compare word for word. Writing has two
 * forms: expect_written checks the event's own field order, while platform_event gives the same
 * data with its keys sorted. The helpers from action_cases.h run the comparisons, so a change to a
 * field, its order or a message shows up here as a changed string.
 */
#include "game_page/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::store_events {
namespace {

using namespace testing;

// The list is read with json::read_text directly, because it is bare JSON around events, while
// single events go through expect_reads.
TEST(StoreEvents, ListsAndForms) {
    using Events = std::vector<Event>;
    EXPECT_EQ(json::read_text<Events>("[]", kRequest).value(), Events{});
    const Event bare{EventAction::open, "g", Surface::search, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // Keys may come in any order and an optional field may be null or left out. As an array, an
    // event may stop after its three required fields or spell out all seven.
    expect_reads(bare, {R"({"action":"open","gameId":"g","surface":"search"})",
                        R"({"surface":"search","gameId":"g","action":"open","row":null,"position":null})",
                        R"(["open","g","search"])", R"(["open","g","search",null,null,null,null])"});
    // An empty gameId is accepted, and 65535 is the largest position a u16 holds. The surface may
    // also be a map with one key whose value is null, which reads the same as the plain string.
    const Event full{EventAction::not_interested, "", Surface::front_page, "s", "r", "l", 65535};
    expect_reads(full, {R"({"action":"not_interested","gameId":"","surface":{"front_page":null},"servedId":"s",)"
                        R"("row":"r","list":"l","position":65535})",
                        R"(["not_interested","",{"front_page":null},"s","r","l",65535])"});
    // Array and object forms may be mixed within one list.
    EXPECT_EQ(json::read_text<Events>(R"([["open","g","search"],{"action":"open","gameId":"g","surface":"search"}])",
                                      kRequest)
                  .value(),
              (Events{bare, bare}));
}

TEST(StoreEvents, Refusals) {
    // The position is spliced in as raw JSON, so a case can supply a token of any type, such as a
    // quoted string.
    auto with_position = [](std::string_view position) {
        return R"({"action":"open","gameId":"g","surface":"search","position":)" + std::string(position) + "}";
    };
    // 65536 is one past the u16 range. 1e2 is refused although it equals 100, because a number
    // with an exponent is read as floating point, and the message prints it as 100.0.
    const std::vector<std::pair<std::string_view, std::string_view>> positions{
        {"65536", "invalid value: integer `65536`, expected u16"},
        {"-1", "invalid value: integer `-1`, expected u16"},
        {"1.5", "invalid type: floating point `1.5`, expected u16"},
        {"1e2", "invalid type: floating point `100.0`, expected u16"},
        {R"("3")", "invalid type: string \"3\", expected u16"},
    };
    for (const auto& [position, message] : positions) EXPECT_EQ(outcome<Event>(with_position(position)), message);
    // Null is allowed for optional fields but not for gameId. The two length errors differ: two
    // elements leave the required surface missing and name the struct, while eight exceed the
    // seven fields and are reported as a sequence that is too long.
    expect_outcomes<Event>({
        {R"({"action":"open","gameId":"g","surface":"Front_page"})",
         "unknown variant `Front_page`, expected one of `front_page`, `discovery`, `browse`, `search`, `tag`, "
         "`library`, `game_shelf`, `creator`, `social`, `direct`"},
        {R"({"action":"open","gameId":"g","surface":{"front_page":{}}})", "invalid type: map, expected unit"},
        {R"({"action":"open","gameId":"g","surface":{"front_page":null,"tag":null}})",
         "invalid value: map, expected map with a single key"},
        {R"({"action":"open","gameId":"g"})", "missing field `surface`"},
        {R"({"gameId":"g","surface":"tag"})", "missing field `action`"},
        {R"({"action":"open","surface":"tag"})", "missing field `gameId`"},
        {R"({"action":"open","gameId":null,"surface":"tag"})", "invalid type: null, expected a string"},
        {R"({"action":"open","gameId":"g","surface":"tag","extra":1})",
         "unknown field `extra`, expected one of `action`, `gameId`, `surface`, `servedId`, `row`, `list`, `position`"},
        {R"({"action":"open","gameId":"g","surface":"tag","row":"a","row":"b"})", "duplicate field `row`"},
        {R"({"action":"open","gameId":"g","surface":"tag","servedId":5})",
         "invalid type: integer `5`, expected a string"},
        {R"(["open","g"])", "invalid length 2, expected struct Event with 7 elements"},
        {R"(["open","g","search",null,null,null,null,null])", "invalid length 8, expected 7 elements in sequence"},
        {R"("open")", "invalid type: string \"open\", expected struct Event"},
    });
    // One bad event refuses the whole list.
    EXPECT_EQ(outcome<std::vector<Event>>(R"([["open","g","search"],["open","g","search",null,null,null,null,null]])"),
              "invalid length 8, expected 7 elements in sequence");
    // A lone event is not taken as a list of one.
    EXPECT_EQ(outcome<std::vector<Event>>(R"({"action":"open","gameId":"g","surface":"search"})"),
              "invalid type: map, expected a sequence");
    EXPECT_EQ(outcome<std::vector<Event>>("null"), "invalid type: null, expected a sequence");
}

// Absent optional fields are left out of both forms, never written as null.
TEST(StoreEvents, WrittenForTheClientsAndForThePlatform) {
    const Event bare{EventAction::open, "g", Surface::search, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    expect_written(bare, R"({"action":"open","gameId":"g","surface":"search"})");
    EXPECT_EQ(json::to_text(platform_event(bare)), R"({"action":"open","gameId":"g","surface":"search"})");
    const Event full{EventAction::hide, "g", Surface::game_shelf, "s", "r", "l", 3};
    expect_written(full, R"({"action":"hide","gameId":"g","surface":"game_shelf","servedId":"s","row":"r","list":"l",)"
                         R"("position":3})");
    // Sorting moves list, position and row ahead of servedId and surface, so this text differs
    // from the one above only in key order.
    EXPECT_EQ(
        json::to_text(platform_event(full)),
        R"({"action":"hide","gameId":"g","list":"l","position":3,"row":"r","servedId":"s","surface":"game_shelf"})");
    // Zero and the empty string are present values. Only an empty optional drops a key, so a truth
    // test on the value would lose position 0.
    Event some = bare;
    some.position = 0;
    some.list = "";
    EXPECT_EQ(json::to_text(platform_event(some)),
              R"({"action":"open","gameId":"g","list":"","position":0,"surface":"search"})");
}

}  // namespace
}  // namespace vantor::store_events
