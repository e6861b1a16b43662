/*
 * Holds at most one session in memory and answers the session interface from it. Each sign-in and
 * sign-out takes a new generation number, and a caller comes back with the number it was given:
 * once that is outdated, the gate is closed or the time is up, it gets nothing or false. The held
 * session is public, so a test can change it in place.
 */
#pragma once

// An account session a test installs, signs out, closes or lets expire, for
// the features that send as the signed-in player.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "clock/session_clock.h"
#include "game_page/game_page.h"
#include "host/session_gate.h"
#include "json/secret_text.h"
#include "runtime/watch.h"

namespace vantor::test {

using namespace std::chrono_literals;
namespace asio = boost::asio;

class TestSessions final : public game_page::AccountSessions {
public:
    struct Held {
        std::string user_id;
        std::string token;
        std::chrono::steady_clock::time_point expires;
        host::SessionGate gate{"Player"};
        std::unique_ptr<runtime::Watch<bool>> ended = std::make_unique<runtime::Watch<bool>>(false);
        std::uint64_t generation = 0;
    };
    std::optional<Held> held;
    std::uint64_t generation = 0;

    void sign_in(std::string user, std::string token, std::chrono::milliseconds valid = 60s) {
        held.emplace();
        held->user_id = std::move(user);
        held->token = std::move(token);
        held->expires = std::chrono::steady_clock::now() + valid;
        held->generation = ++generation;
    }
    void sign_out() {
        ++generation;
        // Published before the session is dropped, so that whoever subscribed to it can learn of
        // the end.
        if (held) held->ended->publish(true);
        held.reset();
    }
    // Signing in, out and in again takes generations 1, 2 and 3, so usable(1) stays false though a
    // session is held.
    bool usable(std::uint64_t gen) const {
        return held && held->generation == gen && !held->gate.is_closed() &&
               std::chrono::steady_clock::now() < held->expires;
    }

    asio::awaitable<std::optional<auth::CurrentSession>> current_session() override {
        // Asked with its own number, a held session can fail here only by its gate or its time.
        if (!held || !usable(held->generation)) co_return std::nullopt;
        co_return auth::CurrentSession{held->user_id, held->gate, held->ended->subscribe(), held->generation};
    }
    asio::awaitable<std::optional<auth::SessionToken>> session_token(std::uint64_t gen) override {
        if (!usable(gen)) co_return std::nullopt;
        co_return auth::SessionToken{json::SecretText(held->token), held->expires - std::chrono::steady_clock::now()};
    }
    asio::awaitable<bool> still_current(std::uint64_t gen) override { co_return usable(gen); }
    auth::Clock& clock() override { return *clock_; }

private:
    std::shared_ptr<auth::Clock> clock_ = auth::system_clock();
};

}  // namespace vantor::test
