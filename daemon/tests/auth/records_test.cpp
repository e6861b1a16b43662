/*
 * Checks how the account records turn into JSON and back: the exact text written, the looser forms
 * the reader also takes, and the exact error text for input it refuses. Shared helpers do the
 * comparing, so a test here is mostly a table of literals. Renaming a field, reordering the
 * written fields or rewording a message breaks these strings.
 */
#include "auth/records.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/record_cases.h"

namespace vantor::auth {
namespace {

using namespace testing;

TEST(Account, WrittenWithoutDeleteAfterAndReadLeniently) {
    // An unset deleteAfter is left out of the written text, while an unset player or problem is
    // written as null.
    Account account{3, AccountStatus::signed_out, std::nullopt, std::nullopt, std::nullopt};
    expect_round_trip(account, R"({"revision":3,"status":"signed_out","player":null,"problem":null})");
    // The reader takes absent optional fields, another field order, unknown keys, a positional
    // array, and an enum spelled as a one-key map holding null.
    expect_response_reads(account, {R"({"revision":3,"status":"signed_out"})",
                                    R"({"status":"signed_out","x":[{}],"revision":3,"deleteAfter":null})",
                                    R"([3,"signed_out",null,null])", R"({"revision":3,"status":{"signed_out":null}})"});
    Account closed{4, AccountStatus::error, account::Player{"u1", "Ann", "ann"}, account::Problem::account_closed,
                   "2030-01-01T00:00:00Z"};
    expect_round_trip(closed, R"({"revision":4,"status":"error","player":{"userId":"u1","name":"Ann","handle":"ann"},)"
                              R"("problem":"account_closed","deleteAfter":"2030-01-01T00:00:00Z"})");
    // The array form may drop its last element, deleteAfter: four elements read above, three fail
    // here.
    expect_response_outcomes<Account>({
        {R"({"status":"signed_out"})", "missing field `revision`"},
        {R"({"revision":1})", "missing field `status`"},
        {R"({"revision":-1,"status":"error"})", "invalid value: integer `-1`, expected u64"},
        {R"({"revision":1,"status":3})", "invalid type: integer `3`, expected string or map"},
        {R"({"revision":1,"status":null})", "invalid type: null, expected string or map"},
        {R"({"revision":1,"status":"Signed_in"})",
         "unknown variant `Signed_in`, expected one of `signed_out`, `restoring`, `signing_in`, `signed_in`, "
         "`signing_out`, `sign_out_failed`, `error`, `rate_limited`"},
        {R"([4,"error",null])", "invalid length 3, expected struct Account with 5 elements"},
        {R"({"revision":1,"status":"error","player":{"userId":"u","name":"n"}})", "missing field `handle`"},
        {R"({"revision":1,"status":"error","player":{"userId":"u","userId":"u"}})", "duplicate field `userId`"},
        {R"("account")", R"(invalid type: string "account", expected struct Account)"},
    });
}

TEST(Account, EnumNames) {
    EXPECT_EQ(json::to_json(account::Problem::app_update_required), R"("app_update_required")");
    // response_outcome gives "ok" for text that reads, otherwise the error message.
    EXPECT_EQ(response_outcome<account::Problem>(R"("email_taken")"), "ok");
    EXPECT_EQ(json::to_json(SignUpOutcome::confirm_email), R"("confirm_email")");
    EXPECT_EQ(response_outcome<SignUpOutcome>(R"("signed_up")"),
              "unknown variant `signed_up`, expected `confirm_email` or `signed_in`");
}

}  // namespace
}  // namespace vantor::auth
