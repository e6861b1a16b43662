// One notification of the social service, read from its value tree. A notice
// that reads names an actor only when it is the destination's player, and a
// game only for a party invitation.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "catalog/notice.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "catalog_notice_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    auto value = json::parse_tree(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    auto notice = catalog::read_notice(*value);
    if (!notice) return 0;
    check(!notice->id.empty() && notice->id.size() <= 128, "id");
    const bool party_invite = std::holds_alternative<social::subject::PartyInvite>(notice->subject);
    check(party_invite || !notice->game, "a game outside a party invitation");
    if (notice->player) {
        const std::string player_id = std::visit([](const auto& s) { return s.player_id; }, notice->subject);
        check(notice->player->id == player_id, "another player as actor");
    }
    return 0;
}
