// The account session's readers of outside input: the authentication
// service's token, error and sign-up answers, the session file's plaintext, and the platform's
// account-token and identity answers with their statuses. The first byte
// picks the reader (and, for the platform answers, the status); what is
// accepted stays within its checks, and a stored record reads back as
// written.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "auth/session_records.h"
#include "provider/auth_calls.h"
#include "provider/tokens.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "account_answers_fuzz: %s\n", what);
    std::abort();
}

constexpr std::uint16_t kStatuses[] = {200, 201, 401, 403, 404, 408, 426, 429, 500, 502};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    if (size == 0) return 0;
    const std::uint8_t pick = data[0];
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    const auth::Instant now{std::chrono::seconds(1)};
    switch (pick % 4) {
    case 0: {
        auto tokens = provider::parse_token_answer(body, now);
        if (tokens) {
            check(provider::is_valid_platform_token(tokens->access_token.view()), "access token");
            check(provider::is_valid_platform_token(tokens->refresh_token.view()), "refresh token");
            check(tokens->expires_at >= now + std::chrono::seconds(60), "lifetime");
            check(!tokens->user_id.empty() && tokens->user_id.size() <= 256, "user id");
        }
        provider::auth_error_of(static_cast<std::uint16_t>(400 + pick), body);
        // A sign-up's answer: tokens only as the token answer has them.
        if (auto signed_up = provider::read_sign_up_answer(body, now)) {
            if (const auto* in = std::get_if<provider::SignUpSignedIn>(&*signed_up))
                check(tokens && in->tokens.user_id == tokens->user_id, "sign-up tokens");
        }
        break;
    }
    case 1: {
        auto stored = auth::read_stored_session(body);
        if (stored && *stored) {
            std::string written;
            auth::write_stored_session(written, &**stored);
            auto again = auth::read_stored_session(written);
            check(again && *again && **again == **stored, "stored session round trip");
        }
        break;
    }
    case 2: {
        auto status = kStatuses[(pick / 4) % std::size(kStatuses)];
        http::HeaderList headers;
        if (pick & 0x80) headers.emplace_back("Retry-After", std::string(body.substr(0, 8)));
        auto token = provider::judge_account_token(status, headers, body, now);
        if (token) {
            check(status == 200 && provider::is_valid_platform_token(token->access_token.view()), "token");
        } else if (auto delay = auth::retry_after_of(token.error())) {
            check(delay->count() >= 1 && delay->count() <= 300, "delay");
        }
        break;
    }
    case 3: {
        auto status = kStatuses[(pick / 4) % std::size(kStatuses)];
        auto identity = provider::judge_identity(status, {}, body, "usr_fuzz");
        if (identity) check(identity->user_id == "usr_fuzz" && !identity->is_guest, "identity");
        break;
    }
    }
    return 0;
}
