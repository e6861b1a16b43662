#include "auth/handlers.h"

#include "auth/auth.h"
#include "server/dispatcher.h"

namespace vantor::auth {

using protocol::CommandKind;

void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<AuthService> account) {
    dispatcher.add_stream(CommandKind::account_watch,
                          {&account->account(), true, [account] { return account->handle_account_watch(); }});
    // Nothing to cancel: the answer is the account as it stands.
    for (auto kind : {CommandKind::auth_cancel, CommandKind::auth_password_cancel}) {
        dispatcher.add_request(kind, [account](const protocol::Command&) -> boost::asio::awaitable<protocol::Response> {
            co_return account->account().current();
        });
    }
    for (auto kind : {CommandKind::auth_begin, CommandKind::auth_password_begin, CommandKind::auth_password,
                      CommandKind::auth_sign_up, CommandKind::auth_reset_password, CommandKind::auth_logout,
                      CommandKind::auth_logout_everywhere}) {
        dispatcher.add_answer(kind, protocol::response::AuthRejected{.problem = account::Problem::unavailable});
    }
    dispatcher.add_answer(CommandKind::private_version_redeem,
                          protocol::response::PrivateVersionRejected{.problem = private_version::Problem::unavailable});
}

}  // namespace vantor::auth
