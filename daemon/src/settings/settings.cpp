/*
 * Reads and changes a player's preferences over the store's HTTP client. handle_settings checks
 * the action first, then obtains the player's token and passes it to send_preferences, which picks
 * the path and method from the action's type. An identity change is one PUT guarded by the version
 * the caller supplies, while an e-mail change reads the record first and guards its PUT with the
 * revision found there. Failures travel back as Problem values, with the store's own codes
 * translated on the way.
 */
#include "settings/settings.h"

#include "game_page/store_json.h"
#include "provider/field_checks.h"
#include "settings/checks.h"

namespace vantor::settings {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kIdentityPath = "/v1/identity/me/preferences";
constexpr std::string_view kNotificationPath = "/v1/social/notification-preferences";

// The store's sender reads statuses as this feature does, but for 404
// (unavailable here) and 409 (a stale version or revision).
Problem problem_of(game_page::Problem problem) {
    switch (problem) {
    case game_page::Problem::sign_in_required: return Problem::sign_in_required;
    case game_page::Problem::invalid_request: return Problem::invalid_request;
    case game_page::Problem::invalid_response: return Problem::invalid_response;
    case game_page::Problem::forbidden: return Problem::forbidden;
    case game_page::Problem::conflict: return Problem::version_conflict;
    case game_page::Problem::rate_limited: return Problem::rate_limited;
    // Store problems without a case above, including ones added later, end up here.
    default: return Problem::unavailable;
    }
}

// The views and the body pointer are borrowed across the awaits, so the caller must keep what they
// refer to alive until the result is back.
asio::awaitable<std::expected<json::Value, Problem>> send_settings_request(
    const game_page::StoreServices& services, std::string_view method, std::string_view path,
    std::string_view access_token, std::optional<std::string_view> key, const json::Value* body) {
    if (!services.client) co_return std::unexpected(Problem::invalid_request);
    const std::string url = services.api_base + std::string(path);
    auto answer = co_await game_page::send_store_json(*services.client, method, url, access_token, key, body);
    if (!answer) co_return std::unexpected(problem_of(answer.error()));
    co_return std::move(*answer);
}

// Runs before the session is asked for, so a malformed change costs no request. The version limit
// is the largest signed 64-bit value: 9223372036854775807 passes and one more is refused. The two
// reads carry no arguments and pass.
bool action_is_valid(const Action& action) {
    if (const auto* save = std::get_if<SavePreferences>(&action))
        return is_valid_language_tag(save->language) && is_content_region(save->content_region) &&
               save->expected_version <= 9'223'372'036'854'775'807ULL;
    if (const auto* set = std::get_if<SetIdeaEmail>(&action)) return provider::validate_client_key(set->key);
    return true;
}

}  // namespace

asio::awaitable<std::expected<Reply, Problem>> send_preferences(const game_page::StoreServices& services,
                                                                std::string_view access_token,
                                                                const protocol::command::Settings& command) {
    const std::string& player = command.player_id;
    const auto* save = std::get_if<SavePreferences>(&command.action);
    if (save || std::holds_alternative<Preferences>(command.action)) {
        // One optional picks both method and body, so a PUT cannot leave without its body. It has
        // to live in this frame because the request gets only a pointer to it.
        std::optional<json::Value> change;
        if (save) change = identity_change_body(*save);
        auto answer = co_await send_settings_request(services, change ? "PUT" : "GET", kIdentityPath, access_token,
                                                     std::nullopt, change ? &*change : nullptr);
        if (!answer) co_return std::unexpected(answer.error());
        auto read = read_identity_preferences(*answer);
        if (!read) co_return std::unexpected(read.error());
        co_return reply::Preferences{.player_id = player,
                                     .language = std::move(read->language),
                                     .content_region = std::move(read->content_region),
                                     .version = read->version};
    }
    // Whatever is not an identity action lands here, so a new Action alternative needs its own
    // branch above or it is treated as an e-mail read.
    auto current =
        co_await send_settings_request(services, "GET", kNotificationPath, access_token, std::nullopt, nullptr);
    if (!current) co_return std::unexpected(current.error());
    const auto* set = std::get_if<SetIdeaEmail>(&command.action);
    if (!set) {
        auto enabled = read_idea_updates_email(*current);
        if (!enabled) co_return std::unexpected(enabled.error());
        co_return reply::IdeaEmail{.player_id = player, .enabled = *enabled};
    }
    // The expected revision comes from the GET just made; if the record changes before the PUT
    // arrives, the store's conflict comes back as version_conflict.
    auto change = notification_change_body(*current, set->enabled);
    if (!change) co_return std::unexpected(change.error());
    auto answer = co_await send_settings_request(services, "PUT", kNotificationPath, access_token,
                                                 std::string_view(set->key), &*change);
    if (!answer) co_return std::unexpected(answer.error());
    // The reply takes the setting from the platform's answer, not from the value that was asked
    // for.
    auto enabled = read_idea_updates_email(*answer);
    if (!enabled) co_return std::unexpected(enabled.error());
    co_return reply::IdeaEmail{.player_id = player, .enabled = *enabled};
}

asio::awaitable<std::expected<Reply, Problem>> handle_settings(const game_page::StoreServices& services,
                                                               const protocol::command::Settings& command) {
    if (!action_is_valid(command.action)) co_return std::unexpected(Problem::invalid_request);
    // The lambda captures by reference, which holds because this frame stays suspended until the
    // session call finishes.
    co_return co_await game_page::require_player_session<Reply>(
        *services.account, command.player_id, Problem::sign_in_required,
        [&](const json::SecretText& token) -> asio::awaitable<std::expected<Reply, Problem>> {
            co_return co_await send_preferences(services, token.view(), command);
        });
}

}  // namespace vantor::settings
