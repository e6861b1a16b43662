// The social command: one action forwarded to the daemon, answered with its
// reply or its problem code; a few friend and party actions are counted,
// and only once the daemon has replied to them.

#include "native/analytics/analytics.h"
#include "native/commands/bodies.h"
#include "native/commands/call.h"
#include "social/records.h"

namespace vantor::ui::commands::bodies {

namespace rs = protocol::response;

void social(Call& call) {
    auto* handle = call.context.app != nullptr ? call.context.app->state<analytics::AnalyticsHandle>() : nullptr;
    protocol::command::Social command;
    if (!read(call, "playerId", command.player_id) || !read(call, "action", command.action)) return;
    auto accept = [handle, action = command.action](protocol::Response& response) -> std::optional<Written> {
        auto* answer = std::get_if<rs::SocialReply>(&response);
        if (!answer) return std::nullopt;
        if (handle) analytics::analytics_note_social_action(*handle, action);
        return to_value(answer->reply);
    };
    forward(call, command, Fallback{kUnavailable, true}, accept, rejected_problem<rs::SocialRejected>());
}

}  // namespace vantor::ui::commands::bodies
