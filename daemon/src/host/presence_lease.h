#pragma once

// The requests of a running game's presence lease and of the left-search
// settling, and the reading of their answers: a lease generation that only
// grows with a revision per renewal, and a ticket that is read, cancelled
// while still searching, and read again until it has settled.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace vantor::host {

// One call of a game to the platform, before the game-scoped routing.
struct UpstreamRequest {
    std::string method;
    std::string path;
    std::optional<json::Value> body;
    std::optional<std::string> idempotency_key;
    bool operator==(const UpstreamRequest&) const = default;
};

// A platform answer: its status and its JSON body (null when it had none).
struct UpstreamAnswer {
    std::uint16_t status = 0;
    json::Value body;
};

struct LeaseState {
    bool pending = false;
    std::uint64_t pending_revision = 0;
    std::uint64_t generation = 1;
    std::uint64_t revision_counter = 0;
    bool conflicted = false;

    // `start` is now in milliseconds; 0 gives generation 1.
    static LeaseState make(std::uint64_t start);
};

UpstreamRequest presence_lease_request(std::string_view method, std::uint64_t generation, std::uint64_t revision);
// PUT; an unsettled revision is sent again, otherwise the next one.
UpstreamRequest lease_renew_request(LeaseState& state);
// DELETE with a generation above both `floor` and the last one, revision 1.
UpstreamRequest lease_release_request(const LeaseState& state, std::uint64_t floor);

// 0: a first conflict, renew at once with the raised generation; 1: retry
// after the short wait; 2: settled, the next renewal at its interval. The
// answer's body is wiped.
std::uint8_t lease_answer_outcome(LeaseState& state, std::optional<UpstreamAnswer> answer, std::uint64_t floor);

struct LeftSearch {
    std::string ticket_id;
    std::string cancel_key;
    bool cancel_sent = false;

    // None when either text is empty.
    static std::optional<LeftSearch> make(std::string_view ticket_id, std::string_view cancel_key);
};

// GET of the ticket, or POST of its cancel under the kept key.
UpstreamRequest left_search_request(const LeftSearch& state);
// 0 cancelled by us, 1 settled otherwise, 2 cancel now, 3 read again later.
// The answer's body is wiped.
std::uint8_t left_search_outcome(LeftSearch& state, std::optional<UpstreamAnswer> answer);

}  // namespace vantor::host
