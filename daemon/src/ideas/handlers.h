#pragma once

#include "ideas/requests.h"

namespace vantor::server {
class Dispatcher;
}

namespace vantor::ideas {

// `idea` and `idea_board`, as the signed-in player.
void register_handlers(server::Dispatcher& dispatcher, IdeaServices services);

}  // namespace vantor::ideas
