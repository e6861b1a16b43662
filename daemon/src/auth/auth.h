#pragma once

// The account service: a session that is signed out and stays so.

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>

#include "platform/io_error.h"
#include "protocol/response.h"
#include "runtime/watch.h"

namespace vantor::auth {

class AuthService {
public:
    static platform::IoResult<std::shared_ptr<AuthService>> create(const std::filesystem::path& data_dir);
    runtime::Watch<protocol::Response>& account() { return account_; }
    bool signed_in() const { return false; }
    // Shutdown step: marks the service stopping; no session to take out.
    boost::asio::awaitable<void> stop();

    AuthService();

private:
    runtime::Watch<protocol::Response> account_;
};

}  // namespace vantor::auth
