/*
 * Reads and changes a player's relation to one store game and answers with a fresh snapshot:
 * saved, liked and the like total. A command is validated, given a session token, then sent to one
 * of four paths: save, like, comment or plain read. Each path combines a saved flag with a like
 * state, and the first problem ends it. The plain read fetches both at the same time; the changing
 * paths work step by step, because the order decides what has already happened when a step fails.
 */
#include "game_page/page.h"

#include "game_page/library_games.h"
#include "game_page/store_json.h"
#include "provider/field_checks.h"
#include "provider/idempotency_key.h"
#include "runtime/either.h"
#include "runtime/watch.h"
#include "text/identifiers.h"

namespace vantor::game_page {

namespace asio = boost::asio;

namespace {

using Saved = std::expected<bool, Problem>;
using Likes = std::expected<LikeState, Problem>;

json::Value one_member(std::string key, json::Value value) {
    return json::Value(json::Object{json::Member{std::move(key), std::move(value)}});
}

// Tolerates any JSON shape: a non-object answer, a missing member or a non-string value counts as
// unequal, so nothing is read as the wrong kind.
bool text_equals(const json::Value& answer, std::string_view key, std::string_view expected) {
    const json::Value* value = answer.kind() == json::Kind::object ? answer.find(key) : nullptr;
    return value && value->kind() == json::Kind::string && value->as_string() == expected;
}

// A library request's answer names the game and the operation done.
std::expected<void, Problem> check_library_answer(const json::Value& answer, std::string_view game_id,
                                                  std::string_view operation) {
    if (!text_equals(answer, "gameId", game_id) || !text_equals(answer, "operation", operation))
        return std::unexpected(Problem::invalid_response);
    return {};
}

// Accepts the posted comment only with an opaque string id and an unsigned integer revision: 3
// passes, while -1, 1.5 or "3" is an invalid response.
std::expected<void, Problem> check_comment_answer(const json::Value& answer) {
    const json::Value* id = answer.kind() == json::Kind::object ? answer.find("id") : nullptr;
    const json::Value* revision = answer.kind() == json::Kind::object ? answer.find("revision") : nullptr;
    if (!id || id->kind() != json::Kind::string || !provider::is_opaque_key(id->as_string()) || !revision ||
        revision->kind() != json::Kind::number || revision->as_number().cls != json::NumberClass::unsigned_integer)
        return std::unexpected(Problem::invalid_response);
    return {};
}

Snapshot snapshot(std::string_view player_id, std::string_view game_id, bool saved, const LikeState& likes) {
    return Snapshot{.player_id = std::string(player_id),
                    .game_id = std::string(game_id),
                    .saved = saved,
                    .liked = likes.liked,
                    .likes = likes.total};
}

// The favourite lookup and the like read together: a lookup problem wins
// at once, abandoning the like read; a like read that ends first waits for
// the lookup.
asio::awaitable<SnapshotResult> read_page(const StoreServices& services, std::string_view token,
                                          std::string_view player_id, std::string_view game_id) {
    // Two layers: the outer optional says whether the request has ended, the inner expected
    // whether it succeeded. Both coroutines write to these locals by reference, so they must live
    // until the race is over.
    std::optional<Saved> saved;
    std::optional<Likes> likes;
    runtime::Watch<bool> like_done(false);
    // Nothing publishes to this one; waiting on it parks the like coroutine for good.
    runtime::Watch<bool> never(false);
    auto lookup = [&]() -> asio::awaitable<void> {
        saved = co_await library_games_query(services, token, game_id);
        // Tests for a problem, not for an unsaved game: a lookup that answers false goes on to
        // wait for the likes.
        if (!*saved) co_return;
        // Subscribing comes before the check of likes, so a like read ending in between is not
        // missed. If it ended earlier, likes is already set and the loop does not wait at all.
        auto done = like_done.subscribe();
        while (!likes) co_await done.changed();
    };
    auto like = [&]() -> asio::awaitable<void> {
        // A like problem is stored too and does not end the race, so the lookup's problem is
        // reported first when both fail.
        likes = co_await send_like(services, token, game_id, std::nullopt);
        like_done.publish(true);
        auto hold = never.subscribe();
        // Returning here would win the race and abandon a lookup still under way. Only the lookup
        // coroutine is meant to finish.
        co_await hold.changed();
    };
    co_await runtime::either(lookup(), like());
    // These checks run from the outer layer inwards, so the double dereferences in the snapshot
    // are reached only with both values present.
    if (!saved) co_return std::unexpected(Problem::unavailable);
    if (!*saved) co_return std::unexpected(saved->error());
    if (!likes) co_return std::unexpected(Problem::unavailable);
    if (!*likes) co_return std::unexpected(likes->error());
    co_return snapshot(player_id, game_id, **saved, **likes);
}

// Sets the favourite flag of a game already in the library; not_found from here is what tells the
// caller that the game is not there.
asio::awaitable<std::expected<void, Problem>> change_favourite(const StoreServices& services, std::string_view token,
                                                               const text::Url& url, std::string_view game_id,
                                                               bool saved, std::string_view key) {
    const json::Value body = one_member("favorite", json::Value(saved));
    auto answer = co_await send_store_json(*services.client, "PATCH", url.href(), token, key, &body);
    if (!answer) co_return std::unexpected(answer.error());
    co_return check_library_answer(*answer, game_id, "patch");
}

// Tries the change first and adds the game only when needed. Saving a game outside the library
// takes three requests: PATCH gives not_found, PUT adds the game, and a second PATCH marks it.
// Unsaving such a game takes one, since its not_found already means the wanted state.
asio::awaitable<SnapshotResult> save_game(const StoreServices& services, std::string_view token,
                                          std::string_view player_id, std::string_view game_id, bool saved) {
    auto url = provider::api_path_with_escaped_id(services.api_base, "/v1/me/library/games", game_id, "");
    if (!url) co_return std::unexpected(Problem::invalid_request);
    const std::string key = new_idempotency_key();
    auto changed = co_await change_favourite(services, token, *url, game_id, saved, key);
    if (!changed && changed.error() == Problem::not_found && saved) {
        // The PUT has no body; the game is named by the URL. A conflict is reported as
        // not_addable, so the player can be told apart from other failures that this game cannot
        // be added.
        auto added = co_await send_store_json(*services.client, "PUT", url->href(), token, key, nullptr);
        if (!added)
            co_return std::unexpected(added.error() == Problem::conflict ? Problem::not_addable : added.error());
        if (auto checked = check_library_answer(*added, game_id, "add"); !checked)
            co_return std::unexpected(checked.error());
        // Adding alone does not set the favourite flag here, so the change is sent again and its
        // result replaces the earlier not_found.
        changed = co_await change_favourite(services, token, *url, game_id, saved, key);
    } else if (!changed && changed.error() == Problem::not_found) {
        // Not in the library: already unsaved.
        changed = {};
    }
    if (!changed) co_return std::unexpected(changed.error());
    // The favourite change is done by now, so a problem from this read does not mean that saving
    // failed.
    auto likes = co_await send_like(services, token, game_id, std::nullopt);
    if (!likes) co_return std::unexpected(likes.error());
    // The saved flag is the requested value, not read back; the checked answers above vouch for
    // it.
    co_return snapshot(player_id, game_id, saved, *likes);
}

// Looks up the saved flag before touching the like. If the lookup fails, for instance because
// there are too many favourite pages, the function returns with the like unchanged.
asio::awaitable<SnapshotResult> like_game(const StoreServices& services, std::string_view token,
                                          std::string_view player_id, std::string_view game_id, bool liked) {
    auto saved = co_await library_games_query(services, token, game_id);
    if (!saved) co_return std::unexpected(saved.error());
    auto likes = co_await send_like(services, token, game_id, liked);
    if (!likes) co_return std::unexpected(likes.error());
    co_return snapshot(player_id, game_id, *saved, *likes);
}

asio::awaitable<SnapshotResult> comment_on_game(const StoreServices& services, std::string_view token,
                                                std::string_view player_id, std::string_view game_id,
                                                const Comment& comment) {
    // The id is escaped into the path, and failing to build the URL ends the action before
    // anything is sent.
    auto url = provider::api_path_with_escaped_id(services.api_base, "/v1/store/games", game_id, "/comments");
    if (!url) co_return std::unexpected(Problem::invalid_request);
    // The text is sent without surrounding white space, so "  nice  " is posted as "nice".
    const json::Value body = one_member("bodyMarkdown", std::string(text::trim_white_space(comment.body)));
    // The key comes with the command instead of being made here, so a caller repeating the command
    // can send the same key again.
    auto posted = co_await send_store_json(*services.client, "POST", url->href(), token, comment.key, &body);
    if (!posted) co_return std::unexpected(posted.error());
    if (auto checked = check_comment_answer(*posted); !checked) co_return std::unexpected(checked.error());
    // The comment is posted at this point. A problem from the two reads below is returned in place
    // of a snapshot, but does not undo the post.
    auto saved = co_await library_games_query(services, token, game_id);
    if (!saved) co_return std::unexpected(saved.error());
    auto likes = co_await send_like(services, token, game_id, std::nullopt);
    if (!likes) co_return std::unexpected(likes.error());
    co_return snapshot(player_id, game_id, *saved, *likes);
}

}  // namespace

// Serves both the read and the change, and parses both answers alike. It checks the client itself
// because it can be called from outside this page's actions.
asio::awaitable<std::expected<LikeState, Problem>> send_like(const StoreServices& services,
                                                             std::string_view access_token, std::string_view game_id,
                                                             std::optional<bool> wanted) {
    auto url = provider::api_path_with_escaped_id(services.api_base, "/v1/store/games", game_id, "/likes");
    if (!url || !services.client) co_return std::unexpected(Problem::invalid_request);
    StoreJson answer;
    // Tests whether a value was given, not whether it is true: a wanted false is an unlike and
    // also goes out as a PUT.
    if (wanted) {
        const json::Value body = one_member("liked", json::Value(*wanted));
        // The body is passed by pointer, so it must stay in scope until the request has been
        // awaited.
        answer =
            co_await send_store_json(*services.client, "PUT", url->href(), access_token, new_idempotency_key(), &body);
    } else {
        answer = co_await send_store_json(*services.client, "GET", url->href(), access_token, std::nullopt, nullptr);
    }
    if (!answer) co_return std::unexpected(answer.error());
    auto state = json::read_value<LikeState>(std::move(*answer));
    // A set is trusted only if the answer repeats it: wanting true and getting liked false is an
    // invalid response. A read accepts either value.
    if (!state || (wanted && state->liked != *wanted)) co_return std::unexpected(Problem::invalid_response);
    co_return *state;
}

asio::awaitable<SnapshotResult> send_game_page_action(const StoreServices& services, std::string_view access_token,
                                                      std::string_view player_id, std::string_view game_id,
                                                      const Action& action) {
    // The save and comment paths dereference the client without a check of their own, so this test
    // has to come before the dispatch.
    if (!services.client) co_return std::unexpected(Problem::invalid_request);
    if (const auto* save = std::get_if<Save>(&action))
        co_return co_await save_game(services, access_token, player_id, game_id, save->saved);
    if (const auto* like = std::get_if<Like>(&action))
        co_return co_await like_game(services, access_token, player_id, game_id, like->liked);
    if (const auto* comment = std::get_if<Comment>(&action))
        co_return co_await comment_on_game(services, access_token, player_id, game_id, *comment);
    // What is left after the three changing actions is the plain read. A new action kind would
    // also end up here unless it gets a branch above.
    co_return co_await read_page(services, access_token, player_id, game_id);
}

// Checks the game id, and for a comment its body and key, before asking for a session, so a
// malformed command is refused without using a token.
asio::awaitable<SnapshotResult> handle_game_page(const StoreServices& services,
                                                 const protocol::command::GamePage& command) {
    if (!provider::is_bounded_key(command.game_id)) co_return std::unexpected(Problem::invalid_request);
    if (const auto* comment = std::get_if<Comment>(&command.action)) {
        if (!provider::is_comment_body(comment->body) || !provider::validate_client_key(comment->key))
            co_return std::unexpected(Problem::invalid_request);
    }
    co_return co_await require_player_session<Snapshot>(
        *services.account, command.player_id, Problem::sign_in_required,
        [&](const json::SecretText& token) -> asio::awaitable<SnapshotResult> {
            // The token is passed on as a view, so it is valid only while this lambda's token
            // argument lives; awaiting the action here keeps it within that time.
            co_return co_await send_game_page_action(services, token.view(), command.player_id, command.game_id,
                                                     command.action);
        });
}

}  // namespace vantor::game_page
