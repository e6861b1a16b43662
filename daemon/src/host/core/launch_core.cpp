/*
 * Runs the host of one launched game: calls that touch the shared HostState take a mutex, work on
 * it and encode the result as the message bytes sent back. An operation passes through
 * core::execute_operation with a callback that dispatches it to its family, and its outcome is
 * then encoded according to content type and name. Analytics has a separate path that drops the
 * lock during the upload. The status body is kept and reused until the state it shows changes. Two
 * factory functions build the core, one falling back to a bare host when the bootstrap is refused,
 * the other returning that refusal.
 */
#include "host/core/launch_core.h"

#include <mutex>

#include "host/channels/registry.h"
#include "host/contract/table.h"
#include "host/core/analytics.h"
#include "host/core/capabilities.h"
#include "host/core/dispatch.h"
#include "host/core/execution.h"
#include "host/core/messaging_group.h"
#include "host/core/party.h"
#include "host/core/player_data.h"
#include "host/core/purchases.h"
#include "host/core/ratings.h"
#include "host/core/store_page.h"
#include "host/core/world_channels.h"
#include "host/router/router.h"
#include "host/wire/bootstrap.h"
#include "host/wire/channel_answers.h"
#include "host/wire/contract.h"
#include "host/wire/launch_answer.h"
#include "host/wire/matchmaking_answers.h"
#include "host/wire/messaging_answers.h"
#include "host/wire/party_answers.h"
#include "host/wire/purchase_answers.h"
#include "host/wire/rating_answers.h"
#include "host/wire/requests.h"
#include "host/wire/status.h"
#include "host/wire/store_answer.h"

namespace vantor::host::core {

namespace {

// Owns the HostState and the services that reach the platform. Which features the host offers is
// settled once in the constructor from the binding, the presenters and the services; later calls
// only read those flags.
class LaunchCore final : public channel::Core {
public:
    // gate_ and binding_ are copied out of host before host itself is moved into host_, which
    // relies on the order in which the members are declared.
    LaunchCore(HostState host, MatchmakingServices services, PurchasePresenters presenters,
               std::shared_ptr<channels::EventLog> channel_events)
        : gate_(host.gate()), binding_(host.binding()), host_(std::move(host)), services_(std::move(services)) {
        // As the launch sets them.
        host_.analytics_enabled = contract::analytics_deadline_fits(20000);
        host_.router_enabled = contract::router_deadline_fits(20000);
        host_.prepare_enabled = binding_.matchmaking;
        // The test for a presenter has to come before the move, because a moved-from shared_ptr is
        // null and the flag would then be false for every launch. The same holds for the sparks
        // pair below.
        host_.checkout_presenter = presenters.checkout != nullptr;
        host_.checkout = std::move(presenters.checkout);
        host_.sparks_presenter = presenters.sparks_purchase != nullptr;
        host_.sparks_purchase = std::move(presenters.sparks_purchase);
        host_.messaging_adapter = services_.messaging_identity.has_value();
        host_.messaging_identity = services_.messaging_identity;
        // Consent needs both an identity and a way to present it. With an identity but no
        // present_consent, messaging stays on while the consent presenter and the friends watch
        // stay off.
        host_.consent_presenter = host_.messaging_adapter && services_.present_consent != nullptr;
        if (host_.consent_presenter) host_.present_consent = services_.present_consent;
        // Party data needs a matchmaking game, but not a presenter. Without one the adapter flag
        // can still be true, and just the party watch is left unset.
        host_.party_adapter = binding_.matchmaking && contract::party_deadline_fits(20000);
        if (host_.party_adapter) host_.party_presenter = services_.party_presenter;
        install_channels(std::move(channel_events));
        // Fixed once built; the flags themselves are atomic.
        if (host_.party_adapter && host_.party_presenter) watches_.party = host_.party_watch;
        if (host_.consent_presenter) watches_.friends = host_.friends_watch;
    }

