#include "provider/auth_calls.h"

#include <sodium.h>

#include <string>

#include "diagnostics/log.h"
#include "json/value.h"
#include "json/writer.h"
#include "provider/provider.h"

namespace vantor::provider {

namespace asio = boost::asio;
using auth::AuthServiceError;
using auth::account::Problem;

namespace {

constexpr std::string_view kTarget = "vantor_desktop_daemon::auth";

std::string_view text_of(const std::vector<std::uint8_t>& body) {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string_view problem_name(Problem problem) {
    return json_enum(json::Tag<Problem>{}).names[static_cast<std::size_t>(problem)];
}

// Room for every byte escaped, so that the text never moves to a new,
// unwiped buffer while it grows.
std::string& secret_buffer(json::SecretText& out, std::size_t text_bytes) {
    return out.buffer_for_writing(64 + 6 * text_bytes);
}

bool success(std::uint16_t status) { return status >= 200 && status <= 299; }

}  // namespace

namespace {

// {"email":…,"gotrue_meta_security":{"captcha_token":…}, the start of both
// e-mail bodies.
std::string& email_body_start(json::SecretText& out, std::string_view email, std::string_view captcha_token,
                              std::size_t more) {
    std::string& text = secret_buffer(out, email.size() + captcha_token.size() + more);
    text += "{\"email\":";
    json::write_string(text, email);
    text += ",\"gotrue_meta_security\":{\"captcha_token\":";
    json::write_string(text, captcha_token);
    text += '}';
    return text;
}

}  // namespace

json::SecretText credentials_body(std::string_view email, std::string_view password, std::string_view captcha_token) {
    json::SecretText out;
    std::string& text = email_body_start(out, email, captcha_token, password.size());
    text += ",\"password\":";
    json::write_string(text, password);
    text += '}';
    return out;
}

json::SecretText recover_body(std::string_view email, std::string_view captcha_token) {
    json::SecretText out;
    email_body_start(out, email, captcha_token, 0) += '}';
    return out;
}

json::SecretText pkce_body(std::string_view code, std::string_view verifier) {
    json::SecretText out;
    std::string& text = secret_buffer(out, code.size() + verifier.size());
    text += "{\"auth_code\":";
    json::write_string(text, code);
    text += ",\"code_verifier\":";
    json::write_string(text, verifier);
    text += '}';
    return out;
}

Problem password_grant_problem(const AuthServiceError& error) {
    if (error.code == "captcha_failed") return Problem::captcha_failed;
    if (error.code == "email_not_confirmed") return Problem::email_not_confirmed;
    if (error.status == 429 || error.code == "over_request_rate_limit") return Problem::rate_limited;
    if (error.status >= 500 && error.status <= 599) return Problem::unavailable;
    if (error.status == 400 || error.status == 401 || error.status == 422) return Problem::invalid_credentials;
    return Problem::invalid_response;
}

Problem pkce_problem(const AuthServiceError& error) {
    return error.status == 429 || error.status >= 500 ? Problem::unavailable : Problem::invalid_response;
}

Problem account_email_problem(const AuthServiceError& error, std::string_view operation) {
    const std::string& code = error.code;
    Problem problem = Problem::service_error;
    if (code == "email_exists" || code == "user_already_exists") {
        problem = Problem::email_taken;
    } else if (code == "weak_password" || code == "same_password") {
        problem = Problem::weak_password;
    } else if (code == "captcha_failed") {
        problem = Problem::captcha_failed;
    } else if (code == "signup_disabled" || code == "email_provider_disabled") {
        problem = Problem::email_sign_up_unavailable;
    } else if (code == "validation_failed" || code == "email_address_invalid") {
        problem = Problem::invalid_email;
    } else if (error.status == 429 || code.starts_with("over_")) {
        problem = Problem::rate_limited;
    }
    diagnostics::warn(kTarget, "account_email_refused",
                      {diagnostics::field("operation", operation),
                       diagnostics::field("status", static_cast<std::uint64_t>(error.status)),
                       diagnostics::field("code", std::string_view(code))});
    return problem;
}

void log_account_email_unanswered(std::string_view operation, Problem problem) {
    diagnostics::warn(
        kTarget, "account_email_unanswered",
        {diagnostics::field("operation", operation), diagnostics::field("outcome", problem_name(problem))});
}

std::expected<SignUpOutcome, Problem> read_sign_up_answer(std::string_view body, auth::Instant now) {
    auto value = json::parse_content(body);
    if (!value) return std::unexpected(Problem::invalid_response);
    if (value->kind() == json::Kind::object && value->find("access_token")) {
        auto tokens = parse_token_answer(body, now);
        if (!tokens) return std::unexpected(tokens.error());
        return SignUpSignedIn{std::move(*tokens)};
    }
    const json::Value* holder = &*value;
    if (value->kind() == json::Kind::object) {
        if (const auto* user = value->find("user")) holder = user;
    }
    const json::Value* id = holder->kind() == json::Kind::object ? holder->find("id") : nullptr;
    if (id && id->kind() == json::Kind::string) return SignUpConfirmEmail{};
    return std::unexpected(Problem::invalid_response);
}

asio::awaitable<std::expected<AuthTokens, Problem>> password_grant(const auth::SignInConfig& config,
                                                                   std::string_view email, std::string_view password,
                                                                   std::string_view captcha_token,
                                                                   const auth::Clock& clock) {
    auto body = credentials_body(email, password, captcha_token);
    auto granted = co_await token_grant(config, "password", body.view(), clock);
    if (granted) co_return std::move(*granted);
    if (const auto* problem = std::get_if<Problem>(&granted.error())) co_return std::unexpected(*problem);
    co_return std::unexpected(password_grant_problem(std::get<AuthServiceError>(granted.error())));
}

namespace {

// An e-mail call: a 2xx answer, or its problem, logged either way.
asio::awaitable<std::expected<auth::AuthAnswer, Problem>> email_call(const auth::SignInConfig& config,
                                                                     std::string_view path,
                                                                     std::string_view redirect_path,
                                                                     std::string_view body,
                                                                     std::string_view operation) {
    auto answer = co_await auth_request(config, path, redirect_path, body);
    if (!answer) {
        log_account_email_unanswered(operation, answer.error());
        co_return std::unexpected(answer.error());
    }
    if (!success(answer->status))
        co_return std::unexpected(
            account_email_problem(auth_error_of(answer->status, text_of(answer->body)), operation));
    co_return std::move(*answer);
}

}  // namespace

asio::awaitable<std::expected<SignUpOutcome, Problem>> sign_up(const auth::SignInConfig& config, std::string_view email,
                                                               std::string_view password,
                                                               std::string_view captcha_token,
                                                               const auth::Clock& clock) {
    auto body = credentials_body(email, password, captcha_token);
    auto answer = co_await email_call(config, "signup", "/auth/confirm", body.view(), "sign_up");
    if (!answer) co_return std::unexpected(answer.error());
    // A confirmed sign-up answers with the session's tokens.
    struct Wiped {
        std::vector<std::uint8_t>& bytes;
        ~Wiped() {
            if (!bytes.empty()) sodium_memzero(bytes.data(), bytes.size());
        }
    } wipe_answer{answer->body};
    co_return read_sign_up_answer(text_of(answer->body), clock.now());
}

asio::awaitable<std::expected<void, Problem>> request_password_reset(const auth::SignInConfig& config,
                                                                     std::string_view email,
                                                                     std::string_view captcha_token) {
    // Players reset their password on the web page instead.
    if (config.forgot_password_page) co_return std::unexpected(Problem::unavailable);
    auto body = recover_body(email, captcha_token);
    auto answer = co_await email_call(config, "recover", "/auth/reset-password", body.view(), "password_reset");
    if (!answer) co_return std::unexpected(answer.error());
    co_return std::expected<void, Problem>{};
}

asio::awaitable<std::expected<AuthTokens, Problem>> exchange_pkce_code(const auth::SignInConfig& config,
                                                                       std::string_view code, std::string_view verifier,
                                                                       const auth::Clock& clock) {
    auto body = pkce_body(code, verifier);
    auto granted = co_await token_grant(config, "pkce", body.view(), clock);
    if (granted) co_return std::move(*granted);
    if (const auto* problem = std::get_if<Problem>(&granted.error())) co_return std::unexpected(*problem);
    co_return std::unexpected(pkce_problem(std::get<AuthServiceError>(granted.error())));
}

asio::awaitable<bool> revoke_session(const auth::SignInConfig& config, std::string_view access_token,
                                     LogoutScope scope) {
    if (!config.publishable_key) co_return false;
    std::string url = config.auth_origin + "/auth/v1/logout?scope=";
    url += scope == LogoutScope::local ? "local" : "global";
    json::SecretText authorization;
    std::string& value = authorization.buffer_for_writing(7 + access_token.size());
    value += "Bearer ";
    value += access_token;
    auto request = http::RequestBuilder("POST", std::move(url))
                       .header("apikey", *config.publishable_key)
                       .header("Authorization", authorization.view())
                       .build();
    if (!request) co_return false;
    auto answer = co_await send_json(*request, *config.client);
    co_return answer&& success(answer->status);
}

Problem sign_out_everywhere_problem(std::uint16_t status) {
    if (status == 401) return Problem::session_expired;
    if (status == 429) return Problem::rate_limited;
    if (status >= 500 && status <= 599) return Problem::unavailable;
    return Problem::invalid_response;
}

asio::awaitable<std::expected<void, Problem>> sign_out_everywhere_call(const auth::SignInConfig& config,
                                                                       std::string_view account_token) {
    json::SecretText authorization;
    std::string& value = authorization.buffer_for_writing(7 + account_token.size());
    value += "Bearer ";
    value += account_token;
    static constexpr std::string_view kBody = "{}";
    auto request = http::RequestBuilder("POST", config.api_origin + "/v1/account/sign-out-everywhere")
                       .header("Authorization", authorization.view())
                       .header("Accept", "application/json")
                       .header("Cache-Control", "no-store")
                       .header("Content-Type", "application/json")
                       .body(bytes_of(kBody))
                       .build();
    if (!request) co_return std::unexpected(Problem::invalid_response);
    auto answer = co_await send_json(*request, *config.client);
    if (!answer) co_return std::unexpected(sender_problem(answer.error()));
    if (success(answer->status)) co_return std::expected<void, Problem>{};
    co_return std::unexpected(sign_out_everywhere_problem(answer->status));
}

}  // namespace vantor::provider
