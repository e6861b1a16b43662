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

#include "desktop_dir/desktop_dir.h"
#include "diagnostics/log.h"
#include "json/writer.h"
#include "platform/local_socket.h"
#include "platform/try.h"
#include "protocol/answers.h"
#include "server/data_dir.h"
#include "server/dispatcher.h"
#include "server/frame_io.h"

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

using ShutdownFlag = runtime::Watch<bool>;

// What every connection task shares with the loop.
struct Context {
    Response ready;
    Response stopping;
    ShutdownFlag shutdown{false};
    Dispatcher dispatcher;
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
asio::awaitable<void> watch_stream(Socket& socket, Context& shared, ShutdownFlag::Receiver& shutdown) {
    if (!co_await write_answer(socket, shared.ready)) co_return;
    if (!shutdown.has_changed()) {
        auto event = co_await (shutdown.changed() || client_hangup(socket));
        if (event.index() == 1) co_return;
    }
    co_await write_answer(socket, shared.stopping);
}

// A feature's answer raced against shutdown; either may win.
asio::awaitable<Response> race_request(Context& shared, ShutdownFlag::Receiver& shutdown, const RequestHandler& handler,
                                       const protocol::Command& command) {
    if (shutdown.has_changed()) co_return shared.stopping;
    auto result = co_await (shutdown.changed() || handler(command));
    if (result.index() == 0) co_return shared.stopping;
    co_return std::move(std::get<1>(result));
}

// A snapshot stream: the current snapshot, a fresh one on every change,
// until the client goes or the daemon stops (the account stream says
// `stopping` then; the others just end).
asio::awaitable<void> snapshot_stream(Socket& socket, Context& shared, ShutdownFlag::Receiver& shutdown,
                                      const Stream& stream) {
    auto follower = stream.channel->subscribe();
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
        if (stream.stopping_at_shutdown) co_await write_answer(socket, shared.stopping);
        co_return;
    }
}

asio::awaitable<void> serve_connection(std::shared_ptr<Socket> owned, std::shared_ptr<Context> shared) {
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

    auto kind = protocol::command_kind(request->command);
    switch (kind) {
    case CommandKind::status: co_await write_answer(socket, shared->ready); co_return;
    case CommandKind::shutdown:
        // Only an answer that reached the client stops the daemon.
        if (co_await write_answer(socket, shared->stopping)) shared->shutdown.publish(true);
        co_return;
    case CommandKind::watch: co_await watch_stream(socket, *shared, shutdown); co_return;
    default: break;
    }
    if (const Stream* stream = shared->dispatcher.stream(kind)) {
        co_await snapshot_stream(socket, *shared, shutdown, *stream);
        co_return;
    }
    if (const RequestHandler* handler = shared->dispatcher.request(kind)) {
        co_await write_answer(socket, co_await race_request(*shared, shutdown, *handler, request->command));
        co_return;
    }
    // Nothing else reaches this point.
    co_await write_answer(socket, protocol::rejected_answer(RejectedCode::invalid_request));
}

std::string make_instance() {
    auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return std::to_string(::getpid()) + "-" + std::to_string(nanos);
}

}  // namespace

asio::awaitable<IoResult<void>> serve(std::filesystem::path data_dir, std::shared_ptr<EndOfInput> end_of_input,
                                      StartFeatures start_features) {
    auto executor = co_await asio::this_coro::executor;

    auto lock = VANTOR_CO_TRY(lock_data_dir(data_dir));
    auto listen_fd = VANTOR_CO_TRY(bind_desktop_pipe(data_dir));
    auto socket_path = platform::local_socket_path(desktop_dir::desktop_pipe_name(data_dir).value()).value();

    auto shared = std::make_shared<Context>();
    auto features = VANTOR_CO_TRY(start_features(data_dir, shared->dispatcher));
    if (shared->dispatcher.first_mismatch()) {
        co_return platform::fail(ErrorKind::Other, "a command has no handler of its kind");
    }

    asio::local::stream_protocol::acceptor acceptor(executor);
    boost::system::error_code ec;
    acceptor.assign(asio::local::stream_protocol(), listen_fd.release(), ec);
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
    auto finished = std::make_shared<runtime::Watch<std::size_t>>(0);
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

    // The features stop one at a time, each before what it depends on; open
    // connections meanwhile get `stopping`.
    co_await (features)->stop();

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
