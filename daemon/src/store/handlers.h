#pragma once

namespace vantor::server {
class Dispatcher;
}

namespace vantor::store {

// The signed-in store features still to come (onboarding, Sparks, game
// purchases, ideas, settings, referrals, the assistant): none is built yet,
// so each answers as it does when it is unavailable. Each moves to a folder
// of its own when it is built.
void register_handlers(server::Dispatcher& dispatcher);

}  // namespace vantor::store
