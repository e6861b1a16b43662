#pragma once

// The update check: each installed public game of the signed-in player is
// asked for the release this computer should have now; one that differs
// from the installed release becomes the game's available release, and the
// automatic updates start once every game was asked.

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>

#include "library/records.h"
#include "library/sessions.h"

namespace vantor::library {
class Library;
}

namespace vantor::library::manage {

// The "check_updates" action, the command gate held: the check's task
// started, or nothing while one runs; sign_in_required without a session.
boost::asio::awaitable<std::optional<Problem>> start_update_check(std::shared_ptr<Library> library);

// The check itself; its outcome becomes the management problem while the
// session's player is still the library's.
boost::asio::awaitable<void> check_updates_task(std::shared_ptr<Library> library, Session session);

}  // namespace vantor::library::manage
