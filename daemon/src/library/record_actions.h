#pragma once

// The download actions that change a game's record itself: update to the
// release the platform offers, uninstall, and prioritize.

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

#include "library/records.h"
#include "library/sessions.h"

namespace vantor::library {
class Library;
}

namespace vantor::library::manage {

// Any other action is invalid_release once the record is found.
boost::asio::awaitable<std::optional<Problem>> apply_record_action(std::shared_ptr<Library> library, std::string key,
                                                                   DownloadAction action, UpdateTrigger trigger,
                                                                   Session session);

}  // namespace vantor::library::manage
