/*
 * Two stateless checks on a web game's address, each parsing its texts anew. launch_problem
 * compares the daemon's launch with the ids asked for and then examines its address; on_navigation
 * measures a later target against the launch address.
 */
#include "native/web_game/navigation.h"

#include "text/url.h"
#include "web_game/records.h"

namespace vantor::ui::web_game {

bool on_navigation(std::string_view launch_url, std::string_view target) {
    auto launch = text::parse_url(launch_url);
    // An unreadable launch address refuses every target.
    if (!launch) return false;
    auto to = text::parse_url(target);
    if (!to || !to->same_origin(*launch)) return false;
    if (!to->username.empty() || !to->password.empty()) return false;
    return to->path.starts_with(launch->path);
}

std::optional<std::string_view> launch_problem(const ::vantor::web_game::Launch& launch, std::string_view player_id,
                                               std::string_view game_id) {
    // Ids come first, so a launch for another game reports "unavailable" even when its address is
    // bad too.
    if (launch.player_id != player_id || launch.game_id != game_id) return "unavailable";
    auto url = text::parse_url(launch.url);
    if (!url || url->scheme != "https" || !url->host || url->host->empty() || !url->username.empty() ||
        !url->password.empty())
        return "invalid_response";
    return std::nullopt;
}

}  // namespace vantor::ui::web_game
