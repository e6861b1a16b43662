/*
 * Runs a daemon and its test control port together on one io_context, driven by the thread that
 * calls run(). A detached thread blocks on standard input, and a signal wait sits beside it; both
 * report through the shared EndOfInput handed to server::serve. Control lines go from
 * serve_control to serve_line to the harness, which meets the daemon's features when app::start
 * calls its wire(). When server::serve completes, its handler sets the exit status and stops the
 * loop.
 */
#pragma once

// The body of a harness process: the daemon as it starts (every feature
// wired by app::start, the same socket, standard input kept as its life
// line) beside a loopback control port, written to the file named by
// VANTOR_HARNESS_PORT_FILE, that takes one JSON line per connection and
// answers one with what the harness's handle() gave.

#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app/app.h"
#include "diagnostics/diagnostics_log.h"
#include "json/value.h"
#include "server/serve.h"

namespace vantor::testing::harness {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// How the control port takes its connections.
enum class Control { one_at_a_time, side_by_side };

// The coroutine holds its own reference to the harness and owns the socket, so both last across
// each co_await, and the connection closes when it returns.
template <class Harness>
asio::awaitable<void> serve_line(std::shared_ptr<Harness> harness, tcp::socket socket) {
    boost::system::error_code ec;
    asio::streambuf buffer;
    // A client that closes before sending a newline sets ec and gets no answer. Bytes read beyond
    // the first newline stay in the buffer unused.
    co_await asio::async_read_until(socket, buffer, '\n', asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    std::istream in(&buffer);
    std::string line;
    std::getline(in, line);
    const auto command = json::parse_tree(line);
    // g++ 12 miscompiles a co_await inside a conditional expression.
    std::string answer = R"({"error":"unreadable"})";
    if (command) answer = co_await harness->handle(*command);
    answer += "\n";
    co_await asio::async_write(socket, asio::buffer(answer), asio::redirect_error(asio::use_awaitable, ec));
}

template <class Harness>
asio::awaitable<void> serve_control(std::shared_ptr<Harness> harness, tcp::acceptor acceptor, Control control) {
    for (;;) {
        boost::system::error_code ec;
        tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return;
        // Side by side, a handle() that waits does not delay the next connection, but handlers
        // interleave at their co_awaits. One at a time, the next client stays queued on the
        // listener until this answer is written.
        if (control == Control::side_by_side)
            asio::co_spawn(acceptor.get_executor(), serve_line(harness, std::move(socket)), asio::detached);
        else
            co_await serve_line(harness, std::move(socket));
    }
}

inline void watch_stdin(asio::io_context* io, std::shared_ptr<server::EndOfInput> end_of_input) {
    char buffer[64];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Input bytes are discarded; only end of input or an error other than EINTR leaves the
        // loop.
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        break;
    }
    // Posted, so that the value is published on the loop's thread, not on this one.
    asio::post(*io, [end_of_input] { end_of_input->publish(true); });
    // A shutdown gets five seconds; if the process is still there after that, it is ended with
    // status 0 and no destructors run.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ::_exit(0);
}

// main() of the harness called `name`: `make` gives the harness for the
// process's executor; its wire() sees the started features.
template <class Make>
int run(int argc, char** argv, std::string_view name, Control control, Make make) {
    namespace fs = std::filesystem;
    const std::string program(name);
    if (argc != 3 || std::string_view(argv[1]) != "--data-dir") {
        std::fprintf(stderr, "usage: %s --data-dir ABSOLUTE_PATH\n", program.c_str());
        return 1;
    }
    const char* port_file = std::getenv("VANTOR_HARNESS_PORT_FILE");
    if (!port_file || !*port_file) {
        std::fprintf(stderr, "%s: VANTOR_HARNESS_PORT_FILE is not set\n", program.c_str());
        return 1;
    }
    diagnostics::start_diagnostics_on_stderr("helper");
    const fs::path data_dir = argv[2];

    // Never deleted: the detached input thread may still post to the loop after run() has
    // returned.
    auto* io = new asio::io_context(1);
    auto* held = new server::HeldLock();
    auto end_of_input = std::make_shared<server::EndOfInput>(false);
    std::thread(watch_stdin, io, end_of_input).detach();
    asio::signal_set signals(*io, SIGTERM, SIGINT);
    signals.async_wait([end_of_input](const boost::system::error_code& ec, int) {
        // The cancel at the end arrives here with ec set and must not publish. The wait is made
        // once, so a second signal has no effect.
        if (!ec && !end_of_input->current()) end_of_input->publish(true);
    });

    auto harness = make(io->get_executor());
    tcp::acceptor acceptor(*io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    {
        // The listener is already open, on a port the system chose, and the rename shows readers
        // either no file or the whole number.
        const std::string written = std::string(port_file) + ".tmp";
        std::ofstream(written) << acceptor.local_endpoint().port();
        fs::rename(written, port_file);
    }
    // Nothing here waits for wire(), so handle() can be called before it.
    asio::co_spawn(*io, serve_control(harness, std::move(acceptor), control), asio::detached);

    int status = 0;
    asio::co_spawn(*io,
                   server::serve(
                       data_dir, end_of_input,
                       [harness, executor = io->get_executor()](const fs::path& dir, server::Dispatcher& dispatcher) {
                           return app::start(dir, dispatcher, executor,
                                             [harness](const app::GameServices& services) { harness->wire(services); });
                       },
                       *held),
                   [&status, &signals, io](std::exception_ptr failure, platform::IoResult<void> outcome) {
                       boost::system::error_code ignored;
                       signals.cancel(ignored);
                       status = failure || !outcome ? 1 : 0;
                       // The control port's pending accept would otherwise keep io->run() from
                       // returning.
                       io->stop();
                   });
    io->run();
    return status;
}

}  // namespace vantor::testing::harness
