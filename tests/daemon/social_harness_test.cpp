// A running game's consent prompts and party sheets through the daemon's
// start-up with one scripted game (the social harness), signed in on the
// stand-in, with a social_watch client open: what the game is told, what
// the snapshot shows and what reaches the platform.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "daemon/tests/library/release_fixtures.h"
#include "json/value.h"
#include "library/journal.h"
#include "tests/support/harness_control.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using namespace std::chrono_literals;
using testing::LiveDaemon;
using testing::PlatformStandIn;
using testing::TempDir;
using testing::text_or_null;

// The social snapshots of one open social_watch stream.
class SocialStream : public testing::SnapshotStream {
public:
    explicit SocialStream(LiveDaemon& daemon) : SnapshotStream(daemon, "social_watch", "social") {}
    // Empty until the first snapshot has come. The value is a copy, so it stays valid while the
    // stream goes on.
    std::optional<json::Value> last() {
        auto all = snapshots();
        if (all.empty()) return std::nullopt;
        return all.back();
    }
    // The first prompt shown with that problem ("null": none).
    std::optional<json::Value> consent_with(std::string_view problem) {
        auto shown = until([&](const json::Value& s) {
            const json::Value* c = s.find("consent");
            return c && !c->is_null() && text_or_null(c->find("problem")) == problem;
        });
        if (!shown) return std::nullopt;
        return *shown->find("consent");
    }
    // Whether the newest snapshot comes to have no such field within the limit.
    bool cleared(std::string_view field, std::chrono::milliseconds limit = 3s) {
        // Looks at the newest snapshot alone, since older ones may show the field null from before
        // the prompt. A snapshot without the field does not count as cleared. With a short limit,
        // a false result shows that the field was still up all that time.
        for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
            const auto newest = last();
            if (newest && newest->find(field) && newest->find(field)->is_null()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // Searches the whole history, so a prompt that came and went between two looks is still found.
    bool ever(std::string_view field) {
        for (const auto& s : snapshots())
            if (const json::Value* v = s.find(field); v && !v->is_null()) return true;
        return false;
    }
};

// Members without braces, for consent() to place inside its command. The build is the one record()
// uses by default, and the tests look for the same values in the headers of the PUT.
constexpr std::string_view kIdentity =
    R"("game":"game_1","build":"bld_7","release":"rel_3","platform":"windows","name":"Game One")";

class SocialHarnessTest : public ::testing::Test {
protected:
    // The order matters. The port file's name is in the environment before the daemon starts, the
    // seeded session gives the player id that the model and before_start need, and both have their
    // data in place before the daemon signs in.
    void SetUp() override {
        ::setenv("VANTOR_HARNESS_PORT_FILE", port_file().c_str(), 1);
        player_ = daemon_.seed_session().user_id;
        before_start();
        standin_.call("POST", "/social/model",
                      R"({"playerId":")" + player_ +
                          R"(","friends":[{"playerId":"usr_friend","displayName":"Friend"}],)"
                          R"("blocks":[{"playerId":"usr_blocked","displayName":"Blocked"}]})");
        ASSERT_TRUE(daemon_.start_signed_in());
        // Waits at least 20 s before giving up; the assertion below then reads once more and shows
        // the value it got. Each read opens a social_watch stream, which the daemon may count for
        // a while longer.
        for (int i = 0; i < 1000 && availability() != "available"; ++i) std::this_thread::sleep_for(20ms);
        ASSERT_EQ(availability(), "available");
    }
    // The variable belongs to the whole test process and would otherwise reach the next test's
    // daemon with a path in a directory that is gone.
    void TearDown() override { ::unsetenv("VANTOR_HARNESS_PORT_FILE"); }
    // Runs when player_ is known and the daemon is not yet started, the moment to put files into
    // its data directory.
    virtual void before_start() {}

