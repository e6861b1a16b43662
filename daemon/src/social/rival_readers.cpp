/*
 * Turns parsed JSON about rivals into typed records and puts the rival lists in order. A
 * comparison is read from the outside in: the answer, its rival and games, each game's rankings,
 * each ranking's standings. A record without a required member does not read at all, while an
 * optional member that cannot be read is left empty. Inside a list, an entry that does not read is
 * skipped and the others keep their order. The readers share no state and copy what they keep.
 */
#include "social/rival_readers.h"

#include <algorithm>

#include "json/kept_values.h"
#include "social/orders.h"
#include "social/presentation.h"
#include "text/identifiers.h"

namespace vantor::social {

using json::Kind;
using json::Value;

namespace {

// Ten years of seconds: more than that is not a playtime.
constexpr std::uint64_t kMaxPlaytime = 315'360'000;

// Compares ranges instead of calling std::isalnum, so the result does not depend on the locale and
// bytes above 127 are simply refused.
bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Stricter than a game id: lower case only, and '-' is the sole sign allowed. "chess-960" passes,
// "Chess" and "-chess" do not.
bool is_slug(std::string_view text) {
    auto lower_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (text.empty() || text.size() > 128 || !lower_or_digit(text[0])) return false;
    return std::ranges::all_of(text, [&](char c) { return lower_or_digit(c) || c == '-'; });
}

// Gives nothing for a missing member, another kind, a negative number or a fraction, so callers
// need no range check below zero.
std::optional<std::uint64_t> integer_member(const Value& object, std::string_view name) {
    const Value* member = object.find(name);
    if (!member || member->kind() != Kind::number) return std::nullopt;
    const auto& number = member->as_number();
    if (number.cls != json::NumberClass::unsigned_integer) return std::nullopt;
    return number.u;
}

// A missing member and one of another kind both give null, which read_played accepts.
const Value* object_member(const Value& object, std::string_view name) {
    const Value* member = object.find(name);
    return member && member->kind() == Kind::object ? member : nullptr;
}

// Cuts by code points, not bytes, and expects valid UTF-8.
std::string first_chars(std::string_view utf8, std::size_t limit) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Continuation bytes have the form 10xxxxxx and are not counted, so a cut always falls
        // before a lead byte. "añb" with a limit of 2 is cut at byte 3 and gives "añ".
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        // Tested before counting, so a text of exactly `limit` characters comes back whole.
        if (chars == limit) return std::string(utf8.substr(0, i));
        ++chars;
    }
    return std::string(utf8);
}

// Never fails: without an object the player has the default record, which lets a game read when
// only one side has played it.
Played read_played(const Value* object) {
    Played out;
    if (!object) return out;
    // Too large a value is lowered to the cap rather than refused: 400000000 becomes 315360000. A
    // missing one counts as 0.
    out.playtime_seconds = std::min(integer_member(*object, "playtimeSeconds").value_or(0), kMaxPlaytime);
    out.last_played_at = wire::json_timestamp_field(*object, "lastPlayedAt");
    return out;
}

}  // namespace

bool presentation::is_game_id(std::string_view text) {
    if (text.empty() || text.size() > 128 || !is_ascii_alnum(text[0])) return false;
    return std::ranges::all_of(
        text, [](char c) { return is_ascii_alnum(c) || c == '-' || c == '.' || c == ':' || c == '_'; });
}

// Takes null so that the result of find can be passed straight in.
std::optional<std::string> presentation::read_game_id(const Value* value) {
    if (!value || value->kind() != Kind::string || !is_game_id(value->as_string())) return std::nullopt;
    return value->as_string();
}

std::optional<std::string> presentation::read_display_text(const Value* value, std::size_t limit) {
    if (!value || value->kind() != Kind::string) return std::nullopt;
    const std::string_view trimmed = text::trim_white_space(value->as_string());
    // Checked after trimming, so a text of nothing but white space does not read. One that is too
    // long is shortened instead of refused.
    if (trimmed.empty() || text::contains_control_character(trimmed)) return std::nullopt;
    return first_chars(trimmed, limit);
}

