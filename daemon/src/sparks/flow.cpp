/*
 * Carries out one Sparks command for a player: it loads the saved order, fetches the pack list,
 * makes the checkout call if an order exists, reads the balance and returns a snapshot. The order
 * file links one command to the next, so each change to the order is saved before the command goes
 * on. Storage failures end the command with an error, while a failed platform call is mostly noted
 * as the snapshot's problem and the remaining steps still run. The caller's SparksState carries
 * the newest known balance between commands.
 */
#include "sparks/flow.h"

#include <sodium.h>

#include <chrono>
#include <utility>

#include "economy/balance.h"
#include "http/http_client.h"
#include "json/value.h"
#include "provider/idempotency_key.h"
#include "provider/provider.h"
#include "sparks/checks.h"
#include "store/purchase_files.h"

namespace vantor::sparks {

namespace asio = boost::asio;

namespace {

std::int64_t now_unix_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The outcome of one command so far: the last problem noted wins.
struct Notes {
    std::optional<Problem> problem;
};

}  // namespace

// The written text is parsed again and put through read_stripe_request, so a body or key that
// breaks the rules there is never sent.
std::optional<std::string> session_body(const Intent& intent) {
    std::string text = json::to_json(StripeRequest{.pack_id = intent.pack.pack_id, .return_client = std::nullopt});
    auto value = json::parse_tree(text);
    if (!value || !read_stripe_request(*value, intent.key)) return std::nullopt;
    return text;
}

// The choice of problem has consequences for the saved order: send_sparks_request deletes it on
// `refused` (400), and on `not_found` (404) while cancelling. Mapping another status to one of
// these would delete orders on that status too.
std::optional<Problem> economy_status_problem(std::uint16_t status) {
    switch (status) {
    case 200:
    case 201: return std::nullopt;
    case 400: return Problem::refused;
    case 401: return Problem::sign_in_required;
    case 403: return Problem::forbidden;
    case 404: return Problem::not_found;
    default: return Problem::unavailable;  // 402 and every other status
    }
}

// The intent decides the kind of call: with one it is a POST carrying the order's body and key,
// without one a plain GET.
asio::awaitable<std::expected<std::string, Problem>> send_economy_call(std::string_view sub_path,
                                                                       std::string_view access_token,
                                                                       const Intent* intent,
                                                                       const SparksServices& services) {
    if (!services.client) co_return std::unexpected(Problem::invalid_request);
    std::string bearer = "Bearer ";
    bearer.append(access_token);
    http::RequestBuilder builder(intent ? "POST" : "GET",
                                 services.api_base + "/v1/economy/me/" + std::string(sub_path));
    builder.header("Authorization", bearer).header("Accept", "application/json").header("Cache-Control", "no-store");
    // Clears the local copy of the token; unlike a plain memset, sodium_memzero is not optimised
    // away.
    sodium_memzero(bearer.data(), bearer.size());
    // The request only points at the body: it lives until the answer is read.
    std::optional<std::string> body;
    if (intent) {
        body = session_body(*intent);
        if (!body) co_return std::unexpected(Problem::invalid_request);
        builder.header("Content-Type", "application/json")
            .header("Idempotency-Key", intent->key)
            .body({reinterpret_cast<const std::uint8_t*>(body->data()), body->size()});
    }
    auto request = builder.build();
    if (!request) co_return std::unexpected(Problem::invalid_request);
    provider::SendResult answer = std::unexpected(provider::SenderFailure::no_answer);
    if (intent)
        answer = co_await provider::send_json(*request, *services.client);
    else
        answer = co_await provider::send_with_retry(*request, *services.client);
    if (!answer) co_return std::unexpected(Problem::unavailable);
    if (const auto problem = economy_status_problem(answer->status)) co_return std::unexpected(*problem);
    std::string text(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
    // Parsing only proves that the answer is JSON. The text is returned, not the tree, because the
    // checkout reader works from text.
    if (!json::parse_tree(text)) co_return std::unexpected(Problem::invalid_response);
    co_return text;
}

asio::awaitable<std::expected<SparksAnswer, Problem>> send_sparks_request(std::string_view player_id,
                                                                          const Action& action,
                                                                          std::string_view access_token,
                                                                          const SparksServices& services,
                                                                          SparksState& state) {
    const auto& dir = services.data_dir;
    if (dir.empty()) co_return std::unexpected(Problem::storage_unavailable);
    auto stored = store::load_sparks_order(dir, player_id);
    // A failed load is an error, whereas a load that finds no record just means the player has no
    // order yet.
    if (!stored) co_return std::unexpected(Problem::storage_unavailable);
    std::optional<Intent> intent;
    if (*stored) {
        Record& record = **stored;
        if (record.version != 1) co_return std::unexpected(Problem::storage_unavailable);
        // An order that is malformed or belongs to another player is treated as unreadable
        // storage, before any request is made.
        if (record.intent && (!is_valid(*record.intent) || record.intent->player_id != player_id))
            co_return std::unexpected(Problem::storage_unavailable);
        intent = std::move(record.intent);
    }
    // Writes the whole record each time; passing no intent stores a record without an order, which
    // is how an order is removed.
    auto save = [&](const std::optional<Intent>& kept) {
        return store::save_sparks_order(dir, player_id, Record{.version = 1, .intent = kept}).has_value();
    };

    Notes notes;
    std::optional<Catalog> catalog;
    // A failed pack list does not end the command: the problem is noted, and an order already
    // saved can still be followed or cancelled.
    if (auto packs = co_await send_economy_call("sparks-packs", access_token, nullptr, services); !packs) {
        notes.problem = packs.error();
    } else if (auto value = json::parse_tree(*packs); !value || !(catalog = read_catalog(*value, false))) {
        notes.problem = Problem::invalid_response;
    }
    const bool can_buy = catalog && catalog->can_purchase_sparks;

    if (const auto* buy = std::get_if<Buy>(&action)) {
        // One order at a time: a new purchase would overwrite the key of the one still pending.
        if (intent) co_return std::unexpected(Problem::purchase_pending);
        // Reports why the list could not be read, or `forbidden` when it was read but does not
        // permit buying.
        if (!can_buy) co_return std::unexpected(notes.problem.value_or(Problem::forbidden));
        const Pack* pack = nullptr;
        for (const Pack& offered : catalog->packs)
            if (offered.pack_id == buy->pack_id) pack = &offered;
        if (!pack) co_return std::unexpected(Problem::invalid_request);
        intent =
            Intent{.player_id = std::string(player_id), .key = new_uuid_key(), .pack = *pack, .order_id = std::nullopt};
        // Saved before the checkout call, so that if the answer is lost the next command finds the
        // order and repeats it under the same idempotency key, not as a second purchase.
        if (!save(intent)) co_return std::unexpected(Problem::storage_unavailable);
    }

    const bool cancelling = std::holds_alternative<Cancel>(action);
    std::optional<Checkout> checkout;
    std::optional<std::string> checkout_url;
    if (intent) {
        // Any action with an order at hand makes this call, also one that only looks. Cancelling
        // changes the address but sends the same body and key.
        const std::string_view sub_path = cancelling ? "sparks-checkout-sessions/cancel" : "sparks-checkout-sessions";
        const Intent* sent = &*intent;
        auto answer = co_await send_economy_call(sub_path, access_token, sent, services);
        std::optional<Checkout> session;
        // The session call's own refusal: a problem of the pack list never
        // removes the order.
        std::optional<Problem> refusal;
        if (!answer) {
            refusal = answer.error();
            notes.problem = refusal;
        } else {
            // The clock is read after the answer has arrived, so the expiry is judged at that
            // moment and not at the time of sending.
            session = read_checkout_session_answer(*answer, *intent,
                                                   SessionExpectation{false, now_unix_ms(), services.checkout});
            if (!session) notes.problem = Problem::invalid_response;
        }
        if (session) {
            // The first accepted answer fixes the order's id; from then on
            // read_checkout_session_answer refuses a session for another order.
            if (!intent->order_id) {
                intent->order_id = session->order_id;
                if (!save(intent)) co_return std::unexpected(Problem::storage_unavailable);
            }
            const bool credited = session->fulfillment && std::holds_alternative<Credited>(*session->fulfillment);
            const bool over =
                session->status == OrderState::expired || (session->status == OrderState::paid && credited);
            // Only Finish clears an order that is over. Under other actions it stays saved and its
            // final state is shown.
            if (std::holds_alternative<Finish>(action) && over) {
                if (!save(std::nullopt)) co_return std::unexpected(Problem::storage_unavailable);
                intent.reset();
            } else {
                // The address is taken out of the session so that the snapshot never contains it.
                // It leaves only in the answer to Buy or Resume, and only while buying is
                // permitted.
                std::optional<std::string> url = std::exchange(session->checkout_url, std::nullopt);
                if ((std::holds_alternative<Buy>(action) || std::holds_alternative<Resume>(action)) && can_buy)
                    checkout_url = std::move(url);
                checkout = std::move(session);
            }
        }
        // Three cases remove the order: a 400 under any action, a 404 while cancelling, and a
        // cancelled session in recovery_required. A 404 on Resume, for instance, keeps it.
        const bool removed = refusal == Problem::refused || (refusal == Problem::not_found && cancelling) ||
                             (checkout && cancelling && checkout->status == OrderState::recovery_required);
        if (removed && intent) {
            if (!save(std::nullopt)) co_return std::unexpected(Problem::storage_unavailable);
            intent.reset();
            checkout.reset();
            checkout_url.reset();
            // Replaces whatever was noted before, so the player learns that the order is gone.
            notes.problem = Problem::purchase_removed;
        }
    }

    std::optional<Balance> balance;
    // Read after the checkout call, so Sparks credited by then can already be included.
    auto read_balance = co_await send_economy_call("balance", access_token, nullptr, services);
    std::optional<Balance> answered;
    if (read_balance) {
        if (auto value = json::parse_tree(*read_balance)) {
            if (auto parsed = economy::parse_player_balance(*value)) answered = *parsed;
        }
    }
    if (!answered) {
        // Here the earlier problem is kept: trouble with the balance is reported only if nothing
        // else went wrong.
        if (!notes.problem) notes.problem = read_balance ? Problem::invalid_response : read_balance.error();
    } else {
        // A higher revision replaces the known balance. With revision 7 known, an answer of
        // revision 6 is ignored and 7 is shown; an answer of revision 7 with a different amount
        // contradicts it and ends the command.
        if (!state.balance || answered->revision > state.balance->revision) {
            state.balance = answered;
        } else if (answered->revision == state.balance->revision && answered->amount != state.balance->amount) {
            co_return std::unexpected(Problem::invalid_response);
        }
        balance = state.balance;
    }

    // The pack counts as pending for as long as an order is kept, even if the checkout call failed
    // and there is no session to show.
    Snapshot snapshot{.player_id = std::string(player_id),
                      .balance = balance,
                      .catalog = std::move(catalog),
                      .pending = intent ? std::optional<Pack>(intent->pack) : std::nullopt,
                      .checkout = std::move(checkout),
                      .problem = notes.problem};
    co_return SparksAnswer{std::move(snapshot), std::move(checkout_url)};
}

}  // namespace vantor::sparks
