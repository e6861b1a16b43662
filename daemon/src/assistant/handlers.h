/*
 * Declares the call that puts the assistant's command handlers on a dispatcher.
 */
#pragma once

#include "assistant/assistant.h"

namespace vantor::server {
class Dispatcher;
}

namespace vantor::assistant {

void register_handlers(server::Dispatcher& dispatcher, Services services);

}  // namespace vantor::assistant
