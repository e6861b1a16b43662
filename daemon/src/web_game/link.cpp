/*
 * Derives a web game's own origin from its id and accepts a listing's play address only when it
 * equals the address built from that origin. game_origin checks the id first, so the host label is
 * made of 26 letters and digits. read_game_link walks the JSON through member, which passes null
 * along, so a missing parent shows up as a missing child and needs no test of its own.
 */
#include "web_game/link.h"

#include <algorithm>

#include "text/identifiers.h"

namespace vantor::web_game {

namespace {

constexpr std::string_view kCrockford = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

const json::Value* member(const json::Value* value, std::string_view key) {
    if (!value || value->kind() != json::Kind::object) return nullptr;
    return value->find(key);
}

// The id becomes one path segment, so its alphabet has no slash, dot or percent sign. "-a" fails
// because the first character must be a letter or digit.
bool is_version_id(std::string_view id) {
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    return !id.empty() && id.size() <= 128 && alnum(id.front()) &&
           std::ranges::all_of(id, [&](char c) { return alnum(c) || c == '-' || c == '_'; });
}

// Not blank, at most 256 characters, no control character; kept untrimmed.
bool is_game_name(std::string_view name) {
    std::size_t characters = 0;
    // Continuation bytes (10xxxxxx) are not counted, so "é" adds one character for its two bytes.
    for (char c : name) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return !text::is_blank(name) && characters <= 256 && !text::contains_control_character(name);
}

}  // namespace

std::string_view web_game_host(environment::Environment environment) {
    return environment == environment::Environment::staging ? "play.staging.vantor.games" : "play.vantor.games";
}

// The length is 31 in all; I, L, O and U are not in the alphabet, and lower case does not match.
bool is_web_game_id(std::string_view game_id) {
    constexpr std::string_view kPrefix = "game_";
    return game_id.size() == kPrefix.size() + 26 && game_id.starts_with(kPrefix) &&
           std::ranges::all_of(game_id.substr(kPrefix.size()),
                               [](char c) { return kCrockford.find(c) != std::string_view::npos; });
}

std::optional<std::string> game_origin(environment::Environment environment, std::string_view game_id) {
    if (!is_web_game_id(game_id)) return std::nullopt;
    std::string label(game_id.substr(5));
    std::ranges::transform(label, label.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return "https://" + label + "." + std::string(web_game_host(environment));
}

std::expected<GameLink, LinkRefusal> read_game_link(environment::Environment environment, std::string_view tag,
                                                    std::string_view game_id, const json::Value& listing) {
    const json::Value* game = member(&listing, "game");
    const json::Value* listed_id = member(game, "gameId");
    if (!listed_id || listed_id->kind() != json::Kind::string || listed_id->as_string() != game_id)
        return std::unexpected(LinkRefusal::invalid);
    const json::Value* play = member(&listing, "play");
    // A missing member and a JSON null both count as no_play, which callers can tell apart from a
    // malformed listing.
    if (!play || play->is_null()) return std::unexpected(LinkRefusal::no_play);
    const json::Value* version = member(play, "versionId");
    if (!version || version->kind() != json::Kind::string || !is_version_id(version->as_string()))
        return std::unexpected(LinkRefusal::invalid);
    const json::Value* threads = member(play, "threads");
    if (!threads || threads->kind() != json::Kind::boolean) return std::unexpected(LinkRefusal::invalid);
    auto origin = game_origin(environment, game_id);
    if (!origin) return std::unexpected(LinkRefusal::invalid);
    // With threads true and version "v1" the path is "/gt/" + game_id + "/v1/". The id keeps its
    // upper case here, while the host label is in lower case.
    std::string expected =
        *origin + (threads->as_bool() ? "/gt/" : "/g/") + std::string(game_id) + "/" + version->as_string() + "/";
    const json::Value* url = member(play, "url");
    // Compared as text, without URL parsing: a missing last slash or an added query is refused.
    if (!url || url->kind() != json::Kind::string || url->as_string() != expected)
        return std::unexpected(LinkRefusal::invalid);
    const json::Value* name = member(game, "name");
    if (!name || name->kind() != json::Kind::string || !is_game_name(name->as_string()))
        return std::unexpected(LinkRefusal::invalid);
    return GameLink{std::string(tag), std::string(game_id), name->as_string(), std::move(expected)};
}

}  // namespace vantor::web_game
