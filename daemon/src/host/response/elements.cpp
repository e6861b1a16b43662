/*
 * Turns parsed JSON elements into leaderboard entries and party members. The strict reads throw
 * Refused from any depth, and the reader that called them catches it and returns the one 502
 * problem, so no exception of that type leaves this code. The list functions hand these readers to
 * read_list, which stops at the first element that fails.
 */
#include "host/response/elements.h"

#include <unordered_map>

#include "host/response/answer_reads.h"
#include "host/response/fill.h"

namespace vantor::host::response {

using namespace reads;

namespace {

// -0 is an integer to the answer checks before this reader, so it is one here.
std::int64_t signed_or_zero(const json::Value& value) {
    // signed_number throws on -0, so it has to be caught before that call.
    if (value.kind() == json::Kind::number && value.as_number().cls == json::NumberClass::negative_zero) return 0;
    return signed_number(value);
}

HostProblem invalid() { return HostProblem::make(502, "response_invalid", "operation response was invalid"); }

}  // namespace

std::expected<LeaderboardEntry, HostProblem> leaderboard_entry(const json::Value& element) {
    if (element.kind() != json::Kind::object) return std::unexpected(invalid());
    try {
        LeaderboardEntry entry;
        entry.rank = unsigned_number(required(element, "rank"));
        entry.display_name = text(element, "displayName");
        entry.value = signed_or_zero(required(element, "value"));
        entry.games = unsigned_number(required(element, "games"));
        // Absent leaves `you` empty; a present null is not a boolean, so flag throws and the entry
        // is refused.
        if (const json::Value* you = element.find("you")) entry.you = flag(*you);
        return entry;
    } catch (const Refused&) {
        return std::unexpected(invalid());
    }
}

std::expected<party::Member, HostProblem> party_member(const json::Value& element) {
    if (element.kind() != json::Kind::object) return std::unexpected(invalid());
    try {
        party::Member member;
        member.user_id = text(element, "userId");
        member.display_name = text(element, "displayName");
        member.is_leader = flag(required(element, "isLeader"));
        member.in_game = flag(required(element, "inGame"));
        std::unordered_map<std::string, std::string> data;
        // fill_string_map returns its failure instead of throwing. Its problem is dropped for
        // Refused, and the catch below answers with the same status, code and message.
        if (auto filled = fill_string_map(required(element, "data"), data); !filled) throw Refused{};
        member.data.insert(std::make_move_iterator(data.begin()), std::make_move_iterator(data.end()));
        return member;
    } catch (const Refused&) {
        return std::unexpected(invalid());
    }
}

std::expected<std::vector<LeaderboardEntry>, HostProblem> leaderboard_entries(const json::Value& array) {
    return read_list(array, leaderboard_entry);
}

std::expected<std::vector<party::Member>, HostProblem> party_members(const json::Value& array) {
    return read_list(array, party_member);
}

}  // namespace vantor::host::response
