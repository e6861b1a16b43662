// Games and Sparks packs bought through the hosted checkout, through the real
// daemon signed in on the stand-in: the purchase kept on disk between
// commands, the platform's purchase and session calls, the checkout address
// handed on only where it belongs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "json/value.h"
#include "store/purchase_files.h"
#include "tests/support/eventually.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using testing::LiveDaemon;
using testing::PlatformStandIn;
using testing::TempDir;

std::string escaped(const std::string& body) {
    std::string out;
    for (char c : body) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string json_script(const std::string& path, int status, const std::string& body, int times = 1) {
    return R"({"path":")" + path + R"(","status":)" + std::to_string(status) + R"(,"times":)" + std::to_string(times) +
           R"(,"body":")" + escaped(body) + R"(","headers":[["Content-Type","application/json"]]})";
}

// An absent member, a JSON null and the string "null" give the same text, so comparing with "null"
// does not tell them apart. Booleans and numbers come back as their JSON text, such as "true" or
// "7".
std::string text_or_null(const json::Value* value) {
    if (!value || value->is_null()) return "null";
    if (value->kind() == json::Kind::string) return value->as_string();
    return json::to_text(*value);
}

class HostedCheckoutTest : public ::testing::Test {
protected:
    // The session is seeded before the start so that the daemon finds it when it comes up. The
    // reset comes last to keep start-up traffic out of the counts. A failed ASSERT here stops
    // gtest from running the test body.
    void SetUp() override {
        player_ = daemon_.seed_session().user_id;
        ASSERT_TRUE(daemon_.start_signed_in());
        standin_.reset();
    }

    json::Value game(const std::string& kind, const std::string& game_id = "studio:game") {
        return daemon_.request(R"({"game_purchase":{"player_id":")" + player_ + R"(","game_id":")" + game_id +
                               R"(","action":{"kind":")" + kind + R"("}}})");
    }
    // The action is spliced in as raw JSON because a buy carries a packId beside its kind.
    json::Value sparks(const std::string& action) {
        return daemon_.request(R"({"sparks":{"player_id":")" + player_ + R"(","action":)" + action + "}}");
    }
    static std::string state(const json::Value& answer) { return text_or_null(answer.find("state")); }
    // A rejected answer has its problem at the top, an accepted one inside the snapshot. A top
    // member wins even if it is null. An answer must have one of the two members, since the
    // snapshot is dereferenced unchecked.
    static std::string problem(const json::Value& answer) {
        if (const auto* p = answer.find("problem")) return text_or_null(p);
        return text_or_null(answer.find("snapshot")->find("problem"));
    }
    // The reference points into the answer, so the answer must outlive it. A temporary answer is
    // fine only within a single expression.
    static const json::Value& snapshot(const json::Value& answer) { return *answer.find("snapshot"); }
    // The requests whose address, as sent, holds the text.
    std::size_t logged(std::string_view text) {
        const auto log = json::parse_tree(standin_.log()).value();
        std::size_t count = 0;
        for (const auto& entry : log.as_array()) {
            // Path and query are joined undecoded, so a colon in a game id shows as %3A. The text
            // "/purchases" finds the create call but not "/v1/me/game-purchases/", where a hyphen
            // and not a slash stands before the word.
            const std::string sent = entry.find("raw_path")->as_string() + "?" + entry.find("raw_query")->as_string();
            if (sent.find(text) != std::string::npos) ++count;
        }
        return count;
    }
    // The file name comes from player and game together, so two games of one player have separate
    // records. The Sparks record is named from the player alone.
    std::filesystem::path game_file(const std::string& game_id = "studio:game") const {
        return dir_.path() / "data" / "game-purchases" /
               store::purchase_file_name(store::game_purchase_owner(player_, game_id));
    }
    // A file that does not exist reads as an empty string, which keeps it distinct from a settled
    // record holding the text "null".
    std::string file_text(const std::filesystem::path& path) const {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The stream is a temporary, closed at the end of its statement, so the text is on disk before
    // the next command makes the daemon read it.
    void write_file(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    PlatformStandIn standin_;
    TempDir dir_;
    LiveDaemon daemon_{standin_, dir_.path() / "data"};
    std::string player_;
};

// ---- Games ----

TEST_F(HostedCheckoutTest, ReadWithoutRecordOnlyLists) {
    const auto answer = game("read");
    ASSERT_EQ(state(answer), "game_purchase") << json::to_text(answer);
    EXPECT_EQ(text_or_null(answer.find("checkout_url")), "null");
    EXPECT_EQ(text_or_null(snapshot(answer).find("pending")), "false");
    EXPECT_EQ(text_or_null(snapshot(answer).find("owned")), "false");
    EXPECT_EQ(text_or_null(snapshot(answer).find("purchase")), "null");
    // The read asks which games are owned but neither creates a purchase nor looks one up, and it
    // leaves no record behind. With a pending record the same command does more, as the
    // coming_soon case below shows.
    EXPECT_GE(logged("ownership=owned"), 1u);
    EXPECT_EQ(logged("/purchases"), 0u);
    EXPECT_EQ(logged("/v1/me/game-purchases/"), 0u);
    EXPECT_FALSE(std::filesystem::exists(game_file()));
}

TEST_F(HostedCheckoutTest, BuyHandsOnTheAddressAndResumeAndReadFollow) {
    const auto bought = game("buy");
    ASSERT_EQ(state(bought), "game_purchase") << json::to_text(bought);
    const std::string url = text_or_null(bought.find("checkout_url"));
    EXPECT_TRUE(url.starts_with("https://checkout.vantor.test/g/pay/cs_live_")) << url;
    EXPECT_EQ(text_or_null(snapshot(bought).find("pending")), "true");
    // The address travels only beside the snapshot.
    EXPECT_EQ(text_or_null(snapshot(bought).find("purchase")->find("checkoutUrl")), "null");
    // The create went out without a key, the colon escaped.
    const std::string log = standin_.log();
    EXPECT_NE(log.find("/v1/store/games/studio%3Agame/purchases"), std::string::npos) << log;
    EXPECT_EQ(log.find("Idempotency-Key"), std::string::npos);
    // The id on disk is what later commands go by: resume and read below look the purchase up
    // under it instead of creating another.
    const std::string id = text_or_null(snapshot(bought).find("purchase")->find("purchaseId"));
    EXPECT_NE(file_text(game_file()).find(id), std::string::npos);

    standin_.reset();
    const auto resumed = game("resume");
    EXPECT_EQ(text_or_null(resumed.find("checkout_url")), url);
    const auto read = game("read");
    EXPECT_EQ(text_or_null(read.find("checkout_url")), "null");
    // The log was cleared after the buy, so these counts cover resume and read alone: no create,
    // and one lookup by id from each. Both learn of the open purchase, but only resume hands its
    // address on.
    EXPECT_EQ(logged("/purchases"), 0u);
    EXPECT_EQ(logged("/v1/me/game-purchases/" + id), 2u);

    standin_.call("POST", "/store/game-purchases/settle", R"({"purchaseId":")" + id + R"(","state":"paid"})");
    const auto paid = game("read");
    EXPECT_EQ(text_or_null(snapshot(paid).find("owned")), "true");
    EXPECT_EQ(text_or_null(snapshot(paid).find("pending")), "false");
}

TEST_F(HostedCheckoutTest, OwnedGamesAreNotBoughtAndRefusalsSettleTheRecord) {
    // Ownership set up on the platform shows in the listing that precedes a create, so the buy
    // ends there without a purchase.
    standin_.call("POST", "/store/game-purchases/own", R"({"gameId":"studio:game"})");
    auto owned = game("buy");
    EXPECT_EQ(text_or_null(snapshot(owned).find("owned")), "true");
    EXPECT_EQ(logged("/purchases"), 0u);
    // Known now for this session: no second listing.
    standin_.reset();
    owned = game("buy");
    EXPECT_EQ(text_or_null(snapshot(owned).find("owned")), "true");
    EXPECT_EQ(logged("ownership=owned"), 0u);

    // Owned according to the create call only.
    standin_.script(
        json_script("/v1/store/games/studio:other/purchases", 409, R"({"error":{"code":"already_owned"}})"));
    const auto refused = game("buy", "studio:other");
    EXPECT_EQ(text_or_null(snapshot(refused).find("owned")), "true");
    EXPECT_EQ(text_or_null(snapshot(refused).find("pending")), "false");
    EXPECT_EQ(problem(refused), "null");
    // A refusal that settles the matter replaces the record with JSON null and leaves the file in
    // place; a deleted file would read as "".
    EXPECT_EQ(file_text(game_file("studio:other")), "null");

    // A refusal that may pass keeps the intent: the next command creates again.
    standin_.script(json_script("/v1/store/games/studio:soon/purchases", 409, R"({"error":{"code":"coming_soon"}})"));
    const auto soon = game("buy", "studio:soon");
    EXPECT_EQ(problem(soon), "coming_soon");
    EXPECT_EQ(text_or_null(snapshot(soon).find("pending")), "true");
    // A null purchase_id marks an intent: the player wants the game, but the platform has not yet
    // given a purchase.
    EXPECT_NE(file_text(game_file("studio:soon")).find(R"("purchase_id":null)"), std::string::npos);
    const auto again = game("read", "studio:soon");
    EXPECT_EQ(text_or_null(snapshot(again).find("pending")), "true");
    EXPECT_EQ(logged("/v1/store/games/studio%3Asoon/purchases"), 2u);
}

TEST_F(HostedCheckoutTest, ExpiredPurchaseBoughtAgainIsANewOne) {
    const auto first = game("buy");
    const std::string id = text_or_null(snapshot(first).find("purchase")->find("purchaseId"));
    standin_.call("POST", "/store/game-purchases/settle", R"({"purchaseId":")" + id + R"(","state":"expired"})");
    const auto read = game("read");
    EXPECT_EQ(text_or_null(snapshot(read).find("purchase")->find("state")), "expired");
    EXPECT_EQ(text_or_null(snapshot(read).find("pending")), "false");
    const auto second = game("buy");
    const std::string renewed = text_or_null(snapshot(second).find("purchase")->find("purchaseId"));
    // The expired purchase no longer blocks a buy. The new id must also replace the old one in the
    // record, or a later resume would look up the expired purchase.
    EXPECT_NE(renewed, id);
    EXPECT_NE(text_or_null(second.find("checkout_url")), "null");
    EXPECT_NE(file_text(game_file()).find(renewed), std::string::npos);
}

TEST_F(HostedCheckoutTest, UnsoundCreateAnswersAndRecordsAreRefused) {
    const std::string paid =
        R"({"purchaseId":"gpu_01JZ8Q4Y7M3K2N5P6R8S9T0VWX","gameId":"studio:game","state":"paid","currency":"EUR",)"
        R"("amountMinor":1999})";
    // A create answered with a purchase that is already paid and has no checkout address is not
    // taken as success, although its status is 200.
    standin_.script(json_script("/v1/store/games/studio:game/purchases", 200, paid));
    EXPECT_EQ(problem(game("buy")), "invalid_response");

    const std::string player = player_;
    // Each record differs from a sound one in a single respect: the version is 2, the player is
    // another, the game is another, or the purchase id is one character shorter than the one
    // above. The explicit std::string in the second entry gives the list one element type, which
    // the loop needs.
    for (const std::string& record :
         {R"({"version":2,"player":")" + player + R"(","game":"studio:game","purchase_id":null})",
          std::string(R"({"version":1,"player":"someone","game":"studio:game","purchase_id":null})"),
          R"({"version":1,"player":")" + player + R"(","game":"studio:else","purchase_id":null})",
          R"({"version":1,"player":")" + player +
              R"(","game":"studio:game","purchase_id":"gpu_01JZ8Q4Y7M3K2N5P6R8S9T0VW"})"}) {
        write_file(game_file(), record);
        standin_.reset();
        const auto answer = game("buy");
        EXPECT_EQ(state(answer), "game_purchase_rejected") << record;
        EXPECT_EQ(problem(answer), "storage_unavailable") << record;
        // The short text "purchase" covers the create as well as the lookup. The daemon must stop
        // before either and must leave the file it could not accept unchanged.
        EXPECT_EQ(logged("purchase"), 0u) << record;
        EXPECT_EQ(file_text(game_file()), record);
    }
}

