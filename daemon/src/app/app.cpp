#include "app/app.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "assistant/handlers.h"
#include "auth/auth.h"
#include "auth/handlers.h"
#include "auth/sign_in_config.h"
#include "catalog/catalog.h"
#include "catalog/handlers.h"
#include "diagnostics/log.h"
#include "front_page/handlers.h"
#include "game/desktop_peer.h"
#include "game/session_record.h"
#include "game/system_launcher.h"
#include "game_checkout/checkout.h"
#include "game_checkout/handlers.h"
#include "game_page/game_page.h"
#include "game_page/handlers.h"
#include "game_sales/handlers.h"
#include "http/curl_library.h"
#include "ideas/handlers.h"
#include "item_purchase/handlers.h"
#include "library/catalog_refresh.h"
#include "library/handlers.h"
#include "library/launch_task.h"
#include "library/library.h"
#include "library/periodic.h"
#include "mods/handlers.h"
#include "mods/mods.h"
#include "onboarding/handlers.h"
#include "passport/handlers.h"
#include "platform/local_socket.h"
#include "platform/try.h"
#include "private_version/private_redeem.h"
#include "purchases/handlers.h"
#include "referrals/handlers.h"
#include "runtime/either.h"
#include "settings/handlers.h"
#include "social/handlers.h"
#include "social/social.h"
#include "sparks/handlers.h"
#include "web_game/handlers.h"

namespace vantor::app {

namespace {

constexpr std::string_view kTarget = "vantor_desktop_daemon::app";

// How long a read made ahead waits for the window's own ask: a slow start
// of the window still finds it, a later ask reads afresh.
constexpr std::chrono::seconds kStoreReadAheadKept{10};

// How long after the end begins a refresh of the saved sign-in may still
// finish: the end of input's watcher ends the process 5 s after the input
// ended, and the second left is for the save and the rest of the end. The
// window's 10 s wait for its daemon before an update installs is not reached.
constexpr std::chrono::seconds kRefreshAtStop{4};

// The front page as the window will ask for it: as the player whose stored
// session the restore brings back (started here, as the window's first
// watch would start it), else anonymously. Not once the restore keeps
// failing: the window then asks when it signs in.
boost::asio::awaitable<void> front_page_once_restored(std::shared_ptr<auth::AuthService> account,
                                                      game_page::StoreServices store) {
    co_await account->handle_account_watch();
    auto watch = account->account().subscribe();
    const auto until = std::chrono::steady_clock::now() + kStoreReadAheadKept;
    // Marked seen first: a change that is still restoring must not wake the next wait at once.
    while (watch.borrow_and_update(), account->snapshot().status == auth::AccountStatus::restoring) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) co_return;
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, left);
        auto woken = co_await runtime::either(watch.changed(), timer.async_wait(boost::asio::use_awaitable));
        if (woken.index() == 1 || !std::get<0>(woken)) co_return;
    }
    co_await front_page::read_ahead_front_page(std::move(store), kStoreReadAheadKept);
}

// The long-lived services, each created after the ones it needs.
class Services final : public server::Features {
public:
    catalog::PublicCatalog catalog;
    std::shared_ptr<mods::Manager> mods;
    std::shared_ptr<auth::AuthService> account;
    std::shared_ptr<library::Library> library;
    std::shared_ptr<social::Social> social;
    std::shared_ptr<game_checkout::CheckoutStore> checkout;
    // Loads libcurl for the reads made ahead; the last member, so joined
    // before the services whose copies it holds go.
    std::jthread http_loader;

    // One at a time, each before what it depends on. A refresh of the saved
    // sign-in in flight is not cut short by the end: it goes on meanwhile,
    // and is waited for last.
    boost::asio::awaitable<void> stop() override {
        const auto refresh_until = std::chrono::steady_clock::now() + kRefreshAtStop;
        co_await mods::stop_worker(*mods);
        co_await social->stop();
        co_await library->handle_sign_out();
        co_await account->stop_letting_refresh_finish(refresh_until);
        co_await library->close();
        co_await account->stopped();
    }
    // Only the window and the tools of this daemon's own PID namespace; never
    // a game's process, nor what a game left.
    server::PeerCheck check_peer(int socket, pid_t pid) const override {
        auto check = game::check_desktop_peer(socket, pid);
        if (check.refused) return {refusal(*check.refused), {}};
        if (!check.look) return {};
        return {std::nullopt, [pidfd = std::make_shared<platform::UniqueFd>(std::move(check.look)), pid] {
                    const auto refused = game::look_at_desktop_peer(*pidfd, pid);
                    return refused ? std::optional(refusal(*refused)) : std::nullopt;
                }};
    }
    static server::PeerRefusal refusal(game::DesktopRefusal refused) {
        switch (refused) {
        case game::DesktopRefusal::another_pid_namespace: return server::PeerRefusal::another_pid_namespace;
        case game::DesktopRefusal::game: return server::PeerRefusal::game;
        case game::DesktopRefusal::unreadable: return server::PeerRefusal::unreadable;
        case game::DesktopRefusal::not_yet: return server::PeerRefusal::not_yet;
        }
        return server::PeerRefusal::unreadable;
    }
};

// The catalogue's reads hand their games to the library.
catalog::LibraryRefresh library_refresh(const std::shared_ptr<library::Library>& library) {
    return {
        .page = [library](const catalog::Page& page) { library::refresh_catalog_entries(*library, page); },
        .game = [library](const catalog::Game& game) { library::refresh_catalog_entries(*library, game); },
    };
}

}  // namespace

