/*
 * Pins the JSON form of checkout actions and snapshots: which texts are read, which are refused,
 * and what a value writes. The tests build values in C++ and pass them with literal texts to the
 * shared expect helpers. Records are read from objects with named keys and from arrays in field
 * order, so the order of the fields is part of the format. One written prompt serves as the base
 * for the round trip and for the variant with an unknown key.
 */
#include "game_checkout/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"
#include "tests/support/record_cases.h"

namespace vantor::game_checkout {
namespace {

using namespace testing;

TEST(GameCheckoutAction, VariantsAndRefusals) {
    using namespace game_checkout;
    // In the array form the kind comes first and the fields follow in order.
    expect_reads(Action{Confirm{"p", 2}}, {R"({"kind":"confirm","promptId":"p","version":2})", R"(["confirm","p",2])"});
    expect_reads(Action{Check{"p"}}, {R"({"kind":"check","promptId":"p"})"});
    // The messages are compared too. An action with fields refuses a key it does not know, so a
    // check that carries a version fails.
    expect_outcomes<Action>({
        {R"({"kind":"confirm","promptId":"p"})", "missing field `version`"},
        {R"({"kind":"check","promptId":"p","version":2})", "unknown field `version`, expected `promptId`"},
        {R"({"kind":"dismiss"})", "missing field `promptId`"},
        {R"({"kind":"cancel","promptId":1})", "invalid type: integer `1`, expected a string"},
    });
}

TEST(GameCheckoutSnapshot, PromptWritesAllFifteenKeys) {
    expect_round_trip(Snapshot{7, std::nullopt}, R"({"revision":7,"prompt":null})");
    // As an object the snapshot may leave out the prompt, but the array needs an explicit null:
    // "[7]" is refused below.
    expect_response_reads(Snapshot{7, std::nullopt}, {R"({"revision":7})", R"([7,null])"});
    EXPECT_EQ(response_outcome<Snapshot>(R"({"prompt":null})"), "missing field `revision`");
    expect_response_refuses<Snapshot>({R"({"revision":-1})", R"({"revision":1.5})", R"({"revision":"1"})", R"([7])"});
    // The largest 64-bit value must survive exactly; reading it through a double would round it.
    expect_response_reads(Snapshot{std::numeric_limits<std::uint64_t>::max(), std::nullopt},
                          {R"({"revision":18446744073709551615})"});

    // Filled by position, so the values follow the order of the struct's members, the same order
    // the array form uses.
    Prompt prompt{"id",
                  "p",
                  "g",
                  "Game",
                  std::nullopt,
                  "r",
                  1,
                  item_purchase::CheckoutState::awaiting_approval,
                  "t",
                  {Line{"Hat", 1, 5, 5}},
                  5,
                  std::nullopt,
                  std::nullopt,
                  false,
                  std::nullopt};
    // Absent optionals are written as null and not left out.
    const std::string written =
        R"({"id":"id","playerId":"p","gameId":"g","gameName":"Game","gamePid":null,"requestId":"r","version":1,)"
        R"("state":"awaiting_approval","expiresAt":"t","lines":[{"name":"Hat","quantity":1,"unitSparks":5,)"
        R"("lineSparks":5}],"totalSparks":5,"balance":null,"errorCode":null,"decided":false,"problem":null})";
    expect_round_trip(Snapshot{8, prompt}, R"({"revision":8,"prompt":)" + written + "}");
    // Cuts the closing brace off the written prompt and puts one more member before a new one.
    auto with = [&](std::string_view member) {
        return written.substr(0, written.size() - 1) + "," + std::string(member) + "}";
    };
    // Unlike the check action, a response ignores a key it does not know, so a newer sender can
    // add one.
    expect_response_reads(prompt, {with(R"("newer":[1])")});
    Prompt busy = prompt;
    // The largest pid that fits 32 bits; one more, 4294967296, heads the refused rows.
    busy.game_pid = 4294967295U;
    busy.problem = Problem::busy;
    expect_response_reads(busy, {R"(["id","p","g","Game",4294967295,"r",1,"awaiting_approval","t",)"
                                 R"([["Hat",1,5,5]],5,null,null,false,"busy"])"});
    // Each row has a single defect: a pid too large, 1 and then "true" for a boolean, a negative
    // quantity, an unknown problem, and 14 elements where 15 are needed.
    expect_response_refuses<Prompt>({
        R"(["id","p","g","Game",4294967296,"r",1,"awaiting_approval","t",[],5,null,null,false,null])",
        R"(["id","p","g","Game",null,"r",1,"awaiting_approval","t",[],5,null,null,1,null])",
        R"(["id","p","g","Game",null,"r",1,"awaiting_approval","t",[],5,null,null,"true",null])",
        R"(["id","p","g","Game",null,"r",1,"awaiting_approval","t",[["Hat",-1,5,5]],5,null,null,false,null])",
        R"(["id","p","g","Game",null,"r",1,"awaiting_approval","t",[],5,null,null,false,"gone"])",
        R"(["id","p","g","Game",null,"r",1,"awaiting_approval","t",[],5,null,null,false])",
    });
    expect_response_refuses<Line>({R"({"name":"Hat","quantity":1.5,"unitSparks":5,"lineSparks":5})"});
}

}  // namespace
}  // namespace vantor::game_checkout