    std::expected<json::Value, HostProblem> capabilities() override {
        std::lock_guard lock(mutex_);
        return core::capabilities(host_, host_.bootstrap());
    }
    // The answer is built again only when something it shows has changed.
    std::expected<std::vector<std::uint8_t>, HostProblem> status_body() override {
        std::lock_guard lock(mutex_);
        // The snapshot is taken before the body is built. Should the gate close between the two,
        // the stored snapshot still says open, so the next call sees a difference and builds
        // again. In the other order a stale body could be kept under a newer snapshot.
        StatusShown shown = status_shown(host_);
        if (status_ && status_->shown == shown) return status_->body;
        auto body = wire::encode_status_response(host_status(host_));
        if (body) {
            status_.emplace(StatusAnswer{std::move(shown), *body});
        } else {
            // After a failed encoding the old pair is dropped, so the next call tries again.
            status_.reset();
        }
        return body;
    }
    std::expected<std::vector<std::uint8_t>, HostProblem> contract_body() override {
        return wire::encode_contract_response();
    }
    std::expected<std::vector<std::uint8_t>, HostProblem> bootstrap_body(const json::Value& capabilities) override {
        return wire::encode_bootstrap_context(capabilities);
    }
    std::expected<json::Value, HostProblem> decode_operation(std::string_view name,
                                                             std::span<const std::uint8_t> body) override {
        return wire::handle_operation_request(name, body);
    }
    // Built and read back under the lock; the upload itself runs without it,
    // so the game's other requests go on meanwhile.
    std::expected<channel::OperationAnswer, HostProblem> capture_analytics(json::Value request,
                                                                           std::string_view key) override {
        std::optional<model::UpstreamRequest> call;
        {
            // This scope ends before the upload. The mutex is not recursive, so the second lock
            // further down depends on this one having been released.
            std::lock_guard lock(mutex_);
            host_.count_request("capture_analytics");
            auto built = core::capture_analytics(host_, request, key);
            // The request is wiped whether or not the build succeeded, so this must stay ahead of
            // the error return.
            json::wipe_json_value(request);
            if (!built) {
                host_.count_failure("capture_analytics");
                return std::unexpected(std::move(built.error()));
            }
            call = std::move(*built);
        }
        // A missing executor becomes a default UpstreamFailure, so it takes the same route through
        // analytics_acknowledgement as an upload that failed, and is counted there if that returns
        // an error.
        auto sent = services_.execute
                        ? services_.execute(std::move(*call), kUpstreamDeadlineMs)
                        : std::expected<UpstreamAnswer, UpstreamFailure>(std::unexpected(UpstreamFailure{}));
        std::lock_guard lock(mutex_);
        // shutdown() can take the lock while the upload runs, so the host is checked again. A
        // closed host answers with its own error, and a body that did arrive is wiped instead of
        // being passed on.
        if (auto open = host_.check_open(); !open) {
            if (sent) json::wipe_json_value(sent->body);
            return std::unexpected(std::move(open.error()));
        }
        auto answer = analytics_acknowledgement(std::move(sent));
        if (!answer) {
            host_.count_failure("capture_analytics");
            return std::unexpected(std::move(answer.error()));
        }
        const std::string_view text(reinterpret_cast<const char*>(answer->body.data()), answer->body.size());
        auto result = json::parse_tree(text);
        if (!result)
            return std::unexpected(HostProblem::make(502, "response_invalid", "operation response was invalid"));
        // The upstream body is not forwarded as it came: it is parsed and encoded anew, and just
        // its status is kept.
        auto encoded = wire::encode_analytics_result(*result);
        if (!encoded) return std::unexpected(std::move(encoded.error()));
        return channel::OperationAnswer{answer->status, std::move(*encoded)};
    }
    void shutdown() override {
        // Waits for an operation in progress, since execute_operation holds the same mutex until
        // it returns. An analytics upload does not hold it up.
        std::lock_guard lock(mutex_);
        host_.shutdown();
    }
    channel::WatchFlags watch_flags() const override { return watches_; }
    std::optional<SearchTicket> pending_search_ticket() override {
        std::lock_guard lock(mutex_);
        return core::pending_search_ticket(host_);
    }
    std::optional<GatePass> admit_operation(const SessionGate& gate, std::string_view name) override {
        return core::admit_operation(gate, name);
    }
    // The registry serialises itself: no launch lock here.
    std::optional<GatePass> admit_operation(const SessionGate& gate, std::string_view name,
                                            const json::Value& request) override {
        // Channel operations are admitted with the request as well as the name, against the host's
        // own state rather than the gate passed in. Taking mutex_ here would make admission wait
        // for whatever operation is running.
        if (is_channel_operation(name)) return admit_channel_operation(host_, name, request);
        return core::admit_operation(gate, name);
    }
    std::expected<channel::OperationAnswer, HostProblem> execute_operation(std::string_view name, json::Value request,
                                                                           std::string_view key) override {
        // Held for the whole operation, upstream calls included, so operations run one after
        // another. Nothing called from here may come back into a method that locks, because the
        // mutex is not recursive.
        std::lock_guard lock(mutex_);
        // The matchmaking, launch, rating, player-data and store-page
        // families are here; every other one answers that the service is
        // away.
        Families families;
        // The order of these tests matters. The two reads use read_raw and purchases receive the
        // executor even when it is empty, so they stand before the check that refuses everything
        // else without an executor. Both lambdas capture this and are used only during this call.
        families.operations = [this](HostState& host, std::string_view op, json::Value req,
                                     std::optional<std::string_view> k) -> Outcome {
            if (op == "player_data_read") return player_data_read(host, req, services_.read_raw);
            if (op == "owner_inventory_page") return owner_inventory_page(host, req, services_.read_raw);
            if (is_purchase_operation(op))
                return run_purchase_operation(host, op, std::move(req), k, services_.execute);
            if (!services_.execute) return std::unexpected(retryable_unavailable());
            if (is_ratings_operation(op)) return run_ratings_operation(host, op, std::move(req), services_.execute);
            if (op == "store_items_page") return store_items_page(host, req, services_.execute);
            // By this route the upload runs with mutex_ held; capture_analytics() above is the one
            // that releases it.
            if (op == "capture_analytics")
                return run_capture_analytics(host, req, k.value_or(std::string_view()), services_.execute);
            // Matchmaking comes last, so a name that matches no family gets the retryable
            // unavailable problem.
            if (!is_matchmaking_family_operation(op)) return std::unexpected(retryable_unavailable());
            return run_matchmaking_operation(host, op, std::move(req), k, services_);
        };
        families.groups = [this](HostState& host, std::string_view op, json::Value req,
                                 std::optional<std::string_view> k) -> Outcome {
            // Party screens need no platform call; the data operations check the executor.
            if (is_party_operation(op)) return run_party_operation(host, op, req, k, services_.execute);
            if (!services_.execute) return std::unexpected(retryable_unavailable());
            if (is_messaging_operation(op))
                return run_messaging_operation(host, op, std::move(req), k.value_or(std::string_view()),
                                               services_.execute);
            if (is_router_operation(op)) return run_router_operation(host, op, req, services_.execute);
            if (is_channel_operation(op)) return run_channel_operation(host, op, std::move(req), k, services_.execute);
            return std::unexpected(retryable_unavailable());
        };
        // core::execute_operation is given the dispatch as a callback, so the family code is
        // reached through it and not called directly here.
        auto outcome =
            core::execute_operation(host_, name, std::move(request), key,
                                    [&](HostState& host, std::string_view op, json::Value req, std::string_view k) {
                                        return dispatch_host_operation(host, op, std::move(req), k, families);
                                    });
        if (!outcome) return std::unexpected(std::move(outcome.error()));
        // Has to come before the JSON check at the end, which would turn this content type into a
        // 502. The name is tested too, so another operation returning raw bytes is still refused.
        if (outcome->content_type == "application/octet-stream" && name == "get_launch_delivery")
            return launch_answer(*outcome);
        // A private body keeps its kind in the copy written to the game.
        if (outcome->content_type == "application/protobuf")
            return channel::OperationAnswer{outcome->status, outcome->body, outcome->sensitive()};
        // Private answers go out in their message and are wiped once written.
        if (wire::has_purchase_answer(name) || wire::has_messaging_answer(name) || is_router_operation(name) ||
            wire::has_party_answer(name) || wire::has_channel_answer(name))
            return private_answer(name, *outcome);
        // JSON answers go out in their response message.
        const bool rating = wire::has_rating_answer(name);
        const bool store = name == "store_items_page";
        // Two conditions must hold: the body is JSON, and the operation has a known encoder. A
        // store page sent as text/plain, or JSON from an operation outside these sets, ends as a
        // 502.
        if (outcome->content_type != "application/json" || (!wire::has_matchmaking_answer(name) && !rating && !store))
            return std::unexpected(HostProblem::make(502, "response_invalid", "operation response was invalid"));
        const std::string_view text(reinterpret_cast<const char*>(outcome->body.data()), outcome->body.size());
        auto result = json::parse_tree(text);
        if (!result)
            return std::unexpected(HostProblem::make(502, "response_invalid", "operation response was invalid"));
        auto encoded = store    ? wire::encode_store_items_page(*result)
                       : rating ? wire::encode_rating_answer(name, *result)
                                : wire::encode_matchmaking_answer(name, *result);
        if (!encoded) return std::unexpected(std::move(encoded.error()));
        return channel::OperationAnswer{outcome->status, std::move(*encoded)};
    }

private:
    // World channels need a world, which only a multiplayer game joins.
    void install_channels(std::shared_ptr<channels::EventLog> log) {
        if (!binding_.matchmaking) return;
        // launch_core passes no log, so the host then makes its own.
        if (!log) log = std::make_shared<channels::EventLog>();
        // The callback holds its own reference to the log, which keeps the log alive for as long
        // as the channel state can append to it.
        host_.channels = std::make_shared<channels::ChannelsState>(
            gate_, [log](std::string_view type, const json::Value& payload, const GatePass& pass) {
                return log->append(type, payload, pass);
            });
        host_.channel_adapter = true;
    }

