// vantor-checkout-harness --data-dir ABSOLUTE_PATH
//
// The daemon as it starts (every feature wired by app::start, the same
// socket, standard input kept as its life line) with one scripted game for
// the checkout store: a loopback control port, written to the file named by
// VANTOR_HARNESS_PORT_FILE, takes one JSON line per connection and answers
// one:
//   {"op":"launch","game":id,"pid":n}  a presenter for the signed-in player's game
//   {"op":"activate"}                  its player-event stream starts
//   {"op":"request","requestId":id}    the game's request_checkout for one offer
//   {"op":"ack","requestId":id,"version":n}  its ack_checkout_outcome
//   {"op":"close"}                     its Player Host shuts down
// The game's gateway makes its calls at the platform with the player's
// session, as the launched game's own connection would.

#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/app.h"
#include "auth/auth.h"
#include "auth/sign_in_config.h"
#include "diagnostics/diagnostics_log.h"
#include "diagnostics/log.h"
#include "economy/balance.h"
#include "game_checkout/checkout.h"
#include "game_checkout/gateway.h"
#include "game_checkout/presenter.h"
#include "game_page/game_page.h"
#include "item_purchase/quotes.h"
#include "json/value.h"
#include "provider/provider.h"
#include "server/serve.h"
#include "sparks/flow.h"
#include "tests/support/harness_process.h"

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace vantor;
using tcp = asio::ip::tcp;

// The one offer this game can ask for; request_checkout sends it with a quantity of one.
constexpr std::string_view kOffer = "offer-1";

// Its platform calls carry the player's token and the game's identity.
game_checkout::PlatformCheckoutGateway::Headers game_headers(std::shared_ptr<game_page::AccountSessions> sessions,
                                                             std::string player_id) {
    // The coroutine reads its captures out of the closure, so the closure must outlive each call
    // in progress; Game keeps one for that.
    return [sessions, player_id]() -> asio::awaitable<std::optional<http::HeaderList>> {
        const auto session = co_await sessions->current_session();
        // Looked up anew on each call. If the player has signed out or another account has signed
        // in since the launch, there are no headers, and call() then sends nothing.
        if (!session || session->user_id != player_id) co_return std::nullopt;
        const auto token = co_await sessions->session_token(session->generation);
        if (!token) co_return std::nullopt;
        // The scripted game knows no release or build of its own.
        co_return http::HeaderList{{"Authorization", "Bearer " + std::string(token->token.view())},
                                   {"X-Vantor-Platform", "windows"}};
    };
}

// All that belongs to one launched game. A launch replaces it as a whole, so nothing of the game
// before, such as its headers or activation, can leak into the next.
struct Game {
    std::shared_ptr<game_checkout::PlatformCheckoutGateway> gateway;
    game_checkout::PlatformCheckoutGateway::Headers headers;
    std::shared_ptr<const game_checkout::GameContext> context;
    std::unique_ptr<game_checkout::CheckoutPresenter> presenter;
    // Made together with the presenter but used later, by the separate "activate" command, so a
    // test can look at the time between launch and activation.
    std::optional<game_checkout::Activation> activation;
};

// Runs the control commands against the daemon's own services. The handlers go on using game_
// after a co_await without checking that it is still the same game, so commands must not overlap;
// main asks for one_at_a_time handling.
class Harness {
public:
    Harness(asio::any_io_executor executor) : executor_(std::move(executor)) {}

    // Has to come before any command can work: until it has run, checkout_ is null and handle()
    // answers not_started.
    void wire(const app::GameServices& services) {
        account_ = services.account;
        checkout_ = services.checkout;
        sessions_ = game_page::account_sessions(account_);
    }