    std::filesystem::path port_file() const { return dir_.path() / "harness-port"; }
    // An empty string means that the answer held no social snapshot, which the wait in SetUp
    // treats like any other state that is not available.
    std::string availability() {
        auto answer = daemon_.request(R"("social_watch")");
        const auto* social = answer.kind() == json::Kind::object ? answer.find("social") : nullptr;
        return social ? social->find("availability")->as_string() : "";
    }

    // Blocks until the request has ended, which is why consent() and sheet() call it on a thread
    // of their own.
    json::Value control(const std::string& line) { return testing::harness_control(port_file(), line); }
    // The game's consent request, answered when it ends.
    std::future<std::string> consent(const std::string& permissions, int deadline_ms = 20'000) {
        // The permissions go in as JSON text, so the caller passes a whole array such as
        // ["game.chat.send"].
        const std::string line = R"({"op":"consent",)" + std::string(kIdentity) + R"(,"permissions":)" + permissions +
                                 R"(,"deadlineMs":)" + std::to_string(deadline_ms) + "}";
        // The future of std::async waits for its thread when destroyed. A test that fails early
        // therefore stays until its request ends, and the fixture captured here outlives the
        // thread.
        return std::async(std::launch::async, [this, line] {
            const auto answer = control(line);
            // An answer such as signed_out carries no outcome; it is printed because the caller's
            // comparison would not show the reason.
            if (!answer.find("outcome")) std::fprintf(stderr, "harness: %s\n", json::to_text(answer).c_str());
            return text_or_null(answer.find("outcome"));
        });
    }
    // The members name the sheet and, where wanted, the userId. The result is the boolean as text,
    // "true" or "false".
    std::future<std::string> sheet(const std::string& members, int deadline_ms = 20'000) {
        const std::string line =
            R"({"op":"sheet","game":"game_1",)" + members + R"(,"deadlineMs":)" + std::to_string(deadline_ms) + "}";
        return std::async(std::launch::async, [this, line] { return text_or_null(control(line).find("presented")); });
    }
    // The build's record: each permission declared and described, in the given state.
    void record(const std::vector<std::pair<std::string, std::string>>& states, int revision,
                std::string_view build = "bld_7") {
        // Two lists built in step: the state of each permission, and the catalog that gives it a
        // title and a description.
        std::string permissions, catalog;
        for (const auto& [name, state] : states) {
            // The comma operator puts both separators under the one if: two states give one comma
            // in each list, and a single state gives none.
            if (!permissions.empty()) permissions += ",", catalog += ",";
            permissions += R"({"permission":")" + name + R"(","declared":true,"state":")" + state + R"("})";
            catalog += R"({"id":")" + name + R"(","title":" T )" + name + R"(","description":"D"})";
        }
        // The revision given here is the one a later decision must name. A second call with a
        // higher one plays a change made elsewhere while a prompt is open.
        standin_.call("POST", "/permissions/record",
                      R"({"playerId":")" + player_ + R"(","gameId":"game_1","record":{"gameId":"game_1","buildId":")" +
                          std::string(build) + R"(","revision":)" + std::to_string(revision) + R"(,"permissions":[)" +
                          permissions + R"(],"catalog":[)" + catalog + "]}}");
    }
    // Gives the reply's kind or the problem as one word, with the whole answer for closer looks.
    // An answer that is not an object leaves the word empty.
    std::pair<std::string, json::Value> act(const std::string& action) {
        auto answer = daemon_.request(R"({"social":{"player_id":")" + player_ + R"(","action":)" + action + "}}");
        std::string kind;
        if (answer.kind() == json::Kind::object) {
            if (const auto* reply = answer.find("reply")) kind = reply->find("kind")->as_string();
            if (const auto* problem = answer.find("problem")) kind = problem->as_string();
        }
        return {kind, answer};
    }
    std::string decide(const std::string& request_id, std::string_view decision) {
        return act(R"({"kind":"decide_consent","requestId":")" + request_id + R"(","decision":")" +
                   std::string(decision) + R"("})")
            .first;
    }
    // The stand-in's requests of that method to the game's permission record.
    std::vector<json::Value> sent(std::string_view method, std::string_view game = "game_1") {
        // The path is compared whole, so requests for another game are not counted. A log that
        // cannot be read counts as no requests.
        std::vector<json::Value> out;
        const auto log = json::parse_tree(standin_.log());
        if (!log || log->kind() != json::Kind::array) return out;
        for (const auto& entry : log->as_array())
            if (text_or_null(entry.find("method")) == method &&
                text_or_null(entry.find("path")) == "/v1/me/game-permissions/" + std::string(game))
                out.push_back(entry);
        return out;
    }
    // Until the daemon has let go of every social_watch stream, the ones of
    // SetUp's availability reads among them, which it does as it notices
    // their end: a probe game's consent reaches the platform only while a
    // stream is still counted.
    void until_no_stream_is_open() {
        // A game of its own, so that the probes add nothing to the requests the tests count for
        // game_1.
        const std::string probe = R"({"op":"consent","game":"game_probe","build":"bld_7","release":"rel_3",)"
                                  R"("platform":"windows","name":"Probe","permissions":["social.friends.read"]})";
        for (int i = 0; i < 200; ++i) {
            // The probe has ended when control returns, so the counts can be compared at once. If
            // they rise, say from 2 to 3, a stream was still counted and the loop tries again; if
            // they are equal, none was.
            const auto before = sent("GET", "game_probe").size();
            control(probe);
            if (sent("GET", "game_probe").size() == before) return;
            std::this_thread::sleep_for(20ms);
        }
        // Reported without ending the test, since a failure raised in a helper cannot return from
        // the test's body anyway.
        ADD_FAILURE() << "a social_watch stream stays open";
    }
    // The name must match in case too. A missing header reads "none", which fails the checks for a
    // value or for 36 characters.
    static std::string header(const json::Value& entry, std::string_view name) {
        for (const auto& pair : entry.find("headers")->as_array())
            if (pair.as_array()[0].as_string() == name) return pair.as_array()[1].as_string();
        return "none";
    }
    // The log keeps bodies as hexadecimal, two digits a byte: "7b7d" becomes "{}".
    static std::string body(const json::Value& entry) {
        const std::string hex = entry.find("body_hex")->as_string();
        std::string out;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return out;
    }

    // The daemon is declared after the platform and the directory it is built from. Members are
    // destroyed in reverse, so it goes first, while both still exist.
    PlatformStandIn standin_;
    TempDir dir_;
    LiveDaemon daemon_{standin_, dir_.path() / "data"};
    std::string player_;
};

