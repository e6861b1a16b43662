#include "game_checkout/checkout.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "economy/quote_checks.h"
#include "game_checkout/decisions.h"
#include "json/date_time.h"
#include "platform/random.h"
#include "provider/idempotency_key.h"
#include "store/purchase_files.h"

namespace vantor::game_checkout {

namespace fs = std::filesystem;
using item_purchase::CheckoutQuote;
using item_purchase::CheckoutState;

namespace {

std::string new_prompt_id() {
    std::array<std::uint8_t, kIdempotencySeedBytes> seed{};
    platform::fill_random(seed);
    return idempotency_key_from(seed);
}

std::vector<Line> prompt_lines(const CheckoutQuote& quote) {
    std::vector<Line> lines;
    lines.reserve(quote.lines.size());
    for (const auto& line : quote.lines)
        lines.push_back(Line{line.name, line.quantity, line.unit_sparks, line.line_sparks});
    return lines;
}

bool same_lines(const std::vector<economy::CheckoutLine>& a, const std::vector<economy::CheckoutLine>& b) {
    return a == b;
}

}  // namespace

bool is_quote_expired(std::string_view expires_at) {
    const auto at = json::DateTime::parse_rfc3339(expires_at);
    if (!at) return true;
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return now >= at->unix_millis();
}

consent::Decision decision_for_prompt(const Prompt& prompt, bool decline) {
    return consent::Decision{.game_id = prompt.game_id,
                             .request_id = prompt.request_id,
                             .version = prompt.version,
                             .decision = decline ? consent::Verdict::decline : consent::Verdict::accept,
                             .confirmed_version = std::nullopt};
}

// No prompt is pending.
CheckoutStore::CheckoutStore(fs::path data_dir)
    : data_dir_(std::move(data_dir)), snapshots_(protocol::response::GameCheckout{.checkout = Snapshot{}}) {}

std::shared_ptr<CheckoutStore> CheckoutStore::create(fs::path data_dir) {
    return std::make_shared<CheckoutStore>(std::move(data_dir));
}

Snapshot CheckoutStore::current_snapshot() const {
    const auto* published = std::get_if<protocol::response::GameCheckout>(&snapshots_.current());
    return published ? published->checkout : Snapshot{};
}

bool CheckoutStore::can_present() {
    if (open_streams() == 0) return false;
    std::lock_guard lock(checkout_lock_);
    return !state_.prompt;
}

void CheckoutStore::publish_checkout() {
    ++state_.revision;
    snapshots_.publish(
        protocol::response::GameCheckout{.checkout = Snapshot{.revision = state_.revision, .prompt = state_.prompt}});
}

Presented CheckoutStore::present_quote(std::uint64_t presenter_id, std::string_view player_id,
                                       std::shared_ptr<CheckoutGateway> gateway, economy::CheckoutRequest request,
                                       const CheckoutQuote& quote) {
    if (quote.state != CheckoutState::awaiting_approval || is_quote_expired(quote.expires_at)) return NotShown{};
    // Kept with its lines in the order every comparison uses.
    if (!economy::CheckoutRequest::is_valid(request)) return PresentRefused{};
    auto decisions = load_decisions(player_id);
    if (!decisions) return PresentRefused{};
    // A request the player decided on is not shown again until the game acknowledged it.
    if (std::ranges::any_of(*decisions, [&](const consent::Decision& d) {
            return d.game_id == quote.game_id && d.request_id == quote.request_id;
        }))
        return NotShown{};
    std::lock_guard lock(checkout_lock_);
    if (state_.prompt || open_streams() == 0) return PresentRefused{};
    Prompt prompt{.id = new_prompt_id(),
                  .player_id = std::string(player_id),
                  .game_id = quote.game_id,
                  .game_name = quote.game_name,
                  .game_pid = gateway ? gateway->game_pid() : std::nullopt,
                  .request_id = quote.request_id,
                  .version = quote.version,
                  .state = CheckoutState::awaiting_approval,
                  .expires_at = quote.expires_at,
                  .lines = prompt_lines(quote),
                  .total_sparks = quote.total_sparks,
                  .balance = std::nullopt,
                  .error_code = quote.error_code,
                  .decided = false,
                  .problem = std::nullopt};
    std::string id = prompt.id;
    state_.prompt = std::move(prompt);
    state_.request = std::move(request);
    state_.gateway = std::move(gateway);
    state_.owner = presenter_id;
    state_.answering = false;
    publish_checkout();
    return PromptShown{std::move(id)};
}

void CheckoutStore::set_prompt_balance(std::string_view prompt_id, std::uint64_t balance) {
    std::lock_guard lock(checkout_lock_);
    if (!shown(prompt_id)) return;
    state_.prompt->balance = balance;
    publish_checkout();
}

void CheckoutStore::close_presenter_prompt(std::uint64_t presenter_id) {
    std::lock_guard lock(checkout_lock_);
    if (!state_.prompt || state_.owner != presenter_id) return;
    state_.prompt.reset();
    state_.gateway.reset();
    state_.request = {};
    state_.answering = false;
    publish_checkout();
}

std::expected<Answering, Problem> CheckoutStore::begin_accept(std::string_view player_id, std::string_view prompt_id) {
    std::lock_guard lock(checkout_lock_);
    if (!shown(prompt_id) || state_.prompt->player_id != player_id) return std::unexpected(Problem::invalid_request);
    if (state_.answering) return std::unexpected(Problem::busy);
    state_.answering = true;
    state_.prompt->problem.reset();
    Answering answering{*state_.prompt, state_.gateway};
    publish_checkout();
    return answering;
}

void CheckoutStore::apply_accept_result(std::string_view prompt_id, const CheckoutQuote* quote,
                                        std::optional<Problem> problem) {
    std::lock_guard lock(checkout_lock_);
    if (!shown(prompt_id)) return;
    state_.answering = false;
    Prompt& prompt = *state_.prompt;
    prompt.problem = problem;
    if (quote) {
        economy::CheckoutRequest rebuilt = economy::quote_to_request(*quote);
        const bool valid = economy::CheckoutRequest::is_valid(rebuilt);
        if (!valid || rebuilt.request_id != state_.request.request_id ||
            !same_lines(rebuilt.lines, state_.request.lines) || quote->game_id != prompt.game_id) {
            prompt.problem = Problem::changed;
        } else if (quote->version >= prompt.version) {
            prompt.version = quote->version;
            prompt.state = quote->state;
            prompt.error_code = quote->error_code;
        }
    }
    publish_checkout();
}

void CheckoutStore::mark_decided(std::string_view prompt_id, bool decided, bool publish) {
    std::lock_guard lock(checkout_lock_);
    if (!shown(prompt_id)) return;
    state_.prompt->decided = decided;
    if (publish) publish_checkout();
}

std::expected<bool, Problem> CheckoutStore::needs_decline(std::string_view player_id, std::string_view prompt_id) {
    std::lock_guard lock(checkout_lock_);
    if (!shown(prompt_id) || state_.prompt->player_id != player_id) return std::unexpected(Problem::invalid_request);
    if (state_.answering) return std::unexpected(Problem::busy);
    return state_.prompt->state == CheckoutState::awaiting_approval && !state_.prompt->decided;
}

void CheckoutStore::remove_prompt(std::string_view prompt_id) {
    std::lock_guard lock(checkout_lock_);
    if (!shown(prompt_id) || state_.answering) return;
    state_.prompt.reset();
    state_.gateway.reset();
    state_.request = {};
    publish_checkout();
}

namespace {

bool write_journal(const fs::path& data_dir, const consent::Journal& journal) {
    auto path = decisions_path(data_dir, journal.player);
    return path && library::write_record_file(*path, journal).has_value();
}

}  // namespace

std::expected<std::vector<consent::Decision>, Problem> CheckoutStore::load_decisions(std::string_view player_id) {
    std::lock_guard lock(decisions_lock_);
    auto journal = game_checkout::load_decisions(data_dir_, player_id);
    if (!journal) return std::unexpected(journal.error());
    return std::move(journal->decisions);
}

std::expected<void, Problem> CheckoutStore::append_decision(std::string_view player_id,
                                                            const consent::Decision& decision) {
    std::lock_guard lock(decisions_lock_);
    auto journal = game_checkout::load_decisions(data_dir_, player_id);
    if (!journal) return std::unexpected(journal.error());
    auto& decisions = journal->decisions;
    if (decisions.size() >= kMaxDecisions) {
        // Room is made only by the oldest settled decision.
        auto settled =
            std::ranges::find_if(decisions, [](const consent::Decision& d) { return d.confirmed_version.has_value(); });
        if (settled == decisions.end()) return std::unexpected(Problem::storage_unavailable);
        decisions.erase(settled);
    }
    decisions.push_back(decision);
    if (!write_journal(data_dir_, *journal)) return std::unexpected(Problem::storage_unavailable);
    return {};
}

void CheckoutStore::forget_decision(std::string_view player_id, std::string_view game_id, std::string_view request_id) {
    std::lock_guard lock(decisions_lock_);
    auto journal = game_checkout::load_decisions(data_dir_, player_id);
    if (!journal) return;
    remove_request_decisions(journal->decisions, game_id, request_id);
    (void)write_journal(data_dir_, *journal);
}

void CheckoutStore::mark_decisions_resolved(std::string_view player_id, const consent::Decision& decision,
                                            const CheckoutQuote& quote) {
    if (quote.state == CheckoutState::awaiting_approval || quote.version <= decision.version) return;
    std::lock_guard lock(decisions_lock_);
    auto journal = game_checkout::load_decisions(data_dir_, player_id);
    if (!journal) return;
    for (auto& held : journal->decisions) {
        if (held.game_id != decision.game_id || held.request_id != decision.request_id ||
            held.version != decision.version)
            continue;
        held.confirmed_version = std::max(quote.version, held.confirmed_version.value_or(0));
    }
    (void)write_journal(data_dir_, *journal);
}

}  // namespace vantor::game_checkout
