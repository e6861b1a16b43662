// The judgements of the authentication service's token answers and of the
// platform's account-token and identity answers, as tables of cases.

#include <gtest/gtest.h>

#include <string>

#include "auth/session_records.h"
#include "json/value.h"
#include "provider/tokens.h"

namespace vantor {
namespace {

using auth::account::Problem;
using Instant = auth::Instant;

// A fixed time in place of the clock, so that expiry times can be compared exactly.
const Instant kNow{std::chrono::seconds(1000)};

// Pastes its arguments into the JSON without escaping them, so a case can smuggle in an escape:
// the user "u\\tv" reaches the parser as \t and becomes a real tab. The extra member is there to
// show that unknown members do not spoil an answer.
std::string token_answer(const std::string& type, const std::string& access, std::uint64_t expires,
                         const std::string& refresh, const std::string& user) {
    return R"({"access_token":")" + access + R"(","token_type":")" + type + R"(","expires_in":)" +
           std::to_string(expires) + R"(,"refresh_token":")" + refresh + R"(","user":{"id":")" + user +
           R"(","email":"a@b.c"},"extra":[1]})";
}

TEST(TokenAnswer, ChecksTypeLengthsLifetimeAndUser) {
    struct Case {
        std::string body;
        bool ok;
    };
    const std::string big(16384, 'a');
    // The bounds are tested on both sides: a lifetime of 60 to 86400 seconds, an access token of
    // up to 16384 characters and a user id of 1 to 256. The type is compared without regard to
    // case but not trimmed, so "bearer " fails. A lifetime given as text and anything after the
    // closing brace fail too.
    const Case cases[] = {
        {token_answer("Bearer", "at", 3600, "rt", "u"), true},
        {token_answer("bearer", "at", 60, "rt", "u"), true},
        {token_answer("BEARER", "at", 86400, "rt", "u"), true},
        {token_answer("bearer ", "at", 3600, "rt", "u"), false},
        {token_answer("mac", "at", 3600, "rt", "u"), false},
        {token_answer("bearer", "at", 59, "rt", "u"), false},
        {token_answer("bearer", "at", 86401, "rt", "u"), false},
        {token_answer("bearer", big, 3600, "rt", "u"), true},
        {token_answer("bearer", big + "a", 3600, "rt", "u"), false},
        {token_answer("bearer", "a t", 3600, "rt", "u"), false},
        {token_answer("bearer", "at", 3600, "", "u"), false},
        {token_answer("bearer", "at", 3600, "rt", std::string(256, 'u')), true},
        {token_answer("bearer", "at", 3600, "rt", std::string(257, 'u')), false},
        {token_answer("bearer", "at", 3600, "rt", "u\\tv"), false},
        {token_answer("bearer", "at", 3600, "rt", ""), false},
        {R"({"access_token":"at","token_type":"bearer","expires_in":60,"refresh_token":"rt"})", false},
        {R"({"access_token":"at","token_type":"bearer","expires_in":"60","refresh_token":"rt","user":{"id":"u"}})",
         false},
        {token_answer("bearer", "at", 3600, "rt", "u") + " x", false},
        {"not json", false},
    };
    for (const auto& c : cases) {
        auto tokens = provider::parse_token_answer(c.body, kNow);
        // Some bodies are over 16000 characters long, so the message shows just their beginning.
        EXPECT_EQ(tokens.has_value(), c.ok) << c.body.substr(0, 200);
        if (tokens) {
            EXPECT_GT(tokens->expires_at, kNow);
        } else {
            EXPECT_EQ(tokens.error(), Problem::invalid_response);
        }
    }
    auto tokens = provider::parse_token_answer(token_answer("bearer", "at", 120, "rt", "sub"), kNow);
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->access_token.view(), "at");
    EXPECT_EQ(tokens->refresh_token.view(), "rt");
    EXPECT_EQ(tokens->user_id, "sub");
    // The lifetime is added to the time passed in: 1000 s plus 120 s gives 1120 s.
    EXPECT_EQ(tokens->expires_at, kNow + std::chrono::seconds(120));
}

