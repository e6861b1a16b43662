// Commands whose features come later: each reads its arguments as it will
// for good (so the page meets the same refusals now) and answers what the
// program can truthfully say without the feature: the frame's fallback.

#include "native/commands/bodies.h"
#include "native/commands/call.h"
#include "native/commands/library.h"

namespace vantor::ui::commands::bodies {

void private_download(Call& call) {
    protocol::command::PrivateDownload command;
    if (!read(call, "playerId", command.player_id) || !read(call, "gameId", command.game_id) ||
        !read(call, "releaseId", command.release_id) || !read(call, "action", command.action))
        return;
    if (auto problem = library_request(call.context, command)) {
        auto code = json::to_json(*problem);
        return call.fail(code.substr(1, code.size() - 2));
    }
    call.resolve(nullptr);
}

}  // namespace vantor::ui::commands::bodies
