#pragma once

// The bridge from one launched game's Player Host to the daemon's checkout
// store: whether a prompt may be shown now, the prompt made from the
// platform's quote, the decision forgotten once the game acknowledged its
// outcome, and the prompt taken away when the game's session ends.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "game_checkout/checkout.h"

namespace vantor::game_checkout {

// What the launcher knows of one launched game.
struct GameContext {
    std::string player_id;
    std::string game_id;
    // The player session's gate has closed.
    std::function<bool()> session_closed;
    boost::asio::any_io_executor executor;
    // The player's Sparks balance through the signed-in session, or none.
    std::function<boost::asio::awaitable<std::optional<std::uint64_t>>()> read_balance;
    std::shared_ptr<CheckoutGateway> gateway;
};

inline constexpr std::uint8_t kAccepted = 2;

class CheckoutPresenter {
public:
    CheckoutPresenter(std::shared_ptr<CheckoutStore> store, std::shared_ptr<const GameContext> game,
                      std::shared_ptr<std::atomic<bool>> active);
    virtual ~CheckoutPresenter() = default;

    virtual bool is_available();
    virtual std::uint8_t present(economy::CheckoutRequest request, const item_purchase::CheckoutQuote& quote);
    virtual std::uint8_t acknowledge(std::string_view request_id, std::uint64_t version);
    virtual void close();
    std::uint64_t id() const { return id_; }

private:
    std::shared_ptr<CheckoutStore> store_;
    std::shared_ptr<const GameContext> game_;
    std::shared_ptr<std::atomic<bool>> active_;
    std::uint64_t id_;
};

struct Activation {
    std::shared_ptr<std::atomic<bool>> active;
    std::shared_ptr<CheckoutStore> store;
    std::shared_ptr<const GameContext> game;
};

std::pair<std::unique_ptr<CheckoutPresenter>, Activation> new_presenter(std::shared_ptr<CheckoutStore> store,
                                                                        std::shared_ptr<const GameContext> game);
// When the game's player-event stream is first ready: checkouts may be shown, and the
// game's unresolved decisions are settled in the background.
void activate_presenter(const Activation& activation);

// The player's unresolved decisions of this game, read again and, where the
// platform still awaits them, sent again.
boost::asio::awaitable<void> recover_decisions(std::shared_ptr<CheckoutStore> store,
                                               std::shared_ptr<const GameContext> game);

}  // namespace vantor::game_checkout
