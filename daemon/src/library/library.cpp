#include "library/library.h"

#include "protocol/answers.h"

namespace vantor::library {

namespace {
// The download preferences an empty journal starts with.
constexpr std::string_view kEmptyLibrary =
    R"({"revision":0,"playerId":null,"target":null,"items":[],"updates":[],)"
    R"("preferences":{"notifications":false,"bytesPerSecond":0,"pauseWhilePlaying":true,"scheduleStart":0,)"
    R"("scheduleEnd":0,"pauseUpdates":false},)"
    R"("storage":{"usedBytes":0,"availableBytes":0,"reclaimableBytes":0,"location":""},)"
    R"("checkingUpdates":false,"movingStorage":false,"managementProblem":null})";
}  // namespace

Library::Library() : snapshots_(protocol::payload_answer("library", "library", kEmptyLibrary)) {}

platform::IoResult<std::shared_ptr<Library>> Library::open(const std::filesystem::path&,
                                                           std::shared_ptr<auth::AuthService>) {
    return std::make_shared<Library>();
}

boost::asio::awaitable<void> Library::handle_sign_out() { co_return; }

boost::asio::awaitable<void> Library::close() { co_return; }

}  // namespace vantor::library