platform::IoResult<std::unique_ptr<server::Features>> start(const std::filesystem::path& data_dir,
                                                            server::Dispatcher& dispatcher,
                                                            const boost::asio::any_io_executor& executor,
                                                            const std::function<void(const GameServices&)>& started,
                                                            bool read_ahead_store) {
    auto services = std::make_unique<Services>();
    // Before any game of this daemon: what a crashed one left running ends.
    if (auto runtime = platform::runtime_dir()) {
        const auto taken = game::take_over_session_record(data_dir / "game-sessions", *runtime);
        if (taken.ended > 0) {
            diagnostics::warn(kTarget, "left_games_ended", {diagnostics::field("count", std::uint64_t{taken.ended})});
        }
        if (taken.unreadable) diagnostics::warn(kTarget, "game_record_unreadable", {});
        if (taken.cut) {
            diagnostics::warn(kTarget, "game_record_cut",
                              {diagnostics::field("bytes", std::uint64_t{game::kRecordBytes})});
        }
    }
    services->catalog = VANTOR_TRY(catalog::PublicCatalog::create());
    services->mods = mods::new_mods_manager(data_dir);
    services->account = VANTOR_TRY(auth::AuthService::create(data_dir));
    services->library = VANTOR_TRY(library::Library::open(data_dir, services->account, executor));
    services->library->set_launch_services(std::make_shared<const library::LaunchServices>(
        library::LaunchServices{.launcher = game::system_launcher(), .clock = nullptr}));
    // Each service is hooked into the library as soon as it exists, so that
    // launches reach both.
    services->social = social::Social::create(services->account, services->library, data_dir);
    library::install_observer(*services->library, services->social);
    services->checkout = game_checkout::CheckoutStore::create(data_dir);
    library::install_observer_2(*services->library, services->checkout);
    // Last of the library's start: its first check comes 30 to 60 minutes on.
    library::periodic::start(services->library);

    catalog::register_handlers(dispatcher, services->catalog, game_page::account_sessions(services->account),
                               library_refresh(services->library));
    mods::register_handlers(dispatcher, services->mods, services->account);
    auth::register_handlers(
        dispatcher, services->account,
        auth::SignOutFeatures{
            .local = [social = services->social, library = services->library]() -> boost::asio::awaitable<void> {
                co_await social->handle_sign_out();
                co_await library->handle_sign_out();
            },
            .everywhere = [social = services->social,
                           library = services->library]() { return sign_out_features(social, library); },
        });
    library::register_handlers(dispatcher, services->library);
    social::register_handlers(dispatcher, services->social);
    game_checkout::register_handlers(dispatcher, services->checkout, game_page::account_sessions(services->account));
    const game_page::StoreServices store{.account = game_page::account_sessions(services->account),
                                         .client = services->account->config().client,
                                         .api_base = services->account->config().api_origin};
    game_page::register_handlers(dispatcher, store);
    front_page::register_handlers(dispatcher, store, services->catalog,
                                  [library = services->library](std::span<const catalog::Game> games) {
                                      library::refresh_catalog_entries(*library, games);
                                  });
    passport::register_handlers(dispatcher, store);
    web_game::register_handlers(dispatcher, store);
    items::register_handlers(dispatcher, services->account, data_dir);
    game_sales::register_handlers(dispatcher, services->account, data_dir);
    sparks::register_handlers(dispatcher, services->account, data_dir);
    purchases::register_handlers(dispatcher, services->account);
    ideas::register_handlers(dispatcher, ideas::IdeaServices{.store = store, .catalog = &services->catalog});
    onboarding::register_handlers(dispatcher,
                                  onboarding::OnboardingServices{.store = store, .account = services->account});
    settings::register_handlers(dispatcher, store);
    referrals::register_handlers(
        dispatcher,
        referrals::ReferralServices{.store = store, .site_base = services->account->config().website_origin});
    private_version::register_handlers(dispatcher, store);
    assistant::register_handlers(dispatcher, assistant::Services{.store = store,
                                                                 .catalog = services->catalog,
                                                                 .create_prefix = assistant::create_link_prefix(
                                                                     services->account->config().website_origin)});
    if (read_ahead_store) {
        // libcurl and its TLS libraries take tens of milliseconds to load:
        // on a thread of their own, so that the run time answers meanwhile.
        services->http_loader =
            std::jthread([executor, catalog = services->catalog, account = services->account, store] {
                http::curl_library();
                boost::asio::post(executor, [executor, catalog, account, store] {
                    catalog.read_ahead_home(executor, kStoreReadAheadKept);
                    boost::asio::co_spawn(executor, front_page_once_restored(account, store), boost::asio::detached);
                });
            });
    }
    if (started)
        started(GameServices{.account = services->account, .checkout = services->checkout, .social = services->social});
    return services;
}

bool take_store_read_ahead() {
    const char* value = std::getenv(kStoreReadAheadVariable);
    const bool asked = value != nullptr && std::string_view(value) == "1";
    ::unsetenv(kStoreReadAheadVariable);
    return asked;
}

boost::asio::awaitable<void> sign_out_features(std::shared_ptr<social::Social> social,
                                               std::shared_ptr<library::Library> library) {
    co_await social->drop_outgoing();
    co_await library->handle_sign_out();
}

}  // namespace vantor::app
