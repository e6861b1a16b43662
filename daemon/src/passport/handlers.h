/*
 * Declares the registration that makes a dispatcher answer the passport command.
 */
#pragma once

#include "game_page/services.h"

namespace vantor::server {
class Dispatcher;
}

namespace vantor::passport {

void register_handlers(server::Dispatcher& dispatcher, game_page::StoreServices services);

}  // namespace vantor::passport
