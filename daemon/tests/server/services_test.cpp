/*
 * The daemon's services are built directly, without a server around them, and checked in their
 * signed-out or idle state. Steps that are coroutines go through run(), which gives each one an
 * io_context of its own and waits for the result.
 */
#include "server/services.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>

namespace vantor::server {
namespace {

namespace asio = boost::asio;

template <typename T>
T run(asio::awaitable<T> work) {
    asio::io_context io;
    auto future = asio::co_spawn(io, std::move(work), asio::use_future);
    // Has to come before get(): this thread is the one that runs the coroutine, so waiting on the
    // future first would block for good. An exception from the coroutine is rethrown by get().
    io.run();
    return future.get();
}

TEST(Services, StartSignedOutAndEveryStepEndsAtOnce) {
    // A directory that does not exist, so the check at the end can tell whether any step created
    // it.
    auto dir = std::filesystem::path("/nonexistent/data");
    auto account = auth::AuthService::create(dir).value();
    auto library = library::Library::open(dir, account).value();
    auto social = social::Social::create(account, library, dir);
    auto checkout = game_checkout::CheckoutStore::create(dir);
    EXPECT_FALSE(account->signed_in());
    EXPECT_EQ(account->account().current().state, "account");
    EXPECT_EQ(library->snapshots().current().state, "library");
    EXPECT_EQ(social->snapshots().current().state, "social");
    EXPECT_EQ(checkout->snapshots().current().state, "game_checkout");

    // Nothing runs and no one is signed in, so the clean-up after signing
    // out everywhere and every shutdown step complete without waiting.
    auto started = std::chrono::steady_clock::now();
    // The lambda is called in place, and its closure lives until this whole statement ends. The
    // coroutine reads its captures through that closure, so it must not outlast the call to run().
    run([&]() -> asio::awaitable<void> {
        co_await sign_out_features(social, library);
        co_await social->stop();
        co_await library->handle_sign_out();
        co_await account->stop();
        co_await library->close();
    }());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    // Creating the services touched nothing on disk.
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(Services, ModsStatusAndRefusal) {
    auto manager = mods::new_mods_manager("/data");
    EXPECT_EQ(manager->folder(), std::filesystem::path("/data/mods"));
    auto status = mods::handle_mod_command(*manager, protocol::mods::Status{});
    ASSERT_TRUE(status);
    EXPECT_NE(status->find(R"("phase":"unavailable")"), std::string::npos);
    // The same manager that has just answered a status request refuses an install, with a text
    // rather than a status.
    auto install = mods::handle_mod_command(*manager, protocol::mods::Install{});
    ASSERT_FALSE(install);
    EXPECT_EQ(install.error(), "Check the installation before continuing.");
    run(mods::stop_worker(*manager));
}

TEST(Services, CatalogRequestsFail) {
    auto client = catalog::PublicCatalog::create().value();
    auto answer = run(catalog::handle_catalog_request(protocol::command::Catalog{}, client));
    EXPECT_FALSE(answer);
}

}  // namespace
}  // namespace vantor::server