// A missing field and a null one both mean that no prompt is shown.
bool stream_shows_consent(const json::Value& s) {
    const json::Value* c = s.find("consent");
    return c && !c->is_null();
}

// The order counts: the decisions in the PUT are expected in the order in which the game asked.
const std::string kThree = R"(["social.friends.read","social.messages.read","game.chat.send"])";

// Two ways to end without a prompt. With nobody watching the game hears unavailable and the
// platform is not asked; with everything granted it hears presented after a single read.
TEST_F(SocialHarnessTest, NoWatcherIsUnavailableAndAllGrantedIsPresentedWithoutAPrompt) {
    record({{"social.friends.read", "granted"}}, 2);
    // The streams left by SetUp would count as watchers, and the consent below would then read the
    // record.
    until_no_stream_is_open();
    EXPECT_EQ(consent(R"(["social.friends.read"])").get(), "unavailable");
    EXPECT_TRUE(sent("GET").empty());
    SocialStream stream(daemon_);
    // Waits for a first snapshot, which shows that the stream is open before the game asks again.
    ASSERT_TRUE(stream.until([](const json::Value&) { return true; }));
    EXPECT_EQ(consent(R"(["social.friends.read"])").get(), "presented");
    EXPECT_EQ(sent("GET").size(), 1u);
    // A build id the HTTP client refuses as a header value: nothing is sent.
    const auto refused = control(R"({"op":"consent","game":"game_1","build":"bld\u0001","release":"rel_3",)"
                                 R"("platform":"windows","name":"Game One","permissions":["social.friends.read"]})");
    // The escaped control character is part of the build id by the time the request is made. The
    // count of reads staying at 1 shows that it stopped before the platform.
    EXPECT_EQ(text_or_null(refused.find("outcome")), "unavailable");
    EXPECT_EQ(sent("GET").size(), 1u);
    EXPECT_FALSE(stream.ever("consent"));
}

