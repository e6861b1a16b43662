// Item purchases, bundle prices, owned items and the purchase history
// through the real daemon, signed in on the stand-in, whose scripted answers are the
// platform's messages and JSON bodies.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json/value.h"
#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/problem.pb.h"
#include "tests/support/eventually.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using testing::LiveDaemon;
using testing::PlatformStandIn;
using testing::TempDir;

// Each byte becomes two lowercase digits, high half first: 0xC3 gives digits[12] and digits[3],
// "c3". A message with no field set serializes to nothing and gives "", which script_of sends on
// as an empty body.
std::string hex_of(const google::protobuf::Message& message) {
    std::string bytes;
    message.SerializeToString(&bytes);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes are read as unsigned char because where char is signed a byte of 0x80 or more
    // would be negative, and the shift would give an index before the start of digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string script_of(const std::string& path, int status, const std::string& body_hex) {
    return R"({"path":")" + path + R"(","status":)" + std::to_string(status) + R"(,"body_hex":")" + body_hex +
           R"(","headers":[["Content-Type","application/protobuf"]]})";
}

class ItemStoreTest : public ::testing::Test {
protected:
    // The session is seeded before the start so that the daemon finds it and comes up signed in.
    // The reset comes last, so that the log a test looks at does not hold the requests of signing
    // in. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        player_ = daemon_.seed_session().user_id;
        ASSERT_TRUE(daemon_.start_signed_in());
        standin_.reset();
    }

    // An empty player means the signed-in one; a test passes another id to see the command
    // refused. The key goes into the JSON as it is, so a malformed key reaches the daemon
    // unchanged and is judged there.
    std::string bundle_price(const std::string& key, const std::string& player = "") {
        return answer(R"({"bundle_price":{"player_id":")" + (player.empty() ? player_ : player) +
                      R"(","game_id":"game_1","key":")" + key + R"("}})");
    }
    std::string owned_items() {
        return answer(R"({"owned_items":{"player_id":")" + player_ + R"(","game_id":"game_1"}})");
    }
    // The answer's state and its problem or payload, as one line.
    std::string answer(const std::string& command) {
        // Gives, for example, "owned_items" for a success and "item_purchase_rejected busy" for a
        // refusal. Only a problem at the top level of the answer is seen; one inside an item
        // purchase's snapshot is not, and purchase() is the helper for those.
        auto value = daemon_.request(command);
        if (value.kind() != json::Kind::object || value.as_object().empty()) return "no answer";
        const std::string& state = value.find("state")->as_string();
        if (const auto* problem = value.find("problem")) return state + " " + problem->as_string();
        return state;
    }
    // For answers expected to succeed: the member must be there, since the pointer from find is
    // dereferenced unchecked. The value is returned as a copy because the answer it sits in ends
    // with this call.
    json::Value payload(const std::string& command, std::string_view member) {
        auto value = daemon_.request(command);
        return *value.find(member);
    }
    // A plain search of the whole log text, so a fragment such as ":accept" matches whichever
    // request or offer it belongs to. That makes the negative checks broad: no entry at all may
    // contain the fragment.
    bool logged(std::string_view path) { return standin_.log().find(path) != std::string::npos; }

    PlatformStandIn standin_;
    TempDir dir_;
    LiveDaemon daemon_{standin_, dir_.path() / "data"};
    std::string player_;
};

TEST_F(ItemStoreTest, BundlePriceReadAndChecked) {
    platform::v1::StoreBundlePrice price;
    price.set_key("starter-2");
    price.set_version("v3");
    price.set_price_sparks(80);
    price.set_items_sparks(100);
    // The numbers agree with each other: 80 sparks for items worth 100 saves 20 percent.
    price.set_save_percent(20);
    price.add_owned_item_ids("sword");
    price.set_purchasable(true);
    standin_.script(script_of("/v1/games/game_1/store/bundles/starter-2/price", 200, hex_of(price)));
    auto read =
        payload(R"({"bundle_price":{"player_id":")" + player_ + R"(","game_id":"game_1","key":"starter-2"}})", "price");
    EXPECT_EQ(read.find("priceSparks")->as_number().text, "80");
    ASSERT_EQ(read.find("ownedItemIds")->as_array().size(), 1u);
    EXPECT_EQ(read.find("playerId")->as_string(), player_);
    // Copied here because the reset further down empties the log.
    const std::string log = standin_.log();
    EXPECT_NE(log.find("application/protobuf"), std::string::npos);
    EXPECT_NE(log.find("no-store"), std::string::npos);

    // Together with "sword" this makes 17 owned ids. Everything else is the message accepted a
    // moment ago, so the number of ids is what turns the answer into invalid_response.
    for (int i = 0; i < 16; ++i) price.add_owned_item_ids("item" + std::to_string(i));
    standin_.reset();
    standin_.script(script_of("/v1/games/game_1/store/bundles/starter-2/price", 200, hex_of(price)));
    EXPECT_EQ(bundle_price("starter-2"), "item_purchase_rejected invalid_response");

    // The same status reads differently by request: a 404 for a bundle's price means that the item
    // changed, while a 404 for the owned items means only that they are unavailable.
    standin_.reset();
    standin_.script(script_of("/v1/games/game_1/store/bundles/starter-2/price", 404, ""));
    EXPECT_EQ(bundle_price("starter-2"), "item_purchase_rejected item_changed");
    standin_.script(script_of("/v1/games/game_1/store/owned-items", 404, ""));
    EXPECT_EQ(owned_items(), "item_purchase_rejected unavailable");
}

