/*
 * Gives each long-lived service its signed-out or unavailable form. The account, library, social
 * and checkout constructors wrap a fixed JSON text with payload_answer and put the result in a
 * Watch, which callers reach through account() or snapshots(). No function here changes those
 * watches later or starts background work. The stop, close and clean-up coroutines therefore
 * finish as soon as they are awaited, and the factories ignore their arguments, except that the
 * mods manager takes its folder from the data directory.
 */
#include "server/services.h"

#include "protocol/answers.h"

namespace vantor {

namespace {

constexpr std::string_view kSignedOutAccount = R"({"revision":0,"status":"signed_out","player":null,"problem":null})";
// The download preferences an empty journal starts with.
constexpr std::string_view kEmptyLibrary =
    R"({"revision":0,"playerId":null,"target":null,"items":[],"updates":[],)"
    R"("preferences":{"notifications":false,"bytesPerSecond":0,"pauseWhilePlaying":true,"scheduleStart":0,)"
    R"("scheduleEnd":0,"pauseUpdates":false},)"
    R"("storage":{"usedBytes":0,"availableBytes":0,"reclaimableBytes":0,"location":""},)"
    R"("checkingUpdates":false,"movingStorage":false,"managementProblem":null})";
// The adjacent literals join with nothing between them, so each piece but the last has to end with
// its own comma.
constexpr std::string_view kSignedOutSocial =
    R"({"revision":0,"availability":"signed_out","playerId":null,"problem":null,"live":false,"friends":[],)"
    R"("incomingRequests":[],"outgoingRequests":[],"blocked":[],"presenceSettings":null,"party":null,)"
    R"("incomingInvitations":[],"outgoingInvitations":[],"conversations":[],"outbox":[],"messagesUnread":0,)"
    R"("inboxUnread":0,"messagesRevision":0,"partyChatRevision":0,"inboxRevision":0,"presentation":null,)"
    R"("consent":null})";
constexpr std::string_view kNoCheckout = R"({"revision":0,"prompt":null})";

}  // namespace

namespace catalog {

platform::IoResult<PublicCatalog> PublicCatalog::create() { return PublicCatalog{}; }

boost::asio::awaitable<std::expected<protocol::Response, CatalogUnavailable>> handle_catalog_request(
    const protocol::Command&, const PublicCatalog&) {
    // The failure travels inside the awaited result and is not thrown, so a caller has to await
    // the call and then test the value. Neither argument is read.
    co_return std::unexpected(CatalogUnavailable{});
}

}  // namespace catalog

namespace mods {

std::shared_ptr<Manager> new_mods_manager(const std::filesystem::path& data_dir) {
    // Only joins the path: the folder is neither created nor checked here.
    return std::make_shared<Manager>(data_dir / "mods");
}

boost::asio::awaitable<void> stop_worker(Manager&) { co_return; }

std::expected<std::string, std::string> handle_mod_command(Manager&, const protocol::mods::Action& action) {
    // Status is the one action that gets a snapshot; every other alternative falls through to the
    // refusal. The manager is not consulted in either case.
    if (std::holds_alternative<protocol::mods::Status>(action)) {
        return R"({"phase":"unavailable","version":"","folder":null,"message":"","missing":[],"removable":false})";
    }
    // Only reached by a signed-in player, which this daemon never has.
    return std::unexpected(std::string("Check the installation before continuing."));
}

}  // namespace mods

namespace auth {

// The watch gets its value during construction, so no reader can meet the service before it has an
// answer.
AuthService::AuthService() : account_(protocol::payload_answer("account", "account", kSignedOutAccount)) {}

platform::IoResult<std::shared_ptr<AuthService>> AuthService::create(const std::filesystem::path&) {
    // make_shared calls the constructor from outside the class, which is why the constructor has
    // to stay public.
    return std::make_shared<AuthService>();
}

boost::asio::awaitable<void> AuthService::stop() {
    // This statement is what makes the function a coroutine. With an empty body it would be an
    // ordinary function that runs off its end without returning its awaitable.
    co_return;
}

}  // namespace auth

namespace library {

Library::Library() : snapshots_(protocol::payload_answer("library", "library", kEmptyLibrary)) {}

platform::IoResult<std::shared_ptr<Library>> Library::open(const std::filesystem::path&,
                                                          std::shared_ptr<auth::AuthService>) {
    return std::make_shared<Library>();
}

boost::asio::awaitable<void> Library::handle_sign_out() { co_return; }

boost::asio::awaitable<void> Library::close() {
    co_return;
}

}  // namespace library

namespace social {

Social::Social() : snapshots_(protocol::payload_answer("social", "social", kSignedOutSocial)) {}

std::shared_ptr<Social> Social::create(std::shared_ptr<auth::AuthService>, std::shared_ptr<library::Library>,
                                       std::filesystem::path) {
    // Neither service passed in is kept, so this object does not prolong the life of the account
    // or the library.
    return std::make_shared<Social>();
}

boost::asio::awaitable<void> Social::stop() {
    co_return;
}

boost::asio::awaitable<void> Social::drop_outgoing() { co_return; }

}  // namespace social

namespace game_checkout {

CheckoutStore::CheckoutStore() : snapshots_(protocol::payload_answer("game_checkout", "checkout", kNoCheckout)) {}

std::shared_ptr<CheckoutStore> CheckoutStore::create(std::filesystem::path) { return std::make_shared<CheckoutStore>(); }

}  // namespace game_checkout

namespace server {

boost::asio::awaitable<void> sign_out_features(std::shared_ptr<social::Social> social,
                                               std::shared_ptr<library::Library> library) {
    // Awaited one after the other: the library step starts only once the social step has finished.
    // Both pointers are held by value in the coroutine, so the services outlive any suspension.
    co_await social->drop_outgoing();
    co_await library->handle_sign_out();
}

}  // namespace server

}  // namespace vantor
