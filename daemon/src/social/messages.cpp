// The message actions: the outbox changed under the state lock, saved
// before the state or the snapshot sees the new list, and a short wait for
// the sender's outcome; marking read and reading threads.

#include "social/messages.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>

#include "clock/session_clock.h"
#include "json/date_time.h"
#include "provider/idempotency_key.h"
#include "runtime/either.h"
#include "social/keys.h"
#include "social/message_answers.h"
#include "social/outbox.h"
#include "social/presentation.h"
#include "social/refresh.h"
#include "social/service.h"

namespace vantor::social::messages {

namespace asio = boost::asio;

namespace {

// Counts every entry in the outbox, those with a failure included.
constexpr std::size_t kOutboxLimit = 25;
constexpr std::uint32_t kThreadPage = 20;
// With pages of 20, one thread_after call asks for at most 60 messages.
constexpr std::size_t kThreadAfterPages = 3;

// The peer is inserted unescaped, so callers must have passed it through validate_id.
std::string messages_path(const std::string& peer) { return "/v1/social/conversations/" + peer + "/messages"; }

// Uses the wall clock because the text is a date kept with the message; the waiting below measures
// with clock.now() instead.
std::string now_text(const auth::Clock& clock) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall_now().time_since_epoch()).count();
    return json::DateTime::from_unix_millis(millis).to_rfc3339_millis();
}

// Clears only retryable failures of this one peer. Other failures and other peers' messages stay
// as they are, and so does the order of the list.
void requeue_peer(std::vector<Outgoing>& list, std::string_view peer) {
    for (auto& message : list) {
        if (message.peer_id == peer && message.failure == SendFailure::retryable) message.failure.reset();
    }
}

Outcome<Reply> as_reply(const Delivery& delivery) {
    if (!delivery) return std::unexpected(delivery.error());
    return Reply{reply::Sent{*delivery}};
}

// Looks at the value before waiting, so a stop already set ends it at once. The receiver is a
// copy, because the one in the const handle cannot be advanced.
asio::awaitable<void> stopped(runtime::Watch<bool>::Receiver stop) {
    while (!stop.peek()) {
        if (const auto awaited = co_await stop.changed(); !awaited) co_return;
    }
}

// Takes the receiver by reference so that it waits from the point wait_delivery last marked as
// seen; a fresh subscription would lose that mark.
asio::awaitable<void> results_posted(runtime::Watch<std::uint64_t>::Receiver& ready) {
    const bool changed = co_await ready.changed();
    (void)changed;
}

// Asio keeps one cancellation state for a whole chain of awaited coroutines, so asking from this
// helper also answers for its caller.
asio::awaitable<bool> was_cancelled() {
    const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() != asio::cancellation_type::none;
}

// Waits for the sender's outcome of one message, at most the reply wait.
asio::awaitable<Outcome<Reply>> wait_delivery(const SocialHandle& handle, std::string id) {
    // The order matters: subscribe, enter the id in send_waiters, wake the sender, and only then
    // look for a result. The id is thus already entered when the sender runs because of this wake.
    auto& core = handle.social->core();
    auto& clock = *core.setup.clock;
    // Armed before the first look, so that no posting falls between.
    auto ready = core.send_results_ready.subscribe();
    {
        auto locked = co_await current_state(handle);
        if (!locked) co_return std::unexpected(Problem::sign_in_required);
        (*locked)->send_waiters.insert(id);
    }
    handle.messages_wake->publish(handle.messages_wake->current() + 1);
    // Fixed once, so that results for other messages do not prolong the wait: with a reply wait of
    // 5 seconds, a wake after 2 leaves 3 for the next sleep.
    const auto deadline = clock.now() + core.setup.timings.reply_wait;
    for (;;) {
        {
            // The lock is held only for this block. Results are posted into the same state, so
            // keeping it during the wait below would hold up the very posting being waited for.
            auto locked = co_await current_state(handle);
            if (!locked) co_return std::unexpected(Problem::sign_in_required);
            // Marked as seen before the look: a posting that comes after it ends the next wait at
            // once. Marked after the look, a posting in between would be slept through.
            ready.borrow_and_update();
            auto& results = (*locked)->send_results;
            if (auto at = results.find(id); at != results.end()) {
                // Moved out before the erase destroys it; a result is handed out once.
                auto result = std::move(at->second);
                results.erase(at);
                (*locked)->send_waiters.erase(id);
                co_return as_reply(result);
            }
        }
        // Comes after the look, so a result that is already there wins over a stop.
        if (handle.stop.peek()) co_return std::unexpected(Problem::sign_in_required);
        const auto now = clock.now();
        if (now >= deadline) break;
        // Which of the three ended the wait is not asked; the next round finds out by looking
        // again.
        co_await runtime::either(results_posted(ready), clock.sleep(deadline - now), stopped(handle.stop));
        if (const auto cancelled = co_await was_cancelled(); cancelled)
            co_return std::unexpected(Problem::sign_in_required);
    }
    // One last look under the lock, for a result posted since the previous one. Without it the
    // answer is Queued with the id, which is no failure: nothing here takes the message out of the
    // outbox.
    auto locked = co_await current_state(handle);
    if (!locked) co_return std::unexpected(Problem::sign_in_required);
    (*locked)->send_waiters.erase(id);
    auto& results = (*locked)->send_results;
    if (auto at = results.find(id); at != results.end()) {
        auto result = std::move(at->second);
        results.erase(at);
        co_return as_reply(result);
    }
    co_return Reply{reply::Queued{std::move(id)}};
}

}  // namespace

}  // namespace vantor::social::messages

