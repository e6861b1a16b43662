/*
 * Checks the JSON form of the onboarding snapshot and its nested profile, written and read back,
 * and the refusals when it is read as a response. Handle and age band are optional: they are
 * written as null when empty, and a left-out key reads as the same empty value.
 */
#include <gtest/gtest.h>

#include "onboarding/records.h"
#include "tests/support/record_cases.h"

namespace vantor::onboarding {
namespace {

using namespace testing;

TEST(OnboardingSnapshot, NullsAndLeftOutKeysReadAlike) {
    const Snapshot bare{"u1", Profile{std::nullopt, "Ann", 3, true}, std::nullopt};
    expect_round_trip(bare, R"({"userId":"u1","profile":{"handle":null,"displayName":"Ann","version":3,)"
                            R"("needsProfileSetup":true},"ageBand":null})");
    // Unknown members are skipped at both levels. The array form must keep null in the place of an
    // empty handle.
    expect_response_reads(bare, {R"({"userId":"u1","x":{},"profile":{"displayName":"Ann","version":3,"y":1,)"
                                 R"("needsProfileSetup":true}})",
                                 R"(["u1",[null,"Ann",3,true],null])"});
    expect_round_trip(Snapshot{"u1", Profile{"ann", "Ann", 4, false}, AgeBand::teen},
                      R"({"userId":"u1","profile":{"handle":"ann","displayName":"Ann","version":4,)"
                      R"("needsProfileSetup":false},"ageBand":"teen"})");
    // Optional keys are not reported as missing: a profile with just needsProfileSetup lacks
    // handle too, but the error names displayName. A repeated key is reported even though version
    // is also absent.
    expect_response_outcomes<Snapshot>({
        {R"({"userId":"u1"})", "missing field `profile`"},
        {R"({"userId":"u1","profile":null})", "invalid type: null, expected struct Profile"},
        {R"({"userId":"u1","profile":{"displayName":"A","version":1}})", "missing field `needsProfileSetup`"},
        {R"({"userId":"u1","profile":{"needsProfileSetup":true}})", "missing field `displayName`"},
        {R"({"userId":"u1","profile":{"displayName":"A","displayName":"A"}})", "duplicate field `displayName`"},
        {R"({"userId":"u1","profile":{"displayName":"A","version":-1,"needsProfileSetup":true}})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"userId":"u1","profile":["a","A",1]})", "invalid length 3, expected struct Profile with 4 elements"},
        {R"({"userId":"u1","profile":[null,"A",1,true],"ageBand":"Teen"})",
         "unknown variant `Teen`, expected one of `child`, `teen`, `adult`"},
    });
    EXPECT_EQ(json::to_json(Problem::busy), R"("busy")");
    EXPECT_EQ(response_outcome<Problem>(R"("age_declaration_locked")"), "ok");
}

}  // namespace
}  // namespace vantor::onboarding
