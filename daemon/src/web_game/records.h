#pragma once

// What the daemon answers a web game's start with: the address the desktop
// program opens in a window of its own.

#include <string>

#include "json/codec.h"

namespace vantor::web_game {

struct Launch {
    std::string player_id;
    std::string game_id;
    std::string title;
    std::string url;
    bool operator==(const Launch&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Launch>);

}  // namespace vantor::web_game
