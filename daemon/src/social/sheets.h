#pragma once

// A running game's request that the desktop open one of its party sheets:
// the sheet and person shown, the wait for the desktop's confirmation and
// the confirmation itself.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "social/consent.h"
#include "social/records.h"

namespace vantor::social::presentation {

// Profile and chat name the player they are about.
struct SheetRequest {
    Sheet sheet = Sheet::invite_friends;
    std::optional<std::string> user_id{};
};

struct PresentedView {
    Sheet sheet = Sheet::invite_friends;
    std::optional<Player> player{};
    bool operator==(const PresentedView&) const = default;
};

// True only when the desktop confirmed the sheet as shown; the stop signal,
// a closed gate and the deadline give false.
boost::asio::awaitable<bool> presentation_task(std::shared_ptr<Social> social, std::string player_id,
                                               std::string game_id, SheetRequest request,
                                               std::chrono::milliseconds deadline, consent::GameSession game);

// From the snapshot as it stands; `own_id` is the signed-in player's.
PresentedView build_presented_view(const Snapshot& snapshot, std::string_view own_id, const SheetRequest& request);

std::expected<Reply, Problem> mark_party_presented(Social& social, std::string_view player_id,
                                                   const action::PartyPresented& action);

// Held by a running request: the pending presentation and the snapshot's
// field go with it when they still carry its id.
class PresentationGuard {
public:
    PresentationGuard(std::shared_ptr<Social> social, std::string request_id);
    PresentationGuard(const PresentationGuard&) = delete;
    PresentationGuard& operator=(const PresentationGuard&) = delete;
    ~PresentationGuard();

private:
    std::shared_ptr<Social> social_;
    std::string request_id_;
};

boost::asio::awaitable<std::optional<std::expected<Reply, Problem>>> dispatch(const SocialHandle& handle,
                                                                              const Action& action);

}  // namespace vantor::social::presentation