TEST_F(HostedCheckoutTest, SecondCommandAtOnceIsBusy) {
    // Written out by hand because json_script has no delay. The 1500 ms keep the first command
    // waiting while the second is sent.
    standin_.script(R"({"path":"/v1/me/library/games","status":200,"delay_ms":1500,)"
                    R"("body":"{\"items\":[],\"nextCursor\":null}","headers":[["Content-Type","application/json"]]})");
    auto slow = std::async(std::launch::async, [&] { return game("read"); });
    // The first holds the lock once its request is at the platform.
    ASSERT_TRUE(testing::eventually([&] { return logged("/v1/me/library/games") > 0; }));
    // Another game is asked for on purpose: the lock covers game purchases as a whole, not one
    // game.
    const auto busy = game("read", "studio:other");
    EXPECT_EQ(problem(busy), "busy");
    EXPECT_EQ(state(slow.get()), "game_purchase");
}

TEST_F(HostedCheckoutTest, OtherPlayersAndBadGameIdsNeverReachThePlatform) {
    EXPECT_EQ(problem(game("buy", "-bad")), "invalid_request");
    // Built by hand, since game() fills in the signed-in player.
    const auto other = daemon_.request(
        R"({"game_purchase":{"player_id":"someone-else","game_id":"studio:game","action":{"kind":"buy"}}})");
    EXPECT_EQ(problem(other), "sign_in_required");
    EXPECT_EQ(logged("/purchases"), 0u);
    EXPECT_EQ(logged("/library/games"), 0u);
}

