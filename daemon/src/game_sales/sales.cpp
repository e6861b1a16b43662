/*
 * Carries one purchase command from the stored record to the snapshot that answers it.
 * run_game_purchase loads the record, checks ownership when there is none, then either looks up
 * the known purchase or creates one, both through send_purchase_call. The record is saved without
 * a purchase id before a create and with the id after it, so an interrupted create can be told
 * from a finished one. Problems of a platform call go into the snapshot, whereas storage failures
 * end the command as an error.
 */
#include "game_sales/sales.h"

#include <sodium.h>

#include <utility>

#include "game_page/store_json.h"
#include "host/model/values.h"
#include "http/http_client.h"
#include "provider/field_checks.h"
#include "provider/provider.h"
#include "store/purchase_files.h"
#include "text/url.h"

namespace vantor::game_sales {

namespace asio = boost::asio;
using game_purchase::Purchase;
using game_purchase::PurchaseState;
using game_purchase::Record;

namespace {

// With 100 items asked for per page, a listing that keeps to the limit is searched through its
// first 500 items.
constexpr std::size_t kListingPages = 5;
// In bytes: a cursor of 2048 is followed, one of 2049 ends the search as not owned.
constexpr std::size_t kMaxCursor = 2048;

// Whether the game is among the player's owned library games, as far as
// five pages tell; any failure counts as not owned.
asio::awaitable<bool> listed_as_owned(std::string_view game_id, std::string_view access_token,
                                      const SalesServices& services) {
    if (!services.client) co_return false;
    // Empty for the first page, which is therefore asked for without a cursor parameter.
    std::optional<std::string> cursor;
    for (std::size_t page = 0; page < kListingPages; ++page) {
        auto url = provider::url_with_segments(services.api_base, {"v1", "me", "library", "games"});
        if (!url) co_return false;
        std::vector<std::pair<std::string, std::string>> query{{"limit", "100"}, {"ownership", "owned"}};
        if (cursor) query.emplace_back("cursor", *cursor);
        url->query = text::serialize_urlencoded(query);
        auto answer = co_await game_page::send_store_json(*services.client, "GET", url->href(), access_token,
                                                          std::nullopt, nullptr);
        if (!answer || answer->kind() != json::Kind::object) co_return false;
        const json::Value* items = answer->find("items");
        if (!items || items->kind() != json::Kind::array) co_return false;
        for (const json::Value& item : items->as_array()) {
            // A malformed item is passed over, so it cannot hide an owned game further down the
            // page.
            if (item.kind() != json::Kind::object) continue;
            const json::Value* game = item.find("game");
            const json::Value* id = game && game->kind() == json::Kind::object ? game->find("gameId") : nullptr;
            const json::Value* owned = item.find("owned");
            // The id alone is not enough: the item must also carry "owned" as a true boolean,
            // despite the ownership filter in the query.
            if (id && id->kind() == json::Kind::string && id->as_string() == game_id && owned &&
                owned->kind() == json::Kind::boolean && owned->as_bool())
                co_return true;
        }
        const json::Value* next = answer->find("nextCursor");
        if (!next || next->kind() != json::Kind::string || next->as_string().empty() ||
            next->as_string().size() > kMaxCursor)
            co_return false;
        cursor = next->as_string();
    }
    co_return false;
}

// A refusal that will not pass: the record is dropped.
bool is_lasting(Problem problem) {
    // The other problems, such as coming_soon, payment_pending or unavailable, keep the record, so
    // the next command tries the create again.
    switch (problem) {
    case Problem::age_required:
    case Problem::adult_required:
    case Problem::content_restricted:
    case Problem::not_for_sale:
    case Problem::not_purchasable:
    case Problem::not_found:
    case Problem::already_owned: return true;
    default: return false;
    }
}

// The record must name the very player and game it was loaded for. A missing purchase id is valid
// and marks a create whose answer was not stored.
bool record_sound(const Record& record, std::string_view player_id, std::string_view game_id) {
    return record.version == 1 && record.player == player_id && record.game == game_id &&
           (!record.purchase_id || model::is_game_purchase_id(*record.purchase_id));
}

}  // namespace

// Status and code must match together: 404 with "not_found" gives not_found, but 409 with
// "not_found" falls through to unavailable.
Problem purchase_problem(std::uint16_t status, std::string_view code) {
    struct Entry {
        std::uint16_t status;
        std::string_view code;
        Problem problem;
    };
    static constexpr Entry kTable[] = {
        {403, "age_required", Problem::age_required},
        {403, "adult_required", Problem::adult_required},
        {403, "content_restricted", Problem::content_restricted},
        {404, "not_found", Problem::not_found},
        {409, "coming_soon", Problem::coming_soon},
        {409, "not_for_sale", Problem::not_for_sale},
        {409, "already_owned", Problem::already_owned},
        {409, "not_purchasable", Problem::not_purchasable},
        {409, "payment_pending", Problem::payment_pending},
        {502, "payment_provider_rejected", Problem::payment_provider_rejected},
    };
    // Tested ahead of the table, so a 401 means sign_in_required whatever its code says.
    if (status == 401) return Problem::sign_in_required;
    for (const Entry& entry : kTable)
        if (entry.status == status && entry.code == code) return entry.problem;
    return Problem::unavailable;
}

std::expected<Purchase, Problem> read_purchase_call_answer(const economy::PurchaseCall& call, std::uint16_t status,
                                                           std::string_view body, std::string_view game_id,
                                                           const environment::HostedCheckout& checkout) {
    auto value = json::parse_tree(body);
    if (!value) return std::unexpected(Problem::invalid_response);
    if (status >= 200 && status <= 299) {
        auto purchase = economy::read_purchase_answer(call, *value, checkout);
        // A well-formed purchase of another game is refused too, so its id cannot end up in this
        // game's record.
        if (!purchase || purchase->game_id != game_id) return std::unexpected(Problem::invalid_response);
        return std::move(*purchase);
    }
    // Stays empty when the body has no string at error.code. No table entry has an empty code, so
    // anything but a 401 then becomes unavailable.
    std::string_view code;
    if (value->kind() == json::Kind::object) {
        const json::Value* error = value->find("error");
        const json::Value* found = error && error->kind() == json::Kind::object ? error->find("code") : nullptr;
        if (found && found->kind() == json::Kind::string) code = found->as_string();
    }
    return std::unexpected(purchase_problem(status, code));
}

asio::awaitable<std::expected<Purchase, Problem>> send_purchase_call(const economy::PurchaseCall& call,
                                                                     std::string_view access_token,
                                                                     std::string_view game_id,
                                                                     const SalesServices& services) {
    auto built = economy::build_purchase_call(call);
    // A call that cannot be built and a missing client are both reported before the token is
    // copied.
    if (!built || !services.client) co_return std::unexpected(Problem::invalid_request);
    std::string bearer = "Bearer ";
    bearer.append(access_token);
    http::RequestBuilder builder(std::string(built->method), services.api_base + built->path);
    builder.header("Authorization", bearer).header("Accept", "application/json").header("Cache-Control", "no-store");
    auto request = builder.build();
    // Zeroes this buffer before the await, so the frame does not keep the token in it while the
    // network answers.
    sodium_memzero(bearer.data(), bearer.size());
    if (!request) co_return std::unexpected(Problem::invalid_request);
    auto answer = co_await provider::send_json(*request, *services.client);
    // Getting no answer at all counts as unavailable; an answer with an error status goes on to be
    // read for its code.
    if (!answer) co_return std::unexpected(Problem::unavailable);
    const std::string_view body(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
    co_return read_purchase_call_answer(call, answer->status, body, game_id, services.checkout);
}

// Pending and owned are set from the purchase's state, replacing what the base held: paid gives
// owned only, expired gives neither.
Sale snapshot_from_purchase(game_purchase::Snapshot base, Purchase answer, const game_purchase::Action& action) {
    Sale sale{.snapshot = std::move(base), .checkout_url = std::nullopt};
    const bool pending = answer.state == PurchaseState::pending;
    sale.snapshot.pending = pending;
    sale.snapshot.owned = answer.state == PurchaseState::paid;
    // Takes the address out of the purchase before it enters the snapshot, so it can leave only
    // through Sale::checkout_url. A read of a pending purchase therefore returns no address.
    std::optional<std::string> url = std::exchange(answer.checkout_url, std::nullopt);
    // For buy and resume an address is expected. Without one the snapshot still shows the pending
    // purchase, with unavailable as its problem.
    if (pending && !std::holds_alternative<game_purchase::Read>(action)) {
        if (url)
            sale.checkout_url = std::move(url);
        else
            sale.snapshot.problem = Problem::unavailable;
    }
    sale.snapshot.purchase = std::move(answer);
    return sale;
}

// The record has three forms: absent, present without an id, and present with an id. They lead to
// ownership check and possible create, repeated create, and lookup. The string views and
// references must outlive the whole coroutine, which handle_game_purchase ensures by awaiting it.
asio::awaitable<std::expected<Sale, Problem>> run_game_purchase(std::string_view player_id, std::string_view game_id,
                                                                std::string_view access_token,
                                                                const game_purchase::Action& action,
                                                                const SalesServices& services, GameSalesState& state) {
    const auto& dir = services.data_dir;
    if (dir.empty()) co_return std::unexpected(Problem::storage_unavailable);
    auto stored = store::load_game_purchase(dir, player_id, game_id);
    // Two layers again: a failed load ends the command, while a successful load with no record is
    // the normal first purchase.
    if (!stored) co_return std::unexpected(Problem::storage_unavailable);
    std::optional<Record> record = std::move(*stored);
    // An unsound record stops the command instead of counting as absent, since a new create could
    // otherwise overwrite a purchase under way.
    if (record && !record_sound(*record, player_id, game_id)) co_return std::unexpected(Problem::storage_unavailable);

    const bool buying = std::holds_alternative<game_purchase::Buy>(action);
    game_purchase::Snapshot base{.player_id = std::string(player_id),
                                 .game_id = std::string(game_id),
                                 .purchase = std::nullopt,
                                 .pending = record.has_value(),
                                 .owned = state.owned_games.contains(game_id),
                                 .problem = std::nullopt};
    // Only a positive answer is cached. A game not found in the library is looked for again on
    // each command that has no record, while a cached one skips the listing.
    if (!record && !base.owned) {
        const bool listed = co_await listed_as_owned(game_id, access_token, services);
        if (listed) {
            state.owned_games.emplace(game_id);
            base.owned = true;
        }
    }

    bool create = false;
    if (record && record->purchase_id) {
        // The record holds no state, so the platform is asked how the purchase stands now.
        const economy::PurchaseCall lookup = economy::PurchaseLookup{*record->purchase_id};
        auto status = co_await send_purchase_call(lookup, access_token, game_id, services);
        if (!status) {
            // The record is untouched and base.pending stays true, so a lookup that failed for
            // want of a connection can be repeated by the next command.
            base.problem = status.error();
            co_return Sale{std::move(base), std::nullopt};
        }
        // Only an expired purchase met by a buy goes on to a create. A read or resume of an
        // expired one just reports it, and the record keeps its id.
        if (!(status->state == PurchaseState::expired && buying))
            co_return snapshot_from_purchase(std::move(base), std::move(*status), action);
        // Bought again once expired: a new purchase straight away.
        record = Record{
            .version = 1, .player = std::string(player_id), .game = std::string(game_id), .purchase_id = std::nullopt};
        // Saved without an id before the create: if the daemon stops before the answer arrives,
        // the next command finds this form and makes the create again.
        if (!store::save_game_purchase(dir, player_id, game_id, record))
            co_return std::unexpected(Problem::storage_unavailable);
        base.pending = true;
        create = true;
    } else if (record) {
        // An earlier create never got its answer: it is made again, for any action.
        base.pending = true;
        // A create that failed for a passing reason, such as coming_soon, leads here as well,
        // because its record was kept without an id.
        create = true;
    } else {
        // Without a record, a read or resume changes nothing, and a buy of an owned game sends no
        // create.
        if (base.owned || !buying) co_return Sale{std::move(base), std::nullopt};
        record = Record{
            .version = 1, .player = std::string(player_id), .game = std::string(game_id), .purchase_id = std::nullopt};
        // The create must not go out unless this save succeeds, or a purchase could exist on the
        // platform with no trace here.
        if (!store::save_game_purchase(dir, player_id, game_id, record))
            co_return std::unexpected(Problem::storage_unavailable);
        base.pending = true;
        create = true;
    }
    if (!create) co_return Sale{std::move(base), std::nullopt};

    const economy::PurchaseCall create_call = economy::PurchaseCreate{std::string(game_id)};
    auto created = co_await send_purchase_call(create_call, access_token, game_id, services);
    if (!created) {
        const Problem problem = created.error();
        // Overrides ownership remembered from earlier; only an already_owned refusal sets it again
        // below.
        base.owned = false;
        if (is_lasting(problem)) {
            // Saving an empty optional drops the record. If that fails, the storage problem is
            // returned in place of the platform's refusal.
            if (!store::save_game_purchase(dir, player_id, game_id, std::nullopt))
                co_return std::unexpected(Problem::storage_unavailable);
            base.pending = false;
            // Reported as plain ownership, with no problem set, and cached so that later commands
            // skip the library listing.
            if (problem == Problem::already_owned) {
                state.owned_games.emplace(game_id);
                base.owned = true;
                co_return Sale{std::move(base), std::nullopt};
            }
        }
        base.problem = problem;
        co_return Sale{std::move(base), std::nullopt};
    }
    // Stored before the checkout address is handed out. If the save fails, the address is withheld
    // and the record on disk still has no id, so the next command repeats the create.
    record->purchase_id = created->purchase_id;
    if (!store::save_game_purchase(dir, player_id, game_id, record))
        co_return std::unexpected(Problem::storage_unavailable);
    co_return snapshot_from_purchase(std::move(base), std::move(*created), action);
}

}  // namespace vantor::game_sales
