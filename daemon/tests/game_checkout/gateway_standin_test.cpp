// A purchase prompt answered through the game's gateway against the
// stand-in's purchase requests over real TLS: the decision journalled while
// the platform still holds the accept, a refusal for good forgotten, a lost
// answer settled by the request's status.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <filesystem>
#include <fstream>

#include "auth/sign_in_config.h"
#include "game_checkout/answer.h"
#include "game_checkout/gateway.h"
#include "item_purchase/quotes.h"
#include "provider/provider.h"
#include "store/purchase_files.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor::game_checkout {
namespace {

namespace asio = boost::asio;
using item_purchase::CheckoutState;

class GatewayStandInTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin_ = new testing::PlatformStandIn(); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    void SetUp() override {
        standin_->reset();
        store_ = CheckoutStore::create(data_.path());
        watcher_ = store_->subscribe();
        // The gateway speaks for game_1 with the token from the first callback, and asks the
        // second whether the session is still the same. The second reads current_ through this, so
        // a test can end the session at any moment by changing the flag.
        gateway_ = std::make_shared<PlatformCheckoutGateway>(
            config_.client, standin_->origin(), "game_1",
            []() -> asio::awaitable<std::optional<http::HeaderList>> {
                co_return http::HeaderList{{"Authorization", "Bearer game-token"}};
            },
            [this]() -> asio::awaitable<bool> { co_return current_; });
    }

    // Runs one coroutine to its end on the test's own thread and returns its value. An exception
    // thrown inside it comes out of get().
    template <typename T>
    T wait(asio::awaitable<T> work) {
        // An io_context that ran out of work stays stopped, and run_one would then return at once
        // without running anything, so each wait restarts it first.
        io_.restart();
        auto future = asio::co_spawn(io_, std::move(work), asio::use_future);
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) io_.run_one();
        return future.get();
    }

    // A new purchase request of one offer at the stand-in, shown as the prompt.
    std::string show(const std::string& request_id) {
        // The request id serves both as the last field of the saved purchase and as the
        // idempotency key of the POST below.
        const auto body =
            items::create_body(item_purchase::Saved{"game_1", "offer-1", std::nullopt, std::nullopt, request_id});
        http::RequestBuilder builder("POST", standin_->origin() + "/v1/games/game_1/economy/purchase-requests");
        builder.header("Content-Type", "application/protobuf").header("Idempotency-Key", request_id).body(body);
        auto request = builder.build();
        EXPECT_TRUE(request);
        const auto created = wait(provider::send_json(*request, *config_.client));
        EXPECT_TRUE(created && created->status == 201);
        // The prompt is built from a quote read back through the gateway under test, not from the
        // body of the creation answer.
        auto quote = wait(gateway_->request_status(request_id));
        EXPECT_TRUE(quote);
        // Presenter 1 is used for every prompt, so the earlier one is closed first; a test can
        // then show a second request.
        store_->close_presenter_prompt(1);
        auto shown = store_->present_quote(1, "player-1", gateway_, {request_id, {{"offer-1", 1}}}, *quote);
        const auto* id = std::get_if<PromptShown>(&shown);
        // An empty id means the store did not show the prompt, which callers can assert on.
        return id ? id->prompt_id : std::string();
    }
    // Reads player-1's whole decision file. A file that does not exist yet reads as an empty
    // string, which the polling loop in the first test relies on.
    std::string journal() const {
        std::ifstream in(data_.path() / "game-checkout" / store::purchase_file_name("player-1"));
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void settings(const std::string& json) { standin_->call("POST", "/items/settings", json); }

    static testing::PlatformStandIn* standin_;
    asio::io_context io_;
    auth::SignInConfig config_ = *auth::SignInConfig::for_endpoints(environment::Endpoints{
        standin_->origin(), standin_->origin(), standin_->origin(), "key", {}, standin_->ca_bundle()});
    // Declared before the store, so the directory is destroyed after the store that was created on
    // its path.
    testing::TempDir data_;
    std::shared_ptr<CheckoutStore> store_;
    runtime::Hold watcher_;
    std::shared_ptr<PlatformCheckoutGateway> gateway_;
    bool current_ = true;  // the game's session, as the gateway asks when an answer arrives
    // The player's session is live throughout; only current_ changes in these tests.
    SessionLive live_ = [](std::string_view) -> asio::awaitable<bool> { co_return true; };
};

testing::PlatformStandIn* GatewayStandInTest::standin_ = nullptr;

