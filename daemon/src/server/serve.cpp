#include "server/serve.h"

#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <chrono>
#include <list>
#include <optional>
#include <string>
#include <variant>

#include "client/desktop_dir.h"
#include "diagnostics/log.h"
#include "json/writer.h"
#include "platform/local_socket.h"
#include "protocol/answers.h"
#include "server/data_dir.h"
#include "server/frame_io.h"
#include "server/services.h"

namespace vantor::server {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;
using platform::ErrorKind;
using platform::IoError;
using platform::IoResult;
using protocol::CommandKind;
using protocol::RejectedCode;
using protocol::Response;

namespace {

constexpr auto kReadDeadline = std::chrono::seconds(2);
constexpr auto kWriteDeadline = std::chrono::seconds(2);
constexpr auto kDrainBound = std::chrono::seconds(2);
constexpr std::string_view kTarget = "vantor_desktop_daemon::server";

using ShutdownFlag = Watch<bool>;

// What every connection task shares with the loop.
struct Shared {
    Response ready;
    Response stopping;
    ShutdownFlag shutdown{false};
    catalog::PublicCatalog catalog;
    std::shared_ptr<mods::Manager> mods;
    std::shared_ptr<auth::AuthService> account;
    std::shared_ptr<library::Library> library;
    std::shared_ptr<social::Social> social;
    std::shared_ptr<game_checkout::CheckoutStore> checkout;
};

asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// Writes one answer under the write deadline; false when it failed or was late.
asio::awaitable<bool> write_answer(Socket& socket, const Response& response) {
    auto result = co_await (write_response_frame(socket, response) || sleep_for(kWriteDeadline));
    if (result.index() == 1) co_return false;
    co_return std::get<0>(result).has_value();
}

// Completes when the client's end reports anything: a byte, its end, an error.
asio::awaitable<void> client_hangup(Socket& socket) {
    char byte;
    boost::system::error_code ec;
    co_await socket.async_read_some(asio::buffer(&byte, 1), asio::redirect_error(asio::use_awaitable, ec));
}

// The daemon-life stream: `ready`, then `stopping` when the daemon begins to
// stop while the client is still there.
asio::awaitable<void> watch_stream(Socket& socket, Shared& shared, ShutdownFlag::Receiver& shutdown) {
    if (!co_await write_answer(socket, shared.ready)) co_return;
    if (!shutdown.has_changed()) {
        auto event = co_await (shutdown.changed() || client_hangup(socket));
        if (event.index() == 1) co_return;
    }
    co_await write_answer(socket, shared.stopping);
}

// What a feature that this daemon cannot serve yet answers: its own refusal
// with the code it gives when it is unavailable.
std::optional<Response> unavailable_answer(CommandKind kind) {
    using protocol::problem_answer;
    switch (kind) {
    case CommandKind::library_manage:
    case CommandKind::install:
    case CommandKind::download:
    case CommandKind::private_install:
    case CommandKind::private_download: return problem_answer("install_rejected", "platform_unavailable");
    case CommandKind::private_version_redeem: return problem_answer("private_version_rejected", "unavailable");
    case CommandKind::auth_begin:
    case CommandKind::auth_password_begin:
    case CommandKind::auth_password:
    case CommandKind::auth_sign_up:
    case CommandKind::auth_reset_password:
    case CommandKind::auth_logout:
    case CommandKind::auth_logout_everywhere: return problem_answer("auth_rejected", "unavailable");
    case CommandKind::onboarding: return problem_answer("onboarding_rejected", "unavailable");
    case CommandKind::sparks: return problem_answer("sparks_rejected", "unavailable");
    case CommandKind::game_purchase: return problem_answer("game_purchase_rejected", "unavailable");
    case CommandKind::item_purchase:
    case CommandKind::bundle_price:
    case CommandKind::owned_items: return problem_answer("item_purchase_rejected", "unavailable");
    case CommandKind::remix:
    case CommandKind::web_game:
    case CommandKind::game_page:
    case CommandKind::saved_games:
    case CommandKind::front_page:
    case CommandKind::store_events:
    case CommandKind::discovery: return problem_answer("game_page_rejected", "unavailable");
    case CommandKind::idea:
    case CommandKind::idea_board: return problem_answer("idea_rejected", "unavailable");
    case CommandKind::settings: return problem_answer("settings_rejected", "unavailable");
    case CommandKind::referrals: return problem_answer("referrals_rejected", "unavailable");
    case CommandKind::passport: return problem_answer("passport_rejected", "unavailable");
    case CommandKind::purchases: return problem_answer("purchases_rejected", "unavailable");
    case CommandKind::assistant:
    case CommandKind::assistant_turn: return problem_answer("assistant_rejected", "unavailable");
    case CommandKind::social: return problem_answer("social_rejected", "unavailable");
    case CommandKind::game_checkout: return problem_answer("game_checkout_rejected", "unavailable");
    default: return std::nullopt;
    }
}

// Actions other than `status` need a signed-in player before the manager
// sees them.
Response mod_answer(Shared& shared, const protocol::command::Mod& command) {
    if (!std::holds_alternative<protocol::mods::Status>(command.action) && !shared.account->signed_in()) {
        return protocol::payload_answer("mod_rejected", "message", R"("Sign in to Vantor to manage Quillrock.")");
    }
    auto result = mods::handle_mod_command(*shared.mods, command.action);
    if (result) return protocol::payload_answer("mod", "snapshot", *result);
    std::string message;
    json::write_string(message, result.error());
    return protocol::payload_answer("mod_rejected", "message", message);
}

bool is_catalog_family(CommandKind kind) {
    switch (kind) {
    case CommandKind::catalog:
    case CommandKind::artwork:
    case CommandKind::game_detail:
    case CommandKind::ideas:
    case CommandKind::game_comments:
    case CommandKind::game_updates:
    case CommandKind::store_items:
    case CommandKind::passport_artwork: return true;
    default: return false;
    }
}

// The catalogue handler raced against shutdown; either may win.
asio::awaitable<Response> race_catalog_request(Shared& shared, ShutdownFlag::Receiver& shutdown,
                                               const protocol::Command& command, catalog::PublicCatalog client) {
    if (shutdown.has_changed()) co_return shared.stopping;
    auto result = co_await (shutdown.changed() || catalog::handle_catalog_request(command, client));
    if (result.index() == 0) co_return shared.stopping;
    auto& answer = std::get<1>(result);
    if (!answer) co_return protocol::rejected_answer(RejectedCode::catalog_unavailable);
    co_return std::move(*answer);
}

// A snapshot stream: the current snapshot, a fresh one on every change,
// until the client goes or the daemon stops (the account stream says
// `stopping` then; the others just end).
asio::awaitable<void> snapshot_stream(Socket& socket, Shared& shared, ShutdownFlag::Receiver& shutdown,
                                      Watch<Response>& channel, bool stopping_at_shutdown) {
    auto follower = channel.subscribe();
    for (;;) {
        if (!co_await write_answer(socket, follower.borrow_and_update())) co_return;
        if (!shutdown.has_changed()) {
            auto event = co_await (shutdown.changed() || client_hangup(socket) || follower.changed());
            if (event.index() == 1) co_return;
            if (event.index() == 2) {
                if (!std::get<2>(event)) co_return;  // the publisher went away
                if (!shutdown.has_changed()) continue;
            }
        }
        if (stopping_at_shutdown) co_await write_answer(socket, shared.stopping);
        co_return;
    }
}

asio::awaitable<void> serve_connection(std::shared_ptr<Socket> owned, std::shared_ptr<Shared> shared) {
    Socket& socket = *owned;
    auto shutdown = shared->shutdown.subscribe();
    auto read = co_await (read_request_frame(socket) || sleep_for(kReadDeadline));

    Response answer;
    std::optional<protocol::Request> request;
    if (read.index() == 1 || !std::get<0>(read)) {
        answer = protocol::rejected_answer(RejectedCode::invalid_request);
    } else {
        request = std::move(*std::get<0>(read));
        if (request->version != protocol::kProtocolVersion) {
            answer = protocol::rejected_answer(RejectedCode::incompatible_version);
            request.reset();
        } else if (shared->shutdown.current()) {
            answer = shared->stopping;
            request.reset();
        }
    }
    if (!request) {
        co_await write_answer(socket, answer);
        co_return;
    }

    switch (protocol::command_kind(request->command)) {
    case CommandKind::status: co_await write_answer(socket, shared->ready); co_return;
    case CommandKind::shutdown:
        // Only an answer that reached the client stops the daemon.
        if (co_await write_answer(socket, shared->stopping)) shared->shutdown.publish(true);
        co_return;
    case CommandKind::watch: co_await watch_stream(socket, *shared, shutdown); co_return;
    case CommandKind::mod:
        co_await write_answer(socket, mod_answer(*shared, std::get<protocol::command::Mod>(request->command)));
        co_return;
    case CommandKind::auth_cancel:
    case CommandKind::auth_password_cancel:
        // Nothing to cancel: the answer is the account as it stands.
        co_await write_answer(socket, shared->account->account().current());
        co_return;
    case CommandKind::account_watch:
        co_await snapshot_stream(socket, *shared, shutdown, shared->account->account(), true);
        co_return;
    case CommandKind::library_watch:
        co_await snapshot_stream(socket, *shared, shutdown, shared->library->snapshots(), false);
        co_return;
    case CommandKind::social_watch:
        co_await snapshot_stream(socket, *shared, shutdown, shared->social->snapshots(), false);
        co_return;
    case CommandKind::game_checkout_watch:
        co_await snapshot_stream(socket, *shared, shutdown, shared->checkout->snapshots(), false);
        co_return;
    default: break;
    }
    if (is_catalog_family(protocol::command_kind(request->command))) {
        co_await write_answer(socket,
                              co_await race_catalog_request(*shared, shutdown, request->command, shared->catalog));
        co_return;
    }
    if (auto unavailable = unavailable_answer(protocol::command_kind(request->command))) {
        co_await write_answer(socket, *unavailable);
        co_return;
    }
    // Nothing else reaches this point.
    co_await write_answer(socket, protocol::rejected_answer(RejectedCode::invalid_request));
}

std::string make_instance() {
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    return std::to_string(::getpid()) + "-" + std::to_string(nanos);
}

}  // namespace

asio::awaitable<IoResult<void>> serve(std::filesystem::path data_dir, std::shared_ptr<EndOfInput> end_of_input) {
    auto executor = co_await asio::this_coro::executor;

    auto lock = lock_data_dir(data_dir);
    if (!lock) co_return std::unexpected(lock.error());
    auto listen_fd = bind_desktop_pipe(data_dir);
    if (!listen_fd) co_return std::unexpected(listen_fd.error());
    auto socket_path = platform::local_socket_path(client::desktop_pipe_name(data_dir).value()).value();

    // The long-lived services, in the order each needs the ones before it.
    auto shared = std::make_shared<Shared>();
    auto catalog_client = catalog::PublicCatalog::create();
    if (!catalog_client) co_return std::unexpected(catalog_client.error());
    shared->catalog = *catalog_client;
    shared->mods = mods::new_mods_manager(data_dir);
    auto account = auth::AuthService::create(data_dir);
    if (!account) co_return std::unexpected(account.error());
    shared->account = *account;
    auto library = library::Library::open(data_dir, shared->account);
    if (!library) co_return std::unexpected(library.error());
    shared->library = *library;
    shared->social = social::Social::create(shared->account, shared->library, data_dir);
    shared->checkout = game_checkout::CheckoutStore::create(data_dir);

    asio::local::stream_protocol::acceptor acceptor(executor);
    boost::system::error_code ec;
    acceptor.assign(asio::local::stream_protocol(), listen_fd->release(), ec);
    if (ec) co_return std::unexpected(IoError::from_errno(ec.value()));

    if (std::chrono::system_clock::now().time_since_epoch().count() < 0) {
        co_return platform::fail(ErrorKind::Other, "system time before the Unix epoch");
    }
    std::string instance = make_instance();
    shared->ready = protocol::ready_answer(instance, static_cast<std::uint32_t>(::getpid()));
    shared->stopping = protocol::stopping_answer(instance);

    // Live connection tasks. The loop keeps each one's socket so that it can
    // close it under a task that does not end in time.
    struct Task {
        std::shared_ptr<Socket> socket;
        std::shared_ptr<bool> done;
    };
    std::list<Task> tasks;
    auto finished = std::make_shared<Watch<std::size_t>>(0);
    auto finished_receiver = finished->subscribe();
    auto reap = [&tasks] { tasks.remove_if([](const Task& t) { return *t.done; }); };

    auto eof = end_of_input->subscribe();
    auto shutdown = shared->shutdown.subscribe();
    diagnostics::info(kTarget, "helper_ready", {diagnostics::field("pid", static_cast<std::uint64_t>(::getpid()))});

    std::optional<IoError> accept_failure;
    for (;;) {
        // Reap finished tasks before accepting, so a freed place is reused.
        reap();
        if (eof.has_changed() || end_of_input->current()) {
            shared->shutdown.publish(true);
            break;
        }
        if (shutdown.has_changed()) break;

        auto event = co_await (eof.changed() || shutdown.changed() || finished_receiver.changed() ||
                               acceptor.async_accept(asio::as_tuple(asio::use_awaitable)));
        if (event.index() == 0) {
            shared->shutdown.publish(true);
            break;
        }
        if (event.index() == 1) break;
        if (event.index() == 2) {
            finished_receiver.borrow_and_update();
            continue;
        }
        auto [accept_ec, peer] = std::get<3>(std::move(event));
        if (end_of_input->current() || shared->shutdown.current()) break;  // higher priority
        if (accept_ec) {
            accept_failure = IoError::from_errno(accept_ec.value());
            break;
        }
        // Peers of other users never get an answer.
        if (!platform::check_peer_is_owner(peer.native_handle())) continue;
        if (tasks.size() >= kMaxConnections) continue;  // closed without an answer
        Task task{std::make_shared<Socket>(std::move(peer)), std::make_shared<bool>(false)};
        tasks.push_back(task);
        asio::co_spawn(executor, serve_connection(task.socket, shared),
                       [done = task.done, finished](std::exception_ptr) {
                           *done = true;
                           finished->publish(finished->current() + 1);
                       });
    }

    // Shutdown: no client can connect from here on.
    acceptor.close(ec);
    ::unlink(socket_path.c_str());
    if (accept_failure) co_return std::unexpected(*accept_failure);

    // The services stop one at a time, each before what it depends on; open
    // connections meanwhile get `stopping`.
    co_await mods::stop_worker(*shared->mods);
    co_await shared->social->stop();
    co_await shared->library->handle_sign_out();
    co_await shared->account->stop();
    co_await shared->library->close();

    // Connections get 2 seconds to end on their own, then their sockets are
    // closed under them.
    auto deadline = std::chrono::steady_clock::now() + kDrainBound;
    for (reap(); !tasks.empty() && std::chrono::steady_clock::now() < deadline; reap()) {
        auto left = deadline - std::chrono::steady_clock::now();
        co_await (finished_receiver.changed() || sleep_for(left));
        finished_receiver.borrow_and_update();
    }
    for (auto& task : tasks) task.socket->close(ec);
    for (reap(); !tasks.empty(); reap()) {
        co_await finished_receiver.changed();
        finished_receiver.borrow_and_update();
    }
    diagnostics::info(kTarget, "helper_stopped");
    co_return IoResult<void>{};
}

}  // namespace vantor::server
