/*
 * Dispatches the purchase operations by name. Each kind of purchase has its own request function,
 * because quotes are checked differently, while both acknowledgements run through one template
 * that is given the kind's words, reader and presenter call. A request goes presenter check,
 * parse, platform call, quote check, presentation, answer; an acknowledgement reaches the
 * presenter only after the platform has confirmed it. The presenters are reached through `host`
 * and looked up again after each platform call, and a request also checks the session before and
 * after the quote is shown.
 */
#include "host/core/purchases.h"

#include <algorithm>
#include <array>
#include <string>

#include "economy/checkout.h"
#include "economy/quote_checks.h"
#include "economy/sparks_purchase.h"
#include "economy/sparks_purchase_checks.h"
#include "host/core/dispatch.h"
#include "host/core/presenters.h"
#include "text/identifiers.h"

namespace vantor::host::core {

namespace {

// 9007199254740991, the top of the range in which a double holds every integer exactly. It is
// itself allowed, so comparisons use `>`.
constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;

// What differs between the two kinds of purchase in their problems.
struct Words {
    // Problem code for an acknowledgement the game got wrong, sent with 400.
    std::string_view code;
    // Last segment of the platform path for this kind of purchase.
    std::string_view collection;
    // Serves twice: for a bad acknowledgement from the game (400) and for a platform answer that
    // does not echo it (502).
    std::string_view invalid_acknowledgement;
    std::string_view no_presentation;
    std::string_view not_retained;
};
// Filled by position, so the order must follow the members of Words; all are string views, and a
// swap would still compile.
constexpr Words kCheckout{"invalid_checkout", "purchase-requests", "checkout acknowledgement is invalid",
                          "trusted purchase presentation is unavailable",
                          "checkout acknowledgement could not be retained"};
constexpr Words kSparks{
    "invalid_sparks_purchase", "sparks-purchase-requests", "Sparks purchase acknowledgement is invalid",
    "trusted Sparks purchase presentation is unavailable", "Sparks purchase acknowledgement could not be retained"};

// Holds a reference, not a copy, so it must be declared after the value it clears and in the same
// scope. Locals are destroyed in reverse order, so the wipe then runs while the value still
// exists, on whichever return is taken.
struct Wiped {
    json::Value& value;
    ~Wiped() { json::wipe_json_value(value); }
};

// Callers pass 409 when a purchase request finds no active presenter at the start, and 503 when
// the presenter is absent or refuses later, or is absent for an acknowledgement.
HostProblem unavailable(std::uint16_t status, std::string_view message) {
    return HostProblem::make(status, "unavailable", message);
}

// For a game id "g1" and a checkout this gives /v1/games/g1/economy/purchase-requests.
std::string collection_path(const HostState& host, const Words& words) {
    return "/v1/games/" + host.binding().game_id + "/economy/" + std::string(words.collection);
}

model::UpstreamRequest post(std::string path, json::Value body, std::optional<std::string_view> key) {
    model::UpstreamRequest call;
    call.method = "POST";
    call.path = std::move(path);
    call.body = std::move(body);
    // Copied out of the view, so the call owns its key and does not depend on the caller's text.
    // Without a key the field is left untouched.
    if (key) call.idempotency_key = std::string(*key);
    return call;
}

// The platform's answer object as it stands, for the game only.
OperationAnswer private_answer(const json::Value& value) {
    std::string text = json::to_text(value);
    OperationAnswer answer(200, "application/json", AnswerBodyKind::private_json,
                           std::vector<std::uint8_t>(text.begin(), text.end()));
    // Has to stay below the construction of `answer`, which copies the text; moved above it, the
    // game would receive zero bytes.
    std::fill(text.begin(), text.end(), '\0');
    return answer;
}

json::Value acknowledgement(std::string_view request_id, std::uint64_t version) {
    return json::Value(json::Object{{"requestId", json::Value(std::string(request_id))},
                                    {"version", json::Value::from_u64(version)},
                                    {"acknowledged", json::Value(true)}});
}

// JSON equality with the acknowledgement: these three members, no other.
bool is_acknowledgement(const json::Value& answer, std::string_view request_id, std::uint64_t version) {
    // With the size fixed at three and three distinct names found, nothing else can be in the
    // object.
    if (answer.kind() != json::Kind::object || answer.as_object().size() != 3) return false;
    const json::Value* id = answer.find("requestId");
    const json::Value* number = answer.find("version");
    const json::Value* acknowledged = answer.find("acknowledged");
    // read_json_u64 gives an optional; an empty one is unequal to any version, so a value that is
    // not an unsigned integer fails here without a test of its own. `acknowledged` must be true,
    // not merely present.
    return id != nullptr && id->kind() == json::Kind::string && id->as_string() == request_id && number != nullptr &&
           read_json_u64(*number) == version && acknowledged != nullptr &&
           acknowledged->kind() == json::Kind::boolean && acknowledged->as_bool();
}

// Both acknowledgements up to the presenter: the record's rules, the
// platform's call, and an answer that must be exactly what was acknowledged.
template <typename Acknowledgement, typename Read, typename Retain>
Outcome acknowledge(HostState& host, const Words& words, json::Value request, std::optional<std::string_view> key,
                    const UpstreamExecutor& execute, Read read, Retain retain) {
    std::expected<Acknowledgement, HostProblem> ack = read(std::move(request));
    // The id becomes part of the path below, so its form is settled before the path is built.
    // Version 0 is refused: the range is 1 to kMaxSafe.
    if (!ack || !text::is_id_token(ack->request_id) || ack->version < 1 || ack->version > kMaxSafe)
        return std::unexpected(HostProblem::make(400, words.code, words.invalid_acknowledgement));
    if (!execute) return std::unexpected(retryable_unavailable());
    // Only the version travels in the body; the id is in the path, as in
    // .../purchase-requests/abc:ack for the id "abc".
    json::Value body(json::Object{{"version", json::Value::from_u64(ack->version)}});
    auto answer = call_upstream(
        host, post(collection_path(host, words) + "/" + ack->request_id + ":ack", std::move(body), key), execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    const Wiped wiped{*answer};
    // A 2xx alone is not enough: an answer naming another id or version would mean the platform
    // recorded something else, and the presenter must not be told.
    if (!is_acknowledgement(*answer, ack->request_id, ack->version))
        return std::unexpected(HostProblem::make(502, "upstream_invalid", words.invalid_acknowledgement));
    // Comes after the platform's confirmation, so the presenter does not keep an acknowledgement
    // the platform turned down. If it fails here, the platform has already accepted and the game
    // still gets a 503.
    if (!retain(ack->request_id, ack->version)) return std::unexpected(unavailable(503, words.not_retained));
    // Built from the checked id and version rather than from the platform's object.
    return private_answer(acknowledgement(ack->request_id, ack->version));
}

Outcome request_checkout(HostState& host, json::Value request, std::optional<std::string_view> key,
                         const UpstreamExecutor& execute) {
    // First of all, so no purchase is registered with the platform when nothing could show its
    // quote.
    if (auto shown = checkout_presentable(host); !shown) return std::unexpected(shown.error());
    auto read = economy::read_checkout_request(std::move(request));
    if (!read || !economy::CheckoutRequest::is_valid(*read))
        return std::unexpected(HostProblem::make(400, "invalid_checkout", "checkout request is invalid"));
    if (!execute) return std::unexpected(retryable_unavailable());
    // Sends the request as written back from its parsed form, not the JSON the game passed in.
    auto answer = call_upstream(host, post(collection_path(host, kCheckout), economy::to_value(*read), key), execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    const Wiped wiped{*answer};
    // The reader gets a copy, because the answer itself is returned to the game at the end.
    auto quote = economy::read_checkout_quote(json::Value(*answer));
    if (!quote || !economy::quote_matches_request(*quote, host.binding().game_id, *read))
        return std::unexpected(invalid_checkout_quote());
    // The platform call may have outlasted the session; a quote must not be shown for a closed
    // one.
    if (auto open = host.check_open(); !open) return std::unexpected(open.error());
    // The presenter is tested again, since it may have gone during the call. A refusal to show the
    // quote ends in the same problem as a missing presenter.
    if (!host.checkout || !host.checkout->present_quote(*read, *quote))
        return std::unexpected(unavailable(503, kCheckout.no_presentation));
    // The session can also end while the quote is being shown. The player has then seen it, but
    // the game gets the session's problem and no quote.
    if (auto open = host.check_open(); !open) return std::unexpected(open.error());
    return private_answer(*answer);
}

Outcome request_sparks_purchase(HostState& host, json::Value request, std::optional<std::string_view> key,
                                const UpstreamExecutor& execute) {
    if (!host.sparks_purchase || !host.sparks_purchase->is_active())
        return std::unexpected(unavailable(409, "trusted Sparks purchase presentation or recovery is unavailable"));
    // Read once and used both in the request to the platform and in the quote check, so a quote is
    // judged against the very surface it was asked for.
    const economy::SparksPurchaseSurface surface = host.sparks_purchase->surface();
    auto read = economy::read_sparks_purchase_request(std::move(request));
    if (!read || !economy::is_valid(*read))
        return std::unexpected(HostProblem::make(400, "invalid_sparks_purchase", "Sparks purchase request is invalid"));
    if (!execute) return std::unexpected(retryable_unavailable());
    // The surface comes from the presenter; only the id and the minimum come from the game.
    const economy::SparksPurchaseCreate create{read->request_id, read->minimum_sparks, surface};
    auto answer = call_upstream(host, post(collection_path(host, kSparks), economy::to_value(create), key), execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    const Wiped wiped{*answer};
    auto quote = economy::read_sparks_purchase_quote(json::Value(*answer));
    // The quote must echo this request's id and minimum before its own rules are tried for the
    // game and surface. A quote for another request fails even if it is valid in itself.
    if (!quote || quote->request_id != read->request_id || quote->minimum_sparks != read->minimum_sparks ||
        !economy::validate(*quote, host.binding().game_id, surface))
        return std::unexpected(HostProblem::make(502, "upstream_invalid", "Sparks purchase quote is invalid"));
    if (auto open = host.check_open(); !open) return std::unexpected(open.error());
    if (!host.sparks_purchase || !host.sparks_purchase->present_quote(*read, *quote))
        return std::unexpected(unavailable(503, kSparks.no_presentation));
    if (auto open = host.check_open(); !open) return std::unexpected(open.error());
    return private_answer(*answer);
}

}  // namespace

bool is_purchase_operation(std::string_view name) {
    // Must stay in step with the branches of run_purchase_operation: a name listed here without a
    // branch there would end in its 404.
    static constexpr std::array<std::string_view, 4> kNames = {
        "request_checkout", "ack_checkout_outcome", "request_sparks_purchase", "ack_sparks_purchase_outcome"};
    return std::ranges::find(kNames, name) != kNames.end();
}

std::expected<void, HostProblem> checkout_presentable(HostState& host) {
    if (!host.checkout || !host.checkout->is_active())
        return std::unexpected(unavailable(409, "trusted purchase presentation or recovery is unavailable"));
    return {};
}

// `request` is moved into whichever single branch runs, so nothing after a branch may use it.
Outcome run_purchase_operation(HostState& host, std::string_view name, json::Value request,
                               std::optional<std::string_view> idempotency_key, const UpstreamExecutor& execute) {
    if (name == "request_checkout") return request_checkout(host, std::move(request), idempotency_key, execute);
    if (name == "request_sparks_purchase")
        return request_sparks_purchase(host, std::move(request), idempotency_key, execute);
    if (name == "ack_checkout_outcome") {
        // Only the presence of a presenter is asked, not is_active: an acknowledgement concerns a
        // purchase already made, and an inactive presenter can still be handed it.
        if (!host.checkout) return std::unexpected(unavailable(503, kCheckout.no_presentation));
        return acknowledge<economy::CheckoutAcknowledgement>(
            host, kCheckout, std::move(request), idempotency_key, execute,
            [](json::Value&& value) { return economy::read_checkout_acknowledgement(std::move(value)); },
            [&host](std::string_view id, std::uint64_t version) {
                // Looks the presenter up again, because this runs after the platform call and the
                // check above may no longer hold. The reference to `host` is valid, as the lambda
                // is used only within this call.
                return host.checkout && host.checkout->retain_acknowledgement(id, version);
            });
    }
    if (name == "ack_sparks_purchase_outcome") {
        if (!host.sparks_purchase) return std::unexpected(unavailable(503, kSparks.no_presentation));
        return acknowledge<economy::SparksPurchaseAcknowledgement>(
            host, kSparks, std::move(request), idempotency_key, execute,
            [](json::Value&& value) { return economy::read_sparks_purchase_acknowledgement(std::move(value)); },
            [&host](std::string_view id, std::uint64_t version) {
                return host.sparks_purchase && host.sparks_purchase->retain_acknowledgement(id, version);
            });
    }
    return std::unexpected(HostProblem::make(404, "unsupported_operation", "operation is not supported"));
}

}  // namespace vantor::host::core