    // Turns one control line into one answer line. The command is held by reference, so the caller
    // must keep it alive until the coroutine ends; the fields are copied out before a handler
    // starts.
    asio::awaitable<std::string> handle(const json::Value& command) {
        // A missing key or a value of another kind reads as an empty string here, and as 0 in the
        // number helper below, so malformed commands reach the handlers as empty fields.
        const auto text = [&](std::string_view key) -> std::string {
            const json::Value* value = command.find(key);
            return value && value->kind() == json::Kind::string ? value->as_string() : std::string();
        };
        const auto number = [&](std::string_view key) -> std::uint64_t {
            const json::Value* value = command.find(key);
            return value && value->kind() == json::Kind::number ? value->as_number().u : 0;
        };
        const std::string op = text("op");
        if (!checkout_) co_return R"({"error":"not_started"})";
        // Placed before the check for a game, because this is the command that creates one.
        if (op == "launch") co_return co_await launch(text("game"), number("pid"));
        // The branches below dereference the game and its presenter freely on the strength of this
        // check. It also means that an unknown op without a game is answered no_game.
        if (!game_ || !game_->presenter) co_return R"({"error":"no_game"})";
        if (op == "activate") {
            game_checkout::activate_presenter(*game_->activation);
            co_return "{}";
        }
        if (op == "request") co_return co_await request_checkout(text("requestId"));
        if (op == "ack") co_return co_await acknowledge(text("requestId"), number("version"));
        if (op == "close") {
            // The presenter is closed while its context and gateway still exist, and then the
            // whole game goes. Later commands get no_game until the next launch.
            game_->presenter->close();
            game_.reset();
            co_return "{}";
        }
        co_return R"({"error":"unknown_op"})";
    }

private:
    // Builds the gateway, context and presenter for a game of the signed-in player. The session is
    // checked first, so a launch refused as signed_out leaves an earlier game untouched.
    asio::awaitable<std::string> launch(std::string game_id, std::uint64_t pid) {
        const auto session = co_await sessions_->current_session();
        if (!session) co_return R"({"error":"signed_out"})";
        if (game_ && game_->presenter) game_->presenter->close();
        game_ = std::make_unique<Game>();
        const auto& config = account_->config();
        // Bound to the player of this moment; a later change of account does not carry over to
        // this game.
        game_->headers = game_headers(sessions_, session->user_id);
        game_->gateway = std::make_shared<game_checkout::PlatformCheckoutGateway>(config.client, config.api_origin,
                                                                                  game_id, game_->headers);
        // 0 is what a missing or non-numeric pid reads as, and then the gateway is given none.
        if (pid != 0) game_->gateway->set_game_pid(static_cast<std::uint32_t>(pid));
        const sparks::SparksServices economy{
            .client = config.client, .api_base = config.api_origin, .data_dir = {}, .checkout = config.checkout};
        // The closures capture by value what they need, since the context is shared and is still
        // used after this coroutine has returned.
        auto context = std::make_shared<game_checkout::GameContext>(game_checkout::GameContext{
            .player_id = session->user_id,
            .game_id = game_id,
            .session_closed = [gate = session->gate] { return gate.is_closed(); },
            .executor = executor_,
            .read_balance = [sessions = sessions_, player = session->user_id,
                             economy]() -> asio::awaitable<std::optional<std::uint64_t>> {
                auto read = co_await game_page::with_player_session<std::expected<std::string, sparks::Problem>>(
                    *sessions, player, [&economy](const json::SecretText& token) {
                        return sparks::send_economy_call("balance", token.view(), nullptr, economy);
                    });
                // Two layers can fail: the player's session, then the economy call inside it.
                // Those failures, like an unreadable body below, give no balance at all, so none
                // of them can pass for a balance of 0.
                if (!read || !*read) co_return std::nullopt;
                const auto value = json::parse_tree(**read);
                if (!value) co_return std::nullopt;
                const auto balance = economy::parse_player_balance(*value);
                if (!balance) co_return std::nullopt;
                co_return balance->amount;
            },
            .gateway = game_->gateway});
        game_->context = context;
        auto [presenter, activation] = game_checkout::new_presenter(checkout_, context);
        game_->presenter = std::move(presenter);
        game_->activation = std::move(activation);
        // A presenter with id 7 is reported as {"presenter":7}.
        co_return R"({"presenter":)" + std::to_string(game_->presenter->id()) + "}";
    }

