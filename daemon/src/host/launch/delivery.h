#pragma once

// The launch module of a game's host: the carrier answer classified, the
// signed envelope's two copies of the payload compared, the payload checked
// and bound to this host, this player and the current allocation, and the
// accepted payload written for the game. Pure; the envelope's signature is
// not examined, so nothing here calls a payload verified.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/launch_table.h"
#include "host/core/matchmaking_state.h"
#include "host/launch/records.h"

namespace vantor::launch {

// What a step reports instead of a payload; the core answers each with its
// problem.
enum class LaunchFailure : std::uint8_t {
    session_not_found = 0,
    credential_superseded = 1,
    world_unavailable = 2,
    release_unavailable = 3,
    launch_request_conflict = 4,
    web_transport_unavailable = 5,
    launch_unavailable = 6,
    temporarily_unavailable = 7,
};

// Bytes that held a carrier or a payload text: overwritten with zeros, spare
// capacity included, when released.
class WipedBytes {
public:
    WipedBytes() = default;
    explicit WipedBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    WipedBytes(WipedBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
    WipedBytes& operator=(WipedBytes&& other) noexcept;
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() { wipe(); }

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::string_view text() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
    std::vector<std::uint8_t>& buffer() { return bytes_; }
    void wipe() noexcept;

private:
    std::vector<std::uint8_t> bytes_;
};

// None: delivered. `protobuf` is set when the answer was exactly
// "application/protobuf" with "no-store" among its cache directives.
std::optional<LaunchFailure> classify_launch_answer(std::uint16_t status, bool protobuf,
                                                    std::span<const std::uint8_t> body);

// The payload's JSON copy, once it says exactly what the message copy says.
std::expected<WipedBytes, LaunchFailure> payload_to_json(std::span<const std::uint8_t> body);

// What the host knows of itself. Its pin is plain (composition id and
// schema hash empty) or composed (both given).
struct LaunchExpectation {
    std::string user_id;
    std::string game_id;
    std::string release_id;
    std::string build_id;
    std::string artifact_sha256;
    std::string composition_id;
    std::string schema_hash;
};

// The host's current allocation, as far as the payload is bound to it.
struct CurrentAllocation {
    std::string_view build_id;
    std::string_view host;
    std::uint16_t port = 0;
    std::string_view join_ticket;
    std::string_view session_id;
    std::string_view world_id;
    std::uint64_t effective_generation = 0;
    std::uint64_t connection_generation = 0;
};

std::expected<LaunchPayload, LaunchFailure> accept_payload(std::string_view text, const LaunchExpectation& expected,
                                                           const CurrentAllocation& allocation, std::int64_t now_ms);

// A carrier answer: its status, its body, and whether it was exactly
// "application/protobuf" marked "no-store".
struct CarrierAnswer {
    std::uint16_t status = 0;
    WipedBytes body;
    bool protobuf = false;
};
// The platform fetch of a carrier (session id, client reference, join
// ticket, idempotency key). Its failure kinds: 0 the call did not complete,
// 1 it was refused before sending or its answer was unusable.
using CarrierFetch = std::function<std::expected<CarrierAnswer, std::uint8_t>(
    std::string_view session_id, std::string_view client_ref, std::string_view join_ticket, std::string_view key)>;
using ClockMs = std::function<std::optional<std::int64_t>()>;

// The host's side of a delivery: the grant checked against the host, the
// carrier fetched (the Build id is the client reference), classified,
// compared, accepted and written. Every buffer that held the carrier or the
// payload is wiped on every way out.
std::expected<host::core::DeliveredLaunch, LaunchFailure> deliver_launch(const LaunchExpectation& expected,
                                                                         const host::core::AllocationGrant& grant,
                                                                         std::string_view key,
                                                                         const CarrierFetch& fetch,
                                                                         const ClockMs& now_ms);

// Compact JSON in field order; "webUrl", "compositionId" and "schemaHash"
// only when not empty.
std::optional<WipedBytes> write_payload_json(const LaunchPayload& payload);

// The field rules of a payload, the web URL aside.
bool is_well_formed(const LaunchPayload& payload);
// 1 to `max` bytes of UTF-8, no control character, no white space at
// either end.
bool is_bounded_text(std::string_view text, std::size_t max);
bool is_launch_slug(std::string_view text);
// A dotted quad written canonically, a lower-case DNS name, or an IPv6
// address in its canonical text (no brackets).
bool is_canonical_host(std::string_view text);
// RFC 5952 text of an IPv6 address; IPv4-mapped addresses too are written
// as hexadecimal groups, never with a dotted tail.
std::string format_ipv6(const std::array<std::uint8_t, 16>& address);
bool is_artifact_uri(std::string_view text);
bool is_world_web_url(std::string_view text, std::string_view world_id);

}  // namespace vantor::launch
