// The rival actions of the real daemon on the stand-in's rivals: the three
// lists paged side by side and ordered, a failing list failing them all,
// requests with their bodies and keys, answers, the end of a rivalry and a
// comparison whose numbers keep their text.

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
#include "tests/support/social_requests.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using namespace std::chrono_literals;
using testing::PlatformStandIn;
using testing::TempDir;
using testing::until;

std::string rival(const std::string& id, const std::string& name, const std::string& extra = "") {
    return R"({"playerId":")" + id + R"(","displayName":")" + name + '"' + extra + "}";
}

class SocialRivals : public ::testing::Test {
protected:
    PlatformStandIn standin_{{"--social-time-scale", "0.1"}};
    TempDir home_;
    std::optional<testing::LiveDaemon> daemon_;

    void SetUp() override {
        daemon_.emplace(standin_, home_.path() / "data");
        // 51 rivals: the list takes a second page.
        std::string rivals = rival("p9", "beta") + "," + rival("p8", "Alpha");
        for (int i = 0; i < 49; ++i) rivals += "," + rival("x" + std::to_string(100 + i), "Zed");
        standin_.call("POST", "/social/model",
                      R"({"playerId":"usr_local_player",
            "players":{"p1":{"displayName":"One"},"p2":{"displayName":"Two"},"p3":{"displayName":"Three"}},
            "games":["game:alpha-1"],
            "rivals":[)" + rivals +
                          R"(],
            "rivalsIncoming":[)" +
                          rival("p4", "Four") + "," + rival("p5", "Five", R"(,"updatedAt":"2026-02-01T00:00:00Z")") +
                          "," + rival("p6", "Six", R"(,"updatedAt":"2026-03-01T00:00:00Z")") + R"(],
            "rivalsOutgoing":[)" +
                          rival("p2", "Two") + R"(],
            "comparisons":{
              "p8":{"rival":{"playerId":"p8","displayName":"Alpha"},"since":"2026-01-01T00:00:00Z",
                    "passportStamps":{"you":3,"rival":5},
                    "games":[{"gameId":"game:alpha-1","title":"Alpha One","slug":"alpha-one",
                              "you":{"playtimeSeconds":3600},
                              "rankings":[{"rankingId":"elo","you":{"rating":1520.75,"games":12,"position":3,"players":40},
                                           "rival":{"rating":1400,"games":9,"position":0,"players":40}},
                                          {"rankingId":"gone","you":{"rating":"high","games":1,"position":1,"players":1}}]},
                             {"gameId":"-bad","title":"Dropped"}]},
              "p9":{"rival":{"playerId":"p9","displayName":"beta"}}}})");
        daemon_->seed_session();
        ASSERT_TRUE(daemon_->start_signed_in()) << "never signed in";
        ASSERT_TRUE(until([&] { return availability() == "available"; }, 20s)) << availability();
    }
    void TearDown() override { daemon_.reset(); }

    std::string availability() {
        auto answer = daemon_->request(R"("social_watch")");
        const auto* social = answer.kind() == json::Kind::object ? answer.find("social") : nullptr;
        return social ? social->find("availability")->as_string() : "";
    }
    std::pair<std::string, json::Value> act(const std::string& action) {
        return testing::social_act(*daemon_, "usr_local_player", action);
    }
    // The logged requests under the path (a prefix), from now on.
    std::vector<json::Value> logged(const std::string& prefix) {
        std::vector<json::Value> out;
        auto log = json::parse_tree(standin_.log());
        for (auto& entry : log->as_array())
            if (entry.find("path")->as_string().starts_with(prefix)) out.push_back(entry);
        return out;
    }
    static std::string header(const json::Value& entry, const std::string& name) {
        for (const auto& pair : entry.find("headers")->as_array())
            if (pair.as_array()[0].as_string() == name) return pair.as_array()[1].as_string();
        return "";
    }
    static std::string body(const json::Value& entry) {
        const std::string hex = entry.find("body_hex")->as_string();
        std::string out;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return out;
    }
    static std::vector<std::string> ids(const json::Value& list) {
        std::vector<std::string> out;
        for (const auto& entry : list.as_array()) out.push_back(entry.find("player")->find("id")->as_string());
        return out;
    }
};

