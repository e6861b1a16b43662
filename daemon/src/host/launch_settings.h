#pragma once

// What a game's launch is started as: its game and build identifiers, checked
// by the rules of the game-session request, and whether the game runs hosted.

#include <optional>
#include <string>
#include <string_view>

namespace vantor::host {

// Game id: 1 to 160 bytes, the first an ASCII letter or digit, the others
// letters, digits, '-', '.', ':' or '_'. Build id: 1 to 64 bytes of
// lower-case letters, digits, '-', '.' and '_', beginning and ending with a
// letter or digit, no two of '-', '.', '_' in a row.
bool check_launch_ids(std::string_view game_id, std::string_view build_id);

struct LaunchSettings {
    std::string game_id;
    std::string build_id;
    bool hosted = true;
    bool operator==(const LaunchSettings&) const = default;

    // None when the identifiers are refused.
    static std::optional<LaunchSettings> make(std::string_view game_id, std::string_view build_id, bool hosted);
};

}  // namespace vantor::host
