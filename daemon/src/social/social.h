#pragma once

// The social service of a signed-out player.

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>

#include "protocol/response.h"
#include "runtime/open_count.h"
#include "runtime/watch.h"

namespace vantor::auth {
class AuthService;
}
namespace vantor::library {
class Library;
}

namespace vantor::social {

class Social : public std::enable_shared_from_this<Social> {
public:
    static std::shared_ptr<Social> create(std::shared_ptr<auth::AuthService> account,
                                          std::shared_ptr<library::Library> library, std::filesystem::path data_dir);
    runtime::Watch<protocol::Response>& snapshots() { return snapshots_; }
    // One open `social_watch` stream, counted while the hold lives.
    runtime::Hold subscribe() { return streams_.take(shared_from_this()); }
    std::size_t open_streams() const { return streams_.open(); }
    // Shutdown step: no player, so no presence to withdraw.
    boost::asio::awaitable<void> stop();
    // Drops the current player's queued outgoing messages unsent and forgets
    // that presence was published, sending nothing; no player, nothing to do.
    boost::asio::awaitable<void> drop_outgoing();
    // The social step of a sign-out here: no player, so no presence to
    // withdraw and no outbox to keep.
    boost::asio::awaitable<void> handle_sign_out();

    Social();

private:
    runtime::Watch<protocol::Response> snapshots_;
    runtime::OpenCount streams_;
};

}  // namespace vantor::social
