/*
 * Asks the desktop to open a party sheet for a running game and waits for its yes or no. A request
 * claims the single presentation slot, writes the sheet into the snapshot under a fresh request
 * id, then waits on a one-answer waiter. The desktop's reply comes back through dispatch, which
 * matches that id, empties the slot and wakes the request. The slot has its own lock, apart from
 * the state lock. The end of the game and a deadline are raced around the wait, and a guard takes
 * back slot and snapshot field on the way out.
 */
#include "social/sheets.h"

#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <utility>

#include "clock/session_clock.h"
#include "provider/idempotency_key.h"
#include "runtime/either.h"
#include "social/refresh.h"
#include "social/service.h"

namespace vantor::social::presentation {

namespace asio = boost::asio;

namespace {

// A party at its limit counts as closed even when unlocked: with a limit of 4, a fourth member
// closes it.
bool party_is_closed(const Party& party) { return party.locked || party.members.size() >= party.member_limit; }

// A blocked entry without a display name gives the same nullopt as no entry, so the sheet opens
// without a person.
std::optional<Player> blocked_person(const Snapshot& s, std::string_view id) {
    for (const auto& entry : s.blocked) {
        if (entry.player.id == id)
            return entry.player.display_name.empty() ? std::nullopt : std::optional(entry.player);
    }
    return std::nullopt;
}

// Compares ids only, so unlike blocked_person it also finds entries with an empty name.
bool is_blocked(const Snapshot& s, std::string_view id) {
    return std::ranges::any_of(s.blocked, [&](const BlockedPlayer& b) { return b.player.id == id; });
}

// An existing conversation is enough, so a chat stays reachable with someone who is not on the
// friends list.
bool is_chat_peer(const Snapshot& s, std::string_view id) {
    return std::ranges::any_of(s.friends, [&](const Friend& f) { return f.player.id == id; }) ||
           std::ranges::any_of(s.conversations, [&](const Conversation& c) { return c.player.id == id; });
}

asio::awaitable<bool> run_presentation(std::shared_ptr<Social> social, std::string player_id, std::string game_id,
                                       SheetRequest request) {
    auto& core = social->core();
    if (social->open_streams() == 0) co_return false;
    std::optional<SocialHandle> handle;
    {
        // The lock covers only this check and the copy of the handle; the generation in the handle
        // lets current_state notice later that the session was replaced.
        auto guard = co_await core.state_lock.lock();
        const auto& session = core.state.session;
        if (!session || session->player_id != player_id || session->ended) co_return false;
        handle = SocialHandle::clone(*social, *session);
    }
    const std::string request_id = new_uuid_key();
    auto waiter = std::make_unique<OneAnswer<bool>>(std::nullopt);
    // Subscribed before the waiter moves into the slot, because from then on mark_party_presented
    // may take it away and destroy it.
    auto answer = waiter->subscribe();
    {
        std::lock_guard slot(core.prompts.presentation_lock);
        // One presentation at a time: a second request gives up here and leaves the first one's
        // slot as it is.
        if (core.prompts.presentation) co_return false;
        core.prompts.presentation =
            PendingPresentation{.player_id = player_id, .request_id = request_id, .waiter = std::move(waiter)};
    }
    // Created only once the slot is claimed; every later exit, including destruction of the
    // coroutine, runs its cleanup.
    PresentationGuard withdraw(social, request_id);
    const Snapshot& now = social->snapshot();
    if (now.availability != Availability::available || now.player_id != player_id) co_return false;
    auto view = build_presented_view(now, player_id, request);
    {
        auto locked = co_await current_state(*handle);
        if (!locked) co_return false;
        modify_snapshot(*social, [&](Snapshot& s) {
            s.presentation = PartyPresentation{
                .request_id = request_id, .game_id = game_id, .sheet = view.sheet, .player = std::move(view.player)};
        });
    }
    while (!answer.peek()) {
        // The waiter is destroyed right after it publishes, so changed() can fail with the answer
        // already there; the second peek picks it up.
        if (!co_await answer.changed() && !answer.peek()) co_return false;
    }
    co_return *answer.peek();
}

asio::awaitable<bool> within(std::shared_ptr<Social> social, std::string player_id, std::string game_id,
                             SheetRequest request, std::chrono::milliseconds deadline) {
    auto raced =
        co_await runtime::either(run_presentation(social, std::move(player_id), std::move(game_id), std::move(request)),
                                 social->core().setup.clock->sleep(deadline));
    co_return raced.index() == 0 && std::get<0>(raced);
}

}  // namespace

asio::awaitable<bool> presentation_task(std::shared_ptr<Social> social, std::string player_id, std::string game_id,
                                        SheetRequest request, std::chrono::milliseconds deadline,
                                        consent::GameSession game) {
    // The request is the second operand here, so its result sits at index 1, while in within() it
    // is at index 0.
    auto raced = co_await runtime::either(
        consent::until_game_ends(std::move(game)),
        within(social, std::move(player_id), std::move(game_id), std::move(request), deadline));
    co_return raced.index() == 1 && std::get<1>(raced);
}

PresentedView build_presented_view(const Snapshot& s, std::string_view own_id, const SheetRequest& request) {
    switch (request.sheet) {
    case Sheet::invite_friends:
        // A closed party cannot take the invited friends, so its room is shown instead; without a
        // party the invite sheet stays.
        return {s.party && party_is_closed(*s.party) ? Sheet::room : Sheet::invite_friends, std::nullopt};
    case Sheet::room:
    case Sheet::friends: return {request.sheet, std::nullopt};
    case Sheet::profile: {
        const std::string_view id = request.user_id ? std::string_view(*request.user_id) : std::string_view();
        if (!request.user_id || id == own_id) return {Sheet::profile, std::nullopt};
        if (auto person = find_person(s, id)) return {Sheet::profile, std::move(person)};
        return {Sheet::profile, blocked_person(s, id)};
    }
    case Sheet::chat: {
        const std::string_view id = request.user_id ? std::string_view(*request.user_id) : std::string_view();
        // Each of these cases keeps the chat sheet but names nobody; a block wins over friendship
        // or an old conversation.
        if (!request.user_id || id == own_id || is_blocked(s, id) || !is_chat_peer(s, id))
            return {Sheet::chat, std::nullopt};
        return {Sheet::chat, find_person(s, id)};
    }
    }
    return {request.sheet, std::nullopt};
}

std::expected<Reply, Problem> mark_party_presented(Social& social, std::string_view player_id,
                                                   const action::PartyPresented& action) {
    std::optional<PendingPresentation> taken;
    {
        auto& prompts = social.core().prompts;
        std::lock_guard slot(prompts.presentation_lock);
        const auto& pending = prompts.presentation;
        // The id check turns away a late answer to an earlier request, and a second answer finds
        // the slot empty; both get not_found.
        if (!pending || pending->player_id != player_id || pending->request_id != action.request_id)
            return std::unexpected(Problem::not_found);
        // Taken out under the lock but published after it, since the woken request's guard needs
        // the same lock.
        taken = std::exchange(prompts.presentation, {});
    }
    taken->waiter->publish(action.presented);
    return Reply{reply::Done{}};
}

PresentationGuard::PresentationGuard(std::shared_ptr<Social> social, std::string request_id)
    : social_(std::move(social)), request_id_(std::move(request_id)) {}

PresentationGuard::~PresentationGuard() {
    {
        auto& prompts = social_->core().prompts;
        std::lock_guard slot(prompts.presentation_lock);
        // After a confirmation another request may already hold the slot, so only an entry with
        // this guard's own id is removed.
        if (prompts.presentation && prompts.presentation->request_id == request_id_) prompts.presentation.reset();
    }
    const auto& shown = social_->snapshot().presentation;
    if (!shown || shown->request_id != request_id_) return;
    modify_snapshot(*social_, [](Snapshot& s) { s.presentation.reset(); });
}

asio::awaitable<std::optional<std::expected<Reply, Problem>>> dispatch(const SocialHandle& handle,
                                                                       const Action& action) {
    if (const auto* a = std::get_if<action::PartyPresented>(&action))
        co_return mark_party_presented(*handle.social, handle.player_id, *a);
    // An empty result means the action belongs to another module, as opposed to an answer that is
    // a problem.
    co_return std::nullopt;
}

}  // namespace vantor::social::presentation
