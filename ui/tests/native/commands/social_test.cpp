// The social command through the real bridge, with the real daemon signed in
// on the platform stand-in: replies and the platform's refusals come back
// as they left the daemon, friend and party actions are counted only once
// replied to; an action the protocol cannot read is refused unsent, and no
// daemon at all is "unavailable" at once.

#include <cstdlib>
#include <memory>

#include "command_support.h"
#include "daemon/tests/analytics/fixture.h"
#include "native/analytics/analytics.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"

namespace vantor::ui::commands {
namespace {

namespace va = ::vantor::analytics;

class Social : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Made before the daemon's homes are set, the application keeps its
        // web data in the display's home: WebKit still writes there after
        // the daemon's home has gone.
        app();
        standin_ = new vantor::testing::PlatformStandIn({"--social-time-scale", "0.1"});
        home_ = new vantor::testing::TempDir();
        // The daemon's own runtime and homes; the page's session bus stays.
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        const std::string kept = bus ? bus : "";
        daemon_ = new vantor::testing::LiveDaemon(*standin_, home_->path() / "data");
        if (bus) ::setenv("DBUS_SESSION_BUS_ADDRESS", kept.c_str(), 1);
        standin_->call("POST", "/social/model", R"({"playerId":"usr_local_player",
            "players":{"p1":{"displayName":"One"},"p2":{"displayName":"Two"}},
            "incoming":[{"playerId":"p2","displayName":"Two","createdAt":"2026-01-01T00:00:00Z"}],
            "rivals":[{"playerId":"p1","displayName":"One","gameId":"game:alpha-1"}]})");
        daemon_->seed_session();
        ASSERT_TRUE(daemon_->start_signed_in()) << "never signed in";
        for (int i = 0; i < 1000 && available() != "available"; ++i) std::this_thread::sleep_for(20ms);
        ASSERT_EQ(available(), "available");

        fixture_ = std::make_unique<va::testing_support::Fixture>();
        auto client = fixture_->open();
        va::testing_support::Fixture::adult(client);
        client.flush_pending();
        analytics_ = std::make_shared<analytics::AnalyticsHandle>(std::move(client));
        app().manage(analytics_);
    }
    static void TearDownTestSuite() {
        delete daemon_;
        delete home_;
        delete standin_;
    }
    static std::string available() {
        auto answer = daemon_->request(R"("social_watch")");
        const auto* social = answer.kind() == json::Kind::object ? answer.find("social") : nullptr;
        return social ? social->find("availability")->as_string() : "";
    }
    static std::vector<std::string> counted() {
        std::lock_guard lock(analytics_->mutex);
        std::vector<std::string> out;
        for (const auto& event : analytics_->analytics.queue())
            if (event.event != "app_opened") out.push_back(event.event);
        return out;
    }
    static std::string act(std::string_view action) {
        return invoke("desktop_social", R"({"playerId": "usr_local_player", "action": )" + std::string(action) + "}");
    }

    static vantor::testing::PlatformStandIn* standin_;
    static vantor::testing::TempDir* home_;
    static vantor::testing::LiveDaemon* daemon_;
    // Dropped at exit, after the application that keeps the analytics
    // handle writing into its folder.
    static std::unique_ptr<va::testing_support::Fixture> fixture_;
    static std::shared_ptr<analytics::AnalyticsHandle> analytics_;
};

vantor::testing::PlatformStandIn* Social::standin_ = nullptr;
vantor::testing::TempDir* Social::home_ = nullptr;
vantor::testing::LiveDaemon* Social::daemon_ = nullptr;
std::unique_ptr<va::testing_support::Fixture> Social::fixture_;
std::shared_ptr<analytics::AnalyticsHandle> Social::analytics_;

TEST_F(Social, RepliesAndTheDaemonsProblemsComeBackAsTheyLeftIt) {
    DataDirFor redirect([] { return platform::IoResult<fs::path>(daemon_->data()); });
    EXPECT_TRUE(same_json(act(R"({"kind": "rivals"})"),
                          ok(R"({"kind":"rivals","rivals":[{"player":{"id":"p1","displayName":"One","handle":null},
                                 "game":{"id":"game:alpha-1","title":null},"updatedAt":null}],
                                 "incoming":[],"outgoing":[]})")));
    // The platform's refusal, the daemon's own check, another player.
    standin_->script(R"({"path":"/v1/social/rival-requests","status":409,
                         "body":"{\"error\":{\"code\":\"party_full\"}}"})");
    EXPECT_EQ(act(R"({"kind": "request_rival", "playerId": "p2"})"), err("party_full"));
    EXPECT_EQ(act(R"({"kind": "compare_rival", "playerId": "p2"})"), err("not_found"));
    EXPECT_EQ(act(R"({"kind": "compare_rival", "playerId": "a/b"})"), err("invalid_request"));
    EXPECT_EQ(invoke("desktop_social", R"({"playerId": "someone_else", "action": {"kind": "rivals"}})"),
              err("sign_in_required"));
}

