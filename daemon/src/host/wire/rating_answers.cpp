/*
 * Builds the game's answers about ratings, standings and leaderboards, for queues and for
 * rankings. The encoder picks a message by operation name and fills it from the JSON, with shared
 * helpers for the rating triple, the entry list and the optional rank. A member that does not fit
 * throws Refused, which the public function turns into the 502 problem, so no partly filled answer
 * gets out.
 */
#include "host/wire/rating_answers.h"

#include <cstdlib>

#include "host/response/answer_reads.h"
#include "host/response/elements.h"
#include "platform_protocol/encoders.h"
#include "platform_protocol/ranking.pb.h"

namespace vantor::host::wire {

namespace {

namespace v1 = platform::v1;

using namespace response::reads;

// Serves both the plain rating, where the triple is the whole result, and the ranking answers,
// where it sits under "rating". The value is read as signed, the two counters as unsigned.
v1::GetRatingResponse rating(const json::Value& value) {
    v1::GetRatingResponse out;
    out.set_value(signed_number(required(value, "value")));
    out.set_games(unsigned_number(required(value, "games")));
    out.set_version(unsigned_number(required(value, "version")));
    return out;
}

// Works for both leaderboard messages, since add hides which one the new entry belongs to. The
// list is read in full before anything is added, and an unreadable list refuses the whole answer.
template <typename Add>
void entries(const json::Value& result, Add add) {
    auto read = response::leaderboard_entries(required(result, "entries"));
    if (!read) throw Refused{};
    for (auto& entry : *read) {
        auto& out = *add();
        out.set_rank(entry.rank);
        out.set_display_name(std::move(entry.display_name));
        out.set_value(entry.value);
        out.set_games(entry.games);
        // Set only when the entry carries the mark, so an absent one stays distinct from false.
        if (entry.you) out.set_you(*entry.you);
    }
}

// A missing key and an explicit null both mean no value; anything else must read as an unsigned
// number or the answer is refused.
std::optional<std::uint64_t> optional_unsigned(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    return unsigned_number(*value);
}

std::vector<std::uint8_t> encode(std::string_view name, const json::Value& r) {
    if (name == "get_rating") return proto::encode_get_rating_response(rating(r));
    if (name == "get_standing") {
        v1::StandingResponse out;
        out.set_queue(text(r, "queue"));
        out.set_system(text(r, "system"));
        out.set_value(signed_number(required(r, "value")));
        out.set_games(unsigned_number(required(r, "games")));
        out.set_players(unsigned_number(required(r, "players")));
        // The percentile may be left out, but a null is refused here, whereas the rank below
        // accepts null as absent.
        if (const json::Value* percentile = r.find("percentile")) {
            if (percentile->kind() != json::Kind::number) throw Refused{};
            // Converted from the number's text, so "12.5" becomes the double 12.5.
            out.set_percentile(std::strtod(percentile->as_number().text.c_str(), nullptr));
        }
        if (auto rank = optional_unsigned(r, "rank")) out.set_rank(*rank);
        return proto::encode_standing_response(out);
    }
    if (name == "get_leaderboard") {
        v1::LeaderboardResponse out;
        out.set_queue(text(r, "queue"));
        out.set_system(text(r, "system"));
        entries(r, [&] { return out.add_entries(); });
        return proto::encode_leaderboard_response(out);
    }
    if (name == "get_ranking") {
        v1::RankingResponse out;
        out.set_ranking_id(text(r, "rankingId"));
        out.set_player_id(text(r, "playerId"));
        *out.mutable_rating() = rating(required(r, "rating"));
        return proto::encode_ranking_response(out);
    }
    if (name == "get_ranking_standing") {
        v1::RankingStandingResponse out;
        out.set_ranking_id(text(r, "rankingId"));
        *out.mutable_rating() = rating(required(r, "rating"));
        if (auto rank = optional_unsigned(r, "rank")) out.set_rank(*rank);
        out.set_players(unsigned_number(required(r, "players")));
        return proto::encode_ranking_standing_response(out);
    }
    // No name test guards this last case: any name not matched above is written as a ranking
    // leaderboard. A new operation needs its branch before this point as well as its name in
    // has_rating_answer.
    v1::RankingLeaderboardResponse out;
    out.set_ranking_id(text(r, "rankingId"));
    entries(r, [&] { return out.add_entries(); });
    return proto::encode_ranking_leaderboard_response(out);
}

}  // namespace

bool has_rating_answer(std::string_view name) {
    return name == "get_rating" || name == "get_standing" || name == "get_leaderboard" || name == "get_ranking" ||
           name == "get_ranking_standing" || name == "get_ranking_leaderboard";
}

std::expected<std::vector<std::uint8_t>, HostProblem> encode_rating_answer(std::string_view name,
                                                                           const json::Value& result) {
    // The one place where Refused is caught; the reading helpers above let it pass through.
    try {
        return encode(name, result);
    } catch (const Refused&) {
        return std::unexpected(HostProblem::make(502, "response_invalid", "operation response was invalid"));
    }
}

}  // namespace vantor::host::wire
