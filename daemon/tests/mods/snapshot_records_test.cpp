/*
 * Checks the JSON form of the mod snapshot in both directions, and the refusals when it is read as
 * a response. Writing keeps an empty folder as an explicit null, while reading is looser and also
 * takes arrays, unknown members and a left-out folder.
 */
#include <gtest/gtest.h>

#include "mods/records.h"
#include "tests/support/record_cases.h"

namespace vantor::mods {
namespace {

using namespace testing;

TEST(ModsSnapshot, FormAndRefusals) {
    expect_round_trip(Snapshot{Phase::needs_prerequisites,
                               "1.2",
                               std::nullopt,
                               "Install the missing free Steam games, then continue.",
                               {Prerequisite::tf2, Prerequisite::source_sdk},
                               false},
                      R"({"phase":"needs_prerequisites","version":"1.2","folder":null,"message":"Install the missing )"
                      R"(free Steam games, then continue.","missing":["tf2","source_sdk"],"removable":false})");
    // The object form leaves out folder and adds "x", and still gives the same value as the array,
    // where the folder's null must hold its place.
    expect_response_reads(Snapshot{Phase::installed, "1.2", std::nullopt, "", {}, true},
                          {R"({"phase":"installed","version":"1.2","message":"","missing":[],"removable":true,"x":1})",
                           R"(["installed","1.2",null,"",[],true])"});
    // The object cases leave out folder too, yet the errors name other problems, because an absent
    // folder is permitted. An array has no such freedom: five elements are refused.
    expect_response_outcomes<Snapshot>({
        {R"({"phase":"ready","version":"1","message":"","missing":[]})", "missing field `removable`"},
        {R"({"phase":"idle","version":"1","message":"","missing":[],"removable":true})",
         "unknown variant `idle`, expected one of `unavailable`, `checking`, `needs_prerequisites`, `ready`, "
         "`downloading`, `installing`, `installed`, `launching`, `running`, `removing`, `failed`"},
        {R"({"phase":"ready","version":"1","message":"","missing":["hl2"],"removable":true})",
         "unknown variant `hl2`, expected `tf2` or `source_sdk`"},
        {R"(["ready","1",null,"",[]])", "invalid length 5, expected struct Snapshot with 6 elements"},
    });
}

}  // namespace
}  // namespace vantor::mods