TEST(AuthError, TakesTheFirstTextCode) {
    struct Case {
        std::string body;
        std::string code;
    };
    // The second row has a number as code, which is passed over in favour of the text in error.
    // The third has text in both, and code wins. Bodies without such a text, or that are no JSON
    // object, give an empty code instead of a failure.
    const Case cases[] = {
        {R"({"error_code":"captcha_failed"})", "captcha_failed"},
        {R"({"code":400,"error":"email_not_confirmed"})", "email_not_confirmed"},
        {R"({"error":"x","code":"y"})", "y"},
        {R"({"msg":"nothing"})", ""},
        {"not json", ""},
        {"[1]", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(provider::auth_error_of(400, c.body).code, c.code) << c.body;
}

TEST(AccountTokenBody, KeepsOnlyAPlainVersion) {
    // The version is reported only if it is plain, and a suffix from - or + on is cut off first,
    // so "2+build" is sent as "2".
    EXPECT_EQ(provider::account_token_body("1.0.14"), R"({"appVersion":"1.0.14","client":"vantor-games-desktop"})");
    EXPECT_EQ(provider::account_token_body("1.0.14-beta.2"),
              R"({"appVersion":"1.0.14","client":"vantor-games-desktop"})");
    EXPECT_EQ(provider::account_token_body("2+build"), R"({"appVersion":"2","client":"vantor-games-desktop"})");
    // An unusable version leaves the member out and the body remains valid. The list has overlong
    // parts, five parts, an empty text, an empty part and letters.
    for (const char* version : {"1.0.1234567890", "1.2.3.4.5", "", "1..2", "a.b", "1.0.0.0000000000000000000000001"})
        EXPECT_EQ(provider::account_token_body(version), R"({"client":"vantor-games-desktop"})") << version;
}

TEST(RateLimitDelay, HeaderFirstThenEnvelopeThenFive) {
    struct Case {
        std::optional<std::string> header;
        std::optional<std::string> json;
        std::uint64_t seconds;
    };
    // The header wins if it is a number, with blanks and a plus sign allowed. Its 0 is raised to
    // 1, while a 0 in the envelope is ignored and gives the default of 5. Both sources are capped
    // at 300. A bare "+" is no number, so that row falls through to the envelope's 45.
    const Case cases[] = {
        {"0", std::nullopt, 1},
        {"120", std::nullopt, 120},
        {"900", std::nullopt, 300},
        {" +7 ", std::nullopt, 7},
        {"+", "45", 45},
        {"-3", std::nullopt, 5},
        {std::nullopt, "0", 5},
        {std::nullopt, std::nullopt, 5},
        {std::nullopt, "45", 45},
        {std::nullopt, "900", 300},
        {std::nullopt, "-1", 5},
        {std::nullopt, "4.5", 5},
        {std::nullopt, "\"45\"", 5},
    };
    for (const auto& c : cases) {
        // Declared outside the condition because the call below gets a pointer to it. A null
        // pointer stands for an envelope without the member.
        std::optional<json::Value> value;
        if (c.json) value = json::parse_content(*c.json).value();
        std::optional<std::string_view> header;
        if (c.header) header = *c.header;
        EXPECT_EQ(provider::rate_limit_delay(header, value ? &*value : nullptr), c.seconds)
            << c.header.value_or("-") << " " << c.json.value_or("-");
    }
}

// The defaults are the client and user of an acceptable answer, so a case names them only when it
// wants them wrong.
std::string issued(const std::string& type, const std::string& token, std::uint64_t expires,
                   const std::string& client = "vantor-games-desktop", const std::string& user = "usr_1") {
    return R"({"accessToken":")" + token + R"(","tokenType":")" + type + R"(","expiresIn":)" + std::to_string(expires) +
           R"(,"userId":")" + user + R"(","client":")" + client + R"("})";
}

TEST(AccountToken, JudgesStatusAndAnswer) {
    struct Case {
        std::uint16_t status;
        std::string body;
        http::HeaderList headers;
        // Empty means that the answer is accepted, so a row that expects a failure has to name its
        // problem.
        std::optional<Problem> problem;  // none: accepted
        std::optional<std::int64_t> retry_after = std::nullopt;
        std::optional<std::string> delete_after = std::nullopt;
    };
    // The lifetime may be 60 to 3600 seconds, and Bearer has to be spelled exactly so, unlike in
    // the authentication service's answer. The closing date is converted to UTC without its
    // fraction: 12:30:45.5 at +02:00 becomes 10:30:45Z. An unreadable date is dropped, but the
    // problem stays account_closed. A 201 is refused even with a good body.
    const Case cases[] = {
        {200, issued("Bearer", "pt", 60), {}, std::nullopt},
        {200, issued("Bearer", "pt", 3600), {}, std::nullopt},
        {200, issued("Bearer", "pt", 59), {}, Problem::invalid_response},
        {200, issued("Bearer", "pt", 3601), {}, Problem::invalid_response},
        {200, issued("bearer", "pt", 600), {}, Problem::invalid_response},
        {200, issued("Bearer", "pt", 600, "other-client"), {}, Problem::invalid_response},
        {200, issued("Bearer", "p t", 600), {}, Problem::invalid_response},
        {200, issued("Bearer", std::string(16385, 'p'), 600), {}, Problem::invalid_response},
        {200, issued("Bearer", "pt", 600, "vantor-games-desktop", ""), {}, Problem::invalid_response},
        {200, "{}", {}, Problem::invalid_response},
        {401, "", {}, Problem::session_expired},
        {403,
         R"({"error":{"code":"account_closed","deleteAfter":"2026-03-01T12:30:45.5+02:00"}})",
         {},
         Problem::account_closed,
         std::nullopt,
         "2026-03-01T10:30:45Z"},
        {403, R"({"error":{"code":"account_closed","deleteAfter":"soon"}})", {}, Problem::account_closed},
        {403, R"({"error":{"code":"account_deleted"}})", {}, Problem::account_deleted},
        {403, "", {}, Problem::invalid_response},
        {426, R"({"error":{"code":"app_update_required"}})", {}, Problem::app_update_required},
        {426, R"({"error":{}})", {}, Problem::invalid_response},
        {429, "", {{"Retry-After", "0"}}, Problem::rate_limited, 1},
        {429, "", {{"Retry-After", "120"}}, Problem::rate_limited, 120},
        {429, "", {{"Retry-After", "900"}}, Problem::rate_limited, 300},
        {429, R"({"error":{"code":"x","retryAfterSeconds":0}})", {}, Problem::rate_limited, 5},
        {429, "", {}, Problem::rate_limited, 5},
        {429, R"({"error":{"code":"x","retryAfterSeconds":45}})", {}, Problem::rate_limited, 45},
        {502, "", {}, Problem::unavailable},
        {404, "", {}, Problem::invalid_response},
        {201, issued("Bearer", "pt", 600), {}, Problem::invalid_response},
    };
    for (const auto& c : cases) {
        auto judged = provider::judge_account_token(c.status, c.headers, c.body, kNow);
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.substr(0, 120));
        ASSERT_EQ(judged.has_value(), !c.problem.has_value());
        if (judged) {
            EXPECT_EQ(judged->user_id, "usr_1");
            // An accepted answer has no error to look at, so the checks below must be skipped.
            continue;
        }
        EXPECT_EQ(judged.error().problem, *c.problem);
        // The table holds plain numbers. They are converted so that an absent delay is compared as
        // absent and not as zero seconds.
        std::optional<std::chrono::seconds> retry;
        if (c.retry_after) retry = std::chrono::seconds(*c.retry_after);
        EXPECT_EQ(judged.error().retry_after, retry);
        EXPECT_EQ(judged.error().delete_after, c.delete_after);
        // The helper has to report a delay for exactly those errors that carry one, which in this
        // table are the 429 rows.
        EXPECT_EQ(auth::retry_after_of(judged.error()).has_value(), c.retry_after.has_value());
    }
}

// handle_member is raw JSON that begins with its own comma, so an empty string leaves the member
// out altogether. That is a different case from an empty handle.
std::string identity(const std::string& user, const std::string& name, const std::string& handle_member,
                     bool guest = false) {
    return R"({"userId":")" + user + R"(","displayName":")" + name + "\"" + handle_member + R"(,"isGuest":)" +
           (guest ? "true" : "false") + "}";
}