// ---- Sparks ----

TEST_F(HostedCheckoutTest, SparksBuyTwiceIsPendingAndResumeAfterRestartPostsTheSameKey) {
    const auto bought = sparks(R"({"kind":"buy","packId":"sparks_500"})");
    ASSERT_EQ(state(bought), "sparks") << json::to_text(bought);
    const std::string url = text_or_null(bought.find("checkout_url"));
    EXPECT_TRUE(url.starts_with("https://checkout.vantor.test/c/pay/cs_live_")) << url;
    EXPECT_EQ(text_or_null(snapshot(bought).find("pending")->find("packId")), "sparks_500");
    EXPECT_EQ(text_or_null(snapshot(bought).find("checkout")->find("checkoutUrl")), "null");

    // A different pack is refused too, so one pending purchase blocks the player's next buy
    // whatever its pack.
    const auto twice = sparks(R"({"kind":"buy","packId":"sparks_1200"})");
    EXPECT_EQ(state(twice), "sparks_rejected");
    EXPECT_EQ(problem(twice), "purchase_pending");

    // After the restart only the data directory can carry the order and its key over. A new key
    // would let the platform open a second checkout for the same order.
    daemon_.stop();
    ASSERT_TRUE(daemon_.start_signed_in());
    const auto read = sparks(R"({"kind":"read"})");
    EXPECT_EQ(text_or_null(read.find("checkout_url")), "null");
    const auto resumed = sparks(R"({"kind":"resume"})");
    EXPECT_EQ(text_or_null(resumed.find("checkout_url")), url);
    const auto keys = json::parse_tree(standin_.call("GET", "/store/sparks/keys", "")).value();
    // The buy, then the read and the resume after the restart: the second buy sent nothing.
    ASSERT_EQ(keys.as_array().size(), 3u);
    for (const auto& key : keys.as_array()) EXPECT_EQ(key.as_string(), keys.as_array()[0].as_string());
    EXPECT_EQ(keys.as_array()[0].as_string().size(), 36u);

    // Once paid, finish clears both the pending order and the checkout.
    standin_.call("POST", "/store/sparks/settle", R"({"status":"paid"})");
    const auto finished = sparks(R"({"kind":"finish"})");
    EXPECT_EQ(text_or_null(snapshot(finished).find("pending")), "null");
    EXPECT_EQ(text_or_null(snapshot(finished).find("checkout")), "null");
}

