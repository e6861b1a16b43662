// A running game's purchase prompt through the daemon's start-up with one
// scripted game (the checkout harness), signed in on the stand-in: the
// watch, confirms journalled before the platform hears them, the
// platform's refusals and lost answers, the checks made before anything is
// sent, and a decision resent after the daemon was killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "json/value.h"
#include "store/purchase_files.h"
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

// Only the first test compares against this constant. The launch lines, scripted paths and
// expected journal texts spell game_1 out by hand, so a different value has to be changed there as
// well.
constexpr std::string_view kGame = "game_1";

// The snapshots of one game_checkout_watch stream, kept as they arrive.
class Watch : public testing::SnapshotStream {
public:
    // Predicates given to this stream see the inner checkout object and look up "prompt" directly.
    // Answers from checkout() still wrap that object, which is why they go through prompt_of.
    explicit Watch(LiveDaemon& daemon) : SnapshotStream(daemon, "game_checkout_watch", "checkout") {}
};

class CheckoutHarnessTest : public ::testing::Test {
protected:
    // The order matters. The port-file variable must be in the environment before the daemon
    // starts, and the session must be seeded before a start that expects to be signed in.
    void SetUp() override {
        ::setenv("VANTOR_HARNESS_PORT_FILE", port_file().c_str(), 1);
        player_ = daemon_.seed_session().user_id;
        ASSERT_TRUE(daemon_.start_signed_in());
        standin_.reset();
    }
    // The environment belongs to the whole test process, so a leftover value would reach whichever
    // test runs next.
    void TearDown() override { ::unsetenv("VANTOR_HARNESS_PORT_FILE"); }

    std::filesystem::path port_file() const { return dir_.path() / "harness-port"; }
    // Started again on the same data directory, signed in as before.
    void restart_after_kill() {
        // Killed rather than shut down, so the next start finds only what had already reached the
        // disk.
        daemon_.kill_now();
        // The dead daemon's port file would otherwise still be there, and a control line could go
        // to a port nobody serves.
        std::filesystem::remove(port_file());
        ASSERT_TRUE(daemon_.start_signed_in());
    }

    // One line to the harness's control port, and its answer.
    json::Value control(const std::string& line) { return testing::harness_control(port_file(), line); }
    // The game launched, its player-event stream started.
    void launch(std::uint64_t pid = 0) {
        const auto launched = control(R"({"op":"launch","game":"game_1","pid":)" + std::to_string(pid) + "}");
        // A launch that succeeds carries "presenter"; the one refused after sign-out, in the last
        // test, carries "error" instead.
        ASSERT_NE(launched.find("presenter"), nullptr) << json::to_text(launched);
        control(R"({"op":"activate"})");
    }
    // The game's request for one offer; the host's status.
    std::string request(const std::string& request_id) {
        // The id is pasted into the JSON unescaped, so it must hold no quotes or backslashes. The
        // status comes back as text, which is why callers compare with "200" and "409".
        return text_or_null(control(R"({"op":"request","requestId":")" + request_id + R"("})").find("status"));
    }
    // The version is the one the player is taken to have seen, and it is left out for a dismiss.
    // With "confirm" and 1 the action reads {"kind":"confirm","promptId":"...","version":1}.
    json::Value checkout(const std::string& kind, const std::string& prompt_id, std::optional<std::uint64_t> version) {
        std::string action = R"({"kind":")" + kind + R"(","promptId":")" + prompt_id + "\"";
        if (version) action += R"(,"version":)" + std::to_string(*version);
        action += "}";
        return daemon_.request(R"({"game_checkout":{"player_id":")" + player_ + R"(","action":)" + action + "}}");
    }
    // Gives null both for a refusal, which has no "checkout" member, and for a snapshot whose
    // prompt is null. The pointer leads into the answer, so the answer must outlive it.
    static const json::Value* prompt_of(const json::Value& answer) {
        const json::Value* snapshot = answer.find("checkout");
        const json::Value* prompt = snapshot ? snapshot->find("prompt") : nullptr;
        return prompt && !prompt->is_null() ? prompt : nullptr;
    }
    // Returns text by value, so it can be used on a temporary answer. "no prompt" keeps a missing
    // prompt apart from a member that is JSON null, which reads as "null".
    static std::string member(const json::Value& answer, std::string_view name) {
        const json::Value* prompt = prompt_of(answer);
        return prompt ? text_or_null(prompt->find(name)) : "no prompt";
    }
    // The file name is derived from the player's id, so this is right only after SetUp has filled
    // player_.
    std::filesystem::path journal_file() const {
        return dir_.path() / "data" / "game-checkout" / store::purchase_file_name(player_);
    }
    // A file that does not exist reads as an empty string, so the polling loops may call this
    // before the first decision has been written.
    std::string journal() const {
        std::ifstream in(journal_file());
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void settings(const std::string& json) { standin_.call("POST", "/items/settings", json); }
    // The stand-in's requests to a path ending so.
    std::size_t sent(std::string_view path_end) {
        // Matching the end of the path tells the calls apart: "/purchase-requests" counts
        // creations, "/purchase-requests/req-refused" counts reads of that request, and
        // "req-refused:accept" counts its accepts.
        const auto log = json::parse_tree(standin_.log()).value();
        std::size_t count = 0;
        for (const auto& entry : log.as_array())
            if (entry.find("path")->as_string().ends_with(path_end)) ++count;
        return count;
    }
    // What the platform itself holds, as state and version in one text, such as
    // "awaiting_approval@1"; "none" means the request never got there.
    std::string model_state(const std::string& request_id) {
        const auto state = json::parse_tree(standin_.call("GET", "/items/state", "")).value();
        const json::Value* entry = state.find("requests")->find(request_id);
        return entry ? text_or_null(entry->find("state")) + "@" + text_or_null(entry->find("version")) : "none";
    }

    PlatformStandIn standin_;
    TempDir dir_;
    LiveDaemon daemon_{standin_, dir_.path() / "data"};
    std::string player_;
};