TEST(Identity, MustMatchTheTokenAndPassTheGate) {
    struct Case {
        std::uint16_t status;
        std::string body;
        std::optional<Problem> problem;
    };
    const Case cases[] = {
        {200, identity("usr_1", "Player", R"(,"handle":"p")"), std::nullopt},
        {200, identity("usr_1", "Player", ""), std::nullopt},
        {200, identity("usr_1", "Player", "", true), Problem::invalid_response},
        {200, identity("usr_", "Player", ""), Problem::invalid_response},
        {200, identity("usr_2", "Player", ""), Problem::invalid_response},
        {200, identity("usr_1", "Player", R"(,"handle":")" + std::string(161, 'h') + "\""), Problem::invalid_response},
        {200, identity("usr_1", "Player", R"(,"handle":")" + std::string(160, 'h') + "\""), std::nullopt},
        {200, identity("usr_1", "", ""), Problem::invalid_response},
        {200, identity("usr_1", "A\\u0085B", ""), Problem::invalid_response},
        {408, "", Problem::unavailable},
        {503, "", Problem::unavailable},
        {401, "", Problem::invalid_response},
        {429, R"({"error":{"retryAfterSeconds":2}})", Problem::rate_limited},
        {200, "[]", Problem::invalid_response},
    };
    for (const auto& c : cases) {
        auto judged = provider::judge_identity(c.status, {}, c.body, "usr_1");
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.substr(0, 120));
        ASSERT_EQ(judged.has_value(), !c.problem.has_value());
        if (!judged) {
            EXPECT_EQ(judged.error().problem, *c.problem);
        }
    }
    // The table does not look at delays, so the 429 is judged once more to check that the
    // envelope's 2 seconds come through.
    auto limited = provider::judge_identity(429, {}, R"({"error":{"retryAfterSeconds":2}})", "usr_1");
    EXPECT_EQ(limited.error().retry_after, std::chrono::seconds(2));
}

