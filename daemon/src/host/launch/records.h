#pragma once

// The launch payload a game receives once from its host: who plays, which
// game, the world session and its endpoint, the join ticket, the client
// build and a short validity window. Read in object or array form at every
// level. The ticket, the client build's address and the endpoint's host are
// secret texts from their first byte read, so any release (a refusal part-way
// included) overwrites them before their memory goes back.

#include <cstdint>
#include <string>
#include <string_view>

#include "json/codec.h"
#include "json/secret_text.h"

namespace vantor::launch {

struct Principal {
    std::string user_id;
    bool operator==(const Principal&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Principal>);

struct Game {
    std::string game_id;
    std::string game_slug;
    bool operator==(const Game&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Game>);

struct Endpoint {
    json::SecretText host;
    std::uint16_t port = 0;
    std::string web_url;  // absent: empty
    bool operator==(const Endpoint&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Endpoint>);

struct Allocation {
    std::string build_id;
    std::string release_id;
    std::string world_id;
    std::string session_id;
    std::uint64_t connection_generation = 0;
    Endpoint endpoint;
    bool operator==(const Allocation&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Allocation>);

struct Grant {
    json::SecretText ticket;
    bool operator==(const Grant&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Grant>);

// The launch pin is `composition_id` and `schema_hash`: both absent (empty)
// or both given; a given one is never empty.
struct Artifact {
    json::SecretText uri;
    std::string sha256;
    std::string composition_id;
    std::string schema_hash;
    bool operator==(const Artifact&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Artifact>);

struct LaunchPayload {
    std::uint32_t v = 0;
    std::string type;
    std::string aud;
    std::string receipt_id;
    Principal principal;
    Game game;
    Allocation allocation;
    Grant join_grant;
    Artifact client_artifact;
    std::int64_t issued_at = 0;
    std::int64_t expires_at = 0;

    LaunchPayload() = default;
    LaunchPayload(LaunchPayload&&) noexcept = default;
    LaunchPayload& operator=(LaunchPayload&&) noexcept = default;
    // The ticket, then the address, then the host are wiped before any
    // buffer of the payload is returned.
    ~LaunchPayload();
    bool operator==(const LaunchPayload&) const = default;
};
const json::RecordSpec& json_record(json::Tag<LaunchPayload>);

// One record; white space only before and after it. A present but empty
// "compositionId" or "schemaHash" fails with "empty launch pin".
json::Result<LaunchPayload> parse_launch_payload(std::string_view text);

}  // namespace vantor::launch