TEST_F(HostedCheckoutTest, SparksCancelAnswered404RemovesThePurchase) {
    ASSERT_EQ(state(sparks(R"({"kind":"buy","packId":"sparks_500"})")), "sparks");
    standin_.script(
        json_script("/v1/economy/me/sparks-checkout-sessions/cancel", 404, R"({"error":{"code":"not_found"}})"));
    const auto cancelled = sparks(R"({"kind":"cancel"})");
    EXPECT_EQ(problem(cancelled), "purchase_removed");
    EXPECT_EQ(text_or_null(snapshot(cancelled).find("pending")), "null");
    // Proves that the order is really gone: were it still held, this buy would be rejected with
    // purchase_pending as in the test above.
    const auto buy = sparks(R"({"kind":"buy","packId":"sparks_1200"})");
    EXPECT_EQ(state(buy), "sparks") << json::to_text(buy);
}

// The stand-in credits a paid pack to the balance the daemon then reads.
TEST_F(HostedCheckoutTest, SparksPaidAndCreditedRaiseTheBalance) {
    const auto read = sparks(R"({"kind":"read"})");
    ASSERT_EQ(state(read), "sparks") << json::to_text(read);
    const auto* before = snapshot(read).find("balance");
    ASSERT_TRUE(before && before->kind() == json::Kind::object) << json::to_text(read);
    const std::uint64_t amount = before->find("amount")->as_number().u;
    const std::uint64_t revision = before->find("revision")->as_number().u;
    ASSERT_EQ(state(sparks(R"({"kind":"buy","packId":"sparks_1200"})")), "sparks");
    standin_.call("POST", "/store/sparks/settle", R"({"status":"paid"})");
    const auto finished = sparks(R"({"kind":"finish"})");
    ASSERT_EQ(state(finished), "sparks") << json::to_text(finished);
    const auto* balance = snapshot(finished).find("balance");
    EXPECT_EQ(balance->find("amount")->as_number().u, amount + 1200) << json::to_text(*balance);
    // One step of the revision for one credit of 1200, so a pack credited twice would fail here as
    // well as in the amount.
    EXPECT_EQ(balance->find("revision")->as_number().u, revision + 1);
    EXPECT_EQ(text_or_null(snapshot(finished).find("pending")), "null");
}

