/*
 * Declares the call that binds the settings command to a dispatcher.
 */
#pragma once

#include "settings/settings.h"

namespace vantor::server {
class Dispatcher;
}

namespace vantor::settings {

void register_handlers(server::Dispatcher& dispatcher, game_page::StoreServices services);

}  // namespace vantor::settings
