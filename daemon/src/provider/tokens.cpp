#include "provider/tokens.h"

#include <sodium.h>

#include <boost/asio/awaitable.hpp>

#include <algorithm>
#include <charconv>

#include "host/session_gate.h"
#include "json/date_time.h"
#include "json/value.h"
#include "json/writer.h"
#include "provider/provider.h"

namespace vantor::provider {

namespace asio = boost::asio;
using auth::AccountToken;
using auth::AuthTokens;
using auth::account::Problem;

namespace {

constexpr std::size_t kTokenLimit = 16384;

std::string_view text_of(const std::vector<std::uint8_t>& body) {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
}

bool visible_ascii(std::string_view text, std::size_t limit) {
    return !text.empty() && text.size() <= limit &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

// C0 and C1 control characters, as UTF-8.
bool has_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) return true;
        if (b == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

bool is_group(std::string_view group) {
    return !group.empty() && group.size() <= 9 &&
           std::all_of(group.begin(), group.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A Retry-After header counts only when all of it is visible text or tabs.
std::optional<std::string_view> retry_after_header(const http::HeaderList& headers) {
    auto value = http::first_header(headers, "Retry-After");
    if (!value) return std::nullopt;
    for (char c : *value) {
        auto b = static_cast<unsigned char>(c);
        if (b != '\t' && (b < 0x20 || b > 0x7E)) return std::nullopt;
    }
    return value;
}

AccountTokenFailure failure(Problem problem) { return AccountTokenFailure{problem, std::nullopt, std::nullopt}; }

AccountTokenFailure rate_limited(std::uint64_t seconds) {
    return AccountTokenFailure{Problem::rate_limited, std::chrono::seconds(static_cast<std::int64_t>(seconds)),
                               std::nullopt};
}

std::string bearer(std::string_view token) {
    std::string value;
    value.reserve(7 + token.size());
    value += "Bearer ";
    value += token;
    return value;
}

// Header values that carry a token are wiped when the request goes.
struct WipedText {
    std::string text;
    ~WipedText() {
        std::fill(text.begin(), text.end(), '\0');
        text.clear();
    }
};

// Answer bodies that carry tokens are wiped before they are freed.
struct WipedBody {
    std::vector<std::uint8_t>& bytes;
    ~WipedBody() {
        if (!bytes.empty()) sodium_memzero(bytes.data(), bytes.size());
    }
};

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Problem sender_problem(SenderFailure failure) {
    return failure == SenderFailure::no_answer ? Problem::unavailable : Problem::invalid_response;
}

std::string account_token_body(std::string_view version) {
    auto cut = version.find_first_of("-+");
    std::string_view core = version.substr(0, cut);
    bool qualifies = core.size() <= 32;
    if (qualifies) {
        std::size_t groups = 0;
        std::string_view rest = core;
        for (;;) {
            auto dot = rest.find('.');
            if (!is_group(rest.substr(0, dot))) {
                qualifies = false;
                break;
            }
            ++groups;
            if (dot == std::string_view::npos) break;
            rest.remove_prefix(dot + 1);
        }
        qualifies = qualifies && groups >= 1 && groups <= 4;
    }
    std::string body = "{";
    if (qualifies) {
        body += "\"appVersion\":";
        json::write_string(body, core);
        body += ',';
    }
    body += "\"client\":\"";
    body += kClientName;
    body += "\"}";
    return body;
}

bool is_valid_platform_token(std::string_view text) { return visible_ascii(text, kTokenLimit); }

std::uint64_t rate_limit_delay(std::optional<std::string_view> header, const json::Value* value) {
    if (header) {
        if (auto seconds = http::retry_after_value(*header))
            return *seconds == 0 ? 1 : std::min<std::uint64_t>(*seconds, 300);
    }
    if (!value || value->kind() != json::Kind::number) return 5;
    const auto& number = value->as_number();
    if (number.cls != json::NumberClass::unsigned_integer || number.u == 0) return 5;
    return std::min<std::uint64_t>(number.u, 300);
}

std::expected<AccountToken, AccountTokenFailure> judge_account_token(std::uint16_t status,
                                                                     const http::HeaderList& headers,
                                                                     std::string_view body, Instant now) {
    if (status == 200) {
        auto issued = auth::read_issued(body);
        if (!issued || issued->token_type != "Bearer" || issued->client != kClientName ||
            !is_valid_platform_token(issued->access_token.view()) || issued->expires_in < 60 ||
            issued->expires_in > 3600 || issued->user_id.empty())
            return std::unexpected(failure(Problem::invalid_response));
        return AccountToken{std::move(issued->access_token), std::move(issued->user_id),
                            now + std::chrono::seconds(issued->expires_in)};
    }
    auto envelope = auth::read_error_envelope(body);
    const auth::Error* error = envelope ? &envelope->error : nullptr;
    auto code_is = [&](std::string_view code) { return error && error->code == code; };
    if (status == 401) return std::unexpected(failure(Problem::session_expired));
    if (status == 403 && code_is("account_closed")) {
        AccountTokenFailure closed = failure(Problem::account_closed);
        if (error->delete_after) {
            if (auto when = json::DateTime::parse_rfc3339(*error->delete_after)) {
                closed.delete_after = json::DateTime(when->unix_seconds(), 0).to_rfc3339();
            }
        }
        return std::unexpected(std::move(closed));
    }
    if (status == 403 && code_is("account_deleted")) return std::unexpected(failure(Problem::account_deleted));
    if (status == 426 && code_is("app_update_required")) return std::unexpected(failure(Problem::app_update_required));
    if (status == 429) {
        const json::Value* seconds = error && error->retry_after_seconds ? &*error->retry_after_seconds : nullptr;
        return std::unexpected(rate_limited(rate_limit_delay(retry_after_header(headers), seconds)));
    }
    if (status >= 500 && status <= 599) return std::unexpected(failure(Problem::unavailable));
    return std::unexpected(failure(Problem::invalid_response));
}

std::expected<auth::Identity, AccountTokenFailure> judge_identity(std::uint16_t status, const http::HeaderList& headers,
                                                                  std::string_view body, std::string_view user_id) {
    if (status == 408 || (status >= 500 && status <= 599)) return std::unexpected(failure(Problem::unavailable));
    if (status == 429) {
        auto value = json::parse_content(body);
        const json::Value* seconds = nullptr;
        if (value && value->kind() == json::Kind::object) {
            if (const auto* error = value->find("error"); error && error->kind() == json::Kind::object)
                seconds = error->find("retryAfterSeconds");
        }
        return std::unexpected(rate_limited(rate_limit_delay(retry_after_header(headers), seconds)));
    }
    if (status < 200 || status > 299) return std::unexpected(failure(Problem::invalid_response));
    auto identity = auth::read_identity(body);
    if (!identity || identity->is_guest || identity->user_id != user_id ||
        !host::SessionGate::for_player(identity->user_id, identity->display_name))
        return std::unexpected(failure(Problem::invalid_response));
    if (identity->handle && (identity->handle->size() > 160 || has_control(*identity->handle)))
        return std::unexpected(failure(Problem::invalid_response));
    return std::move(*identity);
}

std::expected<AuthTokens, Problem> parse_token_answer(std::string_view body, Instant now) {
    auto answer = auth::read_token_response(body);
    if (!answer) return std::unexpected(Problem::invalid_response);
    const std::string& type = answer->token_type;
    bool bearer_type = type.size() == 6 && std::equal(type.begin(), type.end(), "bearer", [](char a, char b) {
                           return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b;
                       });
    const std::string& user = answer->user.id;
    if (!bearer_type || !visible_ascii(answer->access_token.view(), kTokenLimit) ||
        !visible_ascii(answer->refresh_token.view(), kTokenLimit) || answer->expires_in < 60 ||
        answer->expires_in > 86400 || user.empty() || user.size() > 256 || has_control(user))
        return std::unexpected(Problem::invalid_response);
    return AuthTokens{std::move(answer->access_token), now + std::chrono::seconds(answer->expires_in),
                      std::move(answer->refresh_token), std::move(answer->user.id)};
}

auth::AuthServiceError auth_error_of(std::uint16_t status, std::string_view body) {
    auth::AuthServiceError error{status, {}};
    auto value = json::parse_content(body);
    if (!value || value->kind() != json::Kind::object) return error;
    for (std::string_view key : {"error_code", "code", "error"}) {
        if (const auto* member = value->find(key); member && member->kind() == json::Kind::string) {
            error.code = member->as_string();
            break;
        }
    }
    return error;
}

std::string form_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '*' || b == '-' ||
            b == '.' || b == '_') {
            out += c;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

asio::awaitable<std::expected<AccountToken, AccountTokenFailure>> issue_account_token(
    std::string_view auth_access_token, const auth::SignInConfig& config, const auth::Clock& clock) {
    std::string body = account_token_body(kClientVersion);
    WipedText authorization{bearer(auth_access_token)};
    auto request = http::RequestBuilder("POST", config.api_origin + "/v1/account/token")
                       .header("Authorization", authorization.text)
                       .header("Accept", "application/json")
                       .header("Cache-Control", "no-store")
                       .header("Content-Type", "application/json")
                       .body(bytes_of(body))
                       .build();
    if (!request) co_return std::unexpected(failure(Problem::invalid_response));
    auto answer = co_await send_json(*request, *config.client);
    if (!answer) co_return std::unexpected(failure(sender_problem(answer.error())));
    WipedBody wipe_answer{answer->body};
    co_return judge_account_token(answer->status, answer->headers, text_of(answer->body), clock.now());
}

asio::awaitable<std::expected<auth::SignedInAccount, AccountTokenFailure>> fetch_signed_in_account(
    const auth::SignInConfig& config, const AuthTokens& tokens, const auth::Clock& clock) {
    auto token = co_await issue_account_token(tokens.access_token.view(), config, clock);
    if (!token) co_return std::unexpected(std::move(token.error()));
    WipedText authorization{bearer(token->access_token.view())};
    auto request = http::RequestBuilder("GET", config.api_origin + "/v1/identity/me")
                       .header("Authorization", authorization.text)
                       .header("Cache-Control", "no-store")
                       .header("Accept", "application/json")
                       .build();
    if (!request) co_return std::unexpected(failure(Problem::invalid_response));
    auto answer = co_await send_json(*request, *config.client);
    if (!answer) co_return std::unexpected(failure(sender_problem(answer.error())));
    auto identity = judge_identity(answer->status, answer->headers, text_of(answer->body), token->user_id);
    if (!identity) co_return std::unexpected(std::move(identity.error()));
    co_return auth::SignedInAccount{
        .account_token = std::move(token->access_token),
        .auth_access_token = tokens.access_token.clone(),
        .auth_expires_at = tokens.expires_at,
        .stored = auth::Stored{tokens.refresh_token.clone(), tokens.user_id, identity->user_id},
        .user_id = identity->user_id,
        .display_name = std::move(identity->display_name),
        .handle = identity->handle.value_or(std::string{}),
        .account_expires_at = token->expires_at,
    };
}

asio::awaitable<std::expected<auth::AuthAnswer, Problem>> auth_request(const auth::SignInConfig& config,
                                                                       std::string_view path,
                                                                       std::optional<std::string_view> redirect_path,
                                                                       std::string_view body) {
    std::string url = config.auth_origin + "/auth/v1/" + std::string(path);
    if (redirect_path) {
        url += url.find('?') == std::string::npos ? '?' : '&';
        url += "redirect_to=";
        url += form_encode(config.website_origin + std::string(*redirect_path));
    }
    if (!url.starts_with("https://") && !url.starts_with("http://"))
        co_return std::unexpected(Problem::invalid_response);
    if (!config.publishable_key) co_return std::unexpected(Problem::unavailable);
    auto request = http::RequestBuilder("POST", url)
                       .header("apikey", *config.publishable_key)
                       .header("Accept", "application/json")
                       .header("Cache-Control", "no-store")
                       .header("Content-Type", "application/json")
                       .body(bytes_of(body))
                       .build();
    if (!request) co_return std::unexpected(Problem::invalid_response);
    auto answer = co_await send_json(*request, *config.client);
    if (!answer) co_return std::unexpected(sender_problem(answer.error()));
    co_return auth::AuthAnswer{answer->status, std::move(answer->body)};
}

asio::awaitable<GrantResult> token_grant(const auth::SignInConfig& config, std::string_view grant,
                                         std::string_view body, const auth::Clock& clock) {
    auto answer = co_await auth_request(config, "token?grant_type=" + std::string(grant), std::nullopt, body);
    if (!answer) co_return std::unexpected(answer.error());
    WipedBody wipe_answer{answer->body};
    if (answer->status >= 200 && answer->status <= 299) {
        auto tokens = parse_token_answer(text_of(answer->body), clock.now());
        if (!tokens) co_return std::unexpected(tokens.error());
        co_return std::move(*tokens);
    }
    co_return std::unexpected(auth_error_of(answer->status, text_of(answer->body)));
}

asio::awaitable<std::expected<AuthTokens, auth::RefreshFailure>> refresh_session_token(
    const auth::SignInConfig& config, std::string_view refresh_token, std::optional<std::string_view> expected_user,
    const auth::Clock& clock) {
    WipedText body{"{\"refresh_token\":"};
    body.text.reserve(32 + 6 * refresh_token.size());
    json::write_string(body.text, refresh_token);
    body.text += '}';
    auto result = co_await token_grant(config, "refresh_token", body.text, clock);
    if (result) {
        if (expected_user && result->user_id != *expected_user)
            co_return std::unexpected(auth::RefreshFailure{Problem::identity_changed, std::nullopt});
        co_return std::move(*result);
    }
    if (const auto* problem = std::get_if<Problem>(&result.error()))
        co_return std::unexpected(auth::RefreshFailure{*problem, std::nullopt});
    const auto& error = std::get<auth::AuthServiceError>(result.error());
    bool transient = error.status == 429 || error.status >= 500;
    co_return std::unexpected(
        auth::RefreshFailure{transient ? Problem::unavailable : Problem::session_expired, error.status});
}

}  // namespace vantor::provider
