/*
 * Gives a launched game's host a checkout presenter backed by the daemon's store. Host calls are
 * moved to the session's executor and waited for, and one that cannot be completed there counts as
 * refused. The gateway's headers and the balance read hold the account together with the
 * generation of the launch's session, and take a lease for that generation on each use. One
 * gateway is shared by the game context and the process-id callback.
 */
#include "game/checkout_presenter.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <string>
#include <utility>

#include "auth/auth.h"
#include "auth/sign_in_config.h"
#include "game_checkout/checkout.h"
#include "game_checkout/gateway.h"
#include "game_checkout/presenter.h"
#include "item_purchase/sparks_balance.h"
#include "runtime/either.h"
#include "runtime/wait_future.h"

namespace vantor::game {

namespace asio = boost::asio;

namespace {

// The host calls from the game's serving thread; the store publishes to its
// watchers on the run time's thread only, so each call is made there and
// waited for.
class HostedCheckout final : public host::core::CheckoutPresenter {
public:
    HostedCheckout(std::unique_ptr<game_checkout::CheckoutPresenter> presenter, asio::any_io_executor executor)
        : presenter_(std::move(presenter)), executor_(std::move(executor)) {}

    bool is_active() override {
        return on_run_time([this] { return presenter_->is_available(); }).value_or(false);
    }
    // False covers every result other than kAccepted as well as a call that did not complete.
    bool present_quote(const economy::CheckoutRequest& request, const item_purchase::CheckoutQuote& quote) override {
        return on_run_time([&] { return presenter_->present(request, quote) == game_checkout::kAccepted; })
            .value_or(false);
    }
    bool retain_acknowledgement(std::string_view request_id, std::uint64_t version) override {
        return on_run_time([&] { return presenter_->acknowledge(request_id, version) == game_checkout::kAccepted; })
            .value_or(false);
    }
    // The fallback also runs when close threw after being posted to the run time, since
    // on_run_time gives none for that too.
    void close() override {
        // With the run time gone nobody watches: closed here.
        if (!on_run_time([this] {
                presenter_->close();
                return true;
            }))
            presenter_->close();
    }

private:
    // None when the run time stopped before the call ran.
    template <typename F>
    std::optional<bool> on_run_time(F call) {
        // target gives null when the executor wraps another type, and the call is then posted. On
        // the run time's own thread it is made directly: waiting there would block the thread that
        // has to run it.
        const auto* io = executor_.target<asio::io_context::executor_type>();
        if (io != nullptr && io->running_in_this_thread()) return call();
        // The coroutine refers to call in this frame, so it must not run once this function has
        // returned.
        auto done = asio::co_spawn(
            executor_, [&call]() -> asio::awaitable<bool> { co_return call(); }, asio::use_future);
        if (!runtime::wait_unless_stopped(done, executor_)) return std::nullopt;
        try {
            // get rethrows what the posted call threw and that becomes none, whereas the direct
            // call above lets an exception through.
            return done.get();
        } catch (...) {
            return std::nullopt;
        }
    }

    std::unique_ptr<game_checkout::CheckoutPresenter> presenter_;
    asio::any_io_executor executor_;
};

}  // namespace

std::optional<LaunchCheckout> launch_checkout(const auth::game::PlayerSession& session,
                                              std::shared_ptr<game_checkout::Store> store) {
    // The cast gives null both for no store and for a store of another kind, so one test covers
    // the two.
    auto checkout = std::dynamic_pointer_cast<game_checkout::CheckoutStore>(std::move(store));
    if (!checkout || !session.account) return std::nullopt;
    std::shared_ptr<auth::AuthService> account = session.account;
    const auth::SignInConfig& config = account->config();
    const std::uint64_t generation = session.generation;
    // The token of the session the launch was accepted under, never a later one's.
    game_checkout::PlatformCheckoutGateway::Headers headers =
        [account, generation,
         identity = auth::game::identity_headers(session)]() -> asio::awaitable<std::optional<http::HeaderList>> {
        // Leased for each set of headers, not once at launch; without a lease no headers are
        // given.
        auto lease = co_await account->lease(generation);
        if (!lease) co_return std::nullopt;
        std::string bearer = "Bearer ";
        bearer += lease->account_token.view();
        http::HeaderList list{{"Authorization", std::move(bearer)}};
        for (const auto& [name, value] : identity) list.emplace_back(name, value);
        co_return list;
    };
    // Each answer is held to that session: one that arrives after it ended
    // or changed is dropped.
    game_checkout::PlatformCheckoutGateway::StillCurrent still_current = [account,
                                                                          generation]() -> asio::awaitable<bool> {
        co_return co_await account->session_still_current(generation);
    };
    auto gateway = std::make_shared<game_checkout::PlatformCheckoutGateway>(
        config.client, config.api_origin, session.game_id, std::move(headers), std::move(still_current));
    auto context = std::make_shared<game_checkout::GameContext>(game_checkout::GameContext{
        .player_id = session.gate.owner(),
        .game_id = session.game_id,
        .session_closed = [gate = session.gate] { return gate.is_closed(); },
        .executor = session.executor,
        .read_balance = [account, generation,
                         ended = session.cancel]() -> asio::awaitable<std::optional<std::uint64_t>> {
            auto lease = co_await account->lease(generation);
            if (!lease) co_return std::nullopt;
            // The session's end calls the read off; a balance of a session
            // that has since ended or changed is not shown.
            auto end = ended;
            // Reading marks the present value as seen, so changed() below waits for a later one. A
            // flag already set or a closed channel ends the read before the balance is asked for.
            if (end.borrow_and_update() || end.closed()) co_return std::nullopt;
            // Index 0 is the session's end, index 1 the finished balance read.
            auto raced = co_await runtime::either(end.changed(),
                                                  items::read_balance(lease->account_token.view(), account->config()));
            // The token view given to the read comes from the lease, so the lease is released
            // after the race and not before.
            lease.reset();
            // has_changed catches an end that arrived although the balance won the race.
            if (raced.index() != 1 || end.has_changed()) co_return std::nullopt;
            auto balance = std::get<1>(std::move(raced));
            if (!balance) co_return std::nullopt;
            const bool current = co_await account->session_still_current(generation);
            if (!current) co_return std::nullopt;
            co_return *balance;
        },
        .gateway = gateway});
    // The activation comes back apart from the presenter and runs when the caller invokes
    // activate; the closure below keeps it until then.
    auto [presenter, activation] = game_checkout::new_presenter(std::move(checkout), std::move(context));
    return LaunchCheckout{std::make_shared<HostedCheckout>(std::move(presenter), session.executor),
                          [held = std::move(activation)] { game_checkout::activate_presenter(held); },
                          [gateway](std::uint32_t pid) { gateway->set_game_pid(pid); }};
}

}  // namespace vantor::game