TEST_F(SocialHarnessTest, AllowSendsOnePutWithTheIdentityAndTheRevision) {
    // Missing, denied and revoked are all asked for again, so the prompt lists three permissions.
    record({{"social.friends.read", "missing"}, {"social.messages.read", "denied"}, {"game.chat.send", "revoked"}}, 7);
    // The stream has to be open before the game asks, as a consent without a watcher ends at once
    // as unavailable.
    SocialStream stream(daemon_);
    auto outcome = consent(kThree);
    const auto shown = stream.consent_with("null");
    ASSERT_TRUE(shown);
    EXPECT_EQ(text_or_null(shown->find("gameName")), "Game One");
    EXPECT_EQ(shown->find("permissions")->as_array().size(), 3u);
    EXPECT_EQ(text_or_null(shown->find("microphone")), "false");
    const std::string id = shown->find("requestId")->as_string();
    // A decision for an unknown id leaves the open prompt alone: the right id still works on the
    // next line.
    EXPECT_EQ(decide("req-never-issued", "allow"), "not_found");
    EXPECT_EQ(decide(id, "allow"), "done");
    // The game learns that the prompt was answered and not how: a decline gives presented as well,
    // while a dismissal gives dismissed.
    EXPECT_EQ(outcome.get(), "presented");
    const auto puts = sent("PUT");
    ASSERT_EQ(puts.size(), 1u);
    // The whole body is compared: one decision for each permission shown, and revision 7 as the
    // record had it when the prompt was made.
    EXPECT_EQ(body(puts[0]), R"({"decisions":[{"permission":"social.friends.read","state":"granted"},)"
                             R"({"permission":"social.messages.read","state":"granted"},)"
                             R"({"permission":"game.chat.send","state":"granted"}],"expectedRevision":7})");
    EXPECT_EQ(header(puts[0], "X-Vantor-Platform"), "windows");
    EXPECT_EQ(header(puts[0], "X-Vantor-Release-ID"), "rel_3");
    EXPECT_EQ(header(puts[0], "X-Vantor-Build-ID"), "bld_7");
    EXPECT_EQ(header(puts[0], "Idempotency-Key").size(), 36u);
    EXPECT_TRUE(stream.cleared("consent"));
    // Answered once: the same decision again finds nothing.
    EXPECT_EQ(decide(id, "allow"), "not_found");
}