TEST_F(ItemStoreTest, RefusedKeysAndPlayersNeverSent) {
    // Three ways for a key to be wrong: an uppercase letter, a leading hyphen, and 33 characters.
    // A hyphen further in is fine, as "starter-2" shows in the test above.
    for (const std::string& key : {std::string("Starter"), std::string("-starter"), std::string(33, 'k')})
        EXPECT_EQ(bundle_price(key), "item_purchase_rejected invalid_request") << key;
    // The key is well formed here, so the refusal comes from the player id, which is not the one
    // signed in.
    EXPECT_EQ(bundle_price("starter", "someone-else"), "item_purchase_rejected sign_in_required");
    // Covers all four commands above: the refusals were the daemon's own, made without asking the
    // platform.
    EXPECT_FALSE(logged("/store/bundles/"));
}

TEST_F(ItemStoreTest, OwnedItemsInThePlatformsOrder) {
    platform::v1::StoreOwnedItems owned;
    // "shield" before "axe" is not alphabetical, so a daemon that sorted the ids would fail the
    // two checks on their places.
    owned.add_item_ids("shield");
    owned.add_item_ids("axe");
    standin_.script(script_of("/v1/games/game_1/store/owned-items", 200, hex_of(owned)));
    auto read = payload(R"({"owned_items":{"player_id":")" + player_ + R"(","game_id":"game_1"}})", "owned");
    const auto& ids = read.find("itemIds")->as_array();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0].as_string(), "shield");
    EXPECT_EQ(ids[1].as_string(), "axe");
    standin_.script(script_of("/v1/games/game_1/store/owned-items", 429, ""));
    EXPECT_EQ(owned_items(), "item_purchase_rejected rate_limited");
}

// The counterpart of script_of for JSON answers, with the status fixed at 200. The body travels as
// a string inside the script's own JSON, so it has to be escaped once more. Only quotes and
// backslashes are handled, so a body must not contain line breaks or other control characters.
std::string json_script(const std::string& path, const std::string& body) {
    std::string escaped;
    for (char c : body) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return R"({"path":")" + path + R"(","status":200,"body":")" + escaped +
           R"(","headers":[["Content-Type","application/json"]]})";
}

TEST_F(ItemStoreTest, HistoryPagesAndRefunds) {
    const std::string id = "receipt_" + std::string(40, 'c');
    const std::string one = R"({"receiptId":")" + id +
                            R"(","commandId":"cmd_1","operation":"ISSUE_REFUND","status":"completed",)"
                            R"("createdAt":"2025-03-01T10:00:00Z"})";
    // The page lists the same receipt twice. The daemon answers with one, so entries are told
    // apart by their content and a repeat is dropped rather than refused.
    standin_.script(json_script(
        "/v1/economy/me/receipts",
        R"({"schema":"vantor.economy.player-receipts.v1","receipts":[)" + one + "," + one + R"(],"nextCursor":null})"));
    auto page = payload(R"({"purchases":{"player_id":")" + player_ + R"(","action":{"kind":"page"}}})", "purchases");
    EXPECT_EQ(page.find("kind")->as_string(), "page");
    EXPECT_EQ(page.find("receipts")->as_array().size(), 1u);
    // The command names no page size, so the limit of 25 is the daemon's own addition to the
    // request.
    EXPECT_NE(standin_.log().find("limit=25"), std::string::npos);

    std::string twenty_one = R"({"schema":"vantor.economy.refund-status.v1","originalCommandId":"cmd/7","refunds":[)";
    // Builds 21 refunds with a comma before every one but the first. Each entry has the same plain
    // form, and the daemon refuses the answer as a whole instead of cutting the list short.
    for (int i = 0; i < 21; ++i)
        twenty_one +=
            std::string(i ? "," : "") + R"({"kind":"refund","status":"completed","createdAt":"2025-03-01T10:00:00Z"})";
    standin_.reset();
    standin_.script(json_script("/v1/economy/me/refunds/cmd/7", twenty_one + "]}"));
    EXPECT_EQ(
        answer(R"({"purchases":{"player_id":")" + player_ + R"(","action":{"kind":"refund","commandId":"cmd/7"}}})"),
        "purchases_rejected invalid_response");
    // The command id "cmd/7" contains a slash. The daemon must send it as %2F so that the id stays
    // one segment of the path; the script above names the same path with the slash written
    // plainly.
    const std::string log = standin_.log();
    EXPECT_NE(log.find("/v1/economy/me/refunds/cmd%2F7"), std::string::npos) << log;
}