TEST_F(SocialRivals, ThreeListsPagedSideBySideThenOrdered) {
    standin_.reset();
    auto [kind, answer] = act(R"({"kind":"rivals"})");
    ASSERT_EQ(kind, "rivals") << json::to_text(answer);
    const auto& reply = *answer.find("reply");
    std::vector<std::string> keys;
    for (const auto& member : reply.as_object()) keys.push_back(member.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "rivals", "incoming", "outgoing"}));
    const auto rivals = ids(*reply.find("rivals"));
    ASSERT_EQ(rivals.size(), 51u);
    EXPECT_EQ(rivals[0], "p8");  // Alpha before beta, whatever the case
    EXPECT_EQ(rivals[1], "p9");
    EXPECT_EQ(ids(*reply.find("incoming")), (std::vector<std::string>{"p6", "p5", "p4"}));
    EXPECT_EQ(ids(*reply.find("outgoing")), (std::vector<std::string>{"p2"}));

    std::vector<std::string> queries;
    for (const auto& entry : logged("/v1/social/rival")) queries.push_back(entry.find("query")->as_string());
    std::sort(queries.begin(), queries.end());
    EXPECT_EQ(queries, (std::vector<std::string>{"direction=incoming&limit=50", "direction=outgoing&limit=50",
                                                 "limit=50", "limit=50&cursor=o50"}));
}

TEST_F(SocialRivals, OneFailingListFailsThemAll) {
    const char* cases[][2] = {
        {R"({"path":"/v1/social/rivals","status":429,"body":"{\"error\":{\"code\":\"rate_limited\"}}"})",
         "rate_limited"},
        {R"({"path":"/v1/social/rival-requests","status":503,"body":"{}"})", "unavailable"},
        {R"({"path":"/v1/social/rival-requests","status":200,"body":"{\"items\":3}"})", "invalid_response"},
    };
    for (const auto& [script, problem] : cases) {
        standin_.script(script);
        auto [kind, answer] = act(R"({"kind":"rivals"})");
        EXPECT_EQ(kind, problem) << script;
        EXPECT_EQ(answer.find("reply"), nullptr);
    }
}

