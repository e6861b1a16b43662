/*
 * Answers settings commands by awaiting handle_settings and wrapping its result: a Problem becomes
 * a SettingsRejected response and a Reply a Settings response. The handler owns its services, so
 * they outlive the registration call.
 */
#include "settings/handlers.h"

#include "protocol/response.h"
#include "server/dispatcher.h"

namespace vantor::settings {

void register_handlers(server::Dispatcher& dispatcher, game_page::StoreServices services) {
    dispatcher.on_request<protocol::command::Settings>(
        [services = std::move(services)](
            const protocol::command::Settings& command) -> boost::asio::awaitable<protocol::Response> {
            auto result = co_await handle_settings(services, command);
            if (!result) co_return protocol::response::SettingsRejected{.problem = result.error()};
            co_return protocol::response::Settings{.reply = std::move(*result)};
        });
}

}  // namespace vantor::settings