// Only the player is required. Without a readable game id the title is dropped too, as a title
// alone names no game.
std::optional<Rival> presentation::read_rival(const Value& element) {
    if (element.kind() != Kind::object) return std::nullopt;
    auto player = read_person(element, "playerId", std::nullopt);
    if (!player) return std::nullopt;
    Rival out{.player = std::move(*player), .game = std::nullopt, .updated_at = std::nullopt};
    if (auto game = read_game_id(element.find("gameId")))
        out.game = RivalGame{.id = std::move(*game), .title = read_display_text(element.find("gameTitle"), 120)};
    out.updated_at = wire::json_timestamp_field(element, "updatedAt");
    return out;
}

std::optional<RankingPlace> presentation::read_standing(const Value& object) {
    if (object.kind() != Kind::object) return std::nullopt;
    const Value* rating = object.find("rating");
    if (!rating || rating->kind() != Kind::number) return std::nullopt;
    // The number's own text: a rating of 1520.75 stays 1520.75.
    auto kept = json::NumberText::parse(rating->as_number().text);
    auto games = integer_member(object, "games");
    auto position = integer_member(object, "position");
    auto players = integer_member(object, "players");
    // All four values are required. Position and players count from 1, while games may be 0.
    if (!kept || !games || !position || *position < 1 || !players || *players < 1) return std::nullopt;
    return RankingPlace{.rating = std::move(*kept), .games = *games, .position = *position, .players = *players};
}

std::optional<Ranking> presentation::read_ranking_comparison(const Value& element) {
    if (element.kind() != Kind::object) return std::nullopt;
    auto id = wire::display_text(element.find("rankingId"));
    if (!id) return std::nullopt;
    // A missing side and an unreadable one look the same here: both leave that standing empty.
    auto standing = [&](std::string_view name) -> std::optional<RankingPlace> {
        const Value* member = element.find(name);
        return member ? read_standing(*member) : std::nullopt;
    };
    Ranking out{.ranking_id = std::move(*id), .you = standing("you"), .rival = standing("rival")};
    if (!out.you && !out.rival) return std::nullopt;
    return out;
}

std::optional<ComparedGame> presentation::read_compared_game(const Value& element) {
    if (element.kind() != Kind::object) return std::nullopt;
    auto game_id = read_game_id(element.find("gameId"));
    auto title = read_display_text(element.find("title"), 120);
    // Id and title are required. Slug, playtimes and rankings may each be missing without losing
    // the game.
    if (!game_id || !title) return std::nullopt;
    ComparedGame out{.game_id = std::move(*game_id),
                     .title = std::move(*title),
                     .slug = std::nullopt,
                     .you = read_played(object_member(element, "you")),
                     .rival = read_played(object_member(element, "rival")),
                     .rankings = {}};
    if (const Value* slug = element.find("slug"); slug && slug->kind() == Kind::string && is_slug(slug->as_string()))
        out.slug = slug->as_string();
    if (const Value* rankings = element.find("rankings"); rankings && rankings->kind() == Kind::array) {
        for (const Value& ranking : rankings->as_array())
            if (auto read = read_ranking_comparison(ranking)) out.rankings.push_back(std::move(*read));
    }
    return out;
}

std::optional<Comparison> presentation::read_rival_comparison(const Value& answer) {
    if (answer.kind() != Kind::object) return std::nullopt;
    const Value* rival_member = answer.find("rival");
    const Value* games = answer.find("games");
    // An empty games array is accepted; a missing one, or a value of another kind, refuses the
    // whole comparison.
    if (!rival_member || !games || games->kind() != Kind::array) return std::nullopt;
    auto rival = read_rival(*rival_member);
    if (!rival) return std::nullopt;
    Comparison out{.rival = std::move(*rival),
                   .since = wire::json_timestamp_field(answer, "since"),
                   .games = {},
                   .passport_stamps = std::nullopt};
    for (const Value& game : games->as_array())
        if (auto read = read_compared_game(game)) out.games.push_back(std::move(*read));
    if (const Value* stamps = object_member(answer, "passportStamps")) {
        auto you = integer_member(*stamps, "you");
        auto theirs = integer_member(*stamps, "rival");
        // Both counts or none, since a single one leaves nothing to compare it with.
        if (you && theirs) out.passport_stamps = Stamps{.you = *you, .rival = *theirs};
    }
    return out;
}

void rivals::sort_rivals(std::vector<Rival>& rivals) { std::ranges::stable_sort(rivals, rival_name_order); }

void rivals::sort_rival_requests(std::vector<Rival>& requests) {
    std::ranges::stable_sort(requests, rival_request_order);
}

}  // namespace vantor::social
