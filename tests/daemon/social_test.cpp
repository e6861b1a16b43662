// The social stream of the real daemon, signed in on the platform stand-in:
// the restored outbox while loading, the home and its lists, commands for
// another player, a restriction and the next session, and the sign-out.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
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

std::string friend_item(const std::string& id, const std::string& name, const std::string& state) {
    return R"({"playerId":")" + id + R"(","displayName":")" + name + R"(","presence":{"state":")" + state + R"("}})";
}

// The daemon's social stream, every snapshot kept.
class SocialStream {
public:
    explicit SocialStream(testing::LiveDaemon& daemon) {
        auto fd = daemon.connect();
        if (!fd) throw std::runtime_error("no connection for the social stream");
        const std::string bytes = testing::desktop_frame(R"({"version":16,"command":"social_watch"})");
        ::send(fd->get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        fd_ = std::move(*fd);
        reader_ = std::thread([this] {
            for (;;) {
                std::string body = testing::read_desktop_frame(fd_.get());
                if (body.empty()) return;
                auto value = json::parse_content(body);
                if (!value || !value->find("social")) continue;
                std::lock_guard lock(lock_);
                snapshots_.push_back(std::move(*value->find("social")));
            }
        });
    }
    ~SocialStream() {
        ::shutdown(fd_.get(), SHUT_RDWR);
        reader_.join();
    }

    std::vector<json::Value> snapshots() {
        std::lock_guard lock(lock_);
        return snapshots_;
    }
    // The first snapshot after the `after`-th that passes, within 10 s.
    std::optional<json::Value> until(const std::function<bool(const json::Value&)>& done, std::size_t after = 0) {
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
            auto all = snapshots();
            for (std::size_t i = after; i < all.size(); ++i)
                if (done(all[i])) return all[i];
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }
    static std::string availability(const json::Value& s) { return s.find("availability")->as_string(); }
    static std::function<bool(const json::Value&)> is(std::string availability) {
        return [availability](const json::Value& s) { return SocialStream::availability(s) == availability; };
    }

private:
    platform::UniqueFd fd_;
    std::thread reader_;
    std::mutex lock_;
    std::vector<json::Value> snapshots_;
};

std::vector<std::string> ids(const json::Value& list) {
    std::vector<std::string> out;
    for (const auto& entry : list.as_array()) out.push_back(entry.find("player")->find("id")->as_string());
    return out;
}

std::string state_of(const json::Value& answer) {
    const auto* state = answer.find("state");
    return state && state->kind() == json::Kind::string ? state->as_string() : "";
}

class SocialDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        daemon_.emplace(standin_, home_.path() / "data");
        // Friends over two pages (the embedded one and one more), a block
        // that also sent a message.
        standin_.call(
            "POST", "/social/model",
            R"({"playerId":"usr_local_player","pageSize":2,"homeDelayMs":1000,"messagesUnread":3,"inboxUnread":1,
                          "friends":[)" +
                friend_item("p-off", "zed", "offline") + "," + friend_item("p-on", "Bob", "online") + "," +
                friend_item("p-play", "yan", "playing") + "," + friend_item("p-on2", "alice", "online") + "," +
                friend_item("p-bad", "Blocked", "playing") + R"(],
                          "blocks":[{"playerId":"p-bad","displayName":"Blocked"}],
                          "conversations":[{"playerId":"p-bad","displayName":"Blocked","lastMessage":{"id":"m1",
                            "sequence":1,"senderId":"p-bad","text":"hi","createdAt":"2026-01-01T00:00:00Z"},
                            "unread":1},
                           {"playerId":"p-on","lastMessage":{"id":"m2","sequence":1,"senderId":"p-on",
                            "text":"yo","createdAt":"2026-01-02T00:00:00Z"},"unread":2}]})");
        // A message queued before the last stop.
        const fs::path folder = daemon_->data() / "social";
        fs::create_directories(folder);
        const std::string name =
            testing::shell_output("printf %s usr_local_player | sha256sum | cut -c1-64").substr(0, 64);
        testing::write_file(folder / (name + ".json"),
                            R"({"version":1,"playerId":"usr_local_player","messages":[{"id":"q-1","peerId":"p-on",)"
                            R"("text":"queued","createdAt":"2026-01-01T00:00:00.000Z","failure":"retryable"}]})");
    }
    void TearDown() override { daemon_.reset(); }
    void start() {
        daemon_->seed_session();
        ASSERT_TRUE(daemon_->start_signed_in()) << "never signed in";
    }

    json::Value social(const std::string& player) {
        return daemon_->request(R"({"social":{"player_id":")" + player + R"(","action":{"kind":"refresh"}}})");
    }

    PlatformStandIn standin_;
    TempDir home_;
    std::optional<testing::LiveDaemon> daemon_;
};

