#include "item_purchase/flow.h"

#include <sodium.h>

#include <chrono>
#include <utility>

#include "auth/sign_in_config.h"
#include "economy/balance.h"
#include "item_purchase/checks.h"
#include "item_purchase/quotes.h"
#include "json/value.h"
#include "provider/idempotency_key.h"
#include "provider/provider.h"
#include "store/purchase_files.h"

namespace vantor::items {

namespace asio = boost::asio;
using item_purchase::CheckoutQuote;
using item_purchase::CheckoutState;
using item_purchase::Record;

namespace {

// The working copy of one command: the record as it stands on disk, and the
// bundle the last quote of this command carried.
struct Pending {
    Record record;
    const std::filesystem::path& data_dir;
    std::string_view token;
    const auth::SignInConfig& config;
    std::optional<item_purchase::QuotedBundle> bundle;
};

using CallResult = std::expected<CheckoutQuote, CallFailure>;
constexpr CallFailure kStorageFailure{Problem::storage_unavailable, false};

bool save(Pending& p) { return store::save_item_purchase(p.data_dir, p.record).has_value(); }

bool clear(Pending& p) {
    p.record.saved.reset();
    p.record.created = false;
    p.record.decision.reset();
    return save(p);
}

std::string request_path(const Pending& p) {
    const auto& review = *p.record.saved;
    return "/v1/games/" + review.game_id + "/economy/purchase-requests";
}

// Every purchase-request call: a GET sent once more when it got no answer,
// anything else once, its body keyed by the request id.
asio::awaitable<std::expected<std::vector<std::uint8_t>, CallFailure>> send_purchase_call(
    Pending& p, std::string_view method, const std::string& path, std::optional<std::vector<std::uint8_t>> body) {
    if (!p.record.saved) co_return std::unexpected(CallFailure{Problem::invalid_request, false});
    std::string bearer = "Bearer ";
    bearer += p.token;
    http::RequestBuilder builder(std::string(method), p.config.api_origin + path);
    builder.header("Authorization", bearer)
        .header("Accept", "application/protobuf")
        .header("Cache-Control", "no-store");
    if (body) {
        builder.header("Content-Type", "application/protobuf")
            .header("Idempotency-Key", p.record.saved->request_id)
            .body(*body);
    }
    auto request = builder.build();
    sodium_memzero(bearer.data(), bearer.size());
    if (!request) co_return std::unexpected(CallFailure{Problem::invalid_request, false});
    provider::SendResult answer = std::unexpected(provider::SenderFailure::no_answer);
    if (method == "GET")
        answer = co_await provider::send_with_retry(*request, *p.config.client);
    else
        answer = co_await provider::send_json(*request, *p.config.client);
    if (!answer) co_return std::unexpected(CallFailure{Problem::unavailable, false});
    if (answer->status == 200 || answer->status == 201) co_return std::move(answer->body);
    co_return std::unexpected(failure_of_status(answer->status, answer->body));
}

asio::awaitable<CallResult> exchange_checkout_quote(Pending& p, std::string_view method, const std::string& path,
                                                    std::optional<std::vector<std::uint8_t>> body) {
    auto sent = co_await send_purchase_call(p, method, path, std::move(body));
    if (!sent) co_return std::unexpected(sent.error());
    auto answer = decode_purchase_request_response(*sent);
    if (!answer || !answer_matches_review(*answer, *p.record.saved))
        co_return std::unexpected(CallFailure{Problem::invalid_response, false});
    if (p.record.saved->bundle) p.bundle = std::move(answer->bundle);
    co_return std::move(answer->quote);
}

// Creates the request until the platform took it, then fetches it.
asio::awaitable<CallResult> sync_purchase_request(Pending& p) {
    if (!p.record.saved) co_return std::unexpected(CallFailure{Problem::invalid_request, false});
    if (p.record.created) {
        const std::string path = request_path(p) + "/" + p.record.saved->request_id;
        co_return co_await exchange_checkout_quote(p, "GET", path, std::nullopt);
    }
    const std::string path = request_path(p);
    auto body = create_body(*p.record.saved);
    auto quote = co_await exchange_checkout_quote(p, "POST", path, std::move(body));
    if (!quote) co_return quote;
    p.record.created = true;
    if (!save(p)) {
        p.record.created = false;
        co_return std::unexpected(kStorageFailure);
    }
    co_return quote;
}

// The decision is kept before it is sent; one already kept is sent instead.
asio::awaitable<CallResult> decide_purchase_request(Pending& p, std::string_view action, std::uint64_t version) {
    if (!p.record.saved || !p.record.created) co_return std::unexpected(CallFailure{Problem::invalid_request, false});
    if (version < 1 || version > kMaxExactNumber)
        co_return std::unexpected(CallFailure{Problem::invalid_request, false});
    if (!p.record.decision) {
        p.record.decision = item_purchase::Decision{std::string(action), version, false};
        if (!save(p)) {
            p.record.decision.reset();
            co_return std::unexpected(kStorageFailure);
        }
    }
    const auto decision = *p.record.decision;
    const std::string path = request_path(p) + "/" + p.record.saved->request_id + ":" + decision.action;
    auto body = version_body(decision.version);
    auto quote = co_await exchange_checkout_quote(p, "POST", path, std::move(body));
    if (!quote) co_return quote;
    p.record.decision->resolved = true;
    if (!save(p)) {
        p.record.decision->resolved = false;
        co_return std::unexpected(kStorageFailure);
    }
    co_return quote;
}

// None when acknowledged.
asio::awaitable<std::optional<Problem>> acknowledge_purchase_request(Pending& p, const CheckoutQuote& quote) {
    if (!p.record.saved) co_return Problem::invalid_request;
    const std::string path = request_path(p) + "/" + p.record.saved->request_id + ":ack";
    auto version = version_body(quote.version);
    auto body = co_await send_purchase_call(p, "POST", path, std::move(version));
    if (!body) co_return body.error().problem;
    if (!acknowledged(*body, p.record.saved->request_id, quote.version)) co_return Problem::invalid_response;
    co_return std::nullopt;
}

bool is_outcome(CheckoutState state) {
    return state == CheckoutState::purchased || state == CheckoutState::rejected || state == CheckoutState::declined ||
           state == CheckoutState::expired;
}
bool is_ended_unbought(CheckoutState state) {
    return state == CheckoutState::rejected || state == CheckoutState::declined || state == CheckoutState::expired;
}

// What an action ends with: the quote shown and the problem, or a rejection.
struct Ending {
    std::optional<CheckoutQuote> purchase;
    std::optional<Problem> problem;
};
using Step = std::expected<Ending, Problem>;

// The drop rule: a request the platform refused before ever taking it is
// forgotten. True when the record was cleared.
std::expected<bool, Problem> apply_drop_rule(Pending& p, const CallFailure& failure) {
    if (!failure.definitive || p.record.created) return false;
    if (!clear(p)) return std::unexpected(Problem::storage_unavailable);
    return true;
}

asio::awaitable<Step> decline_purchase_request(Pending& p, CheckoutQuote quote) {
    if (quote.state == CheckoutState::awaiting_approval) {
        auto decided = co_await decide_purchase_request(p, "decline", quote.version);
        if (decided) {
            quote = std::move(*decided);
        } else if (!decided.error().definitive) {
            co_return Ending{std::move(quote), decided.error().problem};
        } else {
            auto synced = co_await sync_purchase_request(p);
            if (synced) {
                quote = std::move(*synced);
            } else {
                if (synced.error().definitive && !p.record.created) {
                    if (!clear(p)) co_return std::unexpected(Problem::storage_unavailable);
                    co_return Ending{};
                }
                co_return Ending{std::move(quote), synced.error().problem};
            }
        }
    }
    if (is_ended_unbought(quote.state)) {
        auto problem = co_await acknowledge_purchase_request(p, quote);
        if (problem) co_return Ending{std::move(quote), problem};
        if (!clear(p)) co_return std::unexpected(Problem::storage_unavailable);
        co_return Ending{};
    }
    if (quote.state == CheckoutState::awaiting_approval) co_return Ending{std::move(quote), Problem::purchase_pending};
    co_return Ending{std::move(quote), std::nullopt};
}

std::int64_t now_unix_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A failed sync: the drop rule, then the ending unless it cleared the record.
Step sync_failed(Pending& p, const CallFailure& failure, bool cleared_ends_quietly) {
    auto cleared = apply_drop_rule(p, failure);
    if (!cleared) return std::unexpected(cleared.error());
    if (*cleared && cleared_ends_quietly) return Ending{};
    return Ending{std::nullopt, failure.problem};
}

asio::awaitable<Step> create_new(Pending& p, item_purchase::Saved review) {
    p.record.saved = std::move(review);
    p.record.created = false;
    p.record.decision.reset();
    if (!save(p)) co_return std::unexpected(Problem::storage_unavailable);
    auto quote = co_await sync_purchase_request(p);
    if (quote) co_return Ending{std::move(*quote), std::nullopt};
    co_return sync_failed(p, quote.error(), false);
}

bool same_review(const item_purchase::Saved& a, const item_purchase::Saved& b) {
    const auto key = [](const item_purchase::Saved& s) {
        return s.bundle ? std::optional<std::string>(s.bundle->key) : std::nullopt;
    };
    return a.game_id == b.game_id && a.offer_id == b.offer_id && key(a) == key(b);
}

asio::awaitable<Step> review(Pending& p, item_purchase::Saved fresh) {
    if (!saved_is_valid(fresh)) co_return std::unexpected(Problem::invalid_request);
    if (!p.record.saved) co_return co_await create_new(p, std::move(fresh));
    const bool same = same_review(*p.record.saved, fresh);
    auto old = co_await sync_purchase_request(p);
    if (!old) {
        auto cleared = apply_drop_rule(p, old.error());
        if (!cleared) co_return std::unexpected(cleared.error());
        if (*cleared) co_return co_await create_new(p, std::move(fresh));
        co_return Ending{std::nullopt, old.error().problem};
    }
    switch (old->state) {
    case CheckoutState::awaiting_approval: {
        if (same && !quote_expired_at(*old, now_unix_ms())) co_return Ending{std::move(*old), std::nullopt};
        auto declined = co_await decline_purchase_request(p, std::move(*old));
        if (!declined) co_return declined;
        if (!p.record.saved) co_return co_await create_new(p, std::move(fresh));
        if (!declined->problem) declined->problem = Problem::purchase_pending;
        co_return declined;
    }
    case CheckoutState::pending:
    case CheckoutState::manual_review: co_return Ending{std::move(*old), Problem::purchase_pending};
    case CheckoutState::purchased:
        if (same) co_return Ending{std::move(*old), std::nullopt};
        [[fallthrough]];
    default:
        auto problem = co_await acknowledge_purchase_request(p, *old);
        if (problem) co_return Ending{std::move(*old), problem};
        if (!clear(p)) co_return std::unexpected(Problem::storage_unavailable);
        co_return co_await create_new(p, std::move(fresh));
    }
}

asio::awaitable<Step> finish(Pending& p) {
    auto quote = co_await sync_purchase_request(p);
    if (!quote) co_return sync_failed(p, quote.error(), true);
    if (is_outcome(quote->state)) {
        auto problem = co_await acknowledge_purchase_request(p, *quote);
        if (problem) co_return Ending{std::move(*quote), problem};
        if (!clear(p)) co_return std::unexpected(Problem::storage_unavailable);
        co_return Ending{};
    }
    co_return Ending{std::move(*quote), Problem::purchase_pending};
}

// A decision sent whose answer never came is sent again before anything
// else. None: go on with the action.
asio::awaitable<std::expected<std::optional<Ending>, Problem>> recover_decision(Pending& p,
                                                                                std::optional<CheckoutQuote>& resent) {
    if (!p.record.decision || p.record.decision->resolved) co_return std::nullopt;
    const auto decision = *p.record.decision;
    auto quote = co_await decide_purchase_request(p, decision.action, decision.version);
    if (quote) {
        resent = std::move(*quote);
        co_return std::nullopt;
    }
    const auto refusal = quote.error();
    if (!refusal.definitive) co_return Ending{std::nullopt, refusal.problem};
    auto synced = co_await sync_purchase_request(p);
    if (!synced) co_return Ending{std::nullopt, synced.error().problem};
    if (synced->state != CheckoutState::awaiting_approval) {
        p.record.decision->resolved = true;
        if (!save(p)) co_return std::unexpected(Problem::storage_unavailable);
        co_return std::nullopt;
    }
    if (synced->version == decision.version) {
        p.record.decision.reset();
        if (!save(p)) co_return std::unexpected(Problem::storage_unavailable);
        co_return std::nullopt;
    }
    co_return Ending{std::move(*synced), refusal.problem};
}

asio::awaitable<Step> act(Pending& p, const item_purchase::Action& action, std::optional<CheckoutQuote> resent) {
    using namespace item_purchase;
    if (std::holds_alternative<Read>(action)) {
        if (!p.record.saved) co_return Ending{};
        auto quote = co_await sync_purchase_request(p);
        if (quote) co_return Ending{std::move(*quote), std::nullopt};
        co_return sync_failed(p, quote.error(), false);
    }
    if (const auto* offer = std::get_if<Review>(&action)) {
        Saved fresh{offer->game_id, offer->offer_id, offer->expected_sparks, std::nullopt, new_idempotency_key()};
        co_return co_await review(p, std::move(fresh));
    }
    if (const auto* bundle = std::get_if<ReviewBundle>(&action)) {
        Saved fresh{bundle->game_id, std::nullopt, bundle->expected_sparks,
                    BundleSelection{bundle->key, bundle->version}, new_idempotency_key()};
        co_return co_await review(p, std::move(fresh));
    }
    if (const auto* accept = std::get_if<Accept>(&action)) {
        if (resent) co_return Ending{std::move(resent), std::nullopt};
        // A decision already answered is only fetched; the accept's version is not used.
        CallResult quote = std::unexpected(CallFailure{});
        if (p.record.decision && p.record.decision->resolved)
            quote = co_await sync_purchase_request(p);
        else
            quote = co_await decide_purchase_request(p, "accept", accept->version);
        if (quote) co_return Ending{std::move(*quote), std::nullopt};
        co_return Ending{std::nullopt, quote.error().problem};
    }
    if (std::holds_alternative<Decline>(action)) {
        auto quote = co_await sync_purchase_request(p);
        if (!quote) co_return sync_failed(p, quote.error(), true);
        co_return co_await decline_purchase_request(p, std::move(*quote));
    }
    co_return co_await finish(p);
}

const std::string* named_request(const item_purchase::Action& action) {
    if (const auto* a = std::get_if<item_purchase::Accept>(&action)) return &a->request_id;
    if (const auto* d = std::get_if<item_purchase::Decline>(&action)) return &d->request_id;
    if (const auto* f = std::get_if<item_purchase::Finish>(&action)) return &f->request_id;
    return nullptr;
}

// The player's balance now; none when it could not be read.
asio::awaitable<std::optional<sparks::Balance>> read_balance(std::string_view token, const auth::SignInConfig& config) {
    std::string bearer = "Bearer ";
    bearer += token;
    auto request = http::RequestBuilder("GET", config.api_origin + "/v1/economy/me/balance")
                       .header("Authorization", bearer)
                       .header("Accept", "application/json")
                       .header("Cache-Control", "no-store")
                       .build();
    sodium_memzero(bearer.data(), bearer.size());
    if (!request) co_return std::nullopt;
    auto answer = co_await provider::send_with_retry(*request, *config.client);
    if (!answer || answer->status < 200 || answer->status > 299) co_return std::nullopt;
    auto value =
        json::parse_tree(std::string_view(reinterpret_cast<const char*>(answer->body.data()), answer->body.size()));
    if (!value) co_return std::nullopt;
    auto balance = economy::parse_player_balance(*value);
    if (!balance) co_return std::nullopt;
    co_return *balance;
}

}  // namespace

std::string new_idempotency_key() { return new_uuid_key(); }

asio::awaitable<std::expected<item_purchase::Snapshot, Problem>> run_item_purchase(
    const std::filesystem::path& data_dir, std::string_view player_id, std::string_view access_token,
    const auth::SignInConfig& config, const item_purchase::Action& action, ItemPurchaseState& state) {
    auto loaded = store::load_item_purchase(data_dir, player_id);
    if (!loaded) co_return std::unexpected(Problem::storage_unavailable);
    Record record = loaded->value_or(Record{1, std::string(player_id), std::nullopt, false, std::nullopt});
    if (!record_is_sound(record, player_id)) co_return std::unexpected(Problem::storage_unavailable);
    Pending p{std::move(record), data_dir, access_token, config, std::nullopt};

    if (const auto* request_id = named_request(action)) {
        if (!p.record.saved || p.record.saved->request_id != *request_id)
            co_return std::unexpected(Problem::invalid_request);
    }
    std::optional<CheckoutQuote> resent;
    auto recovered = co_await recover_decision(p, resent);
    if (!recovered) co_return std::unexpected(recovered.error());
    Step ending = std::unexpected(Problem::unavailable);
    if (*recovered)
        ending = std::move(**recovered);
    else
        ending = co_await act(p, action, std::move(resent));
    if (!ending) co_return std::unexpected(ending.error());

    std::optional<sparks::Balance> shown;
    if (auto read = co_await read_balance(access_token, config)) {
        shown = merge_balance(state.balance, *read);
        if (!shown) co_return std::unexpected(Problem::invalid_response);
    }
    co_return item_purchase::Snapshot{std::string(player_id), shown,
                                      p.record.saved,         std::move(ending->purchase),
                                      std::move(p.bundle),    ending->problem};
}

}  // namespace vantor::items
