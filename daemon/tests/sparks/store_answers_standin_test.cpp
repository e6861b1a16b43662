// The store's purchase calls against the platform stand-in over real TLS:
// what arrives there (the path as sent, the body, the idempotency key) and
// the stand-in's answers, kept as fixtures, read back through the checks.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <fstream>
#include <sstream>

#include "auth/sign_in_config.h"
#include "economy/balance.h"
#include "economy/game_purchase_calls.h"
#include "json/codec.h"
#include "json/value.h"
#include "json/writer.h"
#include "provider/provider.h"
#include "sparks/checks.h"
#include "tests/support/platform_standin.h"

namespace vantor {
namespace {

namespace asio = boost::asio;

// Reads one kept answer and strips the newlines at its end, so the text ends with the JSON itself.
// A file that cannot be opened comes back as an empty string.
std::string fixture(std::string_view name) {
    std::ifstream in(std::string(VANTOR_SOURCE_DIR) + "/tests/platform/store_answers/" + std::string(name));
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    while (!body.empty() && body.back() == '\n') body.pop_back();
    return body;
}

// A script that answers `path` with the fixture as JSON.
std::string answer_with(std::string_view path, std::string_view name, int status = 200) {
    std::string body;
    // The script carries the answer as a JSON string, so the fixture's own quotes and line feeds
    // are escaped here, and the outer quotes come with them.
    json::write_string(body, fixture(name));
    // `path` goes in unescaped and must hold nothing that JSON would need escaped.
    return R"({"path":")" + std::string(path) + R"(","status":)" + std::to_string(status) + R"(,"body":)" + body +
           R"(,"headers":[["Content-Type","application/json"]]})";
}

// Two lower-case digits per byte, high half first: '{' (0x7b) gives "7b". The loop variable is
// unsigned so that a byte from 0x80 up cannot make a negative index.
std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class StoreAnswersTest : public ::testing::Test {
protected:
    // Runs before the first test object is built, which config_ relies on: its initializer already
    // asks standin_ for its origin and CA bundle.
    static void SetUpTestSuite() { standin_ = new testing::PlatformStandIn(); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    void SetUp() override { standin_->reset(); }

    // Sends one request and blocks until its result is there. The key and body headers are added
    // only for non-empty arguments, so a plain GET adds only Accept.
    provider::SendResult send(std::string_view method, std::string_view path, std::string_view body = {},
                              std::string_view key = {}) {
        http::RequestBuilder builder(method, standin_->origin() + std::string(path));
        builder.header("Accept", "application/json");
        if (!key.empty()) builder.header("Idempotency-Key", key);
        if (!body.empty()) {
            builder.header("Content-Type", "application/json");
            builder.body({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
        }
        auto request = builder.build();
        EXPECT_TRUE(request);
        // A context that ran out of work stays stopped, and run_one would then return at once
        // without running anything. Restarting lets a test send more than once, as PacksAndBalance
        // does.
        io_.restart();
        // The coroutine advances only while this thread runs io_, so the loop polls the future
        // without waiting and runs one handler at a time. Waiting on the future directly would
        // hang.
        auto future = asio::co_spawn(io_, provider::send_json(*request, *config_.client), asio::use_future);
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) io_.run_one();
        return future.get();
    }
    static json::Value last_logged() { return json::parse_tree(standin_->log()).value().as_array().back(); }
    // The answer must hold a value; the tests assert that before they come here.
    static json::Value body_of(const provider::SendResult& answer) {
        std::string_view text(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
        return json::parse_tree(text).value();
    }
    // Takes the first header of exactly this name, upper and lower case included, or an empty
    // view. The view points into `entry`, which must outlive it.
    static std::string_view header(const json::Value& entry, std::string_view name) {
        for (const auto& pair : entry.find("headers")->as_array()) {
            if (pair.as_array()[0].as_string() == name) return pair.as_array()[1].as_string();
        }
        return {};
    }

    asio::io_context io_;
    auth::SignInConfig config_ = *auth::SignInConfig::for_endpoints(environment::Endpoints{
        standin_->origin(), standin_->origin(), standin_->origin(), "key", {}, standin_->ca_bundle()});
    static testing::PlatformStandIn* standin_;
};

testing::PlatformStandIn* StoreAnswersTest::standin_ = nullptr;

TEST_F(StoreAnswersTest, AGamePurchaseEscapesOnlyTheColonsOfItsGame) {
    const economy::PurchaseCall create = economy::PurchaseCreate{"studio:game"};
    const auto call = economy::build_purchase_call(create);
    ASSERT_TRUE(call);
    // The script names the decoded path, while the request line carries the colon as %3A; the log
    // keeps both forms, checked below.
    standin_->script(answer_with("/v1/store/games/studio:game/purchases", "game-purchase-pending.json"));
    auto answer = send(call->method, call->path, "{}", "k1");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    const json::Value entry = last_logged();
    EXPECT_EQ(entry.find("raw_path")->as_string(), "/v1/store/games/studio%3Agame/purchases");
    EXPECT_EQ(entry.find("path")->as_string(), "/v1/store/games/studio:game/purchases");
    auto purchase = economy::read_purchase_answer(create, body_of(answer), environment::kStandInCheckout);
    ASSERT_TRUE(purchase);
    EXPECT_EQ(purchase->checkout_url, "https://checkout.vantor.test/c/pay/cs_test_g4me");
    // The same bytes are refused when the checkout expected is the provider's, so the accepted
    // host depends on the caller's argument.
    EXPECT_FALSE(economy::read_purchase_answer(create, body_of(answer), environment::kProviderCheckout));
}

TEST_F(StoreAnswersTest, ASparksCheckoutSendsThePackAloneUnderTheOrderKey) {
    const sparks::Intent intent{"player_1", "0f8fad5b-d9cb-469f-a165-70867728950e",
                                sparks::Pack{"sparks_500", "500 Sparks", 500, "EUR", 499}, std::nullopt};
    ASSERT_TRUE(sparks::is_valid(intent));
    // Only the pack id goes in; the intent's amount and price stay out of the request, and the
    // exact text below proves it.
    json::Object members;
    members.push_back({"packId", json::Value(intent.pack.pack_id)});
    auto request = sparks::read_stripe_request(json::Value(std::move(members)), intent.key);
    ASSERT_TRUE(request);
    const std::string body = json::to_json(*request);
    EXPECT_EQ(body, R"({"packId":"sparks_500"})");

    standin_->script(answer_with("/v1/economy/sparks-checkout-sessions", "checkout-session-open.json"));
    auto answer = send("POST", "/v1/economy/sparks-checkout-sessions", body, intent.key);
    ASSERT_TRUE(answer);
    const json::Value entry = last_logged();
    EXPECT_EQ(entry.find("body_hex")->as_string(), hex(body));
    EXPECT_EQ(header(entry, "Idempotency-Key"), intent.key);

    const std::string_view text(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
    const sparks::SessionExpectation test_mode{true, 1'750'000'000'000, environment::kStandInCheckout};
    auto session = sparks::read_checkout_session_answer(text, intent, test_mode);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->order_id, "spo_01JZ8Q");
    EXPECT_FALSE(session->complete);
    // The same test-mode session fails where payments are live.
    const sparks::SessionExpectation live{false, 1'750'000'000'000, environment::kStandInCheckout};
    EXPECT_FALSE(sparks::read_checkout_session_answer(text, intent, live));
}

TEST_F(StoreAnswersTest, PacksAndBalance) {
    standin_->script(answer_with("/v1/economy/sparks-packs", "sparks-packs.json"));
    auto packs = send("GET", "/v1/economy/sparks-packs");
    ASSERT_TRUE(packs);
    auto catalog = sparks::read_catalog(body_of(packs), true);
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->packs.size(), 2u);
    // The flag alone turns the same catalog from accepted to refused.
    EXPECT_FALSE(sparks::read_catalog(body_of(packs), false));

    standin_->script(answer_with("/v1/economy/me/balance", "balance.json"));
    auto balance = send("GET", "/v1/economy/me/balance");
    ASSERT_TRUE(balance);
    auto read = economy::parse_player_balance(body_of(balance));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (sparks::Balance{1700, 12}));
}

}  // namespace
}  // namespace vantor