TEST_F(SocialDaemon, LoadingWithTheOutboxThenTheHomeThenSignedOut) {
    // The queued message's post answers only after the home, so that however
    // late the stream attaches its loading snapshot shows it still waiting.
    standin_.script(
        R"({"path":"/v1/social/conversations/p-on/messages","status":404,"delay_ms":4000,)"
        R"("headers":[["Content-Type","application/json"]],"body":"{\"error\":{\"code\":\"not_found\"}}"})");
    start();
    SocialStream stream(*daemon_);
    auto loading = stream.until(SocialStream::is("loading"));
    ASSERT_TRUE(loading) << [&] {
        std::string seen;
        for (const auto& s : stream.snapshots()) seen += json::to_text(s) + "\n";
        return seen + standin_.log().substr(0, 3000);
    }();
    EXPECT_EQ(loading->find("playerId")->as_string(), kPlayer);
    const auto& outbox = loading->find("outbox")->as_array();
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0].find("id")->as_string(), "q-1");
    EXPECT_TRUE(outbox[0].find("failure")->is_null()) << json::to_text(*loading);  // retryable comes back waiting

    auto available = stream.until(SocialStream::is("available"));
    ASSERT_TRUE(available);
    EXPECT_EQ(ids(*available->find("friends")), (std::vector<std::string>{"p-play", "p-on2", "p-on", "p-off"}));
    EXPECT_EQ(ids(*available->find("blocked")), (std::vector<std::string>{"p-bad"}));
    ASSERT_EQ(ids(*available->find("conversations")), (std::vector<std::string>{"p-on"}));
    // A peer without a name takes the friend's.
    EXPECT_EQ(available->find("conversations")->as_array()[0].find("player")->find("displayName")->as_string(), "Bob");
    EXPECT_EQ(available->find("messagesUnread")->as_number().u, 3u);
    // The lists went past their first page.
    EXPECT_NE(standin_.log().find("/v1/social/friends"), std::string::npos);

    // Revisions rise by one per publication, from the first.
    const auto all = stream.snapshots();
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_EQ(all[i].find("revision")->as_number().u, all[i - 1].find("revision")->as_number().u + 1);

    ASSERT_EQ(state_of(daemon_->request(R"("auth_logout")")), "account");
    auto signed_out = stream.until(SocialStream::is("signed_out"), all.size());
    ASSERT_TRUE(signed_out);
    EXPECT_TRUE(signed_out->find("friends")->as_array().empty());
    const auto* player = signed_out->find("playerId");
    EXPECT_TRUE(!player || player->is_null());
}