TEST_F(ItemStoreTest, HistoryCursorsRefusedUnsent) {
    const std::string tail(43, 'x');
    // Each cursor departs in one way from "v1.a." followed by 43 characters: an extra part,
    // another version, and a tail of 42 characters.
    for (const std::string& cursor : {"v1.a.b." + tail, "v2.a." + tail, "v1.a." + tail.substr(1)})
        EXPECT_EQ(answer(R"({"purchases":{"player_id":")" + player_ + R"(","action":{"kind":"page","cursor":")" +
                         cursor + R"("}}})"),
                  "purchases_rejected invalid_request");
    // A command id that begins with a hyphen is refused like a bad cursor, and the check below
    // covers both kinds of command.
    EXPECT_EQ(
        answer(R"({"purchases":{"player_id":")" + player_ + R"(","action":{"kind":"refund","commandId":"-cmd"}}})"),
        "purchases_rejected invalid_request");
    EXPECT_FALSE(logged("/v1/economy/"));
}

// ---- Item purchases against the stand-in's purchase request model ----

class ItemPurchaseTest : public ItemStoreTest {
protected:
    // Sends one action, given as a JSON object, and returns the snapshot of the answer. A problem
    // inside the snapshot is left for the caller to check. A command rejected outright has its
    // problem at the top level and must go through answer() or the raw request. The throw ends the
    // test with the answer's text instead of dereferencing a null pointer.
    json::Value purchase(const std::string& action) {
        auto value = daemon_.request(R"({"item_purchase":{"player_id":")" + player_ + R"(","action":)" + action + "}}");
        EXPECT_EQ(value.find("state")->as_string(), "item_purchase") << json::to_text(value);
        const auto* snapshot = value.find("snapshot");
        if (!snapshot) throw std::runtime_error("no snapshot: " + json::to_text(value));
        return *snapshot;
    }
    // A member that is missing and one that is null both give the text "null", so a cleared review
    // can be compared as a string. If the outer member is there, the inner one must exist and be a
    // string.
    static std::string text_at(const json::Value& snapshot, std::string_view member, std::string_view inner) {
        const auto* outer = snapshot.find(member);
        if (!outer || outer->is_null()) return "null";
        return outer->find(inner)->as_string();
    }
    json::Value model_state() { return json::parse_content(standin_.call("GET", "/items/state", "")).value(); }
    // The id must be one the model already knows, since none of the lookups is checked.
    std::string request_state(const std::string& id) {
        return model_state().find("requests")->find(id)->find("state")->as_string();
    }
    // The same command text that purchase() sends, for callers that expect a refusal without a
    // snapshot or that send it from another thread.
    std::string command(const std::string& action) {
        return R"({"item_purchase":{"player_id":")" + player_ + R"(","action":)" + action + "}}";
    }
    std::filesystem::path folder() const { return dir_.path() / "data" / "item-purchases"; }
    // Lists every entry, not just records, so that a temporary file left behind by a failed write
    // would show up in the checks on this list.
    std::vector<std::string> folder_names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // The player's record file, the only file of the folder.
    std::filesystem::path record_file() const {
        // Any count but one is noted as a failure without stopping the test. With several files
        // the first listed is used, and the listing has no set order.
        const auto names = folder_names();
        EXPECT_EQ(names.size(), 1u);
        return names.empty() ? std::filesystem::path() : folder() / names.front();
    }
    // A file that cannot be opened reads as an empty string, which then fails the comparison or
    // search made on it.
    std::string record_bytes() const {
        std::ifstream in(record_file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Rewrites the file in place under the name the daemon gave it. The tests do this while the
    // daemon runs, and its next command goes by the new bytes, so the record is read from disk and
    // not from memory.
    void write_record(const std::string& bytes) const {
        std::ofstream(record_file(), std::ios::binary | std::ios::trunc) << bytes;
    }
    // Collects the keys of requests whose path ends in path_end, in the order of the log. Repeats
    // are kept, so a request sent twice under one key gives that key twice. The header name is
    // accepted in either spelling because header names are not case-sensitive.
    std::vector<std::string> idempotency_keys(std::string_view path_end) {
        std::vector<std::string> keys;
        const auto log = json::parse_content(standin_.log()).value();
        for (const auto& entry : log.as_array()) {
            if (!entry.find("path")->as_string().ends_with(path_end)) continue;
            for (const auto& header : entry.find("headers")->as_array())
                if (header.as_array()[0].as_string() == "Idempotency-Key" ||
                    header.as_array()[0].as_string() == "idempotency-key")
                    keys.push_back(header.as_array()[1].as_string());
        }
        return keys;
    }
};

// A folder no new file can be made in: not writable for its owner and, for
// root, whom that does not stop, immutable.
class ReadOnlyFolder {
public:
    // Mode 0500 leaves the folder readable, so the daemon can still load the record, but no entry
    // can be added, renamed or removed. The mode is set before the flag because an immutable
    // folder refuses chmod.
    explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        ::chmod(folder_.c_str(), 0500);
        if (::geteuid() == 0) immutable_ = set_immutable(true);
    }
    // Undone in the opposite order: while the flag is set chmod would fail, and the temporary
    // folder around it could not be removed either. The flag is cleared only if this object
    // managed to set it.
    ~ReadOnlyFolder() {
        if (immutable_) set_immutable(false);
        ::chmod(folder_.c_str(), 0700);
    }
    // A copy would unlock the folder when it ended, while the other object still counted on it
    // being locked.
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // True when a file cannot be made in it.
    bool holds() const {
        const auto probe = folder_ / "probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // The file is really tried, since neither the mode nor the flag is certain to work on each
        // system. If it can be made, it is removed again, so it does not count among the folder's
        // records.
        if (fd < 0) return true;
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

private:
    // Reads the folder's flags, changes the one bit and writes them back, so the other flags keep
    // their values. False means that the folder could not be opened, or that the file system or
    // the process's rights do not allow it; the caller then finds out through holds().
    bool set_immutable(bool on) const {
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::filesystem::path folder_;
    bool immutable_ = false;
};

TEST_F(ItemPurchaseTest, ReviewAgainShowsTheSameRequestAndAnotherReplacesIt) {
    auto first = purchase(R"({"kind":"review","gameId":"game_1","offerId":"sword"})");
    const std::string a = text_at(first, "saved", "requestId");
    // 36 characters is the length of a UUID in text: 32 hexadecimal digits and four hyphens.
    EXPECT_EQ(a.size(), 36u);
    EXPECT_EQ(text_at(first, "purchase", "state"), "awaiting_approval");
    EXPECT_EQ(first.find("balance")->find("amount")->as_number().text, "1000");

    auto again = purchase(R"({"kind":"review","gameId":"game_1","offerId":"sword"})");
    EXPECT_EQ(text_at(again, "saved", "requestId"), a);
    // The second review of the same offer was answered from the saved request: the platform still
    // counts one create.
    EXPECT_EQ(model_state().find("creates")->as_number().text, "1");

    // A review of another offer first settles the old request, which the platform then shows as
    // declined and acknowledged, so the player is not left with two open requests.
    auto other = purchase(R"({"kind":"review","gameId":"game_1","offerId":"shield"})");
    const std::string b = text_at(other, "saved", "requestId");
    EXPECT_NE(b, a);
    EXPECT_EQ(request_state(a), "declined");
    EXPECT_TRUE(model_state().find("requests")->find(a)->find("acknowledged")->as_bool());
    EXPECT_EQ(text_at(other, "purchase", "state"), "awaiting_approval");
}

TEST_F(ItemPurchaseTest, AcceptThenFinishClearsTheRecord) {
    auto reviewed = purchase(R"({"kind":"review","gameId":"game_1","offerId":"sword"})");
    const std::string id = text_at(reviewed, "saved", "requestId");
    auto accepted = purchase(R"({"kind":"accept","requestId":")" + id + R"(","version":1})");
    EXPECT_EQ(text_at(accepted, "purchase", "state"), "purchased");
    auto finished = purchase(R"({"kind":"finish","requestId":")" + id + R"("})");
    EXPECT_TRUE(finished.find("saved")->is_null());
    EXPECT_TRUE(finished.find("purchase")->is_null());
    EXPECT_TRUE(finished.find("problem")->is_null());
    // With the record cleared there is no saved request for this id to match. The refusal has its
    // problem at the top level and not in a snapshot, so the raw request is used here.
    EXPECT_EQ(daemon_
                  .request(R"({"item_purchase":{"player_id":")" + player_ +
                           R"(","action":{"kind":"accept","requestId":")" + id + R"(","version":1}}})")
                  .find("problem")
                  ->as_string(),
              "invalid_request");
}

