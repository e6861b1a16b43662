#pragma once

namespace vantor::server {
class Dispatcher;
}

namespace vantor::catalog {

class PublicCatalog;

// The catalogue reads: catalog, artwork, game_detail, ideas, game_comments,
// game_updates, store_items and passport_artwork.
void register_handlers(server::Dispatcher& dispatcher, const PublicCatalog& catalog);

}  // namespace vantor::catalog
