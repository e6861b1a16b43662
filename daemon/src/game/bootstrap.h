#pragma once

// The bootstrap object of a hosted game: what the daemon hands its Player
// Host about the game, and what the game later reads from GET /v1/bootstrap.

#include <expected>
#include <optional>
#include <string>

#include "json/value.h"
#include "library/records.h"

namespace vantor::game {

// The build's host interface record, when its program record has one.
struct CompatibilityPin {
    std::string composition_id;
    std::string schema_hash;  // 64 characters
    std::string protocol_version;
};

struct BootstrapSource {
    std::string game_id, build_id, release_id;  // the receipt's
    std::string title;
    std::string client_digest;
    std::string execution_mode;
    bool pin_refused = false;  // the receipt's flag: a pin is not taken with it
    std::optional<CompatibilityPin> pin;
};

// "interface_version" 6 and the seven texts, with the pin's three when it is
// there; invalid_release for a pin that is refused or malformed.
std::expected<json::Value, library::Problem> bootstrap_object(const BootstrapSource& source);

}  // namespace vantor::game
