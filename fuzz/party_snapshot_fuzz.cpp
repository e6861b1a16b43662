// The platform's party snapshot: from JSON text, or (first byte odd) from
// the platform's message as the upstream codec rebuilds it. An accepted
// snapshot is a party that holds the player, reads back as itself, and is
// written as the game's message; a refusal is always the same problem.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/party/operations.h"
#include "host/upstream_wire/upstream_wire.h"
#include "host/wire/party_answers.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "party_snapshot_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    using namespace vantor;
    std::optional<json::Value> answer;
    if (data[0] % 2 == 0) {
        auto parsed = json::parse_tree(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
        if (!parsed) return 0;
        answer = std::move(*parsed);
    } else {
        model::UpstreamRequest request;
        request.path = "/v1/games/g/party";
        auto decoded = upstream_wire::decode_response(request, 200, {data + 1, size - 1});
        if (!decoded) return 0;
        answer = std::move(*decoded);
    }
    auto read = party::read_snapshot(*answer, "usr_me");
    if (!read) {
        check(read.error() == host::HostProblem::make(502, "upstream_invalid", "party snapshot was invalid"),
              "problem");
        return 0;
    }
    const json::Value& members = *read->find("members");
    check(members.as_array().size() <= 32, "member bound");
    if (read->find("inParty")->as_bool()) {
        bool player = false;
        for (const auto& member : members.as_array()) player = player || member.find("userId")->as_string() == "usr_me";
        check(player, "the player is a member");
    }
    auto again = party::read_snapshot(*read, "usr_me");
    check(again && json::to_text(*again) == json::to_text(*read), "reads back as itself");
    check(host::wire::encode_party_answer("party_snapshot", *read).has_value(), "game message");
    return 0;
}