    // The platform's answer to a call of the game at its purchase requests.
    asio::awaitable<std::optional<provider::PlatformAnswer>> call(std::string suffix,
                                                                  const std::vector<std::uint8_t>& body,
                                                                  const std::string& key) {
        // Sends one POST for the game. An empty suffix creates a purchase request; "/r1:ack"
        // acknowledges request r1. Nothing is returned when there is no matching session, the
        // request cannot be built or no answer came; an answer with an error status is returned as
        // it is, for the caller to judge.
        auto headers = co_await game_->headers();
        if (!headers) co_return std::nullopt;
        const auto& config = account_->config();
        http::RequestBuilder builder(
            "POST", config.api_origin + "/v1/games/" + game_->context->game_id + "/economy/purchase-requests" + suffix);
        for (const auto& [name, value] : *headers) builder.header(name, value);
        // Bodies in both directions are protobuf, whatever the name of the sending function
        // suggests. The idempotency key is the request id in both uses, so a repeated command
        // carries the same key as the first.
        builder.header("Accept", "application/protobuf")
            .header("Content-Type", "application/protobuf")
            .header("Idempotency-Key", key)
            .body(body);
        auto request = builder.build();
        if (!request) co_return std::nullopt;
        auto answer = co_await provider::send_json(*request, *config.client);
        if (!answer) co_return std::nullopt;
        co_return std::move(*answer);
    }

    // The host's request_checkout: nothing goes upstream unless a prompt
    // could be shown; the quote reaches the presenter only when it answers
    // the request.
    asio::awaitable<std::string> request_checkout(std::string request_id) {
        if (!game_->presenter->is_available()) co_return R"({"status":409,"code":"unavailable"})";
        economy::CheckoutRequest request{request_id, {{std::string(kOffer), 1}}};
        // Checked before any call, so an invalid id costs no platform request.
        if (!economy::CheckoutRequest::is_valid(request)) co_return R"({"status":400,"code":"invalid_checkout"})";
        const auto body = items::create_body(
            item_purchase::Saved{game_->context->game_id, std::string(kOffer), std::nullopt, std::nullopt, request_id});
        const auto answer = co_await call("", body, request_id);
        // A missing answer is turned into a gateway failure, so that no answer and an unusable one
        // share the 502 branch below.
        auto quote = answer ? game_checkout::classify_quote_answer(answer->status, answer->body, request_id,
                                                                   game_->context->game_id)
                            : game_checkout::GatewayResult(std::unexpected(game_checkout::GatewayFailure{}));
        if (!quote) co_return R"({"status":502,"code":"upstream_invalid"})";
        // The request is moved away here and must not be read afterwards; the reply takes its
        // version from the quote. A refusal by the presenter comes after the platform was called,
        // hence 503 and not the 409 given before the call.
        const std::uint8_t presented = game_->presenter->present(std::move(request), *quote);
        if (presented != game_checkout::kAccepted) co_return R"({"status":503,"code":"unavailable"})";
        co_return R"({"status":200,"version":)" + std::to_string(quote->version) + "}";
    }

    // The host's ack_checkout_outcome: the presenter hears of it once the
    // platform took the acknowledgement.
    asio::awaitable<std::string> acknowledge(std::string request_id, std::uint64_t version) {
        const auto answer = co_await call("/" + request_id + ":ack", items::version_body(version), request_id);
        // On no answer or a status other than 200 the presenter is not told, so its state does not
        // run ahead of the platform's.
        if (!answer || answer->status != 200) co_return R"({"status":502})";
        // The presenter's result code is passed on as a number, unjudged; the 200 beside it speaks
        // for the platform's part.
        const std::uint8_t result = game_->presenter->acknowledge(request_id, version);
        co_return R"({"status":200,"result":)" + std::to_string(result) + "}";
    }

    asio::any_io_executor executor_;
    std::shared_ptr<auth::AuthService> account_;
    std::shared_ptr<game_checkout::CheckoutStore> checkout_;
    std::shared_ptr<game_page::AccountSessions> sessions_;
    // Null before the first launch and after "close"; handle() checks it ahead of the commands
    // that need a game.
    std::unique_ptr<Game> game_;
};

}  // namespace

int main(int argc, char** argv) {
    // The shared harness code handles the process and the control port; this file supplies the
    // command handling. The lambda builds the Harness on the executor it is given, the same one
    // that later goes into each game's context.
    return vantor::testing::harness::run(
        argc, argv, "vantor-checkout-harness", vantor::testing::harness::Control::one_at_a_time,
        [](asio::any_io_executor executor) { return std::make_shared<Harness>(std::move(executor)); });
}
