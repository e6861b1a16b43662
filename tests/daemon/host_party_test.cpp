// A hosted game's party operations through the real daemon, signed in on
// the stand-in: a Python game on its socket reads its party, writes the
// party's data and its own, meets a stale version and a refused key, and
// asks for party screens that the daemon shows as the social service's
// sheets on an open social_watch stream; every answer read by protoc.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "json/value.h"
#include "tests/support/harness_control.h"
#include "tests/support/hosted_asker.h"
#include "tests/support/live_daemon.h"
#include "tests/support/peer_script.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LiveDaemon;

// One party operation as the game sends it.
std::string party_request(const std::string& name, const std::string& type, const std::string& text,
                          const std::string& key) {
    return testing::operation_request(name, type, text, key, "requests.proto");
}

class HostParty : public ::testing::Test {
protected:
    void SetUp() override {
        player_ = daemon_.seed_session().user_id;
        // The social service comes up available, so a sheet can be shown.
        standin_.call("POST", "/social/model", R"({"playerId":")" + player_ + R"("})");
        ASSERT_TRUE(daemon_.start_signed_in());
        daemon_.watch_library();
    }

    // The answer's status line and its body as protoc reads `message`.
    std::string decoded(const std::string& answer, const std::string& message) {
        const std::string file = message == "HostProblem"         ? "problem.proto"
                                 : message == "GamePartySnapshot" ? "party.proto"
                                                                  : "host.proto";
        return testing::status_and_body(data_ / "answer.bin", answer, message, file);
    }
    json::Value social(const std::string& action) {
        return daemon_.request(R"({"social":{"player_id":")" + player_ + R"(","action":)" + action + "}}");
    }

    testing::PlatformStandIn standin_;
    testing::TempDir home_;
    fs::path data_ = home_.path() / "data";
    LiveDaemon daemon_{standin_, data_};
    std::string player_;
};

