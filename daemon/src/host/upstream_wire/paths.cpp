/*
 * Recognises request paths by plain text comparison, without decoding or normalising them. The
 * game tests share one helper that strips the prefix and the game segment, then compare what is
 * left; the ticket and suffix tests search the whole path instead.
 */
#include "host/upstream_wire/paths.h"

namespace vantor::upstream_wire {
namespace {

constexpr std::string_view kGames = "/v1/games/";

// The rest after "/v1/games/{segment}/", or false.
bool game_rest(std::string_view path, std::string_view& rest) {
    if (!path.starts_with(kGames)) return false;
    path.remove_prefix(kGames.size());
    const auto slash = path.find('/');
    // An empty game segment or no slash after it fails; "/v1/games/g1/party" gives "party".
    if (slash == 0 || slash == std::string_view::npos) return false;
    rest = path.substr(slash + 1);
    return true;
}

// One to 32 characters; a slash is not among them, so a key cannot span further segments.
bool is_party_key(std::string_view key) {
    if (key.empty() || key.size() > 32) return false;
    for (char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool is_game_path(std::string_view path) {
    std::string_view rest;
    return game_rest(path, rest);
}

bool is_party_data_path(std::string_view path) {
    std::string_view rest;
    if (!game_rest(path, rest)) return false;
    for (std::string_view prefix : {std::string_view("party/data/"), std::string_view("party/members/me/data/")}) {
        if (rest.starts_with(prefix)) return is_party_key(rest.substr(prefix.size()));
    }
    return false;
}

bool is_party_path(std::string_view path) {
    std::string_view rest;
    return game_rest(path, rest) && rest == "party";
}

bool is_presence_path(std::string_view path) {
    std::string_view rest;
    return game_rest(path, rest) && rest == "presence";
}

bool is_ticket_path(std::string_view path) {
    // Needs the slash after "tickets", so the bare collection path does not match.
    return path.starts_with("/v1/matchmaking/tickets/") || path.find("/tickets/") != std::string_view::npos;
}

bool suffix_after(std::string_view path, std::string_view marker, std::string_view& suffix) {
    // Uses the first occurrence; the suffix is empty when the path ends with the marker.
    const auto at = path.find(marker);
    if (at == std::string_view::npos) return false;
    suffix = path.substr(at + marker.size());
    return true;
}

}  // namespace vantor::upstream_wire
