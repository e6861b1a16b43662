#include "social/social.h"

namespace vantor::social {

// Signed out: no player, nothing to show.
Social::Social() : snapshots_(protocol::response::Social{.social = Snapshot{}}) {}

std::shared_ptr<Social> Social::create(std::shared_ptr<auth::AuthService>, std::shared_ptr<library::Library>,
                                       std::filesystem::path) {
    return std::make_shared<Social>();
}

boost::asio::awaitable<void> Social::stop() { co_return; }

boost::asio::awaitable<void> Social::drop_outgoing() { co_return; }

boost::asio::awaitable<void> Social::handle_sign_out() { co_return; }

}  // namespace vantor::social