    // A quote, an acknowledgement, a messaging, consent, router, party or
    // world channel result as its message, wiped once written, as is every
    // copy of the result.
    static std::expected<channel::OperationAnswer, HostProblem> private_answer(std::string_view name,
                                                                               const OperationAnswer& answer) {
        const std::string_view text(reinterpret_cast<const char*>(answer.body.data()), answer.body.size());
        auto result = json::parse_tree(text);
        if (answer.content_type != "application/json" || !result)
            return std::unexpected(HostProblem::make(502, "response_invalid", "operation response was invalid"));
        // Messaging is the fallback branch. An operation added to the private condition in
        // execute_operation needs its own branch here too, or it will be handed to the messaging
        // encoder.
        auto encoded = wire::has_purchase_answer(name)  ? wire::encode_purchase_answer(name, *result)
                       : wire::has_party_answer(name)   ? wire::encode_party_answer(name, *result)
                       : is_router_operation(name)      ? router::response_to_protobuf(name, *result)
                       : wire::has_channel_answer(name) ? wire::encode_channel_answer(name, *result)
                                                        : wire::encode_messaging_answer(name, *result);
        // Wiped before the encoding is checked, so a failed encoding leaves no parsed copy behind
        // either.
        json::wipe_json_value(*result);
        if (!encoded) return std::unexpected(std::move(encoded.error()));
        return channel::OperationAnswer{answer.status, std::move(*encoded), true};
    }

