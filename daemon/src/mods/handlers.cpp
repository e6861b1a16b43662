#include "mods/handlers.h"

#include "auth/auth.h"
#include "mods/mods.h"
#include "server/dispatcher.h"

namespace vantor::mods {

namespace {

protocol::Response mod_answer(const std::shared_ptr<Manager>& mods, const auth::AuthService& account,
                              const protocol::command::Mod& command) {
    if (!std::holds_alternative<Status>(command.action) && !account.signed_in()) {
        return protocol::response::ModRejected{.message = "Sign in to Vantor to manage Quillrock."};
    }
    auto result = handle_mod_command(mods, command.action);
    if (result) return protocol::response::Mod{.snapshot = std::move(*result)};
    return protocol::response::ModRejected{.message = std::move(result.error())};
}

}  // namespace

void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<Manager> mods,
                       std::shared_ptr<auth::AuthService> account) {
    dispatcher.on_request<protocol::command::Mod>(
        [mods, account](const protocol::command::Mod& command) -> boost::asio::awaitable<protocol::Response> {
            co_return mod_answer(mods, *account, command);
        });
}

}  // namespace vantor::mods
