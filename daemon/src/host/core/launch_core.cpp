#include "host/core/launch_core.h"

#include <algorithm>

#include "host/contract/table.h"
#include "host/wire/contract.h"
#include "host/wire/status.h"

namespace vantor::host::core {

namespace {

class LaunchCore final : public channel::Core {
public:
    LaunchCore(SessionGate gate, GameBinding binding) : gate_(std::move(gate)), binding_(std::move(binding)) {}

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
        return wire::encode_status_response(host_status(gate_.is_closed()));
    }
    std::expected<std::vector<std::uint8_t>, HostProblem> contract_body() override {
        return wire::encode_contract_response();
    }
    std::expected<std::vector<std::uint8_t>, HostProblem> bootstrap_body(const json::Value&) override {
        return std::unexpected(unavailable());
    }
    std::expected<json::Value, HostProblem> decode_operation(std::string_view name,
                                                             std::span<const std::uint8_t> body) override {
        const auto* row = contract::find(name);
        if (row == nullptr)
            return std::unexpected(HostProblem::make(404, "unsupported_operation", "operation is not supported"));
        if (body.size() > row->max_request_bytes)
            return std::unexpected(HostProblem::make(400, "request_too_large", "operation request is too large"));
        return json::Value(json::Object{});
    }
    std::expected<channel::OperationAnswer, HostProblem> execute_operation(std::string_view, json::Value,
                                                                           std::string_view) override {
        return std::unexpected(unavailable());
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
};

}  // namespace

json::Value host_status(bool closed) {
    json::Object operations;
    for (const auto& row : contract::kOperationContracts) {
        operations.push_back({std::string(row.name), json::Value(json::Object{{"calls", json::Value::from_u64(0)},
                                                                              {"errors", json::Value::from_u64(0)}})});
    }
    std::ranges::sort(operations, {}, &json::Member::key);
    return json::Value(json::Object{
        {"active_ticket", json::Value(false)},
        {"allocation_generation", json::Value(nullptr)},
        {"interface_version", json::Value::from_u64(wire::kInterfaceVersion)},
        {"lifecycle", json::Value(closed ? "closed" : "ready")},
        {"matchmaking_status", json::Value("")},
        {"operations", json::Value(std::move(operations))},
        {"quote_contexts", json::Value::from_u64(0)},
        {"replay_entries", json::Value::from_u64(0)},
    });
}

std::shared_ptr<channel::Core> launch_core(SessionGate gate, GameBinding binding) {
    return std::make_shared<LaunchCore>(std::move(gate), std::move(binding));
}

}  // namespace vantor::host::core