// One prompt goes through three decisions: the first meets a 503, the second a record that has
// changed, and the third is accepted. The game waits on the same request throughout.
TEST_F(SocialHarnessTest, UnavailableKeepsThePromptAndItsKeyAndAConflictRefreshesIt) {
    record({{"social.friends.read", "missing"}, {"game.chat.send", "missing"}}, 4);
    SocialStream stream(daemon_);
    auto outcome = consent(R"(["social.friends.read","game.chat.send"])");
    const auto shown = stream.consent_with("null");
    ASSERT_TRUE(shown);
    const std::string id = shown->find("requestId")->as_string();

    standin_.script(R"({"path":"/v1/me/game-permissions/game_1","status":503,"times":1,)"
                    R"("body":"{\"error\":{\"code\":\"unavailable\"}}"})");
    // The player can try again after this, so the prompt stays up under the same id and the game
    // is not answered yet.
    EXPECT_EQ(decide(id, "allow"), "unavailable");
    ASSERT_TRUE(stream.consent_with("unavailable"));
    // Meanwhile another device decided one of them: the record moved on.
    record({{"social.friends.read", "granted"}, {"game.chat.send", "missing"}}, 5);
    // The prompt was read at revision 4 and the record is now at 5, so the repeated change is
    // refused.
    EXPECT_EQ(decide(id, "allow"), "conflict");
    const auto refreshed = stream.consent_with("conflict");
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(text_or_null(refreshed->find("requestId")), id);
    // The refreshed prompt leaves out social.friends.read, granted in the meantime, and asks for
    // the one still missing.
    ASSERT_EQ(refreshed->find("permissions")->as_array().size(), 1u);
    EXPECT_EQ(text_or_null(refreshed->find("permissions")->as_array()[0].find("id")), "game.chat.send");
    EXPECT_EQ(decide(id, "decline"), "done");
    EXPECT_EQ(outcome.get(), "presented");

    // The log now holds the 503, the conflict and the accepted change. The last names revision 5
    // and denies only what the refreshed prompt showed.
    const auto puts = sent("PUT");
    ASSERT_EQ(puts.size(), 3u);
    // The repeat after a lost answer is the same change; after the conflict it is a new one.
    EXPECT_EQ(header(puts[0], "Idempotency-Key"), header(puts[1], "Idempotency-Key"));
    EXPECT_NE(header(puts[1], "Idempotency-Key"), header(puts[2], "Idempotency-Key"));
    EXPECT_EQ(body(puts[2]),
              R"({"decisions":[{"permission":"game.chat.send","state":"denied"}],"expectedRevision":5})");
}

// The same prompt ended in two ways: the deadline tells the game dismissed, the closing of its
// session unavailable. Both clear the prompt from the snapshot.
TEST_F(SocialHarnessTest, TheDeadlineDismissesAndTheGameClosingWithdraws) {
    record({{"social.friends.read", "missing"}}, 1);
    SocialStream stream(daemon_);
    auto timed = consent(R"(["social.friends.read"])", 1500);
    const auto first = stream.consent_with("null");
    ASSERT_TRUE(first);
    EXPECT_EQ(timed.get(), "dismissed");
    EXPECT_TRUE(stream.cleared("consent"));

    auto closed = consent(R"(["social.friends.read"])");
    const std::string first_id = first->find("requestId")->as_string();
    // The stream's history still holds the first prompt, so the second is known by its different
    // request id.
    ASSERT_TRUE(stream.until([&](const json::Value& s) {
        return stream_shows_consent(s) && s.find("consent")->find("requestId")->as_string() != first_id;
    }));
    // A second game's request while one is pending is refused at once.
    EXPECT_EQ(consent(R"(["game.chat.send"])").get(), "unavailable");
    // The refused request must not take the pending prompt with it, so this watches for 300 ms
    // that it stays.
    EXPECT_FALSE(stream.cleared("consent", 300ms));
    control(R"({"op":"close"})");
    EXPECT_EQ(closed.get(), "unavailable");
    EXPECT_TRUE(stream.cleared("consent"));
}

