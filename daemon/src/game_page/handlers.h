#pragma once

#include "game_page/services.h"

namespace vantor::server {
class Dispatcher;
}

namespace vantor::game_page {

// The store commands answered with game-page problems: game pages, saved games, remix
// grants, the discovery queue and store events.
void register_handlers(server::Dispatcher& dispatcher, StoreServices services);

}  // namespace vantor::game_page
