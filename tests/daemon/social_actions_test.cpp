// Social actions of the real daemon on the stand-in's social model. Direct
// messages killed at any moment: a message whose post the platform holds
// goes again under the same key after a restart and arrives once; rounds of
// sends cut short by SIGKILL lose no answered message and duplicate none,
// and every restart finds an outbox file that is absent or reads. Presence
// withdrawn at every way out; friend actions and their revisions.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/value.h"
#include "tests/support/files.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::PlatformStandIn;
using testing::TempDir;

constexpr std::string_view kPlayer = "usr_local_player";

class SocialActions : public ::testing::Test {
protected:
    // Every social wait a tenth: the reply wait is 2 s.
    PlatformStandIn standin_{{"--social-time-scale", "0.1"}};
    TempDir home_;
    std::optional<testing::LiveDaemon> daemon_;

    void SetUp() override {
        daemon_.emplace(standin_, home_.path() / "data");
        standin_.call("POST", "/social/model",
                      R"({"playerId":"usr_local_player","players":{"p1":{"displayName":"One"}}})");
    }
    void TearDown() override { daemon_.reset(); }

    // A fresh stored session each time: a kill may fall between the
    // platform's rotation of the refresh token and the daemon's save.
    void start() {
        daemon_->seed_session();
        ASSERT_TRUE(daemon_->start_signed_in()) << "never signed in";
        ASSERT_TRUE(until([&] { return availability() == "available"; }, 20s)) << availability();
    }
    std::string availability() {
        auto answer = daemon_->request(R"("social_watch")");
        const auto* social = answer.kind() == json::Kind::object ? answer.find("social") : nullptr;
        return social ? social->find("availability")->as_string() : "";
    }
    static bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
            if (done()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return done();
    }
    json::Value state() {
        return json::parse_tree(standin_.call("GET", "/social/state?playerId=usr_local_player", "")).value();
    }
    std::vector<std::string> thread_texts() {
        std::vector<std::string> out;
        const auto model = state();
        const auto* threads = model.find("threads");
        const auto* thread = threads ? threads->find("p1") : nullptr;
        if (!thread) return out;
        for (const auto& m : thread->as_array()) out.push_back(m.find("text")->as_string());
        return out;
    }
    std::vector<std::pair<std::string, std::string>> posts() {
        std::vector<std::pair<std::string, std::string>> out;
        const auto model = state();
        for (const auto& post : model.find("posts")->as_array())
            out.emplace_back(post.as_array()[0].as_string(),
                             post.as_array()[1].is_null() ? "" : post.as_array()[1].as_string());
        return out;
    }
    fs::path outbox_file() {
        const std::string name =
            testing::shell_output("printf %s usr_local_player | sha256sum | cut -c1-64").substr(0, 64);
        return daemon_->data() / "social" / (name + ".json");
    }
    // Absent, or the whole record of this player.
    ::testing::AssertionResult outbox_absent_or_reads() {
        const auto file = outbox_file();
        if (!fs::exists(file)) return ::testing::AssertionSuccess();
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        auto record = json::parse_tree(text.str());
        if (!record || record->kind() != json::Kind::object || !record->find("messages") ||
            record->find("messages")->kind() != json::Kind::array || !record->find("playerId") ||
            record->find("playerId")->as_string() != kPlayer)
            return ::testing::AssertionFailure() << "unreadable outbox: " << text.str();
        return ::testing::AssertionSuccess();
    }
    // The reply's kind or the problem, and the whole answer.
    std::pair<std::string, json::Value> act(const std::string& action) {
        auto answer = daemon_->request(R"({"social":{"player_id":"usr_local_player","action":)" + action + "}}");
        std::string kind;
        if (answer.kind() == json::Kind::object) {
            if (const auto* reply = answer.find("reply")) kind = reply->find("kind")->as_string();
            if (const auto* problem = answer.find("problem")) kind = problem->as_string();
        }
        return {kind, answer};
    }
    // The reply's kind ("sent", "queued") or the problem.
    std::string send(const std::string& text) {
        auto answer = daemon_->request(R"({"social":{"player_id":"usr_local_player","action":{"kind":"send_message",)"
                                       R"("playerId":"p1","text":")" +
                                       text + R"("}}})");
        if (answer.kind() != json::Kind::object) return "";
        if (const auto* reply = answer.find("reply")) return reply->find("kind")->as_string();
        if (const auto* problem = answer.find("problem")) return problem->as_string();
        return "";
    }
};

TEST_F(SocialActions, AKillWhileThePostIsHeldSendsTheSameKeyAgainAndTheMessageArrivesOnce) {
    standin_.call("POST", "/social/update", R"({"playerId":"usr_local_player","holdMessagesMs":60000})");
    start();
    std::string answered = "none";
    std::thread sender([&] { answered = send("held"); });
    const bool held = until([&] { return posts().size() == 1; });
    const bool saved = fs::exists(outbox_file());
    daemon_->kill_now();
    sender.join();
    ASSERT_TRUE(held) << standin_.log().substr(0, 4000);
    ASSERT_TRUE(saved);
    EXPECT_EQ(answered, "");  // the connection ended without an answer
    EXPECT_TRUE(outbox_absent_or_reads());

    standin_.call("POST", "/social/update", R"({"playerId":"usr_local_player","holdMessagesMs":0})");
    start();
    ASSERT_TRUE(until([&] { return !fs::exists(outbox_file()); }));
    const auto all = posts();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], all[1]);  // the same recipient and key
    EXPECT_EQ(all[0].second.size(), 36u);
    EXPECT_EQ(thread_texts(), std::vector<std::string>{"held"});
}