namespace vantor::social {

// Must be called with the state lock held. If saving fails, the state and the snapshot keep the
// old list.
std::expected<void, Problem> store_outbox(Social& social, SocialState& state, const std::string& player,
                                          std::vector<Outgoing> list) {
    // Without a data directory the outbox lives in memory only, and this step cannot fail.
    if (const auto& dir = social.core().setup.data_dir) {
        // A file this session could not read is never written over.
        if (state.outbox_saves_refused) return std::unexpected(Problem::storage_unavailable);
        if (auto saved = save_outgoing_messages(*dir, player, list); !saved) return saved;
    }
    // A copy, because the next line moves the list into the snapshot.
    state.outbox = list;
    modify_snapshot(social, [&](Snapshot& s) { s.outbox = std::move(list); });
    return {};
}

}  // namespace vantor::social

namespace vantor::social::messages {

asio::awaitable<Outcome<Reply>> send_message(const SocialHandle& handle, std::string player_id, std::string text) {
    auto checked = validate_message_text(text);
    if (!checked) co_return std::unexpected(Problem::invalid_request);
    // A message to oneself is refused like a malformed id, before anything is queued.
    if (!wire::validate_id(player_id) || player_id == handle.player_id)
        co_return std::unexpected(Problem::invalid_request);
    // The new key doubles as the message's id, by which waiting, retrying and discarding find it.
    // The text is the one validate_message_text gave back, not the argument.
    Outgoing message{.id = new_uuid_key(),
                     .peer_id = player_id,
                     .text = std::move(*checked),
                     .created_at = now_text(*handle.social->core().setup.clock),
                     .failure = std::nullopt};
    bool full = false;
    {
        auto locked = co_await current_state(handle);
        if (!locked) co_return std::unexpected(Problem::sign_in_required);
        auto list = (*locked)->outbox;
        // 24 entries leave room for one more, 25 do not. A full list is still stored, unchanged,
        // so a storage problem is answered before outbox_full.
        full = list.size() >= kOutboxLimit;
        if (!full) {
            // Earlier messages to this peer that failed retryably are queued again along with the
            // new one, and stay ahead of it in the list.
            requeue_peer(list, player_id);
            list.push_back(message);
        }
        auto stored = store_outbox(*handle.social, *locked->state, handle.player_id, std::move(list));
        if (!stored) co_return std::unexpected(stored.error());
    }
    if (full) co_return std::unexpected(Problem::outbox_full);
    // wait_delivery takes the state lock itself, so the block above must have ended before this
    // call.
    co_return co_await wait_delivery(handle, std::move(message.id));
}

asio::awaitable<Outcome<Reply>> retry_message(const SocialHandle& handle, std::string id) {
    bool found = false;
    {
        auto locked = co_await current_state(handle);
        if (!locked) co_return std::unexpected(Problem::sign_in_required);
        auto list = (*locked)->outbox;
        // A message that has not failed, or has failed for good, does not match and is answered
        // with not_found.
        auto at = std::ranges::find_if(
            list, [&](const Outgoing& m) { return m.id == id && m.failure == SendFailure::retryable; });
        found = at != list.end();
        // Requeues all retryable messages of the same peer, not just this one, though only the
        // given id is waited for.
        if (found) requeue_peer(list, std::string(at->peer_id));
        auto stored = store_outbox(*handle.social, *locked->state, handle.player_id, std::move(list));
        if (!stored) co_return std::unexpected(stored.error());
    }
    if (!found) co_return std::unexpected(Problem::not_found);
    co_return co_await wait_delivery(handle, std::move(id));
}

asio::awaitable<Outcome<void>> discard_message(const SocialHandle& handle, std::string id) {
    auto locked = co_await current_state(handle);
    if (!locked) co_return std::unexpected(Problem::sign_in_required);
    auto list = (*locked)->outbox;
    // An unknown id is no error: the list is stored as it was and the call succeeds.
    std::erase_if(list, [&](const Outgoing& m) { return m.id == id; });
    co_return store_outbox(*handle.social, *locked->state, handle.player_id, std::move(list));
}

asio::awaitable<Outcome<std::int64_t>> mark_read(const SocialHandle& handle, std::string player_id,
                                                 std::int64_t sequence) {
    // Negative sequences get a label too: the key step comes first, so that
    // a stale session answers sign_in_required whatever the arguments.
    const auto label = MutationLabel("read").text(player_id).text(std::to_string(sequence));
    auto key = co_await mutation_key(handle, label.str());
    if (!key) co_return std::unexpected(key.error());
    // Stands when the check below fails: nothing is sent, but the key step at the end still runs.
    Outcome<std::int64_t> outcome = std::unexpected(Problem::invalid_request);
    if (sequence >= 0 && wire::validate_id(player_id)) {
        json::Object members;
        members.push_back({"sequence", json::Value::from_i64(sequence)});
        json::Value body(std::move(members));
        auto answer = co_await wire::send_json(handle.caller, "POST", "/v1/social/conversations/" + player_id + "/read",
                                               std::move(body), std::nullopt, *key);
        if (!answer) {
            outcome = std::unexpected(answer.error());
        } else {
            // The number handed back is the one the platform answered, not the sequence asked for.
            if (auto last = read_last_read_sequence(*answer))
                outcome = *last;
            else
                outcome = std::unexpected(Problem::invalid_response);
        }
    }
    co_await forget_mutation_key(handle, label.str(), outcome ? std::nullopt : std::optional<Problem>(outcome.error()));
    co_return outcome;
}

namespace {
// Appends the entries that read and leaves out the rest, so pages read one after another keep
// their order in the same list.
void read_items(const json::Array& items, std::vector<DirectMessage>& out) {
    for (const auto& item : items) {
        if (auto message = read_direct_message(item)) out.push_back(std::move(*message));
    }
}
}  // namespace

asio::awaitable<Outcome<reply::Thread>> thread(const SocialHandle& handle, std::string player_id,
                                               std::optional<std::string> cursor) {
    if (!wire::validate_id(player_id)) co_return std::unexpected(Problem::invalid_request);
    auto page = co_await wire::fetch_page(handle.caller, messages_path(player_id), {}, kThreadPage, std::move(cursor));
    if (!page) co_return std::unexpected(page.error());
    // One page only, so complete is always true here; whether more follows shows in the cursor.
    reply::Thread out{.messages = {}, .cursor = std::move(page->next_cursor), .complete = true};
    read_items(page->items, out.messages);
    co_return out;
}

asio::awaitable<Outcome<reply::Thread>> thread_after(const SocialHandle& handle, std::string player_id,
                                                     std::int64_t after) {
    if (after < 0 || !wire::validate_id(player_id)) co_return std::unexpected(Problem::invalid_request);
    reply::Thread out{.messages = {}, .cursor = std::nullopt, .complete = false};
    std::optional<std::string> cursor;
    for (std::size_t n = 0; n < kThreadAfterPages; ++n) {
        wire::QueryPairs base;
        // Only the first request carries "after"; later ones go on from the cursor alone.
        if (n == 0) base.emplace_back("after", std::to_string(after));
        auto page = co_await wire::fetch_page(handle.caller, messages_path(player_id), base, kThreadPage, cursor);
        // A failure on any page fails the whole call, and the messages read so far are dropped.
        if (!page) co_return std::unexpected(page.error());
        read_items(page->items, out.messages);
        cursor = std::move(page->next_cursor);
        // No cursor means the end was reached. In full pages, 45 messages come as 20, 20 and 5 and
        // are complete; of 70, the call returns 60 with complete still false and hands out no
        // cursor.
        if (!cursor) {
            out.complete = true;
            break;
        }
    }
    co_return out;
}

// An outer none means the action is not a message action; a handled one always gives a reply or a
// problem.
asio::awaitable<std::optional<std::expected<Reply, Problem>>> dispatch(const SocialHandle& handle,
                                                                       const Action& action) {
    using Result = std::expected<Reply, Problem>;
    if (const auto* a = std::get_if<action::SendMessage>(&action))
        co_return co_await send_message(handle, a->player_id, a->text);
    if (const auto* a = std::get_if<action::RetryMessage>(&action)) co_return co_await retry_message(handle, a->id);
    if (const auto* a = std::get_if<action::DiscardMessage>(&action)) {
        auto outcome = co_await discard_message(handle, a->id);
        if (!outcome) co_return Result(std::unexpected(outcome.error()));
        co_return Result(Reply{reply::Done{}});
    }
    if (const auto* a = std::get_if<action::MarkRead>(&action)) {
        auto outcome = co_await mark_read(handle, a->player_id, a->sequence);
        if (!outcome) co_return Result(std::unexpected(outcome.error()));
        // Only after a success, and awaited before the reply goes out.
        co_await refresh(handle);
        co_return Result(Reply{reply::Read{.last_read_sequence = *outcome}});
    }
    if (const auto* a = std::get_if<action::Thread>(&action)) {
        auto page = co_await thread(handle, a->player_id, a->cursor);
        if (!page) co_return Result(std::unexpected(page.error()));
        co_return Result(Reply{std::move(*page)});
    }
    if (const auto* a = std::get_if<action::ThreadAfter>(&action)) {
        auto pages = co_await thread_after(handle, a->player_id, a->after);
        if (!pages) co_return Result(std::unexpected(pages.error()));
        co_return Result(Reply{std::move(*pages)});
    }
    co_return std::nullopt;
}

}  // namespace vantor::social::messages