TEST_F(SocialDaemon, OtherPlayersNeedSignInAndARestrictionEndsTheSessionUntilRefresh) {
    start();
    SocialStream stream(*daemon_);
    ASSERT_TRUE(stream.until(SocialStream::is("available")));
    for (const std::string id : {"USR_LOCAL_PLAYER", "someone_else"}) {
        auto answer = social(id);
        EXPECT_EQ(state_of(answer), "social_rejected") << id;
        EXPECT_EQ(answer.find("problem")->as_string(), "sign_in_required") << id;
    }

    standin_.script(R"({"path":"/v1/social/home","status":403,"body":"{\"error\":{\"code\":\"social_restricted\"}}"})");
    const auto before = stream.snapshots().size();
    EXPECT_EQ(state_of(social(std::string(kPlayer))), "social_reply");
    auto restricted = stream.until(SocialStream::is("social_restricted"), before);
    ASSERT_TRUE(restricted);
    EXPECT_TRUE(restricted->find("friends")->as_array().empty());
    const auto* problem = restricted->find("problem");
    EXPECT_TRUE(!problem || problem->is_null());

    // The next session starts from the outbox file and loads again.
    const auto after = stream.snapshots().size();
    EXPECT_EQ(state_of(social(std::string(kPlayer))), "social_reply");
    ASSERT_TRUE(stream.until(SocialStream::is("loading"), after));
    auto again = stream.until(SocialStream::is("available"), after);
    ASSERT_TRUE(again);
    EXPECT_EQ(ids(*again->find("friends")).size(), 4u);
}

// The bearer token of a logged request, empty without one.
std::string bearer_of(const json::Value& entry) {
    for (const auto& header : entry.find("headers")->as_array()) {
        const auto& pair = header.as_array();
        if (pair.size() == 2 && pair[0].as_string() == "Authorization" && pair[1].as_string().starts_with("Bearer "))
            return pair[1].as_string().substr(7);
    }
    return {};
}

// The tokens of the home requests the stand-in has logged, in order.
std::vector<std::string> home_tokens(PlatformStandIn& standin) {
    std::vector<std::string> tokens;
    auto log = json::parse_tree(standin.log());
    if (!log || log->kind() != json::Kind::array) return tokens;
    for (const auto& entry : log->as_array()) {
        const auto* path = entry.find("path");
        if (path && path->kind() == json::Kind::string && path->as_string() == "/v1/social/home")
            tokens.push_back(bearer_of(entry));
    }
    return tokens;
}