TEST_F(ItemPurchaseTest, AnAcceptAppliedButUnansweredIsResentAfterAKill) {
    auto reviewed = purchase(R"({"kind":"review","gameId":"game_1","offerId":"sword"})");
    const std::string id = text_at(reviewed, "saved", "requestId");
    ASSERT_EQ(standin_.call("POST", "/items/settings", R"({"hold":["accept"]})"), "{}");
    // The platform takes the accept; the daemon dies before its answer.
    std::thread accept([&] {
        daemon_.request(R"({"item_purchase":{"player_id":")" + player_ +
                        R"(","action":{"kind":"accept","requestId":")" + id + R"(","version":1}}})");
    });
    // Waits up to 200 times 20 ms, about four seconds, for the accept to take effect on the
    // platform. Killing the daemon earlier could stop it before the accept was sent, and there
    // would be nothing to resend.
    for (int i = 0; i < 200 && request_state(id) != "purchased"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(request_state(id), "purchased");
    daemon_.kill_now();
    // Joined only after the kill: the platform is holding the answer back, and the daemon's end is
    // what lets the waiting request return.
    accept.join();
    ASSERT_TRUE(daemon_.start_signed_in());
    // A plain read is enough to settle the matter. The restarted daemon finds the unanswered
    // decision in its record and sends the accept again before it shows the purchase.
    auto read = purchase(R"({"kind":"read"})");
    EXPECT_EQ(text_at(read, "purchase", "state"), "purchased");
    // The accept went twice, both times keyed by the request id.
    auto log = json::parse_content(standin_.log()).value();
    std::vector<std::string> keys;
    for (const auto& entry : log.as_array()) {
        if (!entry.find("path")->as_string().ends_with(":accept")) continue;
        for (const auto& header : entry.find("headers")->as_array()) {
            if (header.as_array()[0].as_string() == "idempotency-key" ||
                header.as_array()[0].as_string() == "Idempotency-Key")
                keys.push_back(header.as_array()[1].as_string());
        }
    }
    EXPECT_EQ(keys, (std::vector<std::string>{id, id}));
}

