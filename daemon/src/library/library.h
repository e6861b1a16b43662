#pragma once

// The game library: without a player it has no items, so no game ever runs.

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>

#include "platform/io_error.h"
#include "protocol/response.h"
#include "runtime/watch.h"

namespace vantor::auth {
class AuthService;
}

namespace vantor::library {

class Library {
public:
    static platform::IoResult<std::shared_ptr<Library>> open(const std::filesystem::path& data_dir,
                                                             std::shared_ptr<auth::AuthService> account);
    runtime::Watch<protocol::Response>& snapshots() { return snapshots_; }
    // Stops running games and waits for them; none run here.
    boost::asio::awaitable<void> handle_sign_out();
    boost::asio::awaitable<void> close();

    Library();

private:
    runtime::Watch<protocol::Response> snapshots_;
};

}  // namespace vantor::library