TEST_F(GatewayStandInTest, ConfirmIsJournalledBeforeTheHeldAcceptAnswers) {
    const std::string id = show("req-held");
    ASSERT_FALSE(id.empty());
    // The accept is set to end in a purchase, but its answer is held back, which opens a window
    // for looking at the file.
    settings(R"({"accept_to":"purchased","hold":["accept"]})");
    // This coroutine is spawned without wait(), so the context has to be restarted by hand.
    io_.restart();
    const Action confirm = Confirm{id, 1};  // lives as long as the answer runs
    // Spawned but not awaited: the test keeps control of the context and can inspect the store
    // while the accept is outstanding.
    auto done = asio::co_spawn(io_, handle_game_checkout(*store_, live_, "player-1", confirm), asio::use_future);
    // While the stand-in holds the accept, the decision is on disk without a confirmed version.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    // The context runs on this thread only, so the loop must keep driving it in 20 ms slices or
    // the handler would make no progress. The four-second limit turns a missing entry into a
    // failed comparison, not a hang.
    while (journal().find("req-held") == std::string::npos && std::chrono::steady_clock::now() < until)
        io_.run_one_for(std::chrono::milliseconds(20));
    // The whole text is compared, so a confirmedVersion key written too early would fail here.
    EXPECT_EQ(journal(), R"({"version":1,"player":"player-1","decisions":[{"gameId":"game_1","requestId":"req-held",)"
                         R"("version":1,"decision":"accept"}]})");
    // The prompt already counts as decided, although the platform has not answered.
    EXPECT_TRUE(store_->current_snapshot().prompt->decided);
    // The handler still being unfinished proves that the file was written before the accept was
    // answered.
    EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) io_.run_one();
    // Declared outside the try block so the checks after it can use the value; the catch reports
    // the exception's text as the failure.
    std::expected<Snapshot, Problem> snapshot;
    try {
        snapshot = done.get();
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->prompt->state, CheckoutState::purchased);
    // The prompt was shown at version 1 and the accepted request comes back as version 2. The
    // journal entry below is resolved with that same number.
    EXPECT_EQ(snapshot->prompt->version, 2u);
    EXPECT_NE(journal().find(R"("confirmedVersion":2)"), std::string::npos) << journal();
    // The accept went with its version under the request as idempotency key.
    const std::string log = standin_->log();
    EXPECT_NE(log.find("/economy/purchase-requests/req-held:accept"), std::string::npos);
    EXPECT_NE(log.find(R"(["Idempotency-Key", "req-held"])"), std::string::npos);
}

TEST_F(GatewayStandInTest, RefusedAcceptIsForgottenAndALostOneSettledByItsStatus) {
    std::string id = show("req-refused");
    // A 409 is a definitive refusal, so the decision has no open outcome left to settle.
    standin_->script(
        R"({"path":"/v1/games/game_1/economy/purchase-requests/req-refused:accept","status":409,"body":""})");
    auto refused = wait(handle_game_checkout(*store_, live_, "player-1", Confirm{id, 1}));
    EXPECT_EQ(refused->prompt->problem, Problem::changed);
    // The mark is taken back, and the prompt waits for approval again with the problem attached.
    EXPECT_FALSE(refused->prompt->decided);
    EXPECT_EQ(refused->prompt->state, CheckoutState::awaiting_approval);
    // The entry itself is gone, while the file stays with an empty list.
    EXPECT_EQ(journal(), R"({"version":1,"player":"player-1","decisions":[]})");

    id = show("req-lost");
    // The platform takes the accept but its answer is dropped, so the handler cannot learn the
    // outcome from the accept call.
    settings(R"({"accept_to":"purchased","drop":["accept"]})");
    auto lost = wait(handle_game_checkout(*store_, live_, "player-1", Confirm{id, 1}));
    // No problem is left on the prompt, and the entry is journalled with confirmed version 2 just
    // as if the answer had arrived.
    EXPECT_EQ(lost->prompt->state, CheckoutState::purchased);
    EXPECT_FALSE(lost->prompt->problem);
    EXPECT_NE(journal().find(R"("requestId":"req-lost","version":1,"decision":"accept","confirmedVersion":2)"),
              std::string::npos)
        << journal();
}

// Once the game's session has ended or changed, the platform's answers are
// dropped as they arrive: a read gives no quote, and an accept the platform
// took leaves the prompt and the journal as they were before it was sent.
TEST_F(GatewayStandInTest, AnswersThatArriveAfterTheSessionChangedAreDropped) {
    const std::string id = show("req-late");
    ASSERT_FALSE(id.empty());
    // Changed only after the prompt is shown, since show() itself needs a quote from the gateway.
    current_ = false;
    const auto read = wait(gateway_->request_status("req-late"));
    ASSERT_FALSE(read);
    // The failure is not definitive: a dropped answer says nothing about what became of the
    // request.
    EXPECT_EQ(read.error().problem, Problem::unavailable);
    EXPECT_FALSE(read.error().definitive);

    settings(R"({"accept_to":"purchased"})");
    (void)wait(handle_game_checkout(*store_, live_, "player-1", Confirm{id, 1}));
    // The logged accept shows that the request did reach the platform, so the unchanged prompt
    // below comes from dropping the answer and not from never sending it.
    EXPECT_NE(standin_->log().find("/economy/purchase-requests/req-late:accept"), std::string::npos);
    const auto prompt = store_->current_snapshot().prompt;
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->state, CheckoutState::awaiting_approval);
    // Still the version it was shown with; an applied accept would have moved it to 2, as in the
    // first test.
    EXPECT_EQ(prompt->version, 1u);
    EXPECT_EQ(journal().find("confirmedVersion"), std::string::npos) << journal();
}

}  // namespace
}  // namespace vantor::game_checkout