TEST_F(HostParty, AGameReadsAndWritesItsPartyAndAsksForItsScreens) {
    const std::string game = "game_party";
    standin_.call("POST", "/party/model", R"({"gameId":")" + game + R"(","fixture":"two"})");
    const std::vector<std::string> requests = {
        party_request("party_snapshot", "", "", "k-0"),
        party_request("party_set_data", "PartyDataRequest", R"(key: "mode" value: "casual" expected_version: 4)",
                      "k-1"),
        party_request("party_set_member_data", "PartyDataRequest", R"(key: "role" value: "" expected_version: 5)",
                      "k-2"),
        party_request("party_set_data", "PartyDataRequest", R"(key: "mode" value: "x" expected_version: 5)", "k-3"),
        party_request("party_set_data", "PartyDataRequest", R"(key: "Mode" value: "x" expected_version: 6)", "k-4"),
        party_request("present_party_ui", "PartyUiRequest", "kind: PARTY_UI_KIND_PROFILE", "k-5"),
        party_request("present_party_ui", "PartyUiRequest", "kind: PARTY_UI_KIND_INVITE", "k-6"),
        party_request("party_snapshot", "", "", "k-7"),
    };
    testing::SnapshotStream stream(daemon_, "social_watch", "social");
    auto played =
        std::async(std::launch::async, [&] { return testing::play_asker(standin_, daemon_, data_, game, requests); });

    // The invitation sheet the game asked for is shown; the player's party
    // changes under it.
    const auto shown = stream.until(
        [](const json::Value& s) {
            const json::Value* p = s.find("presentation");
            return p != nullptr && !p->is_null();
        },
        30s);
    ASSERT_TRUE(shown);
    const json::Value& presentation = *shown->find("presentation");
    EXPECT_EQ(LiveDaemon::text_of(&presentation, "gameId"), game);
    EXPECT_EQ(LiveDaemon::text_of(&presentation, "sheet"), "invite_friends");
    standin_.call("POST", "/party/model", R"({"gameId":")" + game + R"(","fixture":"foreign"})");
    const std::string id = presentation.find("requestId")->as_string();
    social(R"({"kind":"party_presented","requestId":")" + id + R"(","presented":true})");

    const auto got = played.get();
    ASSERT_EQ(got.size(), requests.size());
    EXPECT_EQ(decoded(got[0], "GamePartySnapshot"),
              "HTTP/1.1 200 OK\nin_party: true\nversion: 4\nmember_limit: 4\nmembers {\n  user_id: \"" + player_ +
                  "\"\n  display_name: \"Me\"\n  is_leader: true\n  in_game: true\n  data {\n    key: \"role\"\n"
                  "    value: \"tank\"\n  }\n}\nmembers {\n  user_id: \"usr_friend\"\n"
                  "  display_name: \"\\303\\234n\\303\\257code Friend\"\n}\ndata {\n  key: \"mode\"\n"
                  "  value: \"ranked\"\n}\nsearch {\n  queue: \"duo-ranked\"\n}");
    // Each write is answered with the party after it.
    const std::string written = decoded(got[1], "GamePartySnapshot");
    EXPECT_TRUE(written.starts_with("HTTP/1.1 200 OK\nin_party: true\nversion: 5\n")) << written;
    EXPECT_NE(written.find("data {\n  key: \"mode\"\n  value: \"casual\"\n}"), std::string::npos) << written;
    const std::string member = decoded(got[2], "GamePartySnapshot");
    EXPECT_TRUE(member.starts_with("HTTP/1.1 200 OK\nin_party: true\nversion: 6\n")) << member;
    EXPECT_EQ(member.find("tank"), std::string::npos) << member;
    const std::string stale = decoded(got[3], "HostProblem");
    EXPECT_TRUE(stale.starts_with("HTTP/1.1 409 ")) << stale;
    EXPECT_NE(stale.find("\ncode: \"version_conflict\"\n"), std::string::npos) << stale;
    EXPECT_EQ(decoded(got[4], "HostProblem"),
              "HTTP/1.1 400 Bad Request\ncode: \"invalid_request\"\nmessage: \"party request is invalid\"");
    EXPECT_EQ(decoded(got[5], "HostProblem"),
              "HTTP/1.1 400 Bad Request\ncode: \"invalid_request\"\nmessage: \"party request is invalid\"");
    EXPECT_EQ(decoded(got[6], "PartyUiResult"), "HTTP/1.1 200 OK\npresented: true");
    // A party without the player is not handed on.
    EXPECT_EQ(decoded(got[7], "HostProblem"),
              "HTTP/1.1 502 Bad Gateway\ncode: \"upstream_invalid\"\nmessage: \"party snapshot was invalid\"");

    // What reached the platform: the three writes on the game's paths with
    // their keys; the refused key never left the host.
    auto model = json::parse_content(standin_.call("GET", "/party/model?gameId=" + game, ""));
    ASSERT_TRUE(model);
    std::vector<std::string> writes;
    for (const auto& w : model->find("writes")->as_array())
        writes.push_back(w.find("path")->as_string() + " " + w.find("key")->as_string() + " " +
                         w.find("value")->as_string() + " " + json::to_text(*w.find("expectedVersion")));
    EXPECT_EQ(writes, (std::vector<std::string>{
                          "/v1/games/game_party/party/data/mode k-1 casual 4",
                          "/v1/games/game_party/party/members/me/data/role k-2  5",
                          "/v1/games/game_party/party/data/mode k-3 x 5",
                      }));
}

// Without a social_watch client nothing can be shown: the daemon's
// presenter answers at once that the screen was not presented.
TEST_F(HostParty, AScreenNobodyCanSeeIsNotPresented) {
    const std::string game = "game_party_unseen";
    const auto got =
        testing::play_asker(standin_, daemon_, data_, game,
                            {party_request("present_party_ui", "PartyUiRequest", "kind: PARTY_UI_KIND_MANAGE", "k-1")});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(decoded(got[0], "PartyUiResult"), "HTTP/1.1 200 OK\n");
}

}  // namespace
}  // namespace vantor