// The shown prompt's id, from a watch.
std::string shown_id(Watch& watch, const std::string& request_id) {
    // The request id is compared as well, because a test that closes one game and launches another
    // could otherwise pick up the earlier prompt.
    const auto snapshot = watch.until([&](const json::Value& s) {
        const json::Value* prompt = s.find("prompt");
        return prompt && !prompt->is_null() && prompt->find("requestId")->as_string() == request_id;
    });
    // An empty string means that no matching snapshot came; a confirm sent with it would name no
    // prompt.
    return snapshot ? snapshot->find("prompt")->find("id")->as_string() : std::string();
}

TEST_F(CheckoutHarnessTest, WatchStartsEmptyThenShowsThePromptAndItsBalance) {
    settings(R"({"balance":{"amount":777,"revision":3}})");
    Watch watch(daemon_);
    const auto first = watch.until([](const json::Value&) { return true; });
    ASSERT_TRUE(first);
    EXPECT_EQ(json::to_text(*first), R"({"revision":0,"prompt":null})");

    // launch() is not used here because it also activates, and the gap between the two steps is
    // what the next request tests.
    control(R"({"op":"launch","game":"game_1","pid":4242})");
    // Before the game's player-event stream starts nothing goes upstream.
    EXPECT_EQ(request("req-early"), "409");
    EXPECT_EQ(sent("/purchase-requests"), 0u);
    control(R"({"op":"activate"})");
    ASSERT_EQ(request("req-watch"), "200");

    const auto shown = watch.until([](const json::Value& s) { return !s.find("prompt")->is_null(); });
    ASSERT_TRUE(shown);
    const json::Value& prompt = *shown->find("prompt");
    EXPECT_EQ(text_or_null(prompt.find("playerId")), player_);
    EXPECT_EQ(text_or_null(prompt.find("gameId")), kGame);
    EXPECT_EQ(text_or_null(prompt.find("gamePid")), "4242");
    EXPECT_EQ(text_or_null(prompt.find("requestId")), "req-watch");
    EXPECT_EQ(text_or_null(prompt.find("state")), "awaiting_approval");
    // The prompt is shown before its balance is known; the 777 arrives in a later snapshot.
    EXPECT_EQ(text_or_null(prompt.find("balance")), "null");
    EXPECT_EQ(text_or_null(prompt.find("decided")), "false");
    EXPECT_EQ(text_or_null(prompt.find("id")).size(), 43u);
    const auto balanced = watch.until([](const json::Value& s) {
        const json::Value* p = s.find("prompt");
        return !p->is_null() && text_or_null(p->find("balance")) == "777";
    });
    ASSERT_TRUE(balanced);
    // Each change is one revision on from the last.
    const auto all = watch.snapshots();
    // The watch was opened before anything happened, so snapshot 0 has revision 0 and the index
    // must equal the revision. A skipped or repeated revision breaks the match.
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(text_or_null(all[i].find("revision")), std::to_string(i)) << json::to_text(all[i]);

    // A second request while the prompt is on show is refused before the platform hears it.
    EXPECT_EQ(request("req-second"), "409");
    EXPECT_EQ(model_state("req-second"), "none");
    // The game's end takes its prompt away.
    control(R"({"op":"close"})");
    // The starting snapshot has a null prompt too, at revision 0. Checking the revision keeps it
    // from passing for the one that follows the game's end.
    EXPECT_TRUE(watch.until(
        [&](const json::Value& s) { return s.find("prompt")->is_null() && text_or_null(s.find("revision")) != "0"; }));
}

