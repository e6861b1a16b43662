#pragma once

// A host operation's platform call and what comes back: the session checks
// around it, the mapping of platform statuses and error bodies to the
// game's problems, and the shared readers the families check requests and
// answers with. Pure: the call itself goes through an executor the launch
// supplies.

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/model/upstream_request.h"
#include "host/presence_lease.h"
#include "host/records.h"
#include "json/date_time.h"
#include "json/value.h"

namespace vantor::host::core {

class HostState;

// HostProblem::make with the retryable flag set.
HostProblem retryable(std::uint16_t status, std::string_view code, std::string_view message);
// The problem a non-2xx platform answer becomes: the error object is the
// body's "error" member when there is one, else the body; its code when it
// is a lower-case name, else "upstream_rejected"; the message and retry by
// status; the detail members that pass their rules.
HostProblem from_upstream(std::uint16_t status, const json::Value& body);

// The platform's answer: 2xx is the body; another status in 100..599 a
// problem; a status outside that is 502 "upstream_invalid". The body of a
// problem is wiped.
std::expected<json::Value, HostProblem> map_upstream_outcome(UpstreamAnswer outcome);

// How the executor failed to bring an answer: one that came and did not
// read (with the status it came with), or none at all (no session, no
// route, time-out, I/O).
struct UpstreamFailure {
    enum class Kind : std::uint8_t { invalid, unavailable };
    Kind kind = Kind::unavailable;
    std::uint16_t status = 0;  // with invalid
};
// Runs one call on the game's session, blocking the caller up to the
// deadline.
using UpstreamExecutor = std::function<std::expected<UpstreamAnswer, UpstreamFailure>(model::UpstreamRequest request,
                                                                                      std::uint32_t deadline_ms)>;
inline constexpr std::uint32_t kUpstreamDeadlineMs = 20000;

// A platform answer as it came: its status and its protocol-buffer body,
// for the records a game gets re-encoded rather than as JSON.
struct RawAnswer {
    std::uint16_t status = 0;
    std::vector<std::uint8_t> body;
};
using RawExecutor =
    std::function<std::expected<RawAnswer, UpstreamFailure>(model::UpstreamRequest request, std::uint32_t deadline_ms)>;

// Overwrites the request's body and idempotency key with zeros.
void wipe_upstream_request(model::UpstreamRequest& request);

// The session checked before and after; an answer that arrives after the
// session ended is wiped. The executor gets the request and wipes its body
// and key once sent. An
// answer that did not read is 502 "upstream_invalid", except a 429 or 5xx
// whose error body did not read: the service is away, 503 (retryable).
std::expected<json::Value, HostProblem> call_upstream(HostState& host, model::UpstreamRequest request,
                                                      const UpstreamExecutor& execute);

// 400 "invalid_shape" unless every required key is present and every
// member is required or optional.
std::expected<void, HostProblem> check_request_shape(const json::Value& request,
                                                     std::initializer_list<std::string_view> required_keys,
                                                     std::initializer_list<std::string_view> optional_keys);
// An unsigned integer below 2^53 (and not 0 when `reject_zero`); else 502
// "upstream_invalid" "<label> was invalid".
std::expected<std::uint64_t, HostProblem> read_upstream_integer(std::string_view label, const json::Value* value,
                                                                bool reject_zero);
std::optional<std::uint64_t> read_json_u64(const json::Value& value);
// An integer (either sign) whose magnitude is below 2^53.
bool is_safe_integer(const json::Value& value);

// An ISO 8601 date and time with a UTC offset ("Z" counts as +00:00), at
// most 64 characters: 502 "upstream_invalid" when it does not read, 503
// "temporarily_unavailable" (retryable) when it falls outside 0000..9999.
std::expected<json::DateTime, HostProblem> read_upstream_time(std::string_view label, const json::Value* value);
// The same instant as "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::expected<std::string, HostProblem> normalize_upstream_time(std::string_view label, const json::Value* value);

// Platform answers that do not read; none is retryable.
HostProblem invalid_checkout_quote();
HostProblem invalid_channel_state();
HostProblem invalid_channel_page();
HostProblem invalid_channel_receipt();
HostProblem invalid_inventory_page();

// "key=value" per pair in key order, both percent-encoded byte by byte with
// only A-Z a-z 0-9 - . _ ~ kept.
std::vector<std::string> encode_query_pairs(const std::map<std::string, std::string>& pairs);
// The path, then '?' and the pairs joined by '&' when there are any.
std::string build_path_with_query(std::string_view path, const std::map<std::string, std::string>& pairs);

}  // namespace vantor::host::core