// Only the checkout session call's own refusal removes the order: a pack
// list the platform refuses (400) or cannot find (404, also beside a cancel)
// leaves the order and its record as they were.
TEST_F(HostedCheckoutTest, SparksOrderSurvivesAProblemOfThePackList) {
    const auto bought = sparks(R"({"kind":"buy","packId":"sparks_500"})");
    ASSERT_EQ(state(bought), "sparks") << json::to_text(bought);
    const std::string url = text_or_null(bought.find("checkout_url"));
    ASSERT_TRUE(url.starts_with("https://checkout.vantor.test/c/pay/cs_live_")) << url;
    const auto file = dir_.path() / "data" / "sparks" / store::purchase_file_name(player_);
    const std::string record = file_text(file);
    // Makes sure the platform's order is already in the record; otherwise the comparisons below
    // could pass on a record that never held one.
    ASSERT_NE(record.find(R"("orderId":"spo_)"), std::string::npos) << record;

    standin_.script(json_script("/v1/economy/me/sparks-packs", 400, R"({"error":{"code":"invalid_request"}})"));
    const auto read = sparks(R"({"kind":"read"})");
    ASSERT_EQ(state(read), "sparks") << json::to_text(read);
    EXPECT_EQ(problem(read), "refused");
    EXPECT_EQ(text_or_null(snapshot(read).find("pending")->find("packId")), "sparks_500");
    // The status comes from the session call, which still succeeds; the failed pack list shows
    // only as the snapshot's problem.
    EXPECT_EQ(text_or_null(snapshot(read).find("checkout")->find("status")), "open");
    EXPECT_EQ(file_text(file), record);

    // The 400 was scripted once and is spent, so the problem disappears by itself while the
    // address is still the first one.
    const auto resumed = sparks(R"({"kind":"resume"})");
    EXPECT_EQ(text_or_null(resumed.find("checkout_url")), url) << json::to_text(resumed);
    EXPECT_EQ(text_or_null(snapshot(resumed).find("problem")), "null");

    // A cancel beside a pack list not found: the session call answers, so
    // the order is the platform's cancelled one, not a removed one.
    standin_.script(json_script("/v1/economy/me/sparks-packs", 404, R"({"error":{"code":"not_found"}})"));
    const auto cancelled = sparks(R"({"kind":"cancel"})");
    ASSERT_EQ(state(cancelled), "sparks") << json::to_text(cancelled);
    // The pack list's 404 is reported as not_found. A 404 from the cancel call itself gives
    // purchase_removed and drops the order, as tested above.
    EXPECT_EQ(problem(cancelled), "not_found");
    EXPECT_EQ(text_or_null(snapshot(cancelled).find("checkout")->find("status")), "expired");
    EXPECT_EQ(file_text(file), record);
}

TEST_F(HostedCheckoutTest, SparksBalanceOnlyMovesForwardAndSandboxCataloguesAreRefused) {
    const std::string seven = R"({"schema":"vantor.economy.player-balance.v1","amount":700,"revision":7})";
    const std::string five = R"({"schema":"vantor.economy.player-balance.v1","amount":500,"revision":5})";
    standin_.script(json_script("/v1/economy/me/balance", 200, seven));
    EXPECT_EQ(text_or_null(snapshot(sparks(R"({"kind":"read"})")).find("balance")->find("revision")), "7");
    standin_.script(json_script("/v1/economy/me/balance", 200, five));
    const auto later = sparks(R"({"kind":"read"})");
    // The answer with revision 5 is older than the 7 already known, so neither its revision nor
    // its 500 is shown.
    EXPECT_EQ(text_or_null(snapshot(later).find("balance")->find("revision")), "7");
    EXPECT_EQ(text_or_null(snapshot(later).find("balance")->find("amount")), "700");

    // The schema and the other members look ordinary, and sandbox is true. The catalogue is
    // dropped whole, while the rest of the snapshot is still answered.
    standin_.script(json_script("/v1/economy/me/sparks-packs", 200,
                                R"({"schema":"vantor.economy.sparks-packs.v1","sandbox":true,"packs":[],)"
                                R"("canPurchaseSparks":true,"purchaseBlockReason":null})"));
    const auto sandbox = sparks(R"({"kind":"read"})");
    EXPECT_EQ(text_or_null(snapshot(sandbox).find("catalog")), "null");
    EXPECT_EQ(problem(sandbox), "invalid_response");
}

}  // namespace
}  // namespace vantor