std::string envelope_hex(const std::string& code) {
    platform::v1::ProblemEnvelope envelope;
    envelope.mutable_error()->set_code(code);
    return hex_of(envelope);
}

TEST_F(ItemPurchaseTest, ARefusedCreateClearsTheReviewAndPendingBlocksANewOne) {
    // The path stops at the collection, so the scripted refusal meets the create itself. It is
    // used up by that one request, and the review further down reaches the purchase model.
    standin_.script(script_of("/v1/games/game_1/economy/purchase-requests", 409, envelope_hex("offer_changed")));
    auto refused = purchase(R"({"kind":"review","gameId":"game_1","offerId":"sword"})");
    EXPECT_EQ(refused.find("problem")->as_string(), "price_changed");
    EXPECT_TRUE(refused.find("saved")->is_null());

    standin_.call("POST", "/items/settings", R"({"accept_to":"pending"})");
    auto reviewed = purchase(R"({"kind":"review","gameId":"game_1","offerId":"sword"})");
    const std::string id = text_at(reviewed, "saved", "requestId");
    purchase(R"({"kind":"accept","requestId":")" + id + R"(","version":1})");
    // Unlike a request that awaits approval, which another review replaces, a pending one stays:
    // the answer names the problem and still shows the first request as saved.
    auto blocked = purchase(R"({"kind":"review","gameId":"game_1","offerId":"shield"})");
    EXPECT_EQ(blocked.find("problem")->as_string(), "purchase_pending");
    EXPECT_EQ(text_at(blocked, "saved", "requestId"), id);
}

TEST_F(ItemPurchaseTest, BalanceRevisions) {
    purchase(R"({"kind":"read"})");
    standin_.call("POST", "/items/settings", R"({"balance":{"amount":900,"revision":5}})");
    EXPECT_EQ(purchase(R"({"kind":"read"})").find("balance")->find("amount")->as_number().text, "900");
    // Revision 4 is older than the 5 already seen, so its amount of 700 is passed over and 900
    // stays.
    standin_.call("POST", "/items/settings", R"({"balance":{"amount":700,"revision":4}})");
    EXPECT_EQ(purchase(R"({"kind":"read"})").find("balance")->find("amount")->as_number().text, "900");
    // The same revision 5 now comes with 800 instead of 900. One revision cannot have two amounts,
    // so the answer is refused instead of either amount being chosen.
    standin_.call("POST", "/items/settings", R"({"balance":{"amount":800,"revision":5}})");
    auto contradicted =
        daemon_.request(R"({"item_purchase":{"player_id":")" + player_ + R"(","action":{"kind":"read"}}})");
    EXPECT_EQ(contradicted.find("problem")->as_string(), "invalid_response");
}

