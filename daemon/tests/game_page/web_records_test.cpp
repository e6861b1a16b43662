/*
 * Checks that a like state is read from an object or an array, and that incomplete, mistyped or
 * overflowing input is refused.
 */
#include "game_page/web_records.h"

#include <gtest/gtest.h>

#include "tests/support/web_cases.h"

namespace vantor::game_page {
namespace {

using namespace testing;

TEST(LikeState, LikedAndTotal) {
    expect_web_reads(LikeState{false, 0}, {R"({"liked":false,"total":0})", "[false,0]"});
    // This total is the largest unsigned 64-bit value; one more is refused below.
    expect_web_reads(LikeState{true, 18446744073709551615u}, {R"({"total":18446744073709551615,"liked":true})"});
    expect_web_refuses<LikeState>(
        {R"({"total":3})", R"({"liked":1,"total":3})", "[true]", R"({"liked":true,"total":18446744073709551616})"});
}

}  // namespace
}  // namespace vantor::game_page
