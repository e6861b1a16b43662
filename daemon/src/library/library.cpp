#include "library/library.h"

namespace vantor::library {

namespace {
// An empty library, with the download preferences an empty journal starts with.
Snapshot empty_library() {
    Snapshot library;
    library.preferences.pause_while_playing = true;
    return library;
}
}  // namespace

Library::Library() : snapshots_(protocol::response::Library{.library = empty_library()}) {}

platform::IoResult<std::shared_ptr<Library>> Library::open(const std::filesystem::path&,
                                                           std::shared_ptr<auth::AuthService>) {
    return std::make_shared<Library>();
}

boost::asio::awaitable<void> Library::handle_sign_out() { co_return; }

boost::asio::awaitable<void> Library::close() { co_return; }

}  // namespace vantor::library
