#pragma once

// What a host remembers of its matchmaking ticket: the ticket, its last
// status, the key of the search that made it, and the allocation read from
// an allocated answer. The join ticket is a credential: it lives in a
// buffer that is wiped when released.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "json/secret_text.h"

namespace vantor::host::core {

struct AllocationGrant {
    std::string build_id;
    std::string host;
    json::SecretText join_ticket;
    std::string session_id;
    std::string world_id;
    std::string match_id;  // empty when absent
    std::uint64_t effective_generation = 0;
    std::uint64_t connection_generation = 0;
    std::uint64_t grant_revision = 1;
    std::uint16_t port = 0;
};

// Everything but the join ticket and the grant revision.
bool allocation_scope_equal(const AllocationGrant& a, const AllocationGrant& b);

struct MatchmakingState {
    std::string ticket_id;
    std::string status;
    json::SecretText search_key;
    std::optional<AllocationGrant> grant;
};

// The session a leave of the held allocation named.
struct LeftSession {
    std::string session_id;
    std::uint64_t connection_generation = 0;
    bool operator==(const LeftSession&) const = default;
};

}  // namespace vantor::host::core