TEST_F(SocialActions, RoundsOfSendsKilledAtRandomLoseAndDuplicateNothing) {
    // Each post is held a little, so that kills fall inside posts too.
    standin_.call("POST", "/social/update", R"({"playerId":"usr_local_player","holdMessagesMs":40})");
    std::mt19937 random(std::random_device{}());
    std::vector<std::string> answered;
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        start();
        std::mutex lock;
        std::thread sender([&] {
            for (int i = 0; i < 25; ++i) {
                const std::string text = "r" + std::to_string(round) + "-" + std::to_string(i);
                const std::string kind = send(text);
                if (kind.empty()) return;  // killed
                std::lock_guard held(lock);
                if (kind == "sent" || kind == "queued") answered.push_back(text);
            }
        });
        // The first round's kill waits for an answer, however slowly a loaded
        // machine starts the daemon, so that there is always one to find.
        if (round == 0) {
            (void)until([&] {
                std::lock_guard held(lock);
                return !answered.empty();
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 1500)(random)));
        daemon_->kill_now();
        sender.join();
        ASSERT_TRUE(outbox_absent_or_reads()) << "round " << round;
    }
    // A last run delivers what is left.
    start();
    ASSERT_TRUE(until([&] { return !fs::exists(outbox_file()); }, 30s));
    const auto texts = thread_texts();
    std::map<std::string, int> seen;
    for (const auto& text : texts) ++seen[text];
    for (const auto& [text, n] : seen) EXPECT_EQ(n, 1) << text;
    for (const auto& text : answered) EXPECT_EQ(seen[text], 1) << text;
    EXPECT_FALSE(answered.empty());
    RecordProperty("answered", static_cast<int>(answered.size()));
    RecordProperty("arrived", static_cast<int>(texts.size()));
}

// The player shown online is withdrawn by a sign-out, the shutdown command
// and SIGTERM, each within 3 s; a platform that never answers the DELETE
// does not keep the daemon from ending in time.
TEST_F(SocialActions, PresenceIsWithdrawnBySignOutShutdownAndSigterm) {
    auto shown = [&] {
        const auto model = state();
        const auto* presence = model.find("presence");
        return presence && presence->kind() == json::Kind::object &&
               json::to_text(*presence) == R"({"state":"online"})";
    };
    // Presence DELETEs since the log was cleared.
    auto withdrawals = [&] {
        std::size_t n = 0;
        const auto log = json::parse_tree(standin_.log());
        for (const auto& entry : log->as_array())
            n += entry.find("method")->as_string() == "DELETE" &&
                 entry.find("path")->as_string() == "/v1/social/presence";
        return n;
    };
    struct Way {
        std::string name;
        std::function<void()> end;
    };
    const std::vector<Way> ways{
        {"auth_logout", [&] { daemon_->request(R"("auth_logout")"); }},
        {"shutdown", [&] { daemon_->stop(); }},
        {"SIGTERM",
         [&] {
             ::kill(daemon_->pid(), SIGTERM);
             EXPECT_TRUE(daemon_->wait_exit(6s));
         }},
    };
    for (const auto& way : ways) {
        standin_.call("POST", "/reset", "{}");
        start();
        ASSERT_TRUE(until(shown)) << way.name;
        const auto begin = std::chrono::steady_clock::now();
        way.end();
        ASSERT_TRUE(until([&] { return withdrawals() == 1; }, 3s)) << way.name;
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 3500ms) << way.name;
        EXPECT_FALSE(shown()) << way.name;
        daemon_->kill_now();
    }
    // The platform holds every presence request: SIGTERM still ends the
    // daemon within its shutdown budget.
    standin_.call("POST", "/reset", "{}");
    start();
    ASSERT_TRUE(until(shown));
    standin_.script(R"({"path":"/v1/social/presence","status":204,"delay_ms":30000,"times":100,"body":""})");
    const auto begin = std::chrono::steady_clock::now();
    ::kill(daemon_->pid(), SIGTERM);
    EXPECT_TRUE(daemon_->wait_exit(6s));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 6s);
    EXPECT_EQ(withdrawals(), 1u);
}

