#pragma once

// What the social tests on the real daemon ask of it: a social action for
// one player, and a condition polled until it holds.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "json/value.h"
#include "tests/support/live_daemon.h"

namespace vantor::testing {

// Whether `done` came to hold within the limit (asked once more at its end).
inline bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// The reply's kind or the problem, and the whole answer.
inline std::pair<std::string, json::Value> social_act(LiveDaemon& daemon, std::string_view player_id,
                                                      const std::string& action) {
    auto answer =
        daemon.request(R"({"social":{"player_id":")" + std::string(player_id) + R"(","action":)" + action + "}}");
    std::string kind;
    if (answer.kind() == json::Kind::object) {
        if (const auto* reply = answer.find("reply")) kind = reply->find("kind")->as_string();
        if (const auto* problem = answer.find("problem")) kind = problem->as_string();
    }
    return {kind, answer};
}

}  // namespace vantor::testing
