// The balance a launched game's purchase prompt shows, read through the
// signed-in account at the stand-in over TLS while it holds the answer:
// shown while the session stands, and dropped when the player signs out
// before it arrives, whether the session's end calls the read off or the
// answer still comes in after it.

#include <chrono>
#include <string>
#include <thread>

#include "daemon/tests/auth/game/session_fixture.h"
#include "game/checkout_presenter.h"
#include "game_checkout/checkout.h"
#include "game_checkout/gateway.h"
#include "item_purchase/quotes.h"
#include "provider/provider.h"

namespace vantor::auth::game {
namespace {

const std::string kBalancePath = "/v1/economy/me/balance";

class HeldBalance : public SpawnGateTest {
protected:
    // A purchase request of one offer at the stand-in, and its quote.
    item_purchase::CheckoutQuote quote(const std::string& request_id) {
        const auto& config = service_->config();
        const auto body =
            items::create_body(item_purchase::Saved{"game_1", "offer-1", std::nullopt, std::nullopt, request_id});
        http::RequestBuilder builder("POST", standin_->origin() + "/v1/games/game_1/economy/purchase-requests");
        builder.header("Content-Type", "application/protobuf").header("Idempotency-Key", request_id).body(body);
        auto request = builder.build();
        EXPECT_TRUE(request);
        const auto created = on_runtime(provider::send_json(*request, *config.client));
        EXPECT_TRUE(created && created->status == 201);
        auto gateway = std::make_shared<game_checkout::PlatformCheckoutGateway>(
            config.client, standin_->origin(), "game_1", []() -> asio::awaitable<std::optional<http::HeaderList>> {
                co_return http::HeaderList{{"Authorization", "Bearer pt_game_token"}};
            });
        auto quote = on_runtime(gateway->request_status(request_id));
        EXPECT_TRUE(quote);
        return quote.value_or(item_purchase::CheckoutQuote{});
    }
    // The stand-in's entries of the balance read.
    static std::vector<json::Value> balance_reads() {
        std::vector<json::Value> reads;
        const auto log = json::parse_tree(standin_->log());
        for (const auto& entry : log->as_array())
            if (entry.find("path")->as_string() == kBalancePath) reads.push_back(entry);
        return reads;
    }
    CurrentSession sign_in_again() {
        const auto generation = on_runtime([](AuthService& s) -> asio::awaitable<std::uint64_t> {
            auto begun = co_await s.begin_sign_in_attempt();
            co_return begun ? begun->generation : 0;
        }(*service_));
        EXPECT_TRUE(on_runtime(service_->install_session(account(3600s), generation)));
        return on_runtime(service_->current_session()).value();
    }
};

TEST_F(HeldBalance, ABalanceThatArrivesAfterSignOutIsNotShown) {
    struct Case {
        std::string name;
        bool sign_out;
        bool ended_calls_off;  // the launch follows the session's end signal
    } cases[] = {
        {"signed out, the read called off", true, true},
        {"signed out, the answer coming in after", true, false},
        {"the session stands", false, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin_->reset();
        // Each round after the first signs in again.
        const CurrentSession current = round == 0 ? *current_ : sign_in_again();
        const std::string request_id = "req-balance-" + std::to_string(++round);
        const auto quoted = quote(request_id);
        Cancel never(false);
        const PlayerSession session =
            player(current, c.ended_calls_off ? std::nullopt : std::optional(never.subscribe()));
        testing::TempDir data;
        auto store = game_checkout::CheckoutStore::create(data.path());
        const auto watcher = store->subscribe();
        auto launch = vantor::game::launch_checkout(session, store);
        ASSERT_TRUE(launch);
        launch->activate();
        standin_->script(
            R"({"path":")" + kBalancePath +
            R"(","status":200,"headers":[["Content-Type","application/json"]],"delay_ms":1500,)"
            R"("body":"{\"schema\":\"vantor.economy.player-balance.v1\",\"amount\":777,\"revision\":2}"})");
        ASSERT_TRUE(launch->presenter->present_quote(economy::CheckoutRequest{request_id, {{"offer-1", 1}}}, quoted));
        for (int i = 0; i < 500 && balance_reads().empty(); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(balance_reads().size(), 1u);
        if (c.sign_out)
            on_runtime(
                service_->end_session(AccountTokenFailure{account::Problem::cancelled, {}, {}}, current.generation));

        const auto shown = [&] {
            const auto prompt = store->current_snapshot().prompt;
            return prompt ? prompt->balance : std::nullopt;
        };
        if (!c.sign_out) {
            for (int i = 0; i < 500 && !shown(); ++i) std::this_thread::sleep_for(10ms);
            EXPECT_EQ(shown(), std::optional<std::uint64_t>(777));
        } else {
            // Until the stand-in has let the held answer go, then room for
            // it to be read.
            const auto gone = [] {
                const auto reads = balance_reads();
                return reads.size() == 1 && (completed(reads[0]) || reads[0].find("disconnected")->as_bool());
            };
            for (int i = 0; i < 1000 && !gone(); ++i) std::this_thread::sleep_for(10ms);
            std::this_thread::sleep_for(500ms);
            ASSERT_TRUE(store->current_snapshot().prompt);
            EXPECT_EQ(shown(), std::nullopt);
            // Unless the session's end called the read off, the answer did
            // come in, after the sign-out.
            if (!c.ended_calls_off) {
                EXPECT_TRUE(completed(balance_reads().at(0)));
            }
        }
        launch->presenter->close();
    }
}

}  // namespace
}  // namespace vantor::auth::game
