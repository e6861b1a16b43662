#pragma once

// The start of a game's process under the player's account session: checked
// and started under the session's lock, so that a sign-out or a change of
// the session comes either before the check, and stops the start, or after
// the process exists, when the launch's own checks end it.

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace vantor::auth {
class AuthService;
}
namespace vantor::library {
enum class Problem : std::uint8_t;
}

namespace vantor::game {

// Blocking; never call it from the run time's thread. Takes the session
// lock on `executor` and, while the session of `generation` stands and no
// stop is requested, runs `start` on the calling thread with the lock held:
// none once started; sign_in_required, cancelled (stop requested) or
// launch_failed (`start` false or threw).
std::optional<library::Problem> spawn_under_session(std::shared_ptr<auth::AuthService> account,
                                                    std::uint64_t generation,
                                                    const boost::asio::any_io_executor& executor, std::stop_token stop,
                                                    std::move_only_function<bool()> start);

}  // namespace vantor::game
