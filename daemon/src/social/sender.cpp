// The outbox sender: one delivery pass at a time, the waiting messages in
// list order, each posted under its own id as the Idempotency-Key, passing
// failures retried with back-off inside a window; every outcome saved
// before the state and the snapshot take it, then handed to the action
// that waits for it.

#include <boost/asio/this_coro.hpp>

#include <algorithm>

#include "clock/session_clock.h"
#include "runtime/either.h"
#include "social/keys.h"
#include "social/message_answers.h"
#include "social/messages.h"
#include "social/presentation.h"
#include "social/service.h"

namespace vantor::social::messages {

namespace asio = boost::asio;

std::chrono::milliseconds retry_delay(std::uint32_t n, std::chrono::milliseconds first, std::chrono::milliseconds cap) {
    const auto doubled = first * (std::int64_t{1} << std::min<std::uint32_t>(n, 16));
    return std::min(doubled, cap);
}

Finished finish_list(const std::vector<Outgoing>& outbox, const std::string& id, const Delivery& result,
                     bool waited_for) {
    Finished out{.outbox = outbox, .told = {id}, .stop_pass = false};
    auto named = [&](const Outgoing& m) { return m.id == id; };
    auto mark = [&](SendFailure failure) {
        for (auto& m : out.outbox)
            if (named(m)) m.failure = failure;
    };
    if (result) {
        std::erase_if(out.outbox, named);
        return out;
    }
    switch (result.error()) {
    case Problem::text_not_allowed:
        if (waited_for)
            std::erase_if(out.outbox, named);
        else
            mark(SendFailure::refused);
        break;
    case Problem::sign_in_required:
    case Problem::age_restricted:
    case Problem::social_restricted:
    case Problem::rate_limited:
    case Problem::unavailable:
    case Problem::invalid_response:
        // Not this message's fault: everything waiting stops with it.
        out.told.clear();
        for (auto& m : out.outbox) {
            if (m.failure) continue;
            m.failure = SendFailure::retryable;
            out.told.push_back(m.id);
        }
        out.stop_pass = true;
        break;
    case Problem::not_found: mark(SendFailure::recipient_unavailable); break;
    default: mark(SendFailure::refused); break;
    }
    return out;
}

namespace {

asio::awaitable<bool> was_cancelled() {
    const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() != asio::cancellation_type::none;
}

asio::awaitable<void> stopped(runtime::Watch<bool>::Receiver stop) {
    while (!stop.peek()) {
        if (const auto awaited = co_await stop.changed(); !awaited) co_return;
    }
}

// None: abandoned (the session stopped, or the message changed meanwhile).
asio::awaitable<std::optional<Delivery>> deliver(const SocialHandle& handle, const Outgoing& message) {
    if (!wire::validate_id(message.peer_id)) co_return Delivery(std::unexpected(Problem::invalid_request));
    auto& core = handle.social->core();
    auto& clock = *core.setup.clock;
    const auto& timings = core.setup.timings;
    std::uint32_t failures = 0;
    std::optional<auth::Instant> first_failure;
    for (;;) {
        json::Object members;
        members.push_back({"text", json::Value(message.text)});
        wire::Request request{.body = json::Value(std::move(members)),
                              .method = "POST",
                              .caller = &handle.caller,
                              .path = "/v1/social/conversations/" + message.peer_id + "/messages",
                              .idempotency_key = message.id};
        auto sent = co_await wire::send_request(request);
        if (const auto cancelled = co_await was_cancelled(); cancelled) co_return std::nullopt;
        if (sent) {
            auto posted = read_posted_message(std::move(*sent), message.text);
            if (!posted) co_return Delivery(std::unexpected(Problem::invalid_response));
            co_return Delivery(std::move(*posted));
        }
        const auto& failure = sent.error();
        if (!is_transient(failure.problem)) co_return Delivery(std::unexpected(failure.problem));
        const auto now = clock.now();
        if (!first_failure) first_failure = now;
        const std::chrono::nanoseconds delay =
            failure.retry_after
                ? std::chrono::nanoseconds(std::chrono::seconds(*failure.retry_after))
                : std::chrono::nanoseconds(retry_delay(failures, timings.send_retry_first, timings.send_retry_cap));
        ++failures;
        if (now + delay > *first_failure + timings.send_retry_window)
            co_return Delivery(std::unexpected(failure.problem));
        if (!handle.stop.peek()) co_await runtime::either(clock.sleep(delay), stopped(handle.stop));
        if (const auto cancelled = co_await was_cancelled(); cancelled) co_return std::nullopt;
        if (handle.stop.peek()) co_return std::nullopt;
        auto locked = co_await current_state(handle);
        if (!locked) co_return std::nullopt;
        const auto& outbox = (*locked)->outbox;
        const bool waiting =
            std::ranges::any_of(outbox, [&](const Outgoing& m) { return m.id == message.id && !m.failure; });
        if (!waiting) co_return std::nullopt;
    }
}

struct Finish {
    bool session_gone = false;
    bool stop_pass = false;
};

asio::awaitable<Finish> finish(const SocialHandle& handle, const Outgoing& message, const Delivery& result) {
    auto& core = handle.social->core();
    bool waited = false;
    bool stop_pass = false;
    {
        auto locked = co_await current_state(handle);
        if (!locked) co_return Finish{.session_gone = true, .stop_pass = true};
        auto& state = *locked->state;
        waited = state.send_waiters.contains(message.id);
        auto finished = finish_list(state.outbox, message.id, result, waited);
        stop_pass = finished.stop_pass;
        // A failed save keeps the old list; a delivered message then goes
        // again later under the same key.
        if (auto stored = store_outbox(*handle.social, state, handle.player_id, std::move(finished.outbox)); !stored)
            stop_pass = true;
        for (const auto& id : finished.told) {
            if (!state.send_waiters.contains(id)) continue;
            state.send_results.insert_or_assign(
                id, id == message.id ? result : Delivery(std::unexpected(Problem::unavailable)));
        }
    }
    core.send_results_ready.publish(core.send_results_ready.current() + 1);
    if (result && !waited) {
        if (auto locked = co_await current_state(handle))
            modify_snapshot(*handle.social, [](Snapshot& s) { ++s.messages_revision; });
    }
    if (!result && (result.error() == Problem::age_restricted || result.error() == Problem::social_restricted)) {
        co_await end_session(handle, result.error() == Problem::age_restricted ? Availability::age_restricted
                                                                               : Availability::social_restricted);
        stop_pass = true;
    }
    co_return Finish{.session_gone = false, .stop_pass = stop_pass};
}

asio::awaitable<void> delivery_pass(const SocialHandle& handle) {
    auto& core = handle.social->core();
    auto pass = co_await core.send_lock.lock();
    bool delivered = false;
    bool session_gone = false;
    for (;;) {
        std::optional<Outgoing> next;
        {
            auto locked = co_await current_state(handle);
            // A stopped session is as good as gone: nothing is sent for it.
            if (!locked || handle.stop.peek()) {
                session_gone = true;
                break;
            }
            const auto& outbox = (*locked)->outbox;
            auto at = std::ranges::find_if(outbox, [](const Outgoing& m) { return !m.failure; });
            if (at == outbox.end()) break;
            next = *at;
        }
        auto result = co_await deliver(handle, *next);
        if (const auto cancelled = co_await was_cancelled(); cancelled) co_return;
        if (!result) continue;
        const auto finished = co_await finish(handle, *next, *result);
        if (*result) delivered = true;
        if (finished.session_gone) {
            session_gone = true;
            break;
        }
        if (finished.stop_pass) break;
    }
    if (delivered && !session_gone) bump_generation(*handle.refresh);
}

}  // namespace

asio::awaitable<void> run_messages(const SocialHandle& handle) {
    auto wake = handle.messages_wake->subscribe();
    for (;;) {
        co_await delivery_pass(handle);
        if (const auto cancelled = co_await was_cancelled(); cancelled) co_return;
        if (!wake.has_changed()) {
            if (const auto awaited = co_await wake.changed(); !awaited) co_return;
        }
        wake.borrow_and_update();
    }
}

}  // namespace vantor::social::messages
