#include "auth/game.h"

#include "auth/http_client.h"
#include "auth/sign_in_config.h"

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
    while (true) {
        auto chunk = co_await answer->next_chunk();
        if (!chunk) co_return std::unexpected(GameFailure::no_answer);
        if (!*chunk) break;
        auto bytes = **chunk;
        if (bytes.size() > call.limit - result.body.size()) co_return std::unexpected(GameFailure::refused);
        result.body.insert(result.body.end(), bytes.begin(), bytes.end());
    }
    co_return result;
}

}  // namespace vantor::auth::game
