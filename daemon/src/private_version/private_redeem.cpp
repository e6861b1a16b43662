#include "private_version/private_redeem.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "http/http_client.h"
#include "private_version/private_versions.h"
#include "protocol/response.h"
#include "provider/provider.h"
#include "server/dispatcher.h"

namespace vantor::private_version {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kRedeemPath = "/v1/private-version-links:redeem";

json::DateTime now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return json::DateTime(seconds.count(), static_cast<std::uint32_t>(nanos.count()));
}

// Wiped on every way out: it holds the invitation.
struct WipedText {
    std::string text;
    ~WipedText() { sodium_memzero(text.data(), text.size()); }
};

}  // namespace

RedeemResult read_redeemed(std::string_view body, std::string_view player_id, environment::Environment environment,
                           const json::DateTime& at) {
    auto version = json::read_text<private_version::Version>(body);
    if (!version) return std::unexpected(Problem::invalid_response);
    if (check_private_version_at(*version, environment, at)) return std::unexpected(Problem::invalid_response);
    return private_version::Snapshot{.player_id = std::string(player_id), .version = std::move(*version)};
}

asio::awaitable<RedeemResult> send_private_version(const game_page::StoreServices& services,
                                                   std::string_view access_token, std::string_view player_id,
                                                   const json::SecretText& invitation,
                                                   environment::Environment environment) {
    if (!services.client) co_return std::unexpected(Problem::invalid_request);
    std::string url = services.api_base;
    while (url.ends_with('/')) url.pop_back();
    url.append(kRedeemPath);
    WipedText authorization{"Bearer "};
    authorization.text.append(access_token);
    const WipedText body{token_body(invitation.view())};
    auto request = http::RequestBuilder("POST", url)
                       .header("Authorization", authorization.text)
                       .header("Accept", "application/json")
                       .header("Content-Type", "application/json")
                       .header("Cache-Control", "no-store")
                       .body(std::span(reinterpret_cast<const std::uint8_t*>(body.text.data()), body.text.size()))
                       .build();
    if (!request) co_return std::unexpected(Problem::invalid_request);

    auto answer = co_await provider::send_json(*request, *services.client);
    if (!answer) co_return std::unexpected(Problem::unavailable);
    switch (answer->status) {
    case 200: break;
    case 400: co_return std::unexpected(Problem::invalid_request);
    case 401: co_return std::unexpected(Problem::sign_in_required);
    case 403: co_return std::unexpected(Problem::restricted);
    case 429: co_return std::unexpected(Problem::rate_limited);
    default: co_return std::unexpected(Problem::unavailable);
    }
    const std::string_view text(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
    co_return read_redeemed(text, player_id, environment, now());
}

asio::awaitable<RedeemResult> handle_private_versions(const game_page::StoreServices& services,
                                                      std::string_view player_id, const json::SecretText& invitation) {
    co_return co_await game_page::require_player_session<private_version::Snapshot>(
        *services.account, player_id, Problem::sign_in_required,
        [&](const json::SecretText& token) -> asio::awaitable<RedeemResult> {
            co_return co_await send_private_version(services, token.view(), player_id, invitation);
        });
}

void register_handlers(server::Dispatcher& dispatcher, game_page::StoreServices services) {
    dispatcher.on_request<protocol::command::PrivateVersionRedeem>(
        [services = std::move(services)](
            const protocol::command::PrivateVersionRedeem& command) -> asio::awaitable<protocol::Response> {
            auto snapshot = co_await handle_private_versions(services, command.player_id, command.invitation.text);
            if (!snapshot) co_return protocol::response::PrivateVersionRejected{.problem = snapshot.error()};
            co_return protocol::response::PrivateVersion{.snapshot = std::move(*snapshot)};
        });
}

}  // namespace vantor::private_version
