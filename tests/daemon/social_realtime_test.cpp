// The social realtime session and the inbox actions of the real daemon on
// the stand-in: live over the WebSocket, back after a TCP reset, pushed
// events in the watched snapshot, a navigation request published and
// acknowledged, notifications and reports over the daemon's socket.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json/value.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using namespace std::chrono_literals;
using testing::PlatformStandIn;
using testing::TempDir;

class SocialRealtime : public ::testing::Test {
protected:
    // Every social wait a tenth: the back-off counts in 100 ms.
    PlatformStandIn standin_{{"--social-time-scale", "0.1"}};
    TempDir home_;
    std::optional<testing::LiveDaemon> daemon_;

    void SetUp() override {
        daemon_.emplace(standin_, home_.path() / "data");
        standin_.call("POST", "/social/model",
                      R"({"playerId":"usr_local_player","players":{"p1":{"displayName":"One"}},
                          "friends":[{"playerId":"p1","displayName":"One","presence":{"state":"online"}}],
                          "notifications":[{"id":"n1","createdAt":"2026-03-01T10:00:00Z","kind":"friend_request",
                                            "destination":{"playerId":"p1","kind":"player"}}]})");
    }
    void TearDown() override { daemon_.reset(); }

    json::Value snapshot() {
        auto answer = daemon_->request(R"("social_watch")");
        const auto* social = answer.kind() == json::Kind::object ? answer.find("social") : nullptr;
        return social ? *social : json::Value();
    }
    bool live() {
        const auto s = snapshot();
        const auto* member = s.kind() == json::Kind::object ? s.find("live") : nullptr;
        return member && member->kind() == json::Kind::boolean && member->as_bool();
    }
    std::uint64_t number(const std::string& name) {
        const auto s = snapshot();
        return std::stoull(s.find(name)->as_number().text);
    }
    json::Value realtime_log() { return *json::parse_tree(standin_.call("GET", "/social/realtime/log", "")); }
    std::size_t attempts() { return realtime_log().find("attempts")->as_array().size(); }
    bool push(const std::string& step) {
        return standin_.call("POST", "/social/realtime/push", step).find("true") != std::string::npos;
    }
    static bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
            if (done()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return done();
    }
    json::Value act(const std::string& action) {
        return daemon_->request(R"({"social":{"player_id":"usr_local_player","action":)" + action + "}}");
    }
};

TEST_F(SocialRealtime, LiveEventsNavigationAndTheInboxThroughTheDaemon) {
    const std::string ready = R"({"frame": {"type": "control.ready"}})";
    standin_.call("POST", "/social/realtime",
                  R"({"plans": [{"onAuthenticate": [)" + ready + R"(, {"delayMs": 300}, {"reset": true}]}],
                      "default": {"onAuthenticate": [)" +
                      ready + "]}}");
    daemon_->seed_session();
    ASSERT_TRUE(daemon_->start_signed_in());
    ASSERT_TRUE(until([&] { return live(); }));
    // The reset drops the first connection; the second is live again.
    ASSERT_TRUE(until([&] { return attempts() == 2 && live(); })) << realtime_log().find("events")->as_array().size();
    const auto log = realtime_log();
    for (const auto& attempt : log.find("attempts")->as_array()) {
        for (const auto& header : attempt.find("headers")->as_array()) {
            std::string name = header.as_array().at(0).as_string();
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_NE(name, "authorization");
            EXPECT_NE(name, "cookie");
        }
    }

    const auto inbox = number("inboxRevision");
    ASSERT_TRUE(push(R"({"frame": {"type": "control.events", "events": [{"type": "social.friend_added"}]}})"));
    EXPECT_TRUE(until([&] { return number("inboxRevision") == inbox + 1; }));

    // {"requestId":"nav_00…01","expiresAt":"x","destination":"messages","playerId":"p1"}
    const std::string payload =
        "eyJyZXF1ZXN0SWQiOiJuYXZfMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDEiLCJleHBpcmVzQXQiOiJ4IiwiZGVzdGluYXRp"
        "b24iOiJtZXNzYWdlcyIsInBsYXllcklkIjoicDEifQ==";
    ASSERT_TRUE(push(R"({"frame": {"type": "control.events", "events": [{"type": "app.navigation_requested",
                          "opaque": ")" +
                     payload + R"("}]}})"));
    ASSERT_TRUE(until([&] {
        const auto s = snapshot();
        const auto* navigation = s.find("navigation");
        return navigation && navigation->find("requestId")->as_string() == "nav_00000000000000000000000000000001";
    }));
    ASSERT_TRUE(until([&] {
        return standin_.log().find("/v1/me/app-navigation/nav_00000000000000000000000000000001:opened") !=
               std::string::npos;
    }));

    auto page = act(R"({"kind":"notifications","cursor":null})");
    ASSERT_TRUE(page.find("reply")) << json::to_text(page);
    const auto& items = page.find("reply")->find("items")->as_array();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].find("id")->as_string(), "n1");

    auto first = act(R"({"kind":"report","target":{"kind":"user","id":"p1"},"reason":" spam ","details":null})");
    ASSERT_TRUE(first.find("reply")) << json::to_text(first);
    EXPECT_FALSE(first.find("reply")->find("alreadyOpen")->as_bool());
    auto second = act(R"({"kind":"report","target":{"kind":"user","id":"p1"},"reason":"spam","details":"again"})");
    ASSERT_TRUE(second.find("reply")) << json::to_text(second);
    EXPECT_TRUE(second.find("reply")->find("alreadyOpen")->as_bool());
    auto refused = act(R"({"kind":"report","target":{"kind":"user","id":"p.1"},"reason":"spam","details":null})");
    ASSERT_TRUE(refused.find("problem")) << json::to_text(refused);
    EXPECT_EQ(refused.find("problem")->as_string(), "invalid_request");
    EXPECT_TRUE(live());
}

}  // namespace
}  // namespace vantor