TEST_F(SocialHarnessTest, SignOutDuringTheReadPublishesNothing) {
    record({{"social.friends.read", "missing"}}, 1);
    SocialStream stream(daemon_);
    // The answer is held for 1.5 s to leave time for the sign-out. Its permission is missing, so
    // it would lead to a prompt if the player were still signed in.
    standin_.script(
        R"({"path":"/v1/me/game-permissions/game_1","status":200,"times":1,"delay_ms":1500,)"
        R"("body":"{\"gameId\":\"game_1\",\"buildId\":\"bld_7\",\"revision\":1,\"permissions\":[{\"permission\":)"
        R"(\"social.friends.read\",\"declared\":true,\"state\":\"missing\"}],\"catalog\":[{\"id\":)"
        R"(\"social.friends.read\",\"title\":\"T\",\"description\":\"D\"}]}"})");
    auto outcome = consent(R"(["social.friends.read"])");
    // Signing out before the read has reached the platform would test another case, so this waits
    // for the request to appear in the log.
    for (int i = 0; i < 1000 && sent("GET").empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(sent("GET").size(), 1u);
    daemon_.request(R"("auth_logout")");
    EXPECT_EQ(outcome.get(), "unavailable");
    // The held read ends (answered, or let go by the daemon) before the look.
    bool read_ended = false;
    for (const auto end = std::chrono::steady_clock::now() + 10s; !read_ended;) {
        const auto reads = sent("GET");
        // Either end will do: the platform finished its answer, or the daemon dropped the
        // connection when the player signed out.
        read_ended =
            !reads.empty() && (reads[0].find("completed")->as_bool() || reads[0].find("disconnected")->as_bool());
        if (read_ended || std::chrono::steady_clock::now() > end) break;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(read_ended);
    EXPECT_FALSE(stream.ever("consent"));
}

// A sheet ends once, by the player's confirmation or at its deadline. The game gets true for the
// first and false for the second.
TEST_F(SocialHarnessTest, SheetsAreConfirmedOnceAndWithdrawnAtTheDeadline) {
    SocialStream stream(daemon_);
    auto confirmed = sheet(R"("sheet":"profile","userId":"usr_blocked")");
    const auto shown = stream.until([](const json::Value& s) { return !s.find("presentation")->is_null(); });
    ASSERT_TRUE(shown);
    const json::Value& presentation = *shown->find("presentation");
    EXPECT_EQ(text_or_null(presentation.find("sheet")), "profile");
    // The command carries only an id; the name comes from the list of blocked players set up in
    // the model.
    EXPECT_EQ(text_or_null(presentation.find("player")->find("displayName")), "Blocked");
    const std::string id = presentation.find("requestId")->as_string();
    const std::string confirm = R"({"kind":"party_presented","requestId":")" + id + R"(","presented":true})";
    EXPECT_EQ(act(confirm).first, "done");
    EXPECT_EQ(confirmed.get(), "true");
    // The confirmation used up the request, so the same id is no longer found.
    EXPECT_EQ(act(confirm).first, "not_found");

    // A chat with oneself opens without a person. Nobody confirms it, so it ends after 1.5 s.
    auto own = sheet(R"("sheet":"chat","userId":")" + player_ + "\"", 1500);
    // Matching the sheet's name passes over the profile sheet, which is still in the stream's
    // history.
    const auto chat = stream.until([](const json::Value& s) {
        const json::Value* p = s.find("presentation");
        return !p->is_null() && text_or_null(p->find("sheet")) == "chat";
    });
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->find("presentation")->find("player"), nullptr);
    EXPECT_EQ(own.get(), "false");
    EXPECT_TRUE(stream.cleared("presentation"));
}