TEST_F(ItemPurchaseTest, TwoAtOnceOneIsBusy) {
    auto reviewed = purchase(R"({"kind":"review","gameId":"game_1","offerId":"sword"})");
    standin_.call("POST", "/items/settings", R"({"hold":["fetch"]})");
    std::thread first([&] { purchase(R"({"kind":"read"})"); });
    // The first read holds the lock once its fetch is being answered.
    EXPECT_TRUE(testing::eventually([&] { return model_state().find("held")->as_number().text == "1"; }));
    // Sent only once the first fetch is held; otherwise this read might take the lock itself and
    // the thread's read would be the busy one.
    auto second = daemon_.request(R"({"item_purchase":{"player_id":")" + player_ + R"(","action":{"kind":"read"}}})");
    EXPECT_EQ(second.find("problem")->as_string(), "busy");
    // The lock does not hold the item store's reads back.
    standin_.script(script_of("/v1/games/game_1/store/owned-items", 200, ""));
    EXPECT_EQ(owned_items(), "owned_items");
    first.join();
}

TEST_F(ItemPurchaseTest, RecordFiles) {
    auto reviewed = purchase(R"({"kind":"review","gameId":"game_1","offerId":"sword"})");
    const std::string id = text_at(reviewed, "saved", "requestId");
    std::filesystem::path file;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "data" / "item-purchases"))
        file = entry.path();
    auto read_file = [&] {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read_file().find("decision"), std::string::npos) << read_file();
    // The versions lie just outside the accepted range: zero, and 2 to the power of 53, where a
    // double no longer tells each whole number from the next. Both are refused inside a snapshot,
    // and the checks after the loop show that nothing was sent or recorded.
    for (const char* version : {"0", "9007199254740992"})
        EXPECT_EQ(
            daemon_
                .request(R"({"item_purchase":{"player_id":")" + player_ +
                         R"(","action":{"kind":"accept","requestId":")" + id + R"(","version":)" + version + "}}}")
                .find("snapshot")
                ->find("problem")
                ->as_string(),
            "invalid_request");
    EXPECT_FALSE(logged(":accept"));
    EXPECT_EQ(read_file().find("decision"), std::string::npos) << read_file();

    std::string second = read_file();
    // The text replaced is 11 characters long, and its first occurrence is the record's own
    // version at the start of the file. A record of version 2 is refused and left as it is, not
    // overwritten with a new one.
    second.replace(second.find(R"("version":1)"), 11, R"("version":2)");
    std::ofstream(file) << second;
    auto refused = daemon_.request(R"({"item_purchase":{"player_id":")" + player_ + R"(","action":{"kind":"read"}}})");
    EXPECT_EQ(refused.find("problem")->as_string(), "storage_unavailable");
    EXPECT_EQ(read_file(), second);
}

TEST_F(ItemPurchaseTest, ALostCreateIsRepeatedByReadWithTheSameKey) {
    ASSERT_EQ(standin_.call("POST", "/items/settings", R"({"hold":["create"]})"), "{}");
    std::thread review([&] {
        daemon_.request(R"({"item_purchase":{"player_id":")" + player_ +
                        R"(","action":{"kind":"review","gameId":"game_1","offerId":"sword"}}})");
    });
    // The platform has counted the create but its answer is held, so the kill leaves a daemon that
    // knows the request id without knowing whether the create arrived.
    for (int i = 0; i < 200 && model_state().find("creates")->as_number().text != "1"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    daemon_.kill_now();
    review.join();
    ASSERT_TRUE(daemon_.start_signed_in());
    auto read = purchase(R"({"kind":"read"})");
    // The id survives the kill, so the record was written before the create was sent. That order
    // is what allows the read to repeat it under the same key.
    const std::string id = text_at(read, "saved", "requestId");
    EXPECT_EQ(text_at(read, "purchase", "requestId"), id);
    EXPECT_EQ(text_at(read, "purchase", "state"), "awaiting_approval");
    // The repeated create got the first answer: the platform made one request.
    EXPECT_EQ(model_state().find("creates")->as_number().text, "1");
}

// The platform refusing the request once it took it: the answer shows the
// problem, and whatever the action, the record stays as it was.
TEST_F(ItemPurchaseTest, AnOfferChangedAfterTheCreateKeepsTheRecord) {
    auto reviewed = purchase(R"({"kind":"review","gameId":"game_1","offerId":"sword"})");
    const std::string id = text_at(reviewed, "saved", "requestId");
    const std::string before = record_bytes();
    // This mark separates the two refusals: before it is set, offer_changed clears the review;
    // once it is set, the same code leaves the record alone.
    ASSERT_NE(before.find(R"("created":true)"), std::string::npos) << before;
    for (const std::string& action :
         {std::string(R"({"kind":"read"})"), std::string(R"({"kind":"review","gameId":"game_1","offerId":"sword"})"),
          std::string(R"({"kind":"review","gameId":"game_1","offerId":"shield"})"),
          R"({"kind":"decline","requestId":")" + id + R"("})", R"({"kind":"finish","requestId":")" + id + R"("})"}) {
        SCOPED_TRACE(action);
        // Scripted anew in every round because one request uses it up. The path names the request
        // itself, so what is refused is the look at its state that comes before each action.
        standin_.script(
            script_of("/v1/games/game_1/economy/purchase-requests/" + id, 409, envelope_hex("offer_changed")));
        auto refused = purchase(action);
        EXPECT_EQ(refused.find("problem")->as_string(), "price_changed");
        EXPECT_TRUE(refused.find("purchase")->is_null());
        EXPECT_EQ(text_at(refused, "saved", "requestId"), id);
        EXPECT_EQ(record_bytes(), before);
    }
    EXPECT_FALSE(logged(":decline"));
    EXPECT_EQ(model_state().find("creates")->as_number().text, "1");
    auto read = purchase(R"({"kind":"read"})");
    EXPECT_EQ(text_at(read, "purchase", "state"), "awaiting_approval");
    EXPECT_EQ(text_at(read, "purchase", "requestId"), id);
}

