#include "app/app.h"

#include "auth/auth.h"
#include "game_checkout/checkout.h"
#include "library/library.h"
#include "server/dispatcher.h"
#include "social/social.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/run_awaitable.h"
#include "tests/support/temp_dir.h"

namespace vantor::app {
namespace {

namespace asio = boost::asio;

TEST(Services, StartSignedOutAndEveryStepEndsAtOnce) {
    testing::TempDir data;
    auto dir = data.path();
    asio::io_context io;
    auto account = auth::AuthService::create(dir).value();
    auto library = library::Library::open(dir, account, io.get_executor()).value();
    auto social = social::Social::create(account, library, dir);
    auto checkout = game_checkout::CheckoutStore::create(dir);
    EXPECT_FALSE(account->signed_in());
    // Signed out: an empty account, library and social state, no prompt.
    EXPECT_EQ(account->account().current(), protocol::Response(protocol::response::Account{}));
    EXPECT_EQ(protocol::response_state(library->snapshots().current()), "library");
    EXPECT_TRUE(std::get<protocol::response::Library>(library->snapshots().current()).library.items.empty());
    EXPECT_EQ(social->snapshot().availability, social::Availability::signed_out);
    EXPECT_EQ(social->snapshot().revision, 1u);
    EXPECT_FALSE(social->snapshot().player_id);
    EXPECT_EQ(checkout->snapshots().current(), protocol::Response(protocol::response::GameCheckout{}));

    // Nothing runs and no one is signed in, so the clean-up after signing
    // out everywhere and every shutdown step complete without waiting.
    auto started = std::chrono::steady_clock::now();
    testing::run_awaitable([&]() -> asio::awaitable<void> {
        co_await sign_out_features(social, library);
        co_await social->stop();
        co_await library->handle_sign_out();
        co_await account->stop();
        co_await library->close();
    }());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    // Of the services only the library wrote: its journal.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "library" / "journal.json"));
}

// Every command the serve loop does not answer itself has exactly one
// handler of its family once the features are wired.
TEST(Services, EveryCommandHasAHandlerOfItsFamily) {
    testing::TempDir data;
    asio::io_context io;
    server::Dispatcher dispatcher;
    auto features = start(data.path(), dispatcher, io.get_executor());
    ASSERT_TRUE(features);
    EXPECT_EQ(dispatcher.first_mismatch(), std::nullopt);
}

TEST(Services, ADispatcherTellsAMissingOrMisplacedHandler) {
    using protocol::CommandKind;
    testing::TempDir data;
    asio::io_context io;
    server::Dispatcher dispatcher;
    auto features = start(data.path(), dispatcher, io.get_executor());
    ASSERT_TRUE(features);
    runtime::Watch<protocol::Response> channel(protocol::Response{});

    server::Dispatcher streamed_request = dispatcher;
    streamed_request.add_stream(CommandKind::install, {&channel, false});
    EXPECT_EQ(streamed_request.first_mismatch(), CommandKind::install);

    server::Dispatcher answered_status = dispatcher;
    answered_status.add_answer(CommandKind::status, protocol::Response{});
    EXPECT_EQ(answered_status.first_mismatch(), CommandKind::status);

    server::Dispatcher answered_stream = dispatcher;
    answered_stream.add_answer(CommandKind::social_watch, protocol::Response{});
    EXPECT_EQ(answered_stream.first_mismatch(), CommandKind::social_watch);

    EXPECT_EQ(server::Dispatcher().first_mismatch(), CommandKind::mod);
}

}  // namespace
}  // namespace vantor::app
