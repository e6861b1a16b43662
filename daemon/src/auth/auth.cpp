#include "auth/auth.h"

#include "protocol/answers.h"

namespace vantor::auth {

namespace {
constexpr std::string_view kSignedOutAccount = R"({"revision":0,"status":"signed_out","player":null,"problem":null})";
}  // namespace

AuthService::AuthService() : account_(protocol::payload_answer("account", "account", kSignedOutAccount)) {}

platform::IoResult<std::shared_ptr<AuthService>> AuthService::create(const std::filesystem::path&) {
    return std::make_shared<AuthService>();
}

boost::asio::awaitable<void> AuthService::stop() { co_return; }

}  // namespace vantor::auth
