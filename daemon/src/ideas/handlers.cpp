/*
 * Connects the two idea commands to the coroutines that carry them out. Each handler awaits its
 * function and turns the outcome into a response: a problem becomes `IdeaRejected` for both
 * commands, and a value is moved into the command's own response type.
 */
#include "ideas/handlers.h"

#include "protocol/response.h"
#include "server/dispatcher.h"

namespace vantor::ideas {

void register_handlers(server::Dispatcher& dispatcher, IdeaServices services) {
    dispatcher.on_request<protocol::command::Idea>(
        [services](const protocol::command::Idea& command) -> boost::asio::awaitable<protocol::Response> {
            auto result = co_await handle_idea(services, command);
            if (!result) co_return protocol::response::IdeaRejected{.problem = result.error()};
            co_return protocol::response::Idea{.idea = std::move(*result)};
        });
    // The handler above holds a copy of `services`, so this last use can move it; a registration
    // added after this one would capture a moved-from value.
    dispatcher.on_request<protocol::command::IdeaBoard>(
        [services = std::move(services)](
            const protocol::command::IdeaBoard& command) -> boost::asio::awaitable<protocol::Response> {
            auto result = co_await handle_idea_board(services, command);
            if (!result) co_return protocol::response::IdeaRejected{.problem = result.error()};
            co_return protocol::response::IdeaBoard{.reply = std::move(*result)};
        });
}

}  // namespace vantor::ideas
