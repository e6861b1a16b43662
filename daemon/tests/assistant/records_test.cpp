/*
 * Checks which JSON forms an assistant action is read from, a keyed object or a positional array,
 * and the exact message for each malformed form.
 */
#include "assistant/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::assistant {
namespace {

using namespace testing;

TEST(AssistantAction, VariantsAndRefusals) {
    expect_reads(Action{action::ClearHistory{""}}, {R"({"kind":"clear_history","key":""})"});
    expect_reads(Action{action::Status{}}, {R"({"kind":"status","threadId":"t"})", R"(["status"])"});
    // The tag may come after the fields in an object, but leads in an array.
    expect_reads(Action{action::Thread{"t"}}, {R"({"threadId":"t","kind":"thread"})", R"(["thread","t"])"});
    // The array length leaves out the tag: ["status","t"] counts as 1.
    expect_outcomes<Action>({
        {R"(["status","t"])", "invalid length 1, expected 0 elements in sequence"},
        {R"({"kind":"thread","threadId":"t","key":"k"})", "unknown field `key`, expected `threadId`"},
        {R"({"kind":"clear_history"})", "missing field `key`"},
        {R"({"kind":"clear_history","key":"k","key":"k"})", "duplicate field `key`"},
    });
}

// ---- Game page, discovery, purchases, referrals ----

}  // namespace
}  // namespace vantor::assistant