TEST_F(SocialHarnessTest, AFullPartyOpensTheRoomAndABlockedPeerNoChatPerson) {
    // Two members with a limit of 2 make the party full, the case in which inviting friends has no
    // place left to offer.
    standin_.call("POST", "/social/update",
                  R"({"playerId":")" + player_ + R"(","party":{"id":"pt_1","leaderUserId":")" + player_ +
                      R"(","version":2,"memberLimit":2,"members":[{"userId":")" + player_ +
                      R"(","displayName":"Me","joinedOrder":1},{"userId":"usr_friend","displayName":"Friend",)"
                      R"("joinedOrder":2}]}})");
    SocialStream stream(daemon_);
    // The daemon takes over the changed party on refresh. The sheet is asked for only once the
    // snapshot shows it, as the choice between inviting and the room depends on it.
    EXPECT_EQ(act(R"({"kind":"refresh"})").first, "done");
    ASSERT_TRUE(stream.until([](const json::Value& s) { return !s.find("party")->is_null(); }));

    auto invite = sheet(R"("sheet":"invite_friends")");
    const auto room = stream.until([](const json::Value& s) { return !s.find("presentation")->is_null(); });
    ASSERT_TRUE(room);
    EXPECT_EQ(text_or_null(room->find("presentation")->find("sheet")), "room");
    EXPECT_EQ(text_or_null(room->find("presentation")->find("gameId")), "game_1");
    const std::string id = room->find("presentation")->find("requestId")->as_string();
    // Another game's sheet waits for none while one is up.
    EXPECT_EQ(sheet(R"("sheet":"friends")").get(), "false");
    // Reporting that the sheet was not shown also ends the request: the reply is done and the game
    // gets false.
    EXPECT_EQ(act(R"({"kind":"party_presented","requestId":")" + id + R"(","presented":false})").first, "done");
    EXPECT_EQ(invite.get(), "false");
    // A sheet asked for while another is up is refused, so the chat below has to wait for this.
    ASSERT_TRUE(stream.cleared("presentation"));

    auto chat = sheet(R"("sheet":"chat","userId":"usr_blocked")");
    const auto shown = stream.until([](const json::Value& s) {
        const json::Value* p = s.find("presentation");
        return !p->is_null() && text_or_null(p->find("sheet")) == "chat";
    });
    ASSERT_TRUE(shown);
    // The blocked player is left out of the chat sheet, though the sheet itself still opens; a
    // profile sheet does name such a player.
    EXPECT_EQ(shown->find("presentation")->find("player"), nullptr);
    control(R"({"op":"close"})");
    EXPECT_EQ(chat.get(), "false");
    EXPECT_TRUE(stream.cleared("presentation"));
}

TEST_F(SocialHarnessTest, ARestrictedReadEndsTheSessionAndOnlyTheMicrophoneIsStillPrompted) {
    SocialStream stream(daemon_);
    // Answers one read with the age restriction. The refusal lasts beyond that request because the
    // daemon keeps it as the availability of the whole social session.
    standin_.script(R"({"path":"/v1/me/game-permissions/game_1","status":403,"times":1,)"
                    R"("body":"{\"error\":{\"code\":\"age_restricted\"}}"})");
    EXPECT_EQ(consent(R"(["social.friends.read"])").get(), "unavailable");
    ASSERT_TRUE(
        stream.until([](const json::Value& s) { return text_or_null(s.find("availability")) == "age_restricted"; }));
    record({{"device.microphone", "missing"}, {"game.chat.send", "missing"}}, 3);
    // One permission besides the microphone is enough to refuse the whole request; the microphone
    // is not prompted for on its own.
    EXPECT_EQ(consent(R"(["device.microphone","game.chat.send"])").get(), "unavailable");
    auto microphone = consent(R"(["device.microphone"])");
    const auto shown = stream.consent_with("null");
    ASSERT_TRUE(shown);
    EXPECT_EQ(text_or_null(shown->find("microphone")), "true");
    // A dismissal is no decision about the permission, so no PUT follows.
    EXPECT_EQ(decide(shown->find("requestId")->as_string(), "dismiss"), "done");
    EXPECT_EQ(microphone.get(), "dismissed");
    EXPECT_TRUE(sent("PUT").empty());
    EXPECT_TRUE(stream.cleared("consent"));
}

