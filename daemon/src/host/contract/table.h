#pragma once

// The operations a game may call on its Player Host, one constant row each,
// in the order GET "/v1/contract" publishes them: what the host bounds,
// counts, replays and times by, and what it only publishes.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantor::host::contract {

enum class Idempotency : std::uint8_t { none, optional, required };
enum class Retry : std::uint8_t { safe_transient, never };
enum class Encoding : std::uint8_t { protobuf, opaque_secret };

std::string_view idempotency_text(Idempotency idempotency);
std::string_view retry_text(Retry retry);
std::string_view encoding_text(Encoding encoding);

struct OperationContract {
    std::string_view name;
    std::string_view contract;
    std::string_view scope;
    Idempotency idempotency;
    Retry retry;
    Encoding encoding;
    std::string_view schema;
    std::uint64_t max_request_bytes;
    std::uint64_t max_response_bytes;
    std::uint32_t deadline_ms;
    std::uint32_t ceiling_ms;
    std::uint8_t operation_class;
    bool replay;
};

inline constexpr std::size_t kOperationCount = 47;
extern const std::array<OperationContract, kOperationCount> kOperationContracts;

// The row of exactly this name.
const OperationContract* find(std::string_view name);
// Whether execution keeps and replays the row's answer.
bool host_replays(const OperationContract& row);

// Whether an adapter's time-out t (ms) leaves 5 s of the operation's deadline.
bool party_deadline_fits(std::uint64_t timeout_ms);
bool router_deadline_fits(std::uint64_t timeout_ms);
bool analytics_deadline_fits(std::uint64_t timeout_ms);
bool messaging_deadline_fits(std::uint64_t timeout_ms);

}  // namespace vantor::host::contract
