// The security check's addresses as tables: the answer in the completion
// address's fragment, the completion address itself, what the window may
// load, and the browser sign-in's authorise address.

#include <gtest/gtest.h>

#include <string>

#include "environment/environment.h"
#include "native/challenge/result_url.h"

namespace vantor::ui::challenge {
namespace {

using auth::account::Problem;

constexpr std::string_view kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Built by the function under test; the first test below pins it to a literal address, so the
// later tables can rely on it.
const std::string kPage = page_url("https://vantor.games", kId);
const std::string kComplete = "https://vantor.games/auth/native-challenge/complete";
constexpr std::string_view kCaptcha = "https://captcha.vantor.games";

std::string with(std::string_view fragment) { return kComplete + "#" + std::string(fragment); }
std::string nonce() { return "nonce=" + std::string(kId); }

// "token:..." for a token, "problem:..." for a problem, "none".
std::string shown(const std::optional<Answer>& answer) {
    // "none" means the address held no answer for this check, which differs from an answer that
    // reports a problem. A problem's code is taken from its JSON form with the two quotation marks
    // cut off, so "cancelled" in quotes becomes plain cancelled.
    if (!answer) return "none";
    if (auto* token = std::get_if<auth::CaptchaToken>(&*answer)) return "token:" + std::string(token->text.view());
    auto code = json::to_json(std::get<Problem>(*answer));
    return "problem:" + code.substr(1, code.size() - 2);
}

// The id is form-encoded into the query: a space becomes a plus and an ampersand becomes %26, so
// an id cannot add a parameter of its own.
TEST(ChallengeUrls, ThePageCarriesTheIdAsItsNonce) {
    EXPECT_EQ(kPage, "https://vantor.games/auth/native-challenge?nonce=0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(page_url("https://www.vantor.test", "a b&c"),
              "https://www.vantor.test/auth/native-challenge?nonce=a+b%26c");
}

TEST(ChallengeUrls, TheAnswerIsReadFromTheFragment) {
    const std::string max_token(2048, 'x');
    // 2048 bytes of token written as 6144, padded with empty pairs to the
    // longest fragment read.
    std::string encoded;
    for (int i = 0; i < 2048; ++i) encoded += "%41";
    // The nonce pair takes 42 bytes, "&token=" 7 and the encoded token 6144, 6193 in all, so 1999
    // ampersands fill it up to 8192. The token's limit of 2048 applies after decoding and the
    // fragment's limit before it. This one string sits on both limits, and a single further
    // ampersand turns the answer into "none".
    std::string longest = nonce() + "&token=" + encoded;
    longest += std::string(kMaxFragment - longest.size(), '&');
    ASSERT_EQ(longest.size(), 8192u);

    // The pairs may come in either order and empty ones are skipped, but what remains must be this
    // check's nonce and one token or error, or the answer is "none". With the nonce right, an
    // unacceptable token is a problem instead: empty, over 2048 bytes, or holding a space, a zero
    // byte or a non-ASCII byte once decoded. A plus decodes to a space, so "a+b" fails like
    // "a%20b". Error codes are matched with their case, and an unknown one is "none".
    const struct {
        std::string url;
        std::string answer;
    } cases[] = {
        {kComplete, "none"},
        {with(""), "none"},
        {with(nonce() + "&token=abc.DEF-1_~"), "token:abc.DEF-1_~"},
        {with("token=abc&" + nonce()), "token:abc"},
        {with("&&" + nonce() + "&&token=abc&"), "token:abc"},
        {with(nonce() + "&token=%21%7E"), "token:!~"},
        {with(nonce() + "&token=" + max_token), "token:" + max_token},
        {with(longest), "token:" + std::string(2048, 'A')},
        {with(longest + "&"), "none"},
        // Three pairs, a repeated name, another check's nonce.
        {with(nonce() + "&token=abc&state=x"), "none"},
        {with(nonce() + "&" + nonce()), "none"},
        {with(nonce() + "&token=a&token=b"), "none"},
        {with("nonce=1f8fad5b-d9cb-469f-a165-70867728950e&token=abc"), "none"},
        {with("nonce=&token=abc"), "none"},
        {with("token=abc&error=cancelled"), "none"},
        {with(nonce() + "&state=abc"), "none"},
        // Tokens the page may not hand over.
        {with(nonce() + "&token=" + max_token + "x"), "problem:captcha_failed"},
        {with(nonce() + "&token=a+b"), "problem:captcha_failed"},
        {with(nonce() + "&token=a%20b"), "problem:captcha_failed"},
        {with(nonce() + "&token="), "problem:captcha_failed"},
        {with(nonce() + "&token"), "problem:captcha_failed"},
        {with(nonce() + "&token=%C3%A9"), "problem:captcha_failed"},
        {with(nonce() + "&token=a%00"), "problem:captcha_failed"},
        // Errors.
        {with(nonce() + "&error=cancelled"), "problem:cancelled"},
        {with(nonce() + "&error=unavailable"), "problem:captcha_failed"},
        {with(nonce() + "&error=expired"), "none"},
        {with(nonce() + "&error="), "none"},
        {with(nonce() + "&error=Cancelled"), "none"},
    };
    // The address in a failure message is cut to 200 characters, as the longest ones run past
    // 8000.
    for (const auto& c : cases) EXPECT_EQ(shown(parse_result_url(kId, c.url)), c.answer) << c.url.substr(0, 200);
}

TEST(ChallengeUrls, TheCompletionAddressIsExact) {
    // The address is compared by its parts. The host's case and a written default port 443 make no
    // difference, while the path must match exactly, case and trailing slash included. The
    // fragment is not looked at here, so "#x" passes; parse_result_url judges it.
    const struct {
        std::string url;
        bool completion;
    } cases[] = {
        {kComplete, true},
        {with(nonce() + "&token=abc"), true},
        {"https://VANTOR.games/auth/native-challenge/complete#x", true},
        {"https://vantor.games:443/auth/native-challenge/complete", true},
        // A query, even an empty one, even with a good fragment.
        {kComplete + "?a=1#" + nonce() + "&token=abc", false},
        {kComplete + "?#" + nonce() + "&token=abc", false},
        // Another origin.
        {"http://vantor.games/auth/native-challenge/complete", false},
        {"https://www.vantor.games/auth/native-challenge/complete", false},
        {"https://vantor.games:8443/auth/native-challenge/complete", false},
        // Credentials.
        {"https://player@vantor.games/auth/native-challenge/complete", false},
        {"https://:secret@vantor.games/auth/native-challenge/complete", false},
        // Another path.
        {"https://vantor.games/auth/native-challenge/complete/", false},
        {"https://vantor.games/auth/native-challenge", false},
        {"https://vantor.games/AUTH/native-challenge/complete", false},
        {"https://vantor.games/auth/native-challenge/completed", false},
        {"not a url", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_completion_url(kPage, c.url), c.completion) << c.url;
}

TEST(ChallengeUrls, TheWindowLoadsOnlyThePageTheCaptchaAndBlankPages) {
    // The two allowed origins have different rules. The page must match in full, nonce included
    // and with no fragment, so the site's other pages are refused. The captcha's origin may load
    // any path, query or fragment, but not with another scheme, port, subdomain or credentials.
    // The two blank pages are matched as exact text, so "ABOUT:blank" is refused.
    const struct {
        std::string url;
        bool allowed;
    } cases[] = {
        {kPage, true},
        {"https://VANTOR.games/auth/native-challenge?nonce=" + std::string(kId), true},
        {"https://vantor.games/auth/native-challenge?nonce=other", false},
        {kPage + "#x", false},
        {"https://vantor.games/", false},
        {kComplete, false},
        {"https://captcha.vantor.games/", true},
        {"https://captcha.vantor.games/challenge/v1?k=1#f", true},
        {"https://captcha.vantor.games:443/x", true},
        {"https://captcha.vantor.games:8443/x", false},
        {"http://captcha.vantor.games/x", false},
        {"https://user@captcha.vantor.games/x", false},
        {"https://a:b@captcha.vantor.games/x", false},
        {"https://evil.captcha.vantor.games/x", false},
        {"https://captcha.vantor.games.evil/x", false},
        {"about:blank", true},
        {"about:srcdoc", true},
        {"about:blank#x", false},
        {"ABOUT:blank", false},
        {"javascript:alert(1)", false},
        {"data:text/html,hi", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(navigation_allowed(kPage, kCaptcha, c.url), c.allowed) << c.url;
}

TEST(ChallengeUrls, TheAuthoriseAddressIsTheServicesEndpointWithAnyQuery) {
    // The query is free because it carries the sign-in's own parameters, but a fragment is
    // refused, even an empty one after a bare "#". The path is compared once its dot segments are
    // resolved: "/authorize/../authorize" comes down to "/authorize" and passes, while a trailing
    // slash remains a different path.
    const struct {
        std::string_view url;
        bool allowed;
    } cases[] = {
        {"https://auth.vantor.games/auth/v1/authorize?provider=google&code_challenge=x", true},
        {"https://auth.vantor.games/auth/v1/authorize", true},
        {"https://auth.vantor.games:443/auth/v1/authorize", true},
        {"https://auth.vantor.games/auth/v1/authorize?provider=google#frag", false},
        {"https://auth.vantor.games/auth/v1/authorize#", false},
        {"https://player@auth.vantor.games/auth/v1/authorize", false},
        {"https://auth.vantor.games:8443/auth/v1/authorize", false},
        {"https://auth.vantor.games/auth/v1/authorize/", false},
        {"https://auth.vantor.games/auth/v1/authorize/../authorize", true},
        {"http://auth.vantor.games/auth/v1/authorize", false},
        {"https://auth.vantor.games.evil/auth/v1/authorize", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(environment::is_auth_authorize_url_at("https://auth.vantor.games", c.url), c.allowed) << c.url;
        // The production environment must give the same verdicts as the explicit origin above,
        // which ties it to that origin.
        EXPECT_EQ(environment::is_auth_authorize_url(environment::Environment::production, c.url), c.allowed) << c.url;
    }
    // The stand-in's origin, port and all.
    EXPECT_TRUE(
        environment::is_auth_authorize_url_at("https://127.0.0.1:4431", "https://127.0.0.1:4431/auth/v1/authorize"));
    // With no port written, https means 443, which is not the 4431 of the given origin.
    EXPECT_FALSE(
        environment::is_auth_authorize_url_at("https://127.0.0.1:4431", "https://127.0.0.1/auth/v1/authorize"));
    // An origin that cannot be parsed matches nothing, even when the address itself is a good one.
    EXPECT_FALSE(environment::is_auth_authorize_url_at("not an origin", "https://auth.vantor.games/auth/v1/authorize"));
}

}  // namespace
}  // namespace vantor::ui::challenge
