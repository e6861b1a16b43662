#pragma once

#include <memory>

namespace vantor::server {
class Dispatcher;
}

namespace vantor::social {

class Social;

// The social stream and the social actions.
void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<Social> social);

}  // namespace vantor::social
