/*
 * Declares the hook that makes a dispatcher answer front-page requests; the forward declaration
 * spares includers the dispatcher's header.
 */
#pragma once

#include "front_page/front_page.h"

namespace vantor::server {
class Dispatcher;
}

namespace vantor::front_page {

void register_handlers(server::Dispatcher& dispatcher, game_page::StoreServices services,
                       const catalog::PublicCatalog& catalog, LibraryRefresh library);

}  // namespace vantor::front_page
