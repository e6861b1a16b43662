/*
 * Connects the referrals command to handle_referrals and turns its result into a response: a
 * problem becomes ReferralsRejected, a snapshot is moved into Referrals.
 */
#include "referrals/handlers.h"

#include "protocol/response.h"
#include "server/dispatcher.h"

namespace vantor::referrals {

void register_handlers(server::Dispatcher& dispatcher, ReferralServices services) {
    dispatcher.on_request<protocol::command::Referrals>(
        [services = std::move(services)](
            const protocol::command::Referrals& command) -> boost::asio::awaitable<protocol::Response> {
            // The closure owns the services, so this reference holds while the closure lives.
            auto result = co_await handle_referrals(services, command);
            if (!result) co_return protocol::response::ReferralsRejected{.problem = result.error()};
            co_return protocol::response::Referrals{.referrals = std::move(*result)};
        });
}

}  // namespace vantor::referrals
