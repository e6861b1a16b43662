#pragma once

// Moving the library's game storage to a folder the player picks: a whole
// copy in a new "Vantor Library-XXXXXX" folder there, the location switched
// in one journal write, and only then the old content folders emptied. Until
// the switch any failure, sign-out or shutdown leaves the old library as it
// was and removes the new folder.

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "library/records.h"
#include "runtime/watch.h"

namespace vantor::library {
class Library;
}

namespace vantor::library::manage {

// The session a move runs under: its ended signal (true or closed once the
// session ends) and whether it still stands, asked just before the switch.
struct MoveSession {
    runtime::Watch<bool>::Receiver ended;
    std::function<boost::asio::awaitable<bool>()> still_current;
};

// The "move_library" action, the command gate held: the move's task started,
// or busy while one runs, sign_in_required without a session.
boost::asio::awaitable<std::optional<Problem>> start_storage_move(std::shared_ptr<Library> library,
                                                                  std::filesystem::path target);

// The move itself; its outcome goes into the library's management problem.
boost::asio::awaitable<void> move_storage_task(std::shared_ptr<Library> library, MoveSession session,
                                               std::shared_ptr<std::atomic<bool>> stop, std::filesystem::path target);

}  // namespace vantor::library::manage
