/*
 * Serves six read operations, three about a queue and three about a ranking, each with a single
 * GET to the platform. The request must name one queue or ranking in slug form, and the answer
 * must repeat that scope, except for a queue's plain rating, which carries none. Answers are held
 * to an exact member count as well as to ranges, so an unexpected member fails the whole answer
 * instead of being passed on. Queue answers are rebuilt from their checked members; ranking
 * answers are checked in place and copied. The platform's answer is wiped when the function
 * returns, after the reply has been serialised.
 */
#include "host/core/ratings.h"

#include <cmath>
#include <string>

#include "host/model/values.h"

namespace vantor::host::core {

namespace {

// Exclusive bound, 2^53: it is compared with `<` or `>=`, so the largest accepted value is
// 9007199254740991.
constexpr std::uint64_t kSafe = std::uint64_t{1} << 53;

HostProblem invalid(std::string_view message) { return HostProblem::make(502, "upstream_invalid", message); }

struct Wiped {
    // A reference to the caller's value, which must be declared earlier in the same scope so that
    // it still exists when the wipe runs.
    json::Value& value;
    ~Wiped() { json::wipe_json_value(value); }
};

// Gives null both for a missing member and for a value that is not an object, so the caller needs
// one test.
const json::Value* member(const json::Value& object, std::string_view key) {
    return object.kind() == json::Kind::object ? object.find(key) : nullptr;
}

// Only for a value already known to be an object; callers test the kind first.
std::size_t size_of(const json::Value& object) { return object.as_object().size(); }

// Accepts null, so the result of find can be passed straight in. Absent, not a number and not
// classed as unsigned all come back as nothing.
std::optional<std::uint64_t> unsigned_of(const json::Value* value) {
    if (value == nullptr || value->kind() != json::Kind::number ||
        value->as_number().cls != json::NumberClass::unsigned_integer)
        return std::nullopt;
    return value->as_number().u;
}

// Any integer of either sign that fits 64 bits signed.
std::optional<std::int64_t> signed_of(const json::Value* value) {
    if (value == nullptr || value->kind() != json::Kind::number) return std::nullopt;
    const auto& number = value->as_number();
    if (number.cls == json::NumberClass::signed_integer) return number.i;
    // An unsigned value up to 9223372036854775807 fits the signed type; one more is refused here,
    // as the cast could not represent it.
    if (number.cls == json::NumberClass::unsigned_integer && number.u <= INT64_MAX)
        return static_cast<std::int64_t>(number.u);
    return std::nullopt;
}

bool safe_signed(const json::Value* value) { return value != nullptr && is_safe_integer(*value); }
// Zero is a valid count; callers that need at least 1 test for it themselves.
bool safe_count(const json::Value* value) {
    const auto n = unsigned_of(value);
    return n && *n < kSafe;
}
bool ranking_score(const json::Value* value) {
    const auto n = signed_of(value);
    // Ranking scores may be negative; both ends, minus and plus 10^12, are allowed.
    return n && *n >= -1000000000000 && *n <= 1000000000000;
}
bool ranking_games(const json::Value* value) {
    const auto n = unsigned_of(value);
    // The largest accepted number of games is 2147483647, and 0 is allowed.
    return n && *n < (std::uint64_t{1} << 31);
}
bool visible_token(const json::Value* value) {
    return value != nullptr && value->kind() == json::Kind::string && model::is_visible_token(value->as_string());
}
bool display_text(const json::Value* value) {
    return value != nullptr && value->kind() == json::Kind::string && model::is_display_text(value->as_string());
}
bool text_equals(const json::Value* value, std::string_view expected) {
    return value != nullptr && value->kind() == json::Kind::string && value->as_string() == expected;
}

// The reply is complete bytes when this returns, so the value it came from can be wiped
// afterwards.
OperationAnswer json_answer(json::Value value) {
    const std::string text = json::to_text(value);
    return OperationAnswer(200, "application/json", AnswerBodyKind::json,
                           std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Takes exactly one query pair, which is all these operations send.
model::UpstreamRequest get(std::string path, std::string key, std::string value) {
    model::UpstreamRequest request;
    request.method = "GET";
    request.path = std::move(path);
    request.query.emplace(std::move(key), std::move(value));
    return request;
}

// The entries of a leaderboard: at most 50, ranked by position, one "you"
// at most. `ranking` selects the ranking's score and games rules.
std::optional<json::Array> read_entries(const json::Value* entries, bool ranking) {
    // An empty array is valid and gives an empty list; a 51st entry fails the whole board rather
    // than being cut off.
    if (entries == nullptr || entries->kind() != json::Kind::array || entries->as_array().size() > 50)
        return std::nullopt;
    json::Array rebuilt;
    bool seen_you = false;
    std::uint64_t position = 0;
    for (const auto& entry : entries->as_array()) {
        // Positions count from 1, and each entry's rank must equal its place. Ranks 1, 2, 2
        // therefore fail at the third entry, as do a gap or a page that starts at 11.
        ++position;
        if (entry.kind() != json::Kind::object) return std::nullopt;
        const json::Value* you = entry.find("you");
        if (you != nullptr) {
            // `you` may only be true: an explicit false is refused instead of being read as
            // absent, and so is a second marked entry.
            if (you->kind() != json::Kind::boolean || !you->as_bool() || seen_you) return std::nullopt;
            seen_you = true;
        }
        // Four members are expected, or five with `you`. Since each of the four is looked up and
        // checked below, the count rules out anything extra.
        if (size_of(entry) != (you != nullptr ? 5u : 4u)) return std::nullopt;
        const auto rank = unsigned_of(entry.find("rank"));
        if (!rank || *rank != position) return std::nullopt;
        const json::Value* name = entry.find("displayName");
        if (!display_text(name)) return std::nullopt;
        const json::Value* value = entry.find("value");
        const json::Value* games = entry.find("games");
        if (ranking) {
            // A ranking lists players with 0 games and bounds the score; the branch below wants at
            // least one game and takes any safe integer as the value.
            if (!ranking_score(value) || !ranking_games(games)) return std::nullopt;
        } else {
            const auto count = unsigned_of(games);
            if (!safe_signed(value) || !count || *count < 1 || *count >= kSafe) return std::nullopt;
        }
        // Only these members are carried over, so the rebuilt entry holds nothing that was not
        // checked.
        json::Object out{
            {"rank", json::Value::from_u64(position)}, {"displayName", *name}, {"value", *value}, {"games", *games}};
        if (you != nullptr) out.push_back({"you", json::Value(true)});
        rebuilt.push_back(json::Value(std::move(out)));
    }
    return rebuilt;
}

bool ranking_rating(const json::Value* rating) {
    // The kind is tested before size_of, which relies on it; the three members named after that
    // must then be all there are.
    return rating != nullptr && rating->kind() == json::Kind::object && size_of(*rating) == 3 &&
           ranking_score(rating->find("value")) && ranking_games(rating->find("games")) &&
           safe_count(rating->find("version"));
}

Outcome get_rating(HostState& host, std::string_view name, const json::Value& request,
                   const UpstreamExecutor& execute) {
    if (auto shape = check_request_shape(request, {"queue"}, {}); !shape) return std::unexpected(shape.error());
    // This one word is the path segment, the start of the error text and the choice of reader
    // below. Any name but the first two becomes "leaderboard", so the caller has to pass only
    // names that is_ratings_operation admits.
    const std::string_view what = name == "get_rating" ? "rating" : name == "get_standing" ? "standing" : "leaderboard";
    const json::Value* queue = member(request, "queue");
    if (queue == nullptr || queue->kind() != json::Kind::string || !model::is_slug_key(queue->as_string()))
        return std::unexpected(
            HostProblem::make(400, "scope_mismatch", std::string(what) + " request is outside this host"));
    // Kept as a string of its own, for it goes into the query and is later compared with the queue
    // in the answer.
    const std::string requested = queue->as_string();
    auto answer = call_upstream(host, get("/v1/matchmaking/" + std::string(what), "queue", requested), execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    Wiped wiped{*answer};
    if (what == "standing") {
        auto read = read_standing_answer(*answer, requested);
        if (!read) return std::unexpected(invalid("standing response was invalid"));
        return json_answer(std::move(*read));
    }
    if (what == "leaderboard") {
        auto read = read_leaderboard_answer(*answer, requested);
        if (!read) return std::unexpected(invalid("leaderboard response was invalid"));
        return json_answer(std::move(*read));
    }
    const json::Value& a = *answer;
    // All three members are proven present here, so the dereferences below need no test for null.
    if (a.kind() != json::Kind::object || size_of(a) != 3 || a.find("value") == nullptr || a.find("games") == nullptr ||
        a.find("version") == nullptr)
        return std::unexpected(invalid("rating response was invalid"));
    if (!safe_signed(a.find("value"))) return std::unexpected(invalid("rating value was invalid"));
    // The helper returns its own problem, which is passed on as it is; the value's problem is made
    // here.
    auto games = read_upstream_integer("rating games", a.find("games"), false);
    if (!games) return std::unexpected(std::move(games.error()));
    auto version = read_upstream_integer("rating version", a.find("version"), false);
    if (!version) return std::unexpected(std::move(version.error()));
    // `value` is copied into the reply as the platform wrote it, while the two counts are written
    // anew from the integers read.
    return json_answer(json::Value(json::Object{{"value", *a.find("value")},
                                                {"games", json::Value::from_u64(*games)},
                                                {"version", json::Value::from_u64(*version)}}));
}

Outcome get_ranking(HostState& host, std::string_view view, const json::Value& request,
                    const UpstreamExecutor& execute) {
    if (auto shape = check_request_shape(request, {"ranking_id"}, {}); !shape) return std::unexpected(shape.error());
    const json::Value* ranking = member(request, "ranking_id");
    if (ranking == nullptr || ranking->kind() != json::Kind::string || !model::is_slug_key(ranking->as_string()))
        return std::unexpected(HostProblem::make(400, "invalid_ranking", "ranking identifier is invalid"));
    const std::string ranking_id = ranking->as_string();
    // `view` is both the last path segment and, in check_ranking_answer, the choice of rules, so
    // the two cannot drift apart.
    auto answer = call_upstream(host, get("/v1/rankings/" + std::string(view), "ranking", ranking_id), execute);
    if (!answer) return std::unexpected(std::move(answer.error()));
    Wiped wiped{*answer};
    // The session's owner is passed along because the rating view names a player, who must be this
    // one.
    if (!check_ranking_answer(*answer, ranking_id, view, host.gate().owner()))
        return std::unexpected(invalid("ranking response was invalid"));
    // The reply is made from a copy, leaving the original for `wiped` to clear.
    json::Value copy = *answer;
    return json_answer(std::move(copy));
}

}  // namespace

bool is_ratings_operation(std::string_view name) {
    return name == "get_rating" || name == "get_standing" || name == "get_leaderboard" || name == "get_ranking" ||
           name == "get_ranking_standing" || name == "get_ranking_leaderboard";
}

Outcome run_ratings_operation(HostState& host, std::string_view name, json::Value request,
                              const UpstreamExecutor& execute) {
    // The bare operation name stands for the rating view; the view names differ from the operation
    // names, so they are spelled out here.
    if (name == "get_ranking") return get_ranking(host, "rating", request, execute);
    if (name == "get_ranking_standing") return get_ranking(host, "standing", request, execute);
    if (name == "get_ranking_leaderboard") return get_ranking(host, "leaderboard", request, execute);
    // Takes whatever is left, with no 404 of its own: names are expected to have passed
    // is_ratings_operation.
    return get_rating(host, name, request, execute);
}

std::optional<json::Value> read_standing_answer(const json::Value& answer, std::string_view queue) {
    if (answer.kind() != json::Kind::object) return std::nullopt;
    const json::Value* percentile = answer.find("percentile");
    if (percentile != nullptr) {
        if (percentile->kind() != json::Kind::number) return std::nullopt;
        // Converted from the number's text, so whole and fractional percentiles are read alike. A
        // value too large for a double, such as 1e999, becomes infinite and is refused, and 0 and
        // 100 both pass.
        const double p = std::strtod(percentile->as_number().text.c_str(), nullptr);
        if (!std::isfinite(p) || p < 0 || p > 100) return std::nullopt;
    }
    const json::Value* rank = answer.find("rank");
    std::optional<std::uint64_t> rank_value;
    if (rank != nullptr) {
        rank_value = unsigned_of(rank);
        // A rank is accepted from 1 to 1000 only; a standing without one is valid.
        if (!rank_value || *rank_value < 1 || *rank_value > 1000) return std::nullopt;
    }
    // Six is queue, system, value, games, players and percentile. A rank makes it 7; neither rank
    // nor percentile makes it 5. A rank without a percentile also comes to 6, and the count alone
    // would let it through, so the next test refuses that pair.
    if (size_of(answer) != std::size_t{6} + (rank != nullptr ? 1u : 0u) - (percentile == nullptr ? 1u : 0u))
        return std::nullopt;
    if (!text_equals(answer.find("queue"), queue) || (rank != nullptr && percentile == nullptr)) return std::nullopt;
    const json::Value* system = answer.find("system");
    if (!visible_token(system)) return std::nullopt;
    const json::Value* players = answer.find("players");
    // A rank cannot exceed the number of players: 40 among 39 is refused. Reading `.u` is valid
    // only because safe_count has just shown the number to be unsigned.
    if (!safe_count(players) || (rank_value && *rank_value > players->as_number().u)) return std::nullopt;
    const json::Value* value = answer.find("value");
    const json::Value* games = answer.find("games");
    if (!safe_signed(value) || !safe_count(games)) return std::nullopt;
    // The queue is written from the request's text, which the answer was found to equal.
    json::Object out{{"queue", json::Value(std::string(queue))},
                     {"system", *system},
                     {"value", *value},
                     {"games", *games},
                     {"players", *players}};
    if (percentile != nullptr) out.push_back({"percentile", *percentile});
    if (rank != nullptr) out.push_back({"rank", *rank});
    return json::Value(std::move(out));
}

std::optional<json::Value> read_leaderboard_answer(const json::Value& answer, std::string_view queue) {
    // Queue, system and entries are the only members allowed, and each is checked below.
    if (answer.kind() != json::Kind::object || size_of(answer) != 3) return std::nullopt;
    if (!text_equals(answer.find("queue"), queue)) return std::nullopt;
    const json::Value* system = answer.find("system");
    if (!visible_token(system)) return std::nullopt;
    auto entries = read_entries(answer.find("entries"), false);
    if (!entries) return std::nullopt;
    return json::Value(json::Object{{"queue", json::Value(std::string(queue))},
                                    {"system", *system},
                                    {"entries", json::Value(std::move(*entries))}});
}

bool check_ranking_answer(const json::Value& answer, std::string_view ranking_id, std::string_view view,
                          std::string_view user_id) {
    if (answer.kind() != json::Kind::object || !text_equals(answer.find("rankingId"), ranking_id)) return false;
    if (view == "leaderboard") {
        if (size_of(answer) != 2) return false;
        // The entries are rebuilt only to run the checks; the copy is not returned, so it is wiped
        // before leaving.
        auto entries = read_entries(answer.find("entries"), true);
        if (!entries) return false;
        json::Value held(std::move(*entries));
        json::wipe_json_value(held);
        return true;
    }
    const json::Value* rating = answer.find("rating");
    if (!ranking_rating(rating)) return false;
    // Three members: rankingId, rating and playerId. A valid rating that belongs to another player
    // is refused.
    if (view == "rating") return size_of(answer) == 3 && text_equals(answer.find("playerId"), user_id);
    const json::Value* players = answer.find("players");
    if (!safe_count(players)) return false;
    // Past this point the view is taken to be the standing. ranking_rating has already shown that
    // `version` is present and unsigned.
    const std::uint64_t version = rating->find("version")->as_number().u;
    const json::Value* rank = answer.find("rank");
    // Without a rank the members are rankingId, rating and players, and the version must be 0.
    if (rank == nullptr) return size_of(answer) == 3 && version == 0;
    const auto r = unsigned_of(rank);
    // Rank and version go together: version 3 with rank 12 of 40 players passes, version 0 with a
    // rank fails, and so does version 3 without one. With 0 players no rank can pass.
    return size_of(answer) == 4 && r && *r < kSafe && *r >= 1 && *r <= players->as_number().u && version != 0;
}

}  // namespace vantor::host::core