// A sign-out everywhere has ended the player's sessions on the platform
// already: the presence shown is let go without a request, and the messages
// still queued go with their outbox file, unsent.
TEST_F(SocialActions, SignOutEverywhereSendsNoPresenceRequest) {
    start();
    ASSERT_TRUE(until([&] {
        const auto model = state();
        const auto* presence = model.find("presence");
        return presence && presence->kind() == json::Kind::object;
    }));
    // A message whose post the platform holds stays in the outbox.
    standin_.call("POST", "/social/update", R"({"playerId":"usr_local_player","holdMessagesMs":60000})");
    std::thread sender([&] { send("held"); });
    const bool held = until([&] { return posts().size() == 1 && fs::exists(outbox_file()); });
    sender.join();
    ASSERT_TRUE(held);
    standin_.call("POST", "/reset", "{}");

    auto answer = daemon_->request(R"("auth_logout_everywhere")");
    ASSERT_EQ(answer.find("state")->as_string(), "account") << json::to_text(answer);
    // The local sign-out that ends it has come and gone.
    ASSERT_TRUE(until([&] {
        const auto log = json::parse_tree(standin_.log()).value();
        for (const auto& entry : log.as_array())
            if (entry.find("path")->as_string() == "/auth/v1/logout" && entry.find("completed")->as_bool()) return true;
        return false;
    }));
    // The social service has seen the account end: whatever it sends for the
    // sign-out went before it showed "signed out".
    ASSERT_TRUE(until([&] { return availability() == "signed_out"; })) << availability();
    std::vector<std::string> calls;
    const auto log = json::parse_tree(standin_.log()).value();
    for (const auto& entry : log.as_array())
        calls.push_back(entry.find("method")->as_string() + " " + entry.find("path")->as_string());
    EXPECT_NE(std::ranges::find(calls, "POST /v1/account/sign-out-everywhere"), calls.end());
    for (const auto& call : calls) EXPECT_NE(call, "DELETE /v1/social/presence");
    EXPECT_FALSE(fs::exists(outbox_file()));
    EXPECT_EQ(posts().size(), 1u);  // the held post, never sent again
}

TEST_F(SocialActions, FriendActionsOnTheModelWithTheirRevisions) {
    standin_.call("POST", "/social/update", R"({"playerId":"usr_local_player",
        "players":{"p1":{"displayName":"One","handle":"one_of_us"},"p2":{"displayName":"Two"}},
        "incoming":[{"playerId":"p2","displayName":"Two","createdAt":"2026-01-01T00:00:00Z"}],
        "presenceSettings":{"shareActivity":true,"revision":3},"friendCodeRevision":7})");
    start();
    EXPECT_EQ(act(R"({"kind":"request_friend","playerId":"p1"})").first, "done");
    EXPECT_EQ(act(R"({"kind":"request_friend","playerId":"nobody"})").first, "not_found");
    EXPECT_EQ(act(R"({"kind":"answer_friend_request","playerId":"p2","answer":"accept"})").first, "done");
    EXPECT_EQ(act(R"({"kind":"remove_friend","playerId":"p1"})").first, "not_found");
    auto found = act(R"({"kind":"lookup_handle","handle":" @One_Of_Us"})");
    ASSERT_EQ(found.first, "player");
    EXPECT_EQ(found.second.find("reply")->find("player")->find("id")->as_string(), "p1");
    // No code yet; a rotation at another revision is a conflict.
    auto none = act(R"({"kind":"friend_code"})");
    ASSERT_EQ(none.first, "friend_code");
    EXPECT_EQ(act(R"({"kind":"rotate_friend_code","expectedRevision":6})").first, "conflict");
    auto rotated = act(R"({"kind":"rotate_friend_code","expectedRevision":7})");
    ASSERT_EQ(rotated.first, "friend_code");
    EXPECT_EQ(act(R"({"kind":"revoke_friend_code","revision":7})").first, "conflict");  // If-Match "7", now 8
    EXPECT_EQ(act(R"({"kind":"revoke_friend_code","revision":8})").first, "friend_code");
    EXPECT_EQ(act(R"({"kind":"set_share_activity","shareActivity":false,"expectedRevision":2})").first, "conflict");
    EXPECT_EQ(act(R"({"kind":"set_share_activity","shareActivity":false,"expectedRevision":3})").first, "done");
    EXPECT_EQ(act(R"({"kind":"block","playerId":"p2"})").first, "done");
    EXPECT_EQ(act(R"({"kind":"mark_read","playerId":"p2","sequence":4})").first, "read");

    const auto model = state();
    auto ids = [&](const char* list) {
        std::vector<std::string> out;
        for (const auto& item : model.find(list)->as_array()) out.push_back(item.find("playerId")->as_string());
        return out;
    };
    EXPECT_EQ(ids("outgoing"), std::vector<std::string>{"p1"});
    EXPECT_EQ(ids("friends"), std::vector<std::string>{"p2"});
    EXPECT_TRUE(ids("incoming").empty());
    EXPECT_EQ(ids("blocks"), std::vector<std::string>{"p2"});
    EXPECT_TRUE(model.find("friendCode")->is_null());
    EXPECT_EQ(json::to_text(*model.find("presenceSettings")), R"({"revision":4,"shareActivity":false})");
    EXPECT_EQ(json::to_text(*model.find("reads")), R"({"p2":4})");
    // Sharing off: the snapshot says so, and presence shown is withdrawn.
    ASSERT_TRUE(until([&] {
        const auto now = state();
        return now.find("presence")->is_null();
    }));
}

}  // namespace
}  // namespace vantor