TEST_F(CheckoutHarnessTest, ConfirmIsJournalledWhileTheAcceptIsHeldAndASecondIsBusy) {
    Watch watch(daemon_);
    launch();
    ASSERT_EQ(request("req-held"), "200");
    const std::string id = shown_id(watch, "req-held");
    ASSERT_FALSE(id.empty());
    settings(R"({"hold":["accept"]})");
    // The confirm does not return until the accept is settled, so it runs on its own thread while
    // this one looks at the journal and tries a second confirm.
    auto confirmed = std::async(std::launch::async, [&] { return checkout("confirm", id, 1); });
    // The wait is bounded at 4 seconds; if the entry never appears, the comparison below fails and
    // shows what the journal held.
    for (const auto end = std::chrono::steady_clock::now() + 4s;
         journal().find("req-held") == std::string::npos && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(10ms);
    // Four members while the platform has not answered.
    EXPECT_EQ(journal(), R"({"version":1,"player":")" + player_ +
                             R"(","decisions":[{"gameId":"game_1","requestId":"req-held","version":1,)"
                             R"("decision":"accept"}]})");
    EXPECT_TRUE(watch.until([](const json::Value& s) {
        const json::Value* p = s.find("prompt");
        return !p->is_null() && text_or_null(p->find("decided")) == "true";
    }));
    const auto second = checkout("confirm", id, 1);
    EXPECT_EQ(text_or_null(second.find("state")), "game_checkout_rejected") << json::to_text(second);
    EXPECT_EQ(text_or_null(second.find("problem")), "busy");
    // Shows that the first confirm was still unanswered when the second was refused, so "busy"
    // came from a decision in flight and not from a finished one.
    ASSERT_EQ(confirmed.wait_for(0s), std::future_status::timeout);

    const auto answer = confirmed.get();
    EXPECT_EQ(member(answer, "state"), "purchased") << json::to_text(answer);
    // The accept was sent for version 1 and the purchase moved the request to version 2, which the
    // journal then keeps as confirmedVersion.
    EXPECT_EQ(member(answer, "version"), "2");
    EXPECT_EQ(member(answer, "problem"), "null");
    EXPECT_NE(journal().find(R"("decision":"accept","confirmedVersion":2})"), std::string::npos) << journal();
    EXPECT_EQ(sent("req-held:accept"), 1u);
    // A third confirm finds it decided.
    EXPECT_EQ(member(checkout("confirm", id, 2), "problem"), "changed");
    // Still one accept: the repeated confirm was answered without another call to the platform.
    EXPECT_EQ(sent("req-held:accept"), 1u);

    // The game's acknowledgement forgets the decision; a dismiss of the
    // settled prompt sends no decline.
    const auto ack = control(R"({"op":"ack","requestId":"req-held","version":2})");
    EXPECT_EQ(text_or_null(ack.find("result")), "2") << json::to_text(ack);
    EXPECT_EQ(journal(), R"({"version":1,"player":")" + player_ + R"(","decisions":[]})");
    const auto dismissed = checkout("dismiss", id, std::nullopt);
    EXPECT_EQ(prompt_of(dismissed), nullptr) << json::to_text(dismissed);
    EXPECT_EQ(sent("req-held:decline"), 0u);
}

TEST_F(CheckoutHarnessTest, RefusedAcceptIsForgottenAndA503ThenPurchasedIsResolved) {
    Watch watch(daemon_);
    launch();
    ASSERT_EQ(request("req-refused"), "200");
    std::string id = shown_id(watch, "req-refused");
    standin_.script(
        R"({"path":"/v1/games/game_1/economy/purchase-requests/req-refused:accept","status":409,"body":""})");
    const auto refused = checkout("confirm", id, 1);
    // A 409 settles the matter as not accepted: the journal entry is withdrawn and "decided" goes
    // back to false, leaving the prompt awaiting approval.
    EXPECT_EQ(member(refused, "problem"), "changed") << json::to_text(refused);
    EXPECT_EQ(member(refused, "decided"), "false");
    EXPECT_EQ(member(refused, "state"), "awaiting_approval");
    EXPECT_EQ(journal(), R"({"version":1,"player":")" + player_ + R"(","decisions":[]})");
    // The state was read back after the refusal.
    EXPECT_EQ(sent("/purchase-requests/req-refused"), 1u);

    // The refused prompt is still on show, and a new request would get 409 until the game's end
    // takes it away.
    control(R"({"op":"close"})");
    launch();
    ASSERT_EQ(request("req-503"), "200");
    id = shown_id(watch, "req-503");
    settings(R"({"fail":{"accept":503}})");
    const auto settled = checkout("confirm", id, 1);
    EXPECT_EQ(member(settled, "state"), "purchased") << json::to_text(settled);
    EXPECT_EQ(member(settled, "problem"), "null");
    EXPECT_EQ(member(settled, "decided"), "true");
    EXPECT_NE(journal().find(R"("requestId":"req-503","version":1,"decision":"accept","confirmedVersion":2)"),
              std::string::npos)
        << journal();
    // One accept in all, so the purchase was not learnt by sending it again after the 503.
    EXPECT_EQ(sent("req-503:accept"), 1u);
}

TEST_F(CheckoutHarnessTest, ChecksBeforeSendingRefuseWithoutJournalOrCall) {
    Watch watch(daemon_);
    launch();

    // Confirmed at version 3 while the prompt shows version 4.
    settings(R"({"next_create":{"version":4}})");
    ASSERT_EQ(request("req-v4"), "200");
    std::string id = shown_id(watch, "req-v4");
    // The player agreed to version 3 but the prompt is at 4, so the confirm must not buy terms
    // that were not confirmed. The answer carries the current version.
    const auto changed = checkout("confirm", id, 3);
    EXPECT_EQ(member(changed, "version"), "4");
    EXPECT_EQ(member(changed, "problem"), "changed") << json::to_text(changed);
    EXPECT_EQ(member(changed, "decided"), "false");

    // Expired by the time the player confirms.
    control(R"({"op":"close"})");
    launch();
    settings(R"({"next_create":{"expires_in_ms":1500}})");
    ASSERT_EQ(request("req-expired"), "200");
    id = shown_id(watch, "req-expired");
    ASSERT_FALSE(id.empty());
    // The request lives 1500 ms from its creation, so sleeping 1600 ms after it was shown puts the
    // confirm past the expiry.
    std::this_thread::sleep_for(1600ms);
    const auto expired = checkout("confirm", id, 1);
    EXPECT_EQ(member(expired, "problem"), "expired") << json::to_text(expired);

    // Not even an empty journal: both confirms were turned away before the first write, which
    // would have created the file.
    EXPECT_FALSE(std::filesystem::exists(journal_file())) << journal();
    EXPECT_EQ(sent(":accept"), 0u);
    EXPECT_EQ(model_state("req-v4"), "awaiting_approval@4");
    EXPECT_EQ(model_state("req-expired"), "awaiting_approval@1");
}

TEST_F(CheckoutHarnessTest, JournalOfSixtyFourUnresolvedRefusesTheConfirm) {
    // Another game's: this game's recovery leaves them alone.
    std::string full = R"({"version":1,"player":")" + player_ + R"(","decisions":[)";
    // Entries without confirmedVersion count as unresolved. The loop makes req-old-0 to
    // req-old-63, which fills the journal exactly.
    for (int i = 0; i < 64; ++i) {
        if (i) full += ",";
        full +=
            R"({"gameId":"game_2","requestId":"req-old-)" + std::to_string(i) + R"(","version":1,"decision":"accept"})";
    }
    full += "]}";
    // The daemon has been running since SetUp and has journalled nothing yet, so the test makes
    // the folder itself, and must do so before the confirm.
    std::filesystem::create_directories(journal_file().parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the whole text
    // is on disk before the game is launched.
    std::ofstream(journal_file()) << full;

    Watch watch(daemon_);
    launch();
    ASSERT_EQ(request("req-full"), "200");
    const std::string id = shown_id(watch, "req-full");
    const auto answer = checkout("confirm", id, 1);
    EXPECT_EQ(member(answer, "problem"), "storage_unavailable") << json::to_text(answer);
    EXPECT_EQ(member(answer, "decided"), "false");
    // Byte for byte as before: no older decision is dropped to make room, and since the new one
    // cannot be recorded, no accept is sent.
    EXPECT_EQ(journal(), full);
    EXPECT_EQ(sent("req-full:accept"), 0u);
}

TEST_F(CheckoutHarnessTest, DecisionJournalledBeforeAKillIsResentOnTheNextActivation) {
    {
        // This watch and the pending confirm belong to the daemon about to be killed; the block
        // ends them before a new watch is opened.
        Watch watch(daemon_);
        launch();
        ASSERT_EQ(request("req-kill"), "200");
        const std::string id = shown_id(watch, "req-kill");
        // The platform has not taken the accept when the daemon dies.
        standin_.script(
            R"({"path":"/v1/games/game_1/economy/purchase-requests/req-kill:accept","status":503,"body":"",)"
            R"("delay_ms":30000})");
        auto confirmed = std::async(std::launch::async, [&] { return checkout("confirm", id, 1); });
        // Waits for the accept to reach the platform, not for the journal, so the journal check
        // that follows also shows that the entry was written by then.
        for (const auto end = std::chrono::steady_clock::now() + 4s;
             sent("req-kill:accept") == 0 && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(sent("req-kill:accept"), 1u);
        EXPECT_EQ(journal(), R"({"version":1,"player":")" + player_ +
                                 R"(","decisions":[{"gameId":"game_1","requestId":"req-kill","version":1,)"
                                 R"("decision":"accept"}]})");
        // An ASSERT inside the helper leaves only the helper; this wrapper stops the test too if
        // the restart failed.
        ASSERT_NO_FATAL_FAILURE(restart_after_kill());
        // Only the end of the call matters here, since its daemon died before answering; the
        // result is not looked at.
        confirmed.wait();
    }
    // The scripted reply stood in for the accept, so the platform's own model is unchanged and the
    // resent accept for version 1 can still succeed.
    EXPECT_EQ(model_state("req-kill"), "awaiting_approval@1");

    // Nothing is sent until the game's player-event stream starts again.
    Watch watch(daemon_);
    control(R"({"op":"launch","game":"game_1"})");
    // Gives a resend that came too early time to show in the log; the count must still be the one
    // accept from before the kill.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(sent("req-kill:accept"), 1u);
    control(R"({"op":"activate"})");
    for (const auto end = std::chrono::steady_clock::now() + 10s;
         journal().find("confirmedVersion") == std::string::npos && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(journal(), R"({"version":1,"player":")" + player_ +
                             R"(","decisions":[{"gameId":"game_1","requestId":"req-kill","version":1,)"
                             R"("decision":"accept","confirmedVersion":2}]})");
    // One accept from before the kill and one after the activation: recovery sends the decision a
    // single time.
    EXPECT_EQ(sent("req-kill:accept"), 2u);
    EXPECT_EQ(model_state("req-kill"), "purchased@2");
    // Settled, it is not shown again; after the acknowledgement it is gone.
    EXPECT_EQ(request("req-kill"), "200");
    // The acknowledgement names version 2, the confirmedVersion in the journal, and the entry is
    // then removed.
    EXPECT_EQ(control(R"({"op":"ack","requestId":"req-kill","version":2})").find("result")->as_number().u, 2u);
    EXPECT_EQ(journal(), R"({"version":1,"player":")" + player_ + R"(","decisions":[]})");
    // This watch was opened before the relaunch, so it covers both the recovery and the repeated
    // request; neither may put the prompt back on show.
    for (const auto& snapshot : watch.snapshots()) EXPECT_TRUE(snapshot.find("prompt")->is_null());
}

TEST_F(CheckoutHarnessTest, AfterSignOutTheConfirmIsRefusedAndNothingJournalled) {
    Watch watch(daemon_);
    launch();
    ASSERT_EQ(request("req-out"), "200");
    const std::string id = shown_id(watch, "req-out");
    // A command without arguments is sent as a bare JSON string, so the quotes are part of the
    // text.
    ASSERT_EQ(text_or_null(daemon_.request(R"("auth_logout")").find("state")), "account");
    const auto answer = checkout("confirm", id, 1);
    // A rejection carries no checkout snapshot, so its members are read directly; member() would
    // only say "no prompt".
    EXPECT_EQ(text_or_null(answer.find("state")), "game_checkout_rejected") << json::to_text(answer);
    EXPECT_EQ(text_or_null(answer.find("problem")), "sign_in_required");
    EXPECT_FALSE(std::filesystem::exists(journal_file())) << journal();
    EXPECT_EQ(sent(":accept"), 0u);
    // The game's session has closed: its next request goes nowhere.
    EXPECT_EQ(request("req-after"), "409");
    EXPECT_EQ(model_state("req-after"), "none");
    control(R"({"op":"close"})");
    EXPECT_TRUE(control(R"({"op":"launch","game":"game_1"})").find("error"));
}

}  // namespace
}  // namespace vantor
