#pragma once

namespace vantor::server {
class Dispatcher;
}

namespace vantor::store {

// The signed-in store features still to come (Sparks, game purchases): not
// built yet, so each answers as it does when it is unavailable. Each moves to a folder
// of its own when it is built.
void register_handlers(server::Dispatcher& dispatcher);

}  // namespace vantor::store
