#include "social/social.h"

#include "protocol/answers.h"

namespace vantor::social {

namespace {
constexpr std::string_view kSignedOutSocial =
    R"({"revision":0,"availability":"signed_out","playerId":null,"problem":null,"live":false,"friends":[],)"
    R"("incomingRequests":[],"outgoingRequests":[],"blocked":[],"presenceSettings":null,"party":null,)"
    R"("incomingInvitations":[],"outgoingInvitations":[],"conversations":[],"outbox":[],"messagesUnread":0,)"
    R"("inboxUnread":0,"messagesRevision":0,"partyChatRevision":0,"inboxRevision":0,"presentation":null,)"
    R"("consent":null})";
}  // namespace

Social::Social() : snapshots_(protocol::payload_answer("social", "social", kSignedOutSocial)) {}

std::shared_ptr<Social> Social::create(std::shared_ptr<auth::AuthService>, std::shared_ptr<library::Library>,
                                       std::filesystem::path) {
    return std::make_shared<Social>();
}

boost::asio::awaitable<void> Social::stop() { co_return; }

boost::asio::awaitable<void> Social::drop_outgoing() { co_return; }

}  // namespace vantor::social
