#pragma once

// The accept thread of a game's socket: it takes the game's connections
// while the launch is busy, holds at most 16 in progress, and reads each into
// the launch's queue, at once when its request came whole with it, else on
// one of its "game-request" readers, which it starts as they are needed
// (never more than 16) and keeps for the next connections. A launch waiting
// with nothing queued takes connections itself.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "game/endpoint.h"

namespace vantor::game::listener {

inline constexpr std::uint32_t kInProgressLimit = 16;

// "status", "events", "contract", "bootstrap", the operation name of
// "/v1/op/{1 to 64 of a-z 0-9 _}", else "other"; the query is ignored.
std::string_view route_label(std::string_view path);

// Runs until stopped (`Shared::stop_accepting`) or accepting fails for good;
// then closes every connection still being read, joins its readers, and
// removes the socket file `path`.
void accept_loop(std::filesystem::path path, std::shared_ptr<endpoint::Shared> shared);

// How long a connection's first bytes are looked at before a reader takes
// it: a game writes its request right after it connects.
inline constexpr std::chrono::microseconds kLookFor{2000};

// How long accepting still waits out a lack of descriptors or memory, that
// a try at the socket met; none when it does not.
std::optional<std::chrono::nanoseconds> shortage_left(const endpoint::Shared& shared);

// What the launch's try at the socket gave: the request of the connection it
// took when it came whole with it, else the connection while its request is
// still coming. A connection refused or over the limit gives neither; so do
// a lack of descriptors, waited out as the accept thread's own, and a
// failure, which ends the accept thread as its own would.
struct Taken {
    std::optional<QueuedRequest> request;
    std::optional<endpoint::Arriving> arriving;
};
Taken take_for_launch(endpoint::Shared& shared);
// The request of a connection the launch looks at once it has come whole;
// none, with the connection untouched, before.
std::optional<QueuedRequest> arrived_for_launch(endpoint::Shared& shared, const endpoint::Arriving& arriving);
// A connection the launch stops looking at goes to the accept thread, which
// reads it as any other; closed once that thread has ended.
void hand_to_accept(endpoint::Shared& shared, endpoint::Arriving arriving);

}  // namespace vantor::game::listener
