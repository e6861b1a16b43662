#pragma once

// Ports of the live loop on a virtual clock: messages arrive at scripted
// instants, every send answers as scripted, and the feed is a stand-in that
// reads each binary message's first byte.

#include <boost/asio/awaitable.hpp>

#include <deque>
#include <string>
#include <vector>

#include "game/events/live.h"

namespace vantor::game::events::testing {

using namespace std::chrono_literals;

struct Scheduled {
    std::chrono::nanoseconds at;
    Incoming incoming;
};

inline Incoming message(Incoming::Kind kind, std::string_view bytes = {}) {
    return Incoming{kind, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

// First byte of a binary message: 'n' no frame, 'r' frames and a resync,
// 'w' not convertible, 's' refused by the feed, 'g' the game write fails;
// anything else gives frames.
class FakePorts final : public LivePorts {
public:
    Clock::time_point start = Clock::time_point() + 1000s;
    Clock::time_point clock = start;
    std::deque<Scheduled> script;
    std::deque<Sent> ping_results, flush_results, send_results;
    std::deque<std::optional<std::chrono::nanoseconds>> grants;  // renew_in, or a refusal
    std::vector<std::size_t> choices;                            // consumed in turn; 0 after
    bool heartbeat_fails = false;

    int pings = 0, heartbeats = 0, delivered = 0, flushes = 0, authorizations = 0, ready = 0;
    std::vector<std::vector<std::uint8_t>> sent;

    std::chrono::nanoseconds elapsed() const { return clock - start; }

    Clock::time_point now() override { return clock; }
    bool message_waiting() override { return !script.empty() && start + script.front().at <= clock; }
    boost::asio::awaitable<void> wait(Clock::time_point until) override {
        if (!script.empty() && start + script.front().at < until) until = start + script.front().at;
        if (until > clock) clock = until;
        co_return;
    }
    Incoming take() override {
        Incoming next = std::move(script.front().incoming);
        script.pop_front();
        return next;
    }
    static Sent next_of(std::deque<Sent>& results) {
        if (results.empty()) return Sent::ok;
        const Sent sent = results.front();
        results.pop_front();
        return sent;
    }
    boost::asio::awaitable<Sent> send_binary(std::vector<std::uint8_t> bytes, std::chrono::nanoseconds) override {
        sent.push_back(std::move(bytes));
        co_return next_of(send_results);
    }
    boost::asio::awaitable<Sent> ping(std::chrono::nanoseconds) override {
        ++pings;
        co_return next_of(ping_results);
    }
    boost::asio::awaitable<Sent> flush(std::chrono::nanoseconds) override {
        ++flushes;
        co_return next_of(flush_results);
    }
    boost::asio::awaitable<std::optional<Grant>> authorize() override {
        ++authorizations;
        std::optional<std::chrono::nanoseconds> next = 3600s;
        if (!grants.empty()) {
            next = grants.front();
            grants.pop_front();
        }
        if (!next) co_return std::nullopt;
        co_return Grant{.capability = json::SecretText("cap-renewed"), .renew_in = *next};
    }
    boost::asio::awaitable<std::expected<Delivered, std::string_view>> deliver(
        std::span<const std::uint8_t> bytes) override {
        const char first = bytes.empty() ? 'f' : static_cast<char>(bytes[0]);
        if (first == 'w') co_return std::unexpected(std::string_view("event_wire"));
        if (first == 's') co_return std::unexpected(std::string_view("event_scope"));
        if (first == 'g') co_return std::unexpected(std::string_view("game_write"));
        ++delivered;
        co_return Delivered{.frames = first != 'n', .resync = first == 'r'};
    }
    boost::asio::awaitable<std::optional<std::string_view>> heartbeat() override {
        if (heartbeat_fails) co_return std::string_view("game_write");
        ++heartbeats;
        co_return std::nullopt;
    }
    void became_ready() override { ++ready; }
    std::size_t choose(std::size_t count) override {
        if (choices.empty()) return 0;
        const std::size_t chosen = choices.back() % count;
        choices.pop_back();
        return chosen;
    }
};

// Runs the loop to its end on a private run time.
std::string run(FakePorts& ports, const Deadlines& deadlines = {},
                std::chrono::nanoseconds renew_in = std::chrono::hours(1));

}  // namespace vantor::game::events::testing
