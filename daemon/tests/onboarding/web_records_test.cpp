/*
 * Checks that a profile answer is read from JSON in its object and array forms, and that bodies
 * with a missing, mistyped or out-of-range value are refused.
 */
#include <gtest/gtest.h>

#include <limits>

#include "onboarding/records.h"
#include "tests/support/web_cases.h"

namespace vantor::onboarding {
namespace {

using namespace testing;

// The platform's profile answer, read from its parsed body.
TEST(ProfileAnswer, HandleVersionAndSetup) {
    // A missing handle and a null one both read as nullopt. In the array form position replaces
    // the name, so null must hold the handle's place.
    expect_web_reads(Profile{std::nullopt, "Ann", 0, true},
                     {R"({"displayName":"Ann","version":0,"needsProfileSetup":true})",
                      R"({"handle":null,"displayName":"Ann","version":0,"needsProfileSetup":true,"more":1})",
                      R"([null,"Ann",0,true])"});
    // 2^64 - 1 is the largest version; the refused list has one more.
    expect_web_reads(
        Profile{"ann", "Ann", std::numeric_limits<std::uint64_t>::max(), false},
        {R"({"handle":"ann","displayName":"Ann","version":18446744073709551615,"needsProfileSetup":false})"});
    // A negative, fractional, quoted or too large number is no version, and 1 is no bool.
    expect_web_refuses<Profile>({
        R"({"displayName":"Ann","needsProfileSetup":true})",
        R"({"displayName":"Ann","version":0,"needsProfileSetup":1})",
        R"({"displayName":"Ann","version":-1,"needsProfileSetup":true})",
        R"({"displayName":"Ann","version":1.5,"needsProfileSetup":true})",
        R"({"displayName":"Ann","version":18446744073709551616,"needsProfileSetup":true})",
        R"({"displayName":"Ann","version":"1","needsProfileSetup":true})",
        R"(["Ann",0,true])",
    });
}

}  // namespace
}  // namespace vantor::onboarding
