#include "social/handlers.h"

#include "server/dispatcher.h"
#include "social/social.h"

namespace vantor::social {

using protocol::CommandKind;

void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<Social> social) {
    dispatcher.add_stream(CommandKind::social_watch,
                          {&social->snapshots(), false, nullptr, [social] { return social->subscribe(); }});
    dispatcher.add_answer(CommandKind::social, protocol::response::SocialRejected{.problem = Problem::unavailable});
}

}  // namespace vantor::social