// A record whose player differs from the command's by any byte: every
// command is refused before anything is sent, and the file stays as it is.
TEST_F(ItemPurchaseTest, AnotherPlayersRecordIsRefusedAndLeftUntouched) {
    auto reviewed = purchase(R"({"kind":"review","gameId":"game_1","offerId":"sword"})");
    const std::string id = text_at(reviewed, "saved", "requestId");
    const std::string ours = record_bytes();
    const std::string named = R"("player":")" + player_ + "\"";
    ASSERT_NE(ours.find(named), std::string::npos) << ours;
    std::string upper = player_;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // If the id had no lowercase letters, the uppercase variant would equal it and prove nothing.
    ASSERT_NE(upper, player_);
    // Empties the log, so that the check after the loop does not find the review's own create. The
    // purchase model keeps its requests, as the last read of this test relies on.
    standin_.reset();
    for (const std::string& other :
         {std::string("someone-else"), player_ + "x", player_.substr(0, player_.size() - 1), upper, player_ + " "}) {
        // Starts from our own record each time, since the text searched for is gone from a copy
        // already changed. The variants are a different name, one character more, one less, other
        // case and a trailing space.
        std::string theirs = ours;
        theirs.replace(theirs.find(named), named.size(), R"("player":")" + other + "\"");
        write_record(theirs);
        for (const std::string& action : {std::string(R"({"kind":"read"})"),
                                          std::string(R"({"kind":"review","gameId":"game_1","offerId":"shield"})"),
                                          R"({"kind":"accept","requestId":")" + id + R"(","version":1})",
                                          R"({"kind":"finish","requestId":")" + id + R"("})"}) {
            SCOPED_TRACE(other + " " + action);
            EXPECT_EQ(answer(command(action)), "item_purchase_rejected storage_unavailable");
            EXPECT_EQ(record_bytes(), theirs);
        }
    }
    EXPECT_FALSE(logged("/economy/"));
    write_record(ours);
    EXPECT_EQ(text_at(purchase(R"({"kind":"read"})"), "purchase", "requestId"), id);
}

// Nothing can be written: what the record holds is kept, no decision is
// sent that the record does not hold first, and once writable the same
// commands go through.
TEST_F(ItemPurchaseTest, WritesThatFailKeepTheOldFile) {
    auto reviewed = purchase(R"({"kind":"review","gameId":"game_1","offerId":"sword"})");
    const std::string id = text_at(reviewed, "saved", "requestId");
    const std::string accept = R"({"kind":"accept","requestId":")" + id + R"(","version":1})";
    const std::string created = record_bytes();
    // Remembered to show at the end that the writes which failed left no second file and that the
    // record kept its name.
    const std::string file = record_file().filename().string();
    {
        ReadOnlyFolder locked(folder());
        if (!locked.holds()) GTEST_SKIP() << "no folder can be made read-only here";
        // The accept must be recorded before it is sent. As it cannot be, it is refused, and the
        // log check below shows that it did not go out.
        auto refused = purchase(accept);
        EXPECT_EQ(refused.find("problem")->as_string(), "storage_unavailable");
        EXPECT_TRUE(refused.find("purchase")->is_null());
        // Another offer: the old request is not declined unrecorded.
        auto replaced = purchase(R"({"kind":"review","gameId":"game_1","offerId":"shield"})");
        EXPECT_EQ(replaced.find("problem")->as_string(), "storage_unavailable");
        EXPECT_EQ(text_at(replaced, "purchase", "requestId"), id);
        EXPECT_EQ(text_at(replaced, "saved", "requestId"), id);
        EXPECT_EQ(record_bytes(), created);
        EXPECT_FALSE(logged(":accept"));
        EXPECT_FALSE(logged(":decline"));
    }
    EXPECT_EQ(text_at(purchase(accept), "purchase", "state"), "purchased");
    const std::string bought = record_bytes();
    EXPECT_NE(bought.find(R"("resolved":true)"), std::string::npos) << bought;
    {
        // The outcome is acknowledged, but the record cannot be cleared.
        ReadOnlyFolder locked(folder());
        // Finish works in the other order from accept: the platform is told first, then the record
        // is cleared. Failing between the two is harmless to repeat, and the same finish succeeds
        // once the folder is writable.
        EXPECT_EQ(answer(command(R"({"kind":"finish","requestId":")" + id + R"("})")),
                  "item_purchase_rejected storage_unavailable");
        EXPECT_TRUE(model_state().find("requests")->find(id)->find("acknowledged")->as_bool());
        EXPECT_EQ(record_bytes(), bought);
    }
    EXPECT_TRUE(purchase(R"({"kind":"finish","requestId":")" + id + R"("})").find("saved")->is_null());
    EXPECT_EQ(folder_names(), std::vector<std::string>{file});
}