    // The written payload as its message; every copy of it is wiped.
    static std::expected<channel::OperationAnswer, HostProblem> launch_answer(const OperationAnswer& answer) {
        const std::string_view text(reinterpret_cast<const char*>(answer.body.data()), answer.body.size());
        auto payload = json::parse_tree(text);
        if (!payload)
            return std::unexpected(HostProblem::make(502, "response_invalid", "operation response was invalid"));
        auto encoded = wire::encode_launch_payload(*payload);
        json::wipe_json_value(*payload);
        if (!encoded) return std::unexpected(std::move(encoded.error()));
        // The true marks the answer as sensitive, as in private_answer.
        return channel::OperationAnswer{answer.status, std::move(*encoded), true};
    }

    // What GET /v1/status shows of the host, beside the answer last built for it.
    struct StatusShown {
        bool closed = false;
        bool active_ticket = false;
        std::optional<std::uint64_t> generation;
        std::string matchmaking_status;
        std::size_t replay_entries = 0;
        // Stands in for all the operation counters. If it moves from 4 to 5 and nothing else
        // changes, the snapshots differ and the body is built again.
        std::uint64_t counts_revision = 0;
        bool operator==(const StatusShown&) const = default;
    };
    struct StatusAnswer {
        StatusShown shown;
        std::vector<std::uint8_t> body;
    };
    // Must cover each value in host_status that can change; one left out would let an old body be
    // served after it changed. The interface version is constant and so is not here.
    static StatusShown status_shown(const HostState& host) {
        return StatusShown{
            .closed = host.closed() || host.gate().is_closed(),
            .active_ticket = !host.matchmaking.ticket_id.empty(),
            .generation = host.matchmaking.grant
                              ? std::optional<std::uint64_t>(host.matchmaking.grant->effective_generation)
                              : std::nullopt,
            .matchmaking_status = host.matchmaking.status,
            .replay_entries = host.replays.len(),
            .counts_revision = host.counts_revision(),
        };
    }

