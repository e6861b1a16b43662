#pragma once

// The game checkout's store: the one purchase prompt a running game's quote
// raises, published with a rising revision to the desktop clients that watch
// it, with the game context through which the prompt is answered, and the
// lock of the players' decision journals.

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "economy/checkout.h"
#include "game_checkout/decision_journal.h"
#include "game_checkout/store.h"
#include "item_purchase/records.h"
#include "protocol/response.h"
#include "runtime/open_count.h"
#include "runtime/watch.h"

namespace vantor::game_checkout {

// A gateway call that got no quote: `definitive` when the platform refused
// the request for good.
struct GatewayFailure {
    bool definitive = false;
    Problem problem = Problem::unavailable;
};
using GatewayResult = std::expected<item_purchase::CheckoutQuote, GatewayFailure>;

// The launched game's own platform connection, through which its purchase
// request is read and answered; every quote it returns is already checked.
class CheckoutGateway {
public:
    virtual ~CheckoutGateway() = default;
    virtual std::optional<std::uint32_t> game_pid() const = 0;
    virtual boost::asio::awaitable<GatewayResult> request_status(std::string request_id) = 0;
    virtual boost::asio::awaitable<GatewayResult> answer_request(std::string request_id, consent::Verdict decision,
                                                                 std::uint64_t version) = 0;
};

// A shown prompt's copy and its game, handed to one answer or re-check.
struct Answering {
    Prompt prompt;
    std::shared_ptr<CheckoutGateway> gateway;
};

struct PromptShown {
    std::string prompt_id;
};
struct NotShown {};
struct PresentRefused {};
using Presented = std::variant<PromptShown, NotShown, PresentRefused>;

class CheckoutStore : public Store, public std::enable_shared_from_this<CheckoutStore> {
public:
    static std::shared_ptr<CheckoutStore> create(std::filesystem::path data_dir);
    explicit CheckoutStore(std::filesystem::path data_dir);

    runtime::Watch<protocol::Response>& snapshots() { return snapshots_; }
    // One open `game_checkout_watch` stream, counted while the hold lives.
    runtime::Hold subscribe() { return streams_.take(shared_from_this()); }
    std::size_t open_streams() const { return streams_.open(); }

    Snapshot current_snapshot() const;
    // Somebody watches and no prompt is shown.
    bool can_present();
    std::uint64_t next_presenter_id() { return ++next_presenter_id_; }

    // The prompt for a quote the game's request got, unless the quote is
    // settled, expired or already decided by the player.
    Presented present_quote(std::uint64_t presenter_id, std::string_view player_id,
                            std::shared_ptr<CheckoutGateway> gateway, economy::CheckoutRequest request,
                            const item_purchase::CheckoutQuote& quote);
    void set_prompt_balance(std::string_view prompt_id, std::uint64_t balance);
    void close_presenter_prompt(std::uint64_t presenter_id);

    // Starts an answer or re-check of the prompt shown to that player.
    std::expected<Answering, Problem> begin_accept(std::string_view player_id, std::string_view prompt_id);
    // Ends it; a prompt that went meanwhile is left alone.
    void apply_accept_result(std::string_view prompt_id, const item_purchase::CheckoutQuote* quote,
                             std::optional<Problem> problem);
    // Sets the prompt's decided flag, when that prompt is still shown.
    void mark_decided(std::string_view prompt_id, bool decided, bool publish);
    // For a cancel or dismiss: whether it still needs a decline, or why not.
    std::expected<bool, Problem> needs_decline(std::string_view player_id, std::string_view prompt_id);
    // Removes the prompt unless it went or an answer is under way.
    void remove_prompt(std::string_view prompt_id);

    // The decision journals, each read-modify-write under the decisions lock.
    std::expected<std::vector<consent::Decision>, Problem> load_decisions(std::string_view player_id);
    std::expected<void, Problem> append_decision(std::string_view player_id, const consent::Decision& decision);
    void forget_decision(std::string_view player_id, std::string_view game_id, std::string_view request_id);
    void mark_decisions_resolved(std::string_view player_id, const consent::Decision& decision,
                                 const item_purchase::CheckoutQuote& quote);

private:
    struct State {
        std::optional<Prompt> prompt;
        economy::CheckoutRequest request;
        std::shared_ptr<CheckoutGateway> gateway;
        std::uint64_t owner = 0;
        bool answering = false;
        std::uint64_t revision = 0;
    };
    // With the checkout lock held.
    void publish_checkout();
    bool shown(std::string_view prompt_id) const { return state_.prompt && state_.prompt->id == prompt_id; }

    std::filesystem::path data_dir_;
    runtime::Watch<protocol::Response> snapshots_;
    runtime::OpenCount streams_;
    std::mutex checkout_lock_;
    State state_;
    std::atomic<std::uint64_t> next_presenter_id_{0};
    std::mutex decisions_lock_;
};

// True when the text is no RFC 3339 date-time, or names this millisecond or
// an earlier one.
bool is_quote_expired(std::string_view expires_at);

consent::Decision decision_for_prompt(const Prompt& prompt, bool decline);

}  // namespace vantor::game_checkout
