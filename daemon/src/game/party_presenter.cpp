/*
 * Turns a game's request for a party screen into a coroutine on the given executor and blocks the
 * calling thread on its future. The request's kind picks the sheet, and the session gate supplies
 * both the owner and the session the task runs under. The presenter belongs to one game id and
 * turns away requests from another before starting anything.
 */
#include "game/party_presenter.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "social/sheets.h"

namespace vantor::game {

namespace {

social::Sheet sheet_of(party::PartyUiKind kind) {
    switch (kind) {
    case party::PartyUiKind::invite: return social::Sheet::invite_friends;
    case party::PartyUiKind::manage: return social::Sheet::room;
    case party::PartyUiKind::friends: return social::Sheet::friends;
    case party::PartyUiKind::profile: return social::Sheet::profile;
    case party::PartyUiKind::chat: return social::Sheet::chat;
    }
    // Reached only by a value outside the cases above, which gets the invite sheet instead of
    // undefined behaviour.
    return social::Sheet::invite_friends;
}

class SocialPartyPresenter final : public host::core::PartyPresenter {
public:
    SocialPartyPresenter(std::shared_ptr<social::Social> social, boost::asio::any_io_executor executor,
                         std::string game_id, host::SessionGate gate, std::chrono::milliseconds timeout)
        : social_(std::move(social)),
          executor_(std::move(executor)),
          game_id_(std::move(game_id)),
          gate_(std::move(gate)),
          timeout_(timeout) {}

    // False for another game's identity, none when the task ended in an exception, otherwise what
    // the task gave. The members are passed on without being moved from, so the same presenter can
    // serve later requests.
    std::optional<bool> present(const host::GameBinding& identity, const party::PartyUiRequest& request) override {
        if (identity.game_id != game_id_) return false;
        social::presentation::SheetRequest sheet{.sheet = sheet_of(request.kind), .user_id = request.player_id};
        // The launch's stop has no signal of its own here; the closed gate
        // and the time-out end the wait.
        auto shown = boost::asio::co_spawn(
            executor_,
            social::presentation::presentation_task(social_, gate_.owner(), game_id_, std::move(sheet), timeout_,
                                                    social::consent::GameSession{.stop = std::nullopt, .gate = gate_}),
            boost::asio::use_future);
        // `get` has no deadline of its own: it returns once the task completes and rethrows what
        // the task threw. Called from the executor's only thread, it would block the very thread
        // that the task needs to run on.
        try {
            return shown.get();
        } catch (...) {
            // The run time stopped or the task failed: nothing was shown.
            return std::nullopt;
        }
    }

private:
    std::shared_ptr<social::Social> social_;
    boost::asio::any_io_executor executor_;
    std::string game_id_;
    host::SessionGate gate_;
    std::chrono::milliseconds timeout_;
};

}  // namespace

std::shared_ptr<host::core::PartyPresenter> social_party_presenter(std::shared_ptr<social::Social> social,
                                                                   boost::asio::any_io_executor executor,
                                                                   std::string game_id, host::SessionGate gate,
                                                                   std::chrono::milliseconds timeout) {
    return std::make_shared<SocialPartyPresenter>(std::move(social), std::move(executor), std::move(game_id),
                                                  std::move(gate), timeout);
}

}  // namespace vantor::game