TEST_F(SocialRivals, RequestsWithTheirBodiesAndKeys) {
    standin_.reset();
    EXPECT_EQ(act(R"({"kind":"request_rival","playerId":"usr_local_player"})").first, "invalid_request");
    EXPECT_EQ(act(R"({"kind":"request_rival","playerId":"p3","gameId":"-alpha"})").first, "invalid_request");
    EXPECT_EQ(act(R"({"kind":"request_rival","playerId":"a/b"})").first, "invalid_request");
    EXPECT_TRUE(logged("/v1/social/rival-requests").empty());

    EXPECT_EQ(act(R"({"kind":"request_rival","playerId":"p1"})").first, "done");
    EXPECT_EQ(act(R"({"kind":"request_rival","playerId":"p3","gameId":"game:alpha-1"})").first, "done");
    EXPECT_EQ(act(R"({"kind":"request_rival","playerId":"p2"})").first, "conflict");  // already asked
    EXPECT_EQ(act(R"({"kind":"request_rival","playerId":"p1","gameId":"game:beta"})").first, "game_not_found");
    auto sent = logged("/v1/social/rival-requests");
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(body(sent[0]), R"({"playerId":"p1"})");
    EXPECT_EQ(body(sent[1]), R"({"gameId":"game:alpha-1","playerId":"p3"})");
    EXPECT_EQ(header(sent[0], "Idempotency-Key").size(), 36u);
    EXPECT_NE(header(sent[0], "Idempotency-Key"), header(sent[1], "Idempotency-Key"));
    for (const auto& entry : sent) EXPECT_EQ(header(entry, "If-Match"), "");

    // A transient failure keeps the key for the same change; the final
    // outcome forgets it.
    standin_.reset();
    standin_.script(R"({"path":"/v1/social/rival-requests/p4/accept","status":503,"body":"{}"})");
    EXPECT_EQ(act(R"({"kind":"answer_rival_request","playerId":"p4","answer":"accept"})").first, "unavailable");
    EXPECT_EQ(act(R"({"kind":"answer_rival_request","playerId":"p4","answer":"accept"})").first, "done");
    EXPECT_EQ(act(R"({"kind":"answer_rival_request","playerId":"p4","answer":"accept"})").first, "not_found");
    auto answers = logged("/v1/social/rival-requests/p4/accept");
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(header(answers[0], "Idempotency-Key"), header(answers[1], "Idempotency-Key"));
    EXPECT_NE(header(answers[1], "Idempotency-Key"), header(answers[2], "Idempotency-Key"));

    standin_.reset();
    EXPECT_EQ(act(R"({"kind":"answer_rival_request","playerId":"p2","answer":"cancel"})").first, "done");
    EXPECT_EQ(act(R"({"kind":"end_rivalry","playerId":"p8"})").first, "done");
    EXPECT_EQ(act(R"({"kind":"end_rivalry","playerId":"p8"})").first, "not_found");
    auto cancel = logged("/v1/social/rival-requests/p2/cancel");
    ASSERT_EQ(cancel.size(), 1u);
    EXPECT_EQ(cancel[0].find("method")->as_string(), "POST");
    EXPECT_EQ(body(cancel[0]), "");
    auto ended = logged("/v1/social/rivals/p8");
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].find("method")->as_string(), "DELETE");

    // The model now: p4 a rival, p8 not, p1 and p3 asked, p2 withdrawn.
    auto [kind, lists] = act(R"({"kind":"rivals"})");
    ASSERT_EQ(kind, "rivals");
    const auto rivals = ids(*lists.find("reply")->find("rivals"));
    EXPECT_EQ(rivals[0], "p9");
    EXPECT_EQ(std::count(rivals.begin(), rivals.end(), "p4"), 1);
    EXPECT_EQ(std::count(rivals.begin(), rivals.end(), "p8"), 0);
    auto outgoing = ids(*lists.find("reply")->find("outgoing"));
    std::sort(outgoing.begin(), outgoing.end());
    EXPECT_EQ(outgoing, (std::vector<std::string>{"p1", "p3"}));
}

TEST_F(SocialRivals, AComparisonKeepsItsNumbersText) {
    auto [kind, answer] = act(R"({"kind":"compare_rival","playerId":"p8"})");
    ASSERT_EQ(kind, "comparison") << json::to_text(answer);
    const auto text = json::to_text(*answer.find("reply")->find("comparison"));
    EXPECT_NE(text.find(R"("rating":1520.75)"), std::string::npos) << text;
    const auto& comparison = *answer.find("reply")->find("comparison");
    const auto& games = comparison.find("games")->as_array();
    ASSERT_EQ(games.size(), 1u);  // "-bad" is no game id
    const auto& rankings = games[0].find("rankings")->as_array();
    ASSERT_EQ(rankings.size(), 1u);  // "gone" has no standing that reads
    EXPECT_TRUE(!rankings[0].find("rival") || rankings[0].find("rival")->is_null());  // position 0 drops it
    EXPECT_EQ(json::to_text(*comparison.find("passportStamps")), R"({"you":3,"rival":5})");

    EXPECT_EQ(act(R"({"kind":"compare_rival","playerId":"p9"})").first, "invalid_response");  // no games
    EXPECT_EQ(act(R"({"kind":"compare_rival","playerId":"p1"})").first, "not_found");
    standin_.reset();
    EXPECT_EQ(act(R"({"kind":"compare_rival","playerId":"a?b"})").first, "invalid_request");
    EXPECT_TRUE(logged("/v1/social/rivals/").empty());
}

}  // namespace
}  // namespace vantor
