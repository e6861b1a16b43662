// The private-test link's commands: its invitation redeemed and the version
// checked and kept, that version installed (its Windows build), the request
// closed. The invitation leaves the program only in the redeem request.

#include <algorithm>

#include "native/commands/bodies.h"
#include "native/commands/call.h"
#include "native/commands/library.h"
#include "native/shell/desktop.h"
#include "private_version/private_versions.h"

namespace vantor::ui::commands::bodies {

namespace {

// Drops the quotes around the serialised name: an 11-character "not_found", quotes included,
// yields the 9 characters between them.
template <typename Problem>
std::string code_of(Problem problem) {
    auto code = json::to_json(problem);
    return code.substr(1, code.size() - 2);
}

}  // namespace

// The request id is used twice: first to fetch the invitation, then to store the snapshot once the
// daemon has answered.
void private_join(Call& call) {
    std::uint64_t request = 0;
    std::string player;
    if (!read(call, "requestId", request) || !read(call, "playerId", player)) return;
    auto& notices = call.context.desktop->notices;
    auto invitation = notices.state_for_join(request);
    if (!invitation) return call.fail("invalid_request");
    auto dir = call.context.data_dir();
    if (!dir) return call.fail(kUnavailable);
    const protocol::Command command = protocol::command::PrivateVersionRedeem{
        .player_id = player, .invitation = private_version::Invitation{std::move(*invitation)}};
    auto outcome = daemon_exchange(command, *dir);
    if (!outcome) return call.fail(kUnavailable);
    if (auto* rejected = std::get_if<protocol::response::PrivateVersionRejected>(&*outcome))
        return call.fail(code_of(rejected->problem));
    auto* joined = std::get_if<protocol::response::PrivateVersion>(&*outcome);
    // An answer made for another player is treated like no answer, so it is neither stored nor
    // shown.
    if (!joined || joined->snapshot.player_id != player) return call.fail(kUnavailable);
    // This build's environment, as the daemon checks it.
    if (private_version::check_private_version(joined->snapshot.version)) return call.fail("invalid_response");
    // Written out before the next line moves the snapshot away.
    auto written = to_value(joined->snapshot);
    // The notices can still refuse the request here, after the exchange; the page then gets a
    // failure and not the snapshot.
    if (!notices.store_snapshot(request, std::move(joined->snapshot))) return call.fail("invalid_request");
    call.answer(written);
}

void private_install(Call& call) {
    std::uint64_t request = 0;
    std::string player;
    if (!read(call, "requestId", request) || !read(call, "playerId", player)) return;
    // The state has several outcomes. NoMatch is reported as a release problem, while having no
    // snapshot, or one redeemed by another player, asks for sign-in.
    auto state = call.context.desktop->notices.state_for_install(request);
    if (std::holds_alternative<private_versions::NoMatch>(state)) return call.fail("invalid_release");
    auto* snapshot = std::get_if<private_version::Snapshot>(&state);
    if (!snapshot || snapshot->player_id != player) return call.fail("sign_in_required");
    protocol::command::PrivateInstall command{.player_id = player, .version = std::move(snapshot->version)};
    // Only Windows targets stay in the request: a version with one "windows" target and one for
    // another platform goes on with one. A version without any goes on with an empty list.
    std::erase_if(command.version.targets, [](const private_version::Target& t) { return t.platform != "windows"; });
    // A returned problem means the request failed; an empty result is success, answered with null.
    if (auto problem = library_request(call.context, command)) return call.fail(code_of(*problem));
    call.resolve(nullptr);
}

void private_close(Call& call) {
    std::uint64_t request = 0;
    if (!read(call, "requestId", request)) return;
    call.context.desktop->notices.close_request(request);
    call.resolve(nullptr);
}

}  // namespace vantor::ui::commands::bodies