TEST_F(Social, FriendAndPartyActionsAreCountedOnlyOnceReplied) {
    DataDirFor redirect([] { return platform::IoResult<fs::path>(daemon_->data()); });
    EXPECT_EQ(act(R"({"kind": "answer_friend_request", "playerId": "nobody", "answer": "accept"})"), err("not_found"));
    // Refused by the daemon, whichever check refuses it: nothing counted.
    EXPECT_EQ(act(R"({"kind": "accept_party_invitation", "invitationId": "inv_1", "version": 0})").find("\"err\""), 1u);
    EXPECT_EQ(act(R"({"kind": "answer_friend_request", "playerId": "p1", "answer": "decline"})"), err("not_found"));
    EXPECT_TRUE(counted().empty());
    EXPECT_EQ(act(R"({"kind": "answer_friend_request", "playerId": "p2", "answer": "accept"})"),
              ok(R"({"kind":"done"})"));
    EXPECT_EQ(act(R"({"kind": "rivals"})").find("\"ok\""), 1u);
    EXPECT_EQ(counted(), std::vector<std::string>{"friend_request_accepted"});
}

TEST_F(Social, AnActionTheProtocolCannotReadIsRefusedUnsent) {
    auto dir = fresh_dir("social-refusals");
    ScriptedPeer peer(dir, [](const std::string&) -> std::optional<std::string> {
        return ScriptedPeer::frame(protocol::response::Social{});
    });
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    for (std::string_view args : {
             R"({"playerId": "p", "action": {"kind": "dance"}})",
             R"({"playerId": "p", "action": {"kind": "compare_rival", "playerId": "p1", "extra": 1}})",
             R"({"playerId": "p", "action": {"kind": "compare_rival", "playerId": 7}})",
             R"({"playerId": "p", "action": "rivals"})",
         }) {
        const auto answer = invoke("desktop_social", args);
        EXPECT_TRUE(answer.starts_with("{\"err\":\"invalid args `action`")) << answer;
    }
    EXPECT_TRUE(invoke("desktop_social", R"({"action": {"kind": "rivals"}})")
                    .starts_with("{\"err\":\"invalid args `playerId`"));
    // Over the command's 32,768 bytes: not written either.
    const std::string text(33'000, 'x');
    EXPECT_EQ(
        invoke("desktop_social",
               R"({"playerId": "p", "action": {"kind": "send_message", "playerId": "p1", "text": ")" + text + "\"}}"),
        err("unavailable"));
    EXPECT_TRUE(peer.bodies().empty());
}

TEST_F(Social, NoDaemonIsUnavailableAtOnceAndAnotherAnswerToo) {
    const auto before = counted();
    auto empty = fresh_dir("social-nobody");
    {
        DataDirFor redirect([empty] { return platform::IoResult<fs::path>(empty); });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(act(R"({"kind": "rivals"})"), err("unavailable"));
        // The connection's own two seconds, never the command's sixty.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    }
    {
        DataDirFor redirect(no_directory());
        EXPECT_EQ(act(R"({"kind": "rivals"})"), err("unavailable"));
    }
    // The snapshot where a reply belongs is no reply.
    auto dir = fresh_dir("social-snapshot");
    ScriptedPeer peer(dir, [](const std::string&) -> std::optional<std::string> {
        return ScriptedPeer::frame(protocol::response::Social{});
    });
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    EXPECT_EQ(act(R"({"kind": "answer_friend_request", "playerId": "p2", "answer": "accept"})"), err("unavailable"));
    ASSERT_EQ(peer.bodies().size(), 1u);
    EXPECT_NE(
        peer.bodies()[0].find(R"("social":{"player_id":"usr_local_player","action":{"kind":"answer_friend_request")"),
        std::string::npos)
        << peer.bodies()[0];
    EXPECT_EQ(counted(), before);
}

}  // namespace
}  // namespace vantor::ui::commands
