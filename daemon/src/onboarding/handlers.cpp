/*
 * Connects the onboarding command to the dispatcher. Each command runs through the feature's
 * coroutine, and its outcome becomes either a snapshot response or a rejection that carries the
 * problem.
 */
#include "onboarding/handlers.h"

#include "protocol/response.h"
#include "server/dispatcher.h"

namespace vantor::onboarding {

void register_handlers(server::Dispatcher& dispatcher, OnboardingServices services) {
    // The handler owns the services, and its coroutine reads them through the closure, so the
    // stored handler must outlive every run. All runs share one running flag.
    dispatcher.on_request<protocol::command::Onboarding>(
        [services = std::move(services)](
            const protocol::command::Onboarding& command) -> boost::asio::awaitable<protocol::Response> {
            auto result = co_await handle_onboarding(services, command);
            if (!result) co_return protocol::response::OnboardingRejected{.problem = result.error()};
            co_return protocol::response::Onboarding{.onboarding = std::move(*result)};
        });
}

}  // namespace vantor::onboarding
