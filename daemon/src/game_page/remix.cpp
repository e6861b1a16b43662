#include "game_page/remix.h"

#include <algorithm>

#include "auth/field_checks.h"
#include "game_page/store_json.h"

namespace vantor::game_page {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kPlatforms[] = {"macos", "windows", "ios", "android", "web"};

bool text_equals(const json::Value* value, std::string_view expected) {
    return value && value->kind() == json::Kind::string && value->as_string() == expected;
}

}  // namespace

std::expected<json::Value, Problem> read_remix_grant(const json::Value& answer, std::string_view game_id,
                                                     std::string_view platform) {
    if (answer.kind() != json::Kind::object || !text_equals(answer.find("gameId"), game_id) ||
        !text_equals(answer.find("platform"), platform))
        return std::unexpected(Problem::invalid_response);
    if (const json::Value* source = answer.find("remixSource")) {
        if (source->kind() != json::Kind::object || !text_equals(source->find("gameId"), game_id))
            return std::unexpected(Problem::invalid_response);
        const json::Value* prompt = source->find("prompt");
        if (!prompt || prompt->kind() != json::Kind::string || prompt->as_string().empty() ||
            prompt->as_string().size() > kRemixPromptLimit)
            return std::unexpected(Problem::invalid_response);
        return json::Value(json::Object{json::Member{"remixSource", *source}});
    }
    const json::Value* delivery = answer.find("artifactDelivery");
    const json::Value* digest = answer.find("clientSha256");
    if (!delivery || delivery->kind() != json::Kind::object || !digest || digest->kind() != json::Kind::string)
        return std::unexpected(Problem::invalid_response);
    json::Object grant;
    for (const auto& member : delivery->as_object())
        if (member.key != "sha256" && member.key != "size") grant.push_back(member);
    std::string_view sha256 = digest->as_string();
    if (sha256.starts_with("sha256:")) sha256.remove_prefix(7);
    grant.push_back(json::Member{"sha256", std::string(sha256)});
    const json::Value* size = answer.find("clientSize");
    grant.push_back(json::Member{"size", size ? *size : json::Value(nullptr)});
    return json::Value(std::move(grant));
}

asio::awaitable<std::expected<json::Value, Problem>> send_remix(const StoreServices& services,
                                                                std::string_view access_token,
                                                                std::string_view game_id) {
    if (!services.client) co_return std::unexpected(Problem::invalid_request);
    for (std::string_view platform : kPlatforms) {
        auto url = auth::api_path_with_escaped_id(services.api_base, "/v1/store/games", game_id, "/spin-release");
        if (!url) co_return std::unexpected(Problem::invalid_request);
        url->query = "platform=" + std::string(platform) + "&includeSource=true";
        auto answer =
            co_await send_store_json(*services.client, "GET", url->href(), access_token, std::nullopt, nullptr);
        if (!answer && answer.error() == Problem::not_found) continue;
        if (!answer) co_return std::unexpected(answer.error());
        co_return read_remix_grant(*answer, game_id, platform);
    }
    co_return std::unexpected(Problem::not_found);
}

asio::awaitable<std::expected<json::Value, Problem>> handle_remix(const StoreServices& services,
                                                                  const protocol::command::Remix& command) {
    if (!auth::is_bounded_key(command.game_id)) co_return std::unexpected(Problem::invalid_request);
    co_return co_await require_player_session<json::Value>(
        *services.account, command.player_id, Problem::sign_in_required,
        [&](const json::SecretText& token) -> asio::awaitable<std::expected<json::Value, Problem>> {
            co_return co_await send_remix(services, token.view(), command.game_id);
        });
}

}  // namespace vantor::game_page