    // Members are initialised in this order, whatever the constructor's list says. gate_ and
    // binding_ must stay above host_, or they would be read from a host already moved away.
    SessionGate gate_;
    GameBinding binding_;
    // Guards host_ and status_. Channel admission and the analytics upload are the places that run
    // without it.
    std::mutex mutex_;
    std::optional<StatusAnswer> status_;
    HostState host_;
    MatchmakingServices services_;
    channel::WatchFlags watches_;
};

}  // namespace

// Takes no lock itself, so a caller sharing the host must hold one, as status_body does. Closed
// means that either the host or its gate is closed. Without a grant the generation is null, which
// differs from a generation of 0.
json::Value host_status(const HostState& host) {
    const bool closed = host.closed() || host.gate().is_closed();
    return json::Value(json::Object{
        {"active_ticket", json::Value(!host.matchmaking.ticket_id.empty())},
        {"allocation_generation", host.matchmaking.grant
                                      ? json::Value::from_u64(host.matchmaking.grant->effective_generation)
                                      : json::Value(nullptr)},
        {"interface_version", json::Value::from_u64(wire::kInterfaceVersion)},
        {"lifecycle", json::Value(closed ? "closed" : "ready")},
        {"matchmaking_status", json::Value(host.matchmaking.status)},
        {"operations", host.operation_counters()},
        {"quote_contexts", json::Value::from_u64(0)},
        {"replay_entries", json::Value::from_u64(host.replays.len())},
    });
}

std::shared_ptr<channel::Core> launch_core(SessionGate gate, GameBinding binding, MatchmakingServices services,
                                           PurchasePresenters presenters) {
    json::Value bootstrap(json::Object{
        {"build_id", json::Value(binding.build_id)},
        {"game_id", json::Value(binding.game_id)},
        {"interface_version", json::Value::from_u64(wire::kInterfaceVersion)},
    });
    const std::string display_name = gate.label();
    // binding and gate are passed without a move because the next line may still need them: if
    // make refuses, a host is built from the two alone, so this function returns a core either
    // way.
    auto made = HostState::make(std::move(bootstrap), binding, gate, display_name, 64);
    HostState host = made ? std::move(*made) : HostState(std::move(gate), std::move(binding));
    return std::make_shared<LaunchCore>(std::move(host), std::move(services), std::move(presenters), nullptr);
}

std::expected<std::shared_ptr<channel::Core>, NewHostError> launched_core(HandOff hand_off, SessionGate gate,
                                                                          GameBinding binding,
                                                                          MatchmakingServices services,
                                                                          PurchasePresenters presenters) {
    // Copied first, since the gate is moved away in the next statement.
    const std::string display_name = gate.label();
    auto host = HostState::make(std::move(hand_off.bootstrap), std::move(binding), std::move(gate), display_name, 64);
    // Unlike launch_core there is no fallback host: the refusal goes to the caller.
    if (!host) return std::unexpected(host.error());
    // Right after construction, before anything reads it.
    host->declared_version = hand_off.declared_version;
    return std::shared_ptr<channel::Core>(std::make_shared<LaunchCore>(
        std::move(*host), std::move(services), std::move(presenters), std::move(hand_off.channel_events)));
}

}  // namespace vantor::host::core