TEST(FormEncoding, LeavesOnlyTheUnreservedSet) {
    EXPECT_EQ(provider::form_encode("https://a.b/auth/confirm"), "https%3A%2F%2Fa.b%2Fauth%2Fconfirm");
    // These are the rules of HTML forms: a space becomes a plus, the asterisk stays, and the tilde
    // is encoded, although general URL encoding would leave it alone.
    EXPECT_EQ(provider::form_encode("a b*-._~"), "a+b*-._%7E");
}

TEST(StoredSession, ReadsTheCurrentRecordNullAndTheOlderOne) {
    auto current = auth::read_stored_session(R"({"refresh_token":"a","subject":"b","user_id":"c"})");
    // Two layers again: the outer one says whether the text was readable, the inner one whether it
    // holds a session.
    ASSERT_TRUE(current && *current);
    EXPECT_EQ((*current)->refresh_token.view(), "a");
    EXPECT_EQ((*current)->subject, "b");
    EXPECT_EQ((*current)->user_id, "c");
    // Readable texts without a session. The last is the older record, recognised by its text
    // nonce. It may have further members, but nothing in it is taken over as a session.
    for (const char* none : {"null", " null\n", R"({"nonce":"n","other":1})"}) {
        auto read = auth::read_stored_session(none);
        ASSERT_TRUE(read) << none;
        EXPECT_FALSE(read->has_value()) << none;
    }
    // The current record has to have exactly its three members, all of them text, so one more or
    // one fewer fails. Empty input is an error as well, and not the same as null.
    for (const char* bad :
         {R"({"refresh_token":"a","subject":"b","user_id":"c","extra":1})", R"({"refresh_token":"a","subject":"b"})",
          R"({"refresh_token":1,"subject":"b","user_id":"c"})", R"({"other":1})", R"(null x)", "", "[]",
          R"({"nonce":1})"}) {
        EXPECT_FALSE(auth::read_stored_session(bad)) << bad;
    }
    std::string written;
    // Takes a plain pointer, so both layers are unwrapped first. The output equals the text read
    // at the start, member order included.
    auth::write_stored_session(written, &**current);
    EXPECT_EQ(written, R"({"refresh_token":"a","subject":"b","user_id":"c"})");
    written.clear();
    // A null pointer writes the text null, which the reader above accepts as no session.
    auth::write_stored_session(written, nullptr);
    EXPECT_EQ(written, "null");
}

}  // namespace
}  // namespace vantor
