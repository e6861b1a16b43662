#pragma once

// A game's install and launch tasks, started by the library's state
// operations with their stop signal (true: stop). Each ends with its
// outcome, which the library records.

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

#include "library/records.h"
#include "library/sessions.h"
#include "runtime/watch.h"

namespace vantor::library {

class Library;
struct LibraryState;

using StopSignal = runtime::Watch<bool>::Receiver;

// Brings the game's release onto the disk and records its end itself;
// `done` is set the moment that end is recorded.
boost::asio::awaitable<void> install_task(Session session, StopSignal stop, std::shared_ptr<Library> library,
                                          std::string key, bool repair, std::shared_ptr<bool> done);
// Starts the installed game and waits for its end, which it records itself:
// `ended` is set once its entry has left the tasks map.
boost::asio::awaitable<void> launch_task(Session session, StopSignal stop, std::shared_ptr<Library> library,
                                         std::string key, std::shared_ptr<bool> ended);

// Puts a new entry for the key into the tasks map (dropping the one there)
// and starts the install task, or the launch task; under the state lock.
void spawn_install_task(Library& library, LibraryState& state, const std::string& key, const Session& session,
                        bool repair);
void spawn_launch_task(Library& library, LibraryState& state, const std::string& key, const Session& session);

}  // namespace vantor::library
