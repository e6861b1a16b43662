#pragma once

// What a security-check window may load and what its completion address
// says. Pure: no window, no daemon, so the fuzzer and the tables link it
// alone.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "auth/records.h"

namespace vantor::ui::challenge {

inline constexpr std::string_view kPagePath = "/auth/native-challenge";
inline constexpr std::string_view kCompletionPath = "/auth/native-challenge/complete";
inline constexpr std::size_t kMaxFragment = 8192;

// The page's answer: the captcha token, or why there is none.
using Answer = std::variant<auth::CaptchaToken, auth::account::Problem>;

// The check page of one check: the website origin, the page's path and the
// id as its nonce.
std::string page_url(std::string_view website_origin, std::string_view id);

// The answer for check `id` in the fragment of `url`: a token (1 to 2048
// visible ASCII bytes), "captcha_failed" or "cancelled"; none when the
// fragment is not exactly a nonce for this check and one token or error.
std::optional<Answer> parse_result_url(std::string_view id, std::string_view url);

// The page's completion address: https, the page's origin, no user name or
// password, exactly the completion path and no query.
bool is_completion_url(std::string_view page, std::string_view url);

// The page itself, https pages of the captcha provider's host on its
// default port without credentials, and "about:blank" or "about:srcdoc".
bool navigation_allowed(std::string_view page, std::string_view captcha_origin, std::string_view url);

}  // namespace vantor::ui::challenge
