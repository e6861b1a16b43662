#pragma once

// The rules a web game's address is held to, pure: the launch the daemon
// answers, and where its window may go afterwards.

#include <optional>
#include <string_view>

namespace vantor::web_game {
struct Launch;
}

namespace vantor::ui::web_game {

// Whether the game window bound to `launch_url` may go to `target`: same
// origin, no credentials, and a path that begins byte for byte with the
// launch's.
bool on_navigation(std::string_view launch_url, std::string_view target);

// The daemon's launch as the play command takes it: the code to fail with,
// when the ids are not the ones asked for ("unavailable") or the address is
// not an https address with a host and without credentials
// ("invalid_response").
std::optional<std::string_view> launch_problem(const ::vantor::web_game::Launch& launch, std::string_view player_id,
                                               std::string_view game_id);

}  // namespace vantor::ui::web_game
