#pragma once

// The party presenter a hosted launch installs in its host: a game's party
// screen shown through the social service's party sheets, the launch's
// thread blocked until the desktop confirms it, the player's session ends
// or the time-out passes.

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <memory>
#include <string>

#include "host/core/party.h"
#include "host/session_gate.h"

namespace vantor::social {
class Social;
}

namespace vantor::game {

inline constexpr std::chrono::milliseconds kPartyTimeout{20000};

// Never called from a thread of the run time.
std::shared_ptr<host::core::PartyPresenter> social_party_presenter(std::shared_ptr<social::Social> social,
                                                                   boost::asio::any_io_executor executor,
                                                                   std::string game_id, host::SessionGate gate,
                                                                   std::chrono::milliseconds timeout = kPartyTimeout);

}  // namespace vantor::game