TEST_F(SocialDaemon, APlayerSwitchPublishesNothingLateFromTheOldSession) {
    constexpr std::string_view kNext = "usr_next_player";
    // The first player's home answers long after the switch, with a friend
    // no snapshot may show; the next player's answers at once.
    standin_.call("POST", "/social/update", R"({"playerId":"usr_local_player","homeDelayMs":0})");
    standin_.script(
        R"({"path":"/v1/social/home","status":200,"delay_ms":3000,"headers":[["Content-Type","application/json"]],)"
        R"("body":)" +
        json::to_text(json::Value(
            R"({"messagingState":{"revision":1,"cursor":"m1"},"presenceSettings":{"shareActivity":true,"revision":0},)"
            R"("party":null,"notifications":{"unread":0},"friends":{"items":[)" +
            friend_item("late", "Late", "online") +
            R"(]},"friendRequests":{"incoming":{"items":[]},"outgoing":{"items":[]}},"blocks":{"items":[]},)"
            R"("partyInvitations":{"incoming":{"items":[]},"outgoing":{"items":[]}},)"
            R"("conversations":{"items":[],"unread":0}})")) +
        "}");
    standin_.call("POST", "/social/model",
                  R"({"playerId":"usr_next_player","friends":[)" + friend_item("n-1", "Nia", "online") + "]}");
    start();
    SocialStream stream(*daemon_);
    ASSERT_TRUE(stream.until(SocialStream::is("loading")));
    for (auto end = std::chrono::steady_clock::now() + 10s;
         home_tokens(standin_).empty() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(home_tokens(standin_).size(), 1u);

    ASSERT_EQ(state_of(daemon_->request(R"("auth_logout")")), "account");
    ASSERT_TRUE(stream.until(SocialStream::is("signed_out")));
    standin_.call("POST", "/auth/settings", R"({"account_user_id":"usr_next_player"})");
    auto ready = daemon_->request(R"("auth_password_begin")");
    ASSERT_EQ(state_of(ready), "auth_password_ready");
    auto started = daemon_->request(
        R"({"auth_password":{"email":"player@vantor.test","password":"local-player-password","captcha_token":")" +
        standin_.captcha_token() + R"(","attempt":")" + ready.find("attempt")->as_string() + R"("}})");
    ASSERT_EQ(state_of(started), "account");

    auto next_available = [&](const json::Value& s) {
        const auto* player = s.find("playerId");
        return SocialStream::availability(s) == "available" && player && player->kind() == json::Kind::string &&
               player->as_string() == kNext;
    };
    ASSERT_TRUE(stream.until(next_available));
    // The first player's home has now been answered or dropped; one more
    // refresh of the next player's comes after it.
    auto old_home_over = [&] {
        auto log = json::parse_tree(standin_.log());
        for (const auto& entry : log->as_array())
            if (entry.find("path")->as_string() == "/v1/social/home")
                return entry.find("completed")->as_bool() || entry.find("disconnected")->as_bool();
        return false;
    };
    for (auto end = std::chrono::steady_clock::now() + 10s; !old_home_over() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(50ms);
    const auto before = stream.snapshots().size();
    EXPECT_EQ(state_of(social(std::string(kNext))), "social_reply");
    ASSERT_TRUE(stream.until(next_available, before));

    // From the sign-out on, nothing of the first player's.
    const auto all = stream.snapshots();
    auto is_first = [](const json::Value& s) {
        const auto* player = s.find("playerId");
        return player && player->kind() == json::Kind::string && player->as_string() == kPlayer;
    };
    std::size_t from = 0;
    while (from < all.size() && !is_first(all[from])) ++from;
    while (from < all.size() && SocialStream::availability(all[from]) != "signed_out") ++from;
    ASSERT_LT(from, all.size());
    for (std::size_t i = from; i < all.size(); ++i) {
        const auto* player = all[i].find("playerId");
        if (player && !player->is_null()) {
            EXPECT_EQ(player->as_string(), kNext) << json::to_text(all[i]);
        }
    }
    for (const auto& snapshot : all)
        for (const auto& id : ids(*snapshot.find("friends"))) EXPECT_NE(id, "late") << json::to_text(snapshot);
    ASSERT_EQ(ids(*all.back().find("friends")), (std::vector<std::string>{"n-1"}));

    // The next player's homes were read with a token of their own, and the
    // first player's was asked for once only.
    const auto tokens = home_tokens(standin_);
    const std::string next_token = tokens.back();
    ASSERT_FALSE(next_token.empty());
    std::size_t first_player = 0;
    for (const auto& token : tokens) {
        EXPECT_FALSE(token.empty());
        first_player += token != next_token;
    }
    EXPECT_EQ(first_player, 1u);
    EXPECT_GE(tokens.size() - first_player, 2u);
}

// Test builds take the stand-in's scale for every social wait: the 60 s
// refresh timer comes round in 3 s.
TEST(SocialDaemonTimings, TheStandInsScaleShortensTheRefreshInterval) {
    PlatformStandIn standin({"--social-time-scale", "0.05"});
    TempDir home;
    testing::LiveDaemon daemon(standin, home.path() / "data");
    daemon.seed_session();
    ASSERT_TRUE(daemon.start_signed_in());
    auto homes = [&] {
        std::size_t n = 0;
        auto log = json::parse_tree(standin.log());
        if (!log || log->kind() != json::Kind::array) return n;
        for (const auto& entry : log->as_array()) {
            const auto* path = entry.find("path");
            n += path && path->kind() == json::Kind::string && path->as_string() == "/v1/social/home";
        }
        return n;
    };
    const auto start = std::chrono::steady_clock::now();
    while (homes() < 3 && std::chrono::steady_clock::now() - start < 15s) std::this_thread::sleep_for(100ms);
    EXPECT_GE(homes(), 3u);
}

}  // namespace
}  // namespace vantor
