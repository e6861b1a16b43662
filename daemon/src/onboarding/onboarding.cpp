/*
 * Carries out an onboarding command against the identity service. A command first takes the shared
 * running flag and checks that the current session belongs to the named player; then, with that
 * player's token, the optional change is sent and the profile and age band are read back one after
 * the other. The fresh names are published to the account under the session generation noted at
 * the start, and only after that is the snapshot returned. Any step that fails ends the command
 * with its problem.
 */
#include "onboarding/onboarding.h"

#include <algorithm>
#include <cstdint>

#include "auth/auth.h"
#include "http/http_client.h"
#include "onboarding/checks.h"
#include "provider/provider.h"

namespace vantor::onboarding {

namespace asio = boost::asio;

namespace {

// Every answer is read as JSON, whatever its status: an error answer
// without a JSON body is not one the platform sends.
asio::awaitable<std::expected<json::Value, Problem>> send_identity_request(const game_page::StoreServices& services,
                                                                           std::string_view access_token,
                                                                           std::string_view method,
                                                                           std::string_view path,
                                                                           const json::Value* body) {
    if (!services.client) co_return std::unexpected(Problem::invalid_request);
    std::string bearer = "Bearer ";
    bearer.append(access_token);
    http::RequestBuilder builder(method, services.api_base + "/v1/identity/me/" + std::string(path));
    builder.header("Authorization", bearer).header("Accept", "application/json").header("Cache-Control", "no-store");
    std::fill(bearer.begin(), bearer.end(), '\0');
    // Declared outside the branch so that the bytes handed to the builder stay alive until the
    // request is built and sent.
    std::string text;
    if (body) {
        text = json::to_text(*body);
        builder.header("Content-Type", "application/json")
            .body({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
    auto request = builder.build();
    if (!request) co_return std::unexpected(Problem::invalid_request);
    auto answer = co_await provider::send_json(*request, *services.client);
    if (!answer) co_return std::unexpected(Problem::unavailable);
    const std::string_view bytes(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
    auto value = json::parse_tree(bytes);
    if (!value) co_return std::unexpected(Problem::invalid_response);
    // Only an exact 200 is a success; a 201 with a JSON body would go on to the status mapping and
    // end as unavailable.
    if (answer->status == 200) co_return std::move(*value);
    // The code stays empty unless the body has the form {"error":{"code":"..."}} with a string
    // inside. A 409 without it becomes unavailable, while 401 and 403 keep their meaning.
    std::string code;
    if (const json::Value* error = value->kind() == json::Kind::object ? value->find("error") : nullptr;
        error && error->kind() == json::Kind::object)
        if (const json::Value* found = error->find("code"); found && found->kind() == json::Kind::string)
            code = found->as_string();
    co_return std::unexpected(problem_from_status(answer->status, code));
}

// The method and path are views, which hold because they are set from string literals; the body is
// owned.
struct Change {
    std::string_view method;
    std::string_view path;
    json::Value body;
};

// Maps an action to the one request that performs it. The path is relative to the player's
// identity root, so "profile/setup" is sent to /v1/identity/me/profile/setup.
std::optional<Change> change_of(const Action& action) {
    if (const auto* birthday = std::get_if<SaveBirthday>(&action))
        return Change{"PUT", "age-declaration",
                      json::Value(json::Object{{"birthday", json::Value(birthday->birthday)}})};
    if (const auto* setup = std::get_if<SetupProfile>(&action))
        return Change{"POST", "profile/setup",
                      json::Value(json::Object{{"handle", json::Value(setup->handle)},
                                               {"displayName", json::Value(setup->display_name)},
                                               {"expectedVersion", json::Value::from_u64(setup->expected_version)}})};
    if (const auto* update = std::get_if<UpdateProfile>(&action))
        return Change{"PATCH", "profile",
                      json::Value(json::Object{{"displayName", json::Value(update->display_name)},
                                               {"expectedVersion", json::Value::from_u64(update->expected_version)}})};
    // What remains is the read action, which changes nothing.
    return std::nullopt;
}

// Gives the permit back on every way out.
struct Permit {
    std::shared_ptr<bool> running;
    ~Permit() { *running = false; }
};

}  // namespace

// The services, token and action are held by reference or view across several waits, so the caller
// must keep them alive until the result is there.
asio::awaitable<std::expected<ProfileRead, Problem>> send_onboarding(const game_page::StoreServices& services,
                                                                     std::string_view access_token,
                                                                     const Action& action) {
    // Local rules come first, so a malformed action costs no request.
    if (!action_is_valid(action, local_today())) co_return std::unexpected(Problem::invalid_request);
    if (auto change = change_of(action)) {
        auto sent = co_await send_identity_request(services, access_token, change->method, change->path, &change->body);
        if (!sent) co_return std::unexpected(sent.error());
    }
    // The change's own answer is dropped and the stored state read back instead. From here on a
    // failure is reported even though the change was already accepted.
    auto profile_answer = co_await send_identity_request(services, access_token, "GET", "profile", nullptr);
    if (!profile_answer) co_return std::unexpected(profile_answer.error());
    auto profile = read_profile(*profile_answer);
    if (!profile) co_return std::unexpected(profile.error());
    auto age_answer = co_await send_identity_request(services, access_token, "GET", "age-declaration", nullptr);
    if (!age_answer) co_return std::unexpected(age_answer.error());
    auto band = read_age_band(*age_answer);
    if (!band) co_return std::unexpected(band.error());
    // The band may be empty here: a player without a declared age is still a success.
    co_return ProfileRead{std::move(*profile), *band};
}

asio::awaitable<std::expected<Snapshot, Problem>> handle_onboarding(const OnboardingServices& services,
                                                                    const protocol::command::Onboarding& command) {
    // No wait stands between this test and the setting of the flag, so another coroutine on the
    // same thread cannot slip in between.
    if (*services.running) co_return std::unexpected(Problem::busy);
    *services.running = true;
    // Created only once the flag is taken. If it stood above the test, a command refused as busy
    // would clear the flag of the one still running.
    const Permit permit{services.running};

    // The session whose account is refreshed: the frame below proves it is
    // still the one, and the refresh publishes for that generation only.
    auto session = co_await services.store.account->current_session();
    // A command for a player other than the signed-in one is refused before any request is made.
    if (!session || session->user_id != command.player_id) co_return std::unexpected(Problem::sign_in_required);
    // Only the number is kept: the session itself is let go before the slow requests, and the
    // refresh later compares against this generation.
    const std::uint64_t generation = session->generation;
    session.reset();

    auto read = co_await game_page::require_player_session<ProfileRead>(
        *services.store.account, command.player_id, Problem::sign_in_required,
        [&](const json::SecretText& token) -> asio::awaitable<std::expected<ProfileRead, Problem>> {
            // The lambda captures this frame by reference, which holds because the frame stays
            // suspended until the call has finished.
            co_return co_await send_onboarding(services.store, token.view(), command.action);
        });
    if (!read) co_return std::unexpected(read.error());
    // No structured binding: g++ 12 destroys those twice across a co_await.
    Profile& profile = read->first;
    // Copied out, whereas the profile stays a reference into the result and is moved from only at
    // the end.
    const std::optional<AgeBand> band = read->second;
    // Named, not a temporary of the co_await: g++ 12 destroys those twice.
    auth::account::Player player{command.player_id, profile.display_name, profile.handle.value_or("")};
    const auto refreshed = co_await services.account->refresh_player(generation, std::move(player));
    // The refused name came from the identity service's answer, not from the command, so the
    // answer is blamed.
    if (refreshed == auth::AuthService::PlayerRefresh::name_refused)
        co_return std::unexpected(Problem::invalid_response);
    if (refreshed == auth::AuthService::PlayerRefresh::session_gone)
        co_return std::unexpected(Problem::sign_in_required);
    // The player above took copies of the names, so the profile can be moved out now.
    co_return Snapshot{.user_id = command.player_id, .profile = std::move(profile), .age_band = band};
}

}  // namespace vantor::onboarding
