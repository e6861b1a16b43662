#include "auth/auth.h"

namespace vantor::auth {

AuthService::AuthService() : account_(protocol::response::Account{.account = Account{}}) {}

platform::IoResult<std::shared_ptr<AuthService>> AuthService::create(const std::filesystem::path&) {
    return std::make_shared<AuthService>();
}

boost::asio::awaitable<void> AuthService::stop() { co_return; }

}  // namespace vantor::auth
