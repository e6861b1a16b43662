// The presence heartbeat: the player shown online, or playing the library's
// running public game, every presence interval and at once when that game
// changes; withdrawn when sharing goes off.

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <random>
#include <utility>

#include "clock/session_clock.h"
#include "runtime/either.h"
#include "social/presence.h"
#include "social/service.h"

namespace vantor::social::presence {

namespace asio = boost::asio;

std::optional<std::string> running_game(const protocol::Response& library, std::string_view player) {
    const auto* snapshot = std::get_if<protocol::response::Library>(&library);
    if (!snapshot || snapshot->library.player_id != player) return std::nullopt;
    for (const auto& item : snapshot->library.items) {
        if (!item.private_release_id && item.launch == library::LaunchPhase::running) return item.game_id;
    }
    return std::nullopt;
}

json::Value heartbeat_body(const std::optional<std::string>& game) {
    json::Object body;
    if (game) body.push_back({"gameId", json::Value(*game)});
    body.push_back({"state", json::Value(game ? "playing" : "online")});
    return json::Value(std::move(body));
}

namespace {

using Library = runtime::Watch<protocol::Response>::Receiver;

const Snapshot& snapshot_of(const protocol::Response& response) {
    return std::get<protocol::response::Social>(response).social;
}

bool sharing(const Snapshot& s) { return !s.presence_settings || s.presence_settings->share_activity; }

std::optional<std::string> game_of(const std::optional<Library>& library, const std::string& player) {
    return library ? running_game(library->peek(), player) : std::nullopt;
}

asio::awaitable<void> until_cancelled() {
    asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// Until the running game is another than `seen`; without a library, only
// the other sources end this wait.
asio::awaitable<void> game_changed(std::optional<Library>& library, std::string player,
                                   std::optional<std::string> seen) {
    for (;;) {
        bool changed = false;
        if (library && !library->closed()) changed = co_await library->changed();
        if (!changed) {
            co_await until_cancelled();
            co_return;
        }
        library->borrow_and_update();
        if (game_of(library, player) != seen) co_return;
    }
}

asio::awaitable<void> snapshot_changed(runtime::Watch<protocol::Response>::Receiver& snapshots) {
    const bool changed = co_await snapshots.changed();
    (void)changed;
}

}  // namespace

asio::awaitable<void> withdraw(const SocialHandle& handle) {
    bool published = false;
    if (auto locked = co_await current_state(handle)) published = std::exchange((*locked)->presence_published, false);
    if (published) co_await withdraw_presence(handle.social->core(), handle.player_id);
}

asio::awaitable<void> run_presence(const SocialHandle& handle) {
    co_await fetch_presence(handle);
    // The session goes on without presence.
    co_await until_cancelled();
}

asio::awaitable<void> fetch_presence(const SocialHandle& handle) {
    auto& core = handle.social->core();
    auto& clock = *core.setup.clock;
    const auto interval = core.setup.timings.presence_interval;
    auto snapshots = handle.social->snapshots().subscribe();
    std::optional<Library> library = core.setup.library;
    if (library) library->borrow_and_update();
    std::optional<std::string> seen_game, refused_game;
    std::minstd_rand random(std::random_device{}());
    for (;;) {
        // Shown only while available and shared.
        for (;;) {
            const Snapshot& s = snapshot_of(snapshots.borrow_and_update());
            if (!sharing(s)) co_await withdraw(handle);
            if (s.availability == Availability::available && sharing(s)) break;
            if (snapshots.closed()) co_return;
            const bool changed = co_await snapshots.changed();
            if (!changed) co_return;
        }

        seen_game = game_of(library, handle.player_id);
        const std::optional<std::string> sent_game = seen_game != refused_game ? seen_game : std::nullopt;
        // Counted as shown from the moment it is sent: the platform may take
        // it before a sign-out in the meantime, which must then withdraw it.
        if (auto locked = co_await current_state(handle)) (*locked)->presence_published = true;
        auto answer = co_await wire::send_json(handle.caller, "PUT", "/v1/social/presence", heartbeat_body(sent_game),
                                               std::nullopt, std::nullopt);
        if (!answer) {
            switch (answer.error()) {
            case Problem::not_found:
                if (!sent_game) co_return;
                refused_game = sent_game;  // the next heartbeat is online
                continue;
            case Problem::age_restricted: co_await end_session(handle, Availability::age_restricted); co_return;
            case Problem::social_restricted: co_await end_session(handle, Availability::social_restricted); co_return;
            case Problem::not_supported: co_return;
            default: break;
            }
        }

        // From the answer to the next request.
        const auto deadline = clock.now() + interval;
        // Whatever is ready already, looked at in a random order, so that no
        // source starves another.
        const std::size_t first = random() % 3;
        bool go_on = false;
        for (std::size_t i = 0; i < 3 && !go_on; ++i) {
            switch ((first + i) % 3) {
            case 0: go_on = clock.now() >= deadline; break;
            case 1: go_on = snapshots.has_changed(); break;
            default:
                if (library && library->has_changed()) {
                    library->borrow_and_update();
                    go_on = game_of(library, handle.player_id) != seen_game;
                }
            }
        }
        if (go_on) continue;
        const auto now = clock.now();
        co_await runtime::either(clock.sleep(deadline - now), snapshot_changed(snapshots),
                                 game_changed(library, handle.player_id, seen_game));
        const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) co_return;
    }
}

}  // namespace vantor::social::presence
