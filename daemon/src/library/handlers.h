#pragma once

#include <memory>

namespace vantor::server {
class Dispatcher;
}

namespace vantor::library {

class Library;

// The library stream, management, installs and downloads (private ones too).
void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<Library> library);

}  // namespace vantor::library
