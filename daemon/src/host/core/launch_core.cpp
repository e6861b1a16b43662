#include "host/core/launch_core.h"

#include <mutex>

#include "host/core/dispatch.h"
#include "host/core/execution.h"
#include "host/wire/contract.h"
#include "host/wire/requests.h"
#include "host/wire/status.h"

namespace vantor::host::core {

namespace {

class LaunchCore final : public channel::Core {
public:
    LaunchCore(SessionGate gate, GameBinding binding)
        : gate_(gate), binding_(binding), host_(std::move(gate), std::move(binding)) {}

    std::expected<json::Value, HostProblem> capabilities() override {
        if (gate_.is_closed())
            return std::unexpected(HostProblem::make(503, "host_closed", "player session has ended"));
        // Only what holds without any family: the store read and the network.
        return json::Value(json::Object{
            {"build_id", json::Value(binding_.build_id)},
            {"capabilities", json::Array{json::Value("player.store.read"), json::Value("network.public")}},
            {"game_id", json::Value(binding_.game_id)},
            {"interface_version", json::Value::from_u64(wire::kInterfaceVersion)},
        });
    }
    std::expected<std::vector<std::uint8_t>, HostProblem> status_body() override {
        std::lock_guard lock(mutex_);
        return wire::encode_status_response(host_status(host_));
    }
    std::expected<std::vector<std::uint8_t>, HostProblem> contract_body() override {
        return wire::encode_contract_response();
    }
    std::expected<std::vector<std::uint8_t>, HostProblem> bootstrap_body(const json::Value&) override {
        return std::unexpected(unavailable());
    }
    std::expected<json::Value, HostProblem> decode_operation(std::string_view name,
                                                             std::span<const std::uint8_t> body) override {
        return wire::handle_operation_request(name, body);
    }
    std::optional<GatePass> admit_operation(const SessionGate& gate, std::string_view name) override {
        return core::admit_operation(gate, name);
    }
    std::expected<channel::OperationAnswer, HostProblem> execute_operation(std::string_view name, json::Value request,
                                                                           std::string_view key) override {
        std::lock_guard lock(mutex_);
        // No family is there yet: each answers that the service is away.
        static const Families kNone{};
        auto outcome =
            core::execute_operation(host_, name, std::move(request), key,
                                    [](HostState& host, std::string_view op, json::Value req, std::string_view k) {
                                        return dispatch_host_operation(host, op, std::move(req), k, kNone);
                                    });
        if (!outcome) return std::unexpected(std::move(outcome.error()));
        // Only protocol-buffer bodies go out as they are; JSON answers wait
        // for their response encoders.
        if (outcome->content_type != "application/protobuf")
            return std::unexpected(HostProblem::make(502, "response_invalid", "operation response was invalid"));
        return channel::OperationAnswer{outcome->status, outcome->body};
    }

private:
    static HostProblem unavailable() {
        HostProblem problem =
            HostProblem::make(503, "upstream_unavailable", "authenticated player service is unavailable");
        problem.retryable = true;
        return problem;
    }

    SessionGate gate_;
    GameBinding binding_;
    std::mutex mutex_;
    HostState host_;
};

}  // namespace

json::Value host_status(const HostState& host) {
    const bool closed = host.closed() || host.gate().is_closed();
    return json::Value(json::Object{
        {"active_ticket", json::Value(false)},
        {"allocation_generation", json::Value(nullptr)},
        {"interface_version", json::Value::from_u64(wire::kInterfaceVersion)},
        {"lifecycle", json::Value(closed ? "closed" : "ready")},
        {"matchmaking_status", json::Value("")},
        {"operations", host.operation_counters()},
        {"quote_contexts", json::Value::from_u64(0)},
        {"replay_entries", json::Value::from_u64(host.replays.len())},
    });
}

std::shared_ptr<channel::Core> launch_core(SessionGate gate, GameBinding binding) {
    return std::make_shared<LaunchCore>(std::move(gate), std::move(binding));
}

}  // namespace vantor::host::core
