#include "auth/game.h"

#include "auth/sign_in_config.h"
#include "http/http_client.h"
#include "provider/provider.h"

namespace vantor::auth::game {

namespace asio = boost::asio;

asio::awaitable<std::expected<GameAnswer, GameFailure>> send_game_request(const GameCall& call,
                                                                          const SignInConfig& config) {
    http::RequestBuilder builder(call.method, config.api_origin + call.path);
    builder.timeout(call.time_limit)
        .header("Authorization", "Bearer " + call.access_token)
        .header("Accept", "application/protobuf");
    for (const auto& [name, value] : call.extra_headers) builder.header(name, value);
    if (call.idempotency_key) builder.header("Idempotency-Key", *call.idempotency_key);
    if (call.body) builder.header("Content-Type", "application/protobuf").body(*call.body);
    auto request = builder.build();
    if (!request) co_return std::unexpected(GameFailure::refused);

    auto answer = co_await config.client->send(*request);
    if (!answer) co_return std::unexpected(GameFailure::no_answer);
    auto type = http::first_header(answer->headers(), "content-type");
    if (!type || *type != "application/protobuf") co_return std::unexpected(GameFailure::refused);

    GameAnswer result{answer->status(), {}, http::cache_control_no_store(answer->headers())};
    auto body = co_await provider::read_body(*answer, call.limit);
    if (!body)
        co_return std::unexpected(body.error() == provider::SenderFailure::refused ? GameFailure::refused
                                                                                   : GameFailure::no_answer);
    result.body = std::move(*body);
    co_return std::move(result);
}

}  // namespace vantor::auth::game
