/*
 * Connects the social service to the dispatcher: the watch stream gets its snapshots and
 * subscriptions, and a social command goes to handle_command with its player and action.
 */
#include "social/handlers.h"

#include "server/dispatcher.h"
#include "social/social.h"

namespace vantor::social {

using protocol::CommandKind;

// The handlers share ownership, so the service lives as long as they do.
void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<Social> social) {
    dispatcher.add_stream(CommandKind::social_watch,
                          {&social->snapshots(), false, nullptr, [social] { return social->subscribe(); }});
    dispatcher.on_request<protocol::command::Social>(
        [social](const protocol::command::Social& command) -> boost::asio::awaitable<protocol::Response> {
            co_return co_await social->handle_command(command.player_id, command.action);
        });
}

}  // namespace vantor::social
