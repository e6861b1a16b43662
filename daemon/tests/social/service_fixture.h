#pragma once

// The social service's test fixture: a service of its own on the platform
// stand-in, signed in and out through a test account, and the stand-in's
// home answers.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <functional>

#include "auth/auth.h"
#include "auth/sign_in_config.h"
#include "clock/session_clock.h"
#include "game_page/game_page.h"
#include "json/codec.h"
#include "social/service.h"
#include "social/social.h"
#include "tests/support/platform_standin.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/test_sessions.h"

namespace vantor::social {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

using test::TestSessions;

[[maybe_unused]] protocol::Response account_of(std::optional<std::string> player) {
    protocol::response::Account account;
    if (player) {
        account.account.status = auth::AccountStatus::signed_in;
        account.account.player = auth::account::Player{.user_id = *player, .name = "P", .handle = "p"};
    }
    return account;
}

[[maybe_unused]] std::string page(const std::string& items, bool more = false, const std::string& cursor = "") {
    std::string text = R"({"items": )" + items;
    if (more) text += R"(, "hasMore": true, "nextCursor": ")" + cursor + "\"";
    return text + "}";
}

[[maybe_unused]] std::string friend_item(const std::string& id, const std::string& name, const std::string& state) {
    return R"({"playerId": ")" + id + R"(", "displayName": ")" + name + R"(", "presence": {"state": ")" + state +
           R"("}})";
}

// A home answer with the given embedded friends and blocks.
[[maybe_unused]] std::string home(const std::string& friends = page("[]"), const std::string& blocks = page("[]"),
                                  const std::string& conversations = page("[]")) {
    return R"({"messagingState": {"revision": 3, "cursor": "c1"},
               "presenceSettings": {"shareActivity": true, "revision": 2},
               "party": null,
               "conversations": )" +
           conversations.substr(0, conversations.size() - 1) + R"(, "unread": 4},
               "notifications": {"unread": 5},
               "friends": )" +
           friends + R"(, "friendRequests": {"incoming": {"items": []}, "outgoing": {"items": []}},
               "blocks": )" +
           blocks + R"(, "partyInvitations": {"incoming": {"items": []}, "outgoing": {"items": []}}})";
}

class SocialServiceTest : public ::testing::Test {
protected:
    static testing::PlatformStandIn* standin_;
    static void SetUpTestSuite() { standin_ = new testing::PlatformStandIn(); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    void SetUp() override {
        standin_->reset();
        client_ = http::Client::create(auth::platform_client_settings(standin_->ca_bundle()));
        account_ = std::make_unique<runtime::Watch<protocol::Response>>(account_of(std::nullopt));
        sessions_ = std::make_shared<TestSessions>();
    }
    void TearDown() override {
        social_.reset();
        io_.restart();
        io_.poll();
    }

    void start(SocialTimings timings = {}) {
        social_ =
            Social::create_with(SocialSetup{.sessions = sessions_,
                                            .account = account_->subscribe(),
                                            .clock = clock_,
                                            .client = client_,
                                            .api_base = standin_->origin(),
                                            .data_dir = dir_.path(),
                                            .executor = io_.get_executor(),
                                            .timings = timings,
                                            .library = library_ ? std::optional(library_->subscribe()) : std::nullopt,
                                            .ca_bundle = standin_->ca_bundle(),
                                            .realtime_base = realtime_base_,
                                            .jitter_keys = [] { return std::string("0-fixed-jitter"); }});
    }
    void sign_in(const std::string& player) {
        sessions_->sign_in(player, "token-" + player, 600s);
        account_->publish(account_of(player));
    }
    void sign_out() {
        sessions_->sign_out();
        account_->publish(account_of(std::nullopt));
    }
    void script(const std::string& path, int status, const std::string& body, int times = 1) {
        json::Value script = json::Value(json::Object{});
        standin_->script(R"({"path": ")" + path + R"(", "status": )" + std::to_string(status) + R"(, "times": )" +
                         std::to_string(times) + R"(, "body": )" + json::to_text(json::Value(body)) + "}");
    }
    const Snapshot& snapshot() { return social_->snapshot(); }
    // Runs the run time until the snapshot passes the test, `bound` at most.
    bool run_until(const std::function<bool(const Snapshot&)>& done,
                   std::chrono::seconds bound = std::chrono::seconds(10)) {
        return testing::run_until(
            io_, [&] { return done(snapshot()); }, bound);
    }
    template <typename T>
    T run(asio::awaitable<T> work) {
        io_.restart();
        auto future = asio::co_spawn(io_, std::move(work), asio::use_future);
        while (future.wait_for(0s) != std::future_status::ready) io_.run_one();
        return future.get();
    }
    json::Value log() { return *json::parse_tree(standin_->log()); }
    std::vector<std::string> targets() {
        std::vector<std::string> out;
        const json::Value entries = log();
        for (const auto& entry : entries.as_array()) {
            std::string target = entry.find("raw_path")->as_string();
            const auto* query = entry.find("raw_query");
            if (query && query->kind() == json::Kind::string && !query->as_string().empty())
                target += "?" + query->as_string();
            out.push_back(target);
        }
        return out;
    }

    testing::TempDir dir_;
    asio::io_context io_;
    std::shared_ptr<http::Client> client_;
    std::unique_ptr<runtime::Watch<protocol::Response>> account_;
    std::shared_ptr<TestSessions> sessions_;
    std::shared_ptr<Social> social_;
    std::shared_ptr<auth::Clock> clock_ = auth::system_clock();
    std::unique_ptr<runtime::Watch<protocol::Response>> library_;
    // Where the realtime WebSocket goes in place of the stand-in.
    std::optional<std::string> realtime_base_;
};
testing::PlatformStandIn* SocialServiceTest::standin_ = nullptr;

}  // namespace
}  // namespace vantor::social