// The platform took the accept, but its answer cannot be kept: the answer
// is dropped, the record still says the decision went unanswered, and the
// next command sends it again under the same key.
TEST_F(ItemPurchaseTest, AnAnswerThatCannotBeKeptIsAskedForAgain) {
    auto reviewed = purchase(R"({"kind":"review","gameId":"game_1","offerId":"sword"})");
    const std::string id = text_at(reviewed, "saved", "requestId");
    ASSERT_EQ(standin_.call("POST", "/items/settings", R"({"hold":["accept"]})"), "{}");
    json::Value answered;
    std::thread accepting(
        [&] { answered = daemon_.request(command(R"({"kind":"accept","requestId":")" + id + R"(","version":1})")); });
    for (int i = 0; i < 200 && request_state(id) != "purchased"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Read before the folder is locked, while the platform holds its answer back: the decision is
    // on disk and still unresolved.
    const std::string decided = record_bytes();
    std::optional<ReadOnlyFolder> locked;
    // The moment matters. Locked earlier, the decision itself could not be recorded and the accept
    // would not be sent; locked later, the answer might already have been saved.
    locked.emplace(folder());
    const bool holds = locked->holds();
    accepting.join();
    locked.reset();
    // The skip waits until the thread is joined, because leaving the test with a joinable
    // std::thread would end the whole program.
    if (!holds) GTEST_SKIP() << "no folder can be made read-only here";
    EXPECT_NE(decided.find(R"("decision":{"action":"accept","version":1,"resolved":false})"), std::string::npos)
        << decided;
    const auto* snapshot = answered.find("snapshot");
    ASSERT_TRUE(snapshot) << json::to_text(answered);
    EXPECT_EQ(snapshot->find("problem")->as_string(), "storage_unavailable");
    EXPECT_TRUE(snapshot->find("purchase")->is_null());
    EXPECT_EQ(record_bytes(), decided);

    auto read = purchase(R"({"kind":"read"})");
    EXPECT_EQ(text_at(read, "purchase", "state"), "purchased");
    EXPECT_NE(record_bytes().find(R"("resolved":true)"), std::string::npos) << record_bytes();
    EXPECT_EQ(idempotency_keys(":accept"), (std::vector<std::string>{id, id}));
}

// However the record is cleared, the file stays with no review in it.
TEST_F(ItemPurchaseTest, ClearingWritesSavedNull) {
    // Compared byte for byte, so the order of the members counts too. The player stays in the
    // file, and "created" goes back to false.
    const std::string cleared = R"({"version":1,"player":")" + player_ + R"(","saved":null,"created":false})";
    const auto review = [&] {
        return text_at(purchase(R"({"kind":"review","gameId":"game_1","offerId":"sword"})"), "saved", "requestId");
    };
    {
        SCOPED_TRACE("finish");
        const std::string id = review();
        purchase(R"({"kind":"accept","requestId":")" + id + R"(","version":1})");
        purchase(R"({"kind":"finish","requestId":")" + id + R"("})");
        EXPECT_EQ(record_bytes(), cleared);
    }
    {
        SCOPED_TRACE("decline");
        const std::string id = review();
        // A decline clears the record by itself, whereas an accepted purchase stays until it is
        // finished.
        EXPECT_TRUE(purchase(R"({"kind":"decline","requestId":")" + id + R"("})").find("saved")->is_null());
        EXPECT_EQ(request_state(id), "declined");
        EXPECT_EQ(record_bytes(), cleared);
    }
    {
        SCOPED_TRACE("create refused");
        standin_.script(script_of("/v1/games/game_1/economy/purchase-requests", 409, envelope_hex("offer_changed")));
        // The review saved nothing, so text_at finds a null member and gives the text "null" in
        // place of an id.
        EXPECT_EQ(review(), "null");
        EXPECT_EQ(record_bytes(), cleared);
    }
}

}  // namespace
}  // namespace vantor
