/*
 * Answers the host's consent question by running a prompt coroutine on the launch's executor and
 * blocking the calling thread for its result. The prompt races against the session's end and a
 * deadline, and the first to finish decides. Where the prompt gives no outcome, the reply is
 * unavailable. launch_consent_parts and social_consent_prompt prepare the inputs that
 * consent_presenter then shares between calls.
 */
#include "game/consent_presenter.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "game/launcher.h"
#include "host/contract/table.h"
#include "runtime/either.h"

namespace vantor::game {

namespace {

namespace asio = boost::asio;
using host::ConsentOutcome;

// The gate and the stop token are polled, so an end is noticed up to about 20 ms late.
constexpr std::chrono::milliseconds kPoll{20};

bool ended(const host::SessionGate& gate, const std::stop_token& stop) {
    return gate.is_closed() || stop.stop_requested();
}

// Finishes once the gate closes or the launch stops.
asio::awaitable<void> until_ended(host::SessionGate gate, std::stop_token stop) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    boost::system::error_code ec;
    // Tested before the first wait, so a session that has already ended finishes at once.
    while (!ended(gate, stop)) {
        timer.expires_after(kPoll);
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
}

asio::awaitable<void> after(std::chrono::milliseconds span) {
    asio::steady_timer timer(co_await asio::this_coro::executor, span);
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// parts is a reference and must outlive the coroutine; the presenter's closure holds it by
// shared_ptr and waits for the result.
asio::awaitable<ConsentOutcome> prompted(const ConsentPresenterParts& parts, social::consent::ConsentRequest request) {
    // Each awaitable made before the wait: g++ 12 mishandles temporaries in
    // an awaited expression.
    social::consent::GameSession game{std::nullopt, parts.gate};
    auto shown = parts.prompt(std::move(request), parts.deadline, std::move(game));
    auto ended_first = until_ended(parts.gate, parts.stop);
    auto deadline = after(parts.deadline);
    auto raced = co_await runtime::either(std::move(shown), std::move(ended_first), std::move(deadline));
    // Index 1 is the session's end and index 2 the deadline; both give unavailable.
    if (raced.index() != 0) co_return ConsentOutcome::unavailable;
    co_return std::get<0>(raced);
}

}  // namespace

host::core::ConsentPresent consent_presenter(ConsentPresenterParts parts) {
    // A deadline in the contract table replaces the one passed in; without a row that one stays.
    // It is set here because the parts become const once shared.
    if (const auto* row = host::contract::find("request_game_consent"))
        parts.deadline = std::chrono::milliseconds(row->deadline_ms);
    auto shared = std::make_shared<const ConsentPresenterParts>(std::move(parts));
    return [shared](const model::UpstreamIdentity& identity, const std::vector<host::Permission>& permissions,
                    std::string_view) -> host::core::ConsentReply {
        constexpr auto kUnavailable = static_cast<std::uint8_t>(ConsentOutcome::unavailable);
        // Refused before any prompt is shown: another game's identity, no prompt function, or a
        // session already over.
        if (identity.binding.game_id != shared->game_id || !shared->prompt || ended(shared->gate, shared->stop))
            return {false, kUnavailable};
        social::consent::ConsentRequest request;
        request.identity = {identity.binding.game_id, identity.binding.build_id, identity.release_id,
                            identity.platform};
        request.game_name = shared->launch_text;
        for (const auto permission : permissions) request.permissions.emplace_back(host::permission_text(permission));
        // The presenter must be called from a thread other than the one serving the executor,
        // since get would block the thread the prompt needs.
        auto answer = asio::co_spawn(shared->executor, prompted(*shared, std::move(request)), asio::use_future);
        try {
            return {false, static_cast<std::uint8_t>(answer.get())};
        } catch (...) {
            return {false, kUnavailable};
        }
    };
}

// An empty title falls back to the game id, so the prompt still has a name to show. No deadline is
// given here; consent_presenter takes it from the contract table.
ConsentPresenterParts launch_consent_parts(const LaunchArguments& arguments, ConsentPrompt prompt) {
    const auto& request = arguments.request;
    return {request.game_id,  arguments.title.empty() ? request.game_id : arguments.title,
            request.executor, request.session.gate,
            arguments.stop,   std::move(prompt)};
}

// The lambda passes its captures on without moving them, so the same prompt can be asked more than
// once.
ConsentPrompt social_consent_prompt(std::shared_ptr<social::Social> social, std::string player_id) {
    return [social = std::move(social), player_id = std::move(player_id)](social::consent::ConsentRequest request,
                                                                          std::chrono::milliseconds deadline,
                                                                          social::consent::GameSession game) {
        return social::consent::consent_task(social, player_id, std::move(request), deadline, std::move(game));
    };
}

}  // namespace vantor::game