// The game installed for the player: a hosted program of build_2.
class SocialHarnessInstalledTest : public SocialHarnessTest {
protected:
    // Writes the library as the daemon would find it after an installation. It needs the player id
    // set in SetUp, since the record lists the players the game belongs to.
    void before_start() override {
        library::Journal journal;
        library::Record game;
        game.game_id = "game_1";
        game.title = "Game One";
        game.status = library::Status::complete;
        game.installed = json::read_text<library::Installation>(library::fixtures::program_release("game_1")).value();
        game.receipt = game.installed;
        game.players[player_] = library::Personal{};
        journal.records[library::record_key("game_1")] = game;
        const auto data = dir_.path() / "data";
        std::filesystem::create_directories(data / "library");
        // The temporary stream closes at the end of the statement, so the journal is complete on
        // disk before the daemon starts.
        std::ofstream(data / "library" / "journal.json") << library::journal_bytes(journal).value();
        std::filesystem::create_directories(data / "games" / library::record_key("game_1") / "content" /
                                            (library::fixtures::hex('c', 64) + ".game"));
    }
    std::pair<std::string, json::Value> microphone(const std::string& game) {
        return act(R"({"kind":"game_microphone","gameId":")" + game + R"("})");
    }
};

// The harness's game is not involved here: the player reads and changes the microphone permission
// of an installed game, and the build comes from the library's record.
TEST_F(SocialHarnessInstalledTest, TheMicrophoneIsReadAndSwitchedOffAsRevoked) {
    // No record yet: the platform's not_found.
    EXPECT_EQ(microphone("game_1").first, "not_found");
    // Recorded for build_2, the build the journal says is installed, and not for the default of
    // the consent tests.
    record({{"device.microphone", "granted"}}, 6, "build_2");
    auto [kind, answer] = microphone("game_1");
    ASSERT_EQ(kind, "game_microphone") << json::to_text(answer);
    EXPECT_EQ(json::to_text(*answer.find("reply")->find("microphone")), R"({"state":"granted","revision":6})");
    // Not installed: no microphone, nothing asked.
    const auto asked = sent("GET").size();
    auto [none, empty] = microphone("game_2");
    ASSERT_EQ(none, "game_microphone");
    EXPECT_EQ(text_or_null(empty.find("reply")->find("microphone")), "null");
    EXPECT_EQ(act(R"({"kind":"set_game_microphone","gameId":"game_2","on":false,"expectedRevision":6})").first,
              "not_found");
    // The game id is the last part of the record's path on the platform. Both ".." and "a%2Fb" are
    // refused as ids before any request is made.
    EXPECT_EQ(act(R"({"kind":"game_microphone","gameId":".."})").first, "invalid_request");
    EXPECT_EQ(act(R"({"kind":"set_game_microphone","gameId":"a%2Fb","on":false,"expectedRevision":6})").first,
              "invalid_request");
    EXPECT_EQ(sent("GET").size(), asked);

    auto [switched, result] =
        act(R"({"kind":"set_game_microphone","gameId":"game_1","on":false,"expectedRevision":6})");
    ASSERT_EQ(switched, "game_microphone") << json::to_text(result);
    // Switching off a granted permission records revoked, not denied, and the change moves the
    // revision from 6 to 7.
    EXPECT_EQ(json::to_text(*result.find("reply")->find("microphone")), R"({"state":"revoked","revision":7})");
    const auto puts = sent("PUT");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(body(puts[0]),
              R"({"decisions":[{"permission":"device.microphone","state":"revoked"}],"expectedRevision":6})");
    // These come from the installed release, build_2 and rel_2, and differ from the bld_7 and
    // rel_3 that the scripted game names for itself.
    EXPECT_EQ(header(puts[0], "X-Vantor-Build-ID"), "build_2");
    EXPECT_EQ(header(puts[0], "X-Vantor-Release-ID"), "rel_2");
    EXPECT_EQ(header(puts[0], "X-Vantor-Platform"), "windows");
    // A stale revision is the platform's conflict.
    EXPECT_EQ(act(R"({"kind":"set_game_microphone","gameId":"game_1","on":true,"expectedRevision":6})").first,
              "conflict");
}

}  // namespace
}  // namespace vantor
