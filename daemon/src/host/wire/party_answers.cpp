/*
 * Writes the game's party answers from JSON, stopping at the first member that does not fit.
 * Helpers signal a misfit by throwing Refused, which lets snapshot read as a straight list of
 * fields, and the public encoder catches it and returns the 502 problem. Nothing is returned from
 * a half-filled message, since encoding comes after the last read.
 */
#include "host/wire/party_answers.h"

#include <unordered_map>

#include "host/core/party.h"
#include "host/response/answer_reads.h"
#include "host/response/elements.h"
#include "host/response/fill.h"
#include "platform_protocol/encoders.h"
#include "platform_protocol/host.pb.h"
#include "platform_protocol/party.pb.h"

namespace vantor::host::wire {

namespace {

namespace v1 = platform::v1;

using namespace response::reads;

// Add returns a pointer to a fresh entry and is called once per pair. Entries follow the hash
// map's iteration order, so their order in the answer means nothing. The map's key is const and is
// copied; the text is moved.
template <typename Add>
void string_map(const json::Value& value, Add add) {
    std::unordered_map<std::string, std::string> map;
    if (value.kind() != json::Kind::object || !response::fill_string_map(value, map)) throw Refused{};
    for (auto& [key, text] : map) {
        v1::StringEntry& entry = *add();
        entry.set_key(key);
        entry.set_value(std::move(text));
    }
}

std::vector<std::uint8_t> snapshot(const json::Value& result) {
    v1::GamePartySnapshot out;
    out.set_in_party(flag(required(result, "inParty")));
    out.set_version(unsigned_number(required(result, "version")));
    const std::uint64_t limit = unsigned_number(required(result, "memberLimit"));
    // Checked before narrowing: 4294967296 would otherwise become 0 in the 32-bit field.
    if (limit > UINT32_MAX) throw Refused{};
    out.set_member_limit(static_cast<std::uint32_t>(limit));
    auto members = response::party_members(required(result, "members"));
    if (!members) throw Refused{};
    for (auto& member : *members) {
        v1::GamePartyMember& written = *out.add_members();
        written.set_user_id(std::move(member.user_id));
        written.set_display_name(std::move(member.display_name));
        written.set_is_leader(member.is_leader);
        written.set_in_game(member.in_game);
        for (auto& [key, text] : member.data) {
            v1::StringEntry& entry = *written.add_data();
            entry.set_key(key);
            entry.set_value(std::move(text));
        }
    }
    string_map(required(result, "data"), [&] { return out.add_data(); });
    // A missing search leaves the field unset, but one that is present must hold a string queue or
    // the whole snapshot is refused.
    if (const json::Value* search = result.find("search")) {
        const json::Value& queue = required(*search, "queue");
        if (queue.kind() != json::Kind::string) throw Refused{};
        out.mutable_search()->set_queue(queue.as_string());
    }
    auto bytes = proto::encode_game_party_snapshot(out);
    return bytes;
}

}  // namespace

bool has_party_answer(std::string_view name) { return core::is_party_operation(name); }

std::expected<std::vector<std::uint8_t>, HostProblem> encode_party_answer(std::string_view name,
                                                                          const json::Value& result) {
    try {
        // Every other name is answered as a snapshot, so the name should have passed
        // has_party_answer.
        if (name != "present_party_ui") return snapshot(result);
        v1::PartyUiResult out;
        out.set_presented(flag(required(result, "presented")));
        return proto::encode_party_ui_result(out);
    } catch (const Refused&) {
        return std::unexpected(HostProblem::make(502, "response_invalid", "operation response was invalid"));
    }
}

}  // namespace vantor::host::wire
