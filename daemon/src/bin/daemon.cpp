// vantor-desktop-daemon [--data-dir ABSOLUTE_PATH]
//
// Lives as long as its standard input stays open: the desktop program keeps
// that pipe open while it wants the daemon, and closing it stops the daemon.

#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app.h"
#include "crash/crash.h"
#include "desktop_dir/desktop_dir.h"
#include "diagnostics/diagnostics_log.h"
#include "diagnostics/log.h"
#include "platform/hang_up.h"
#include "platform/open_files.h"
#include "server/serve.h"

namespace {

namespace asio = boost::asio;
using vantor::platform::IoError;

constexpr std::string_view kUsage = "usage: vantor-desktop-daemon [--data-dir ABSOLUTE_PATH]\n";

// "NotFound" -> "not found": the failure's category, never its own text.
std::string kind_words(vantor::platform::ErrorKind kind) {
    std::string out;
    for (char c : vantor::platform::kind_name(kind)) {
        if (c >= 'A' && c <= 'Z') {
            if (!out.empty()) out += ' ';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

int start_or_run_failed(const IoError& error) {
    std::string kind = kind_words(error.kind());
    vantor::diagnostics::error("vantor_desktop_daemon", "start_or_run_failed",
                               {vantor::diagnostics::field("kind", std::string_view(kind))});
    return 1;
}

// Reads standard input to its end, then gives the serve loop 5 seconds.
void watch_stdin(asio::io_context* io, std::shared_ptr<vantor::server::EndOfInput> end_of_input) {
    char buffer[64];
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;  // end of input, or a failure that counts as one
    }
    asio::post(*io, [end_of_input] { end_of_input->publish(true); });
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::fflush(nullptr);
    ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    // A write to a pipe or socket whose reader is gone (a game's init that
    // ended, a client that left) is an EPIPE where it is written, never the
    // daemon's end. What the daemon starts gets the default back.
    std::signal(SIGPIPE, SIG_IGN);
    // A descriptor per connection and per process of a game's end: the hard
    // limit, where a desktop session gives 1,024. What the daemon starts gets
    // the limit it was given.
    vantor::platform::raise_open_files_limit();
    // Before any thread: the variable is taken out of the environment.
    const bool read_ahead_store = vantor::app::take_store_read_ahead();
    // Held until main returns, so that the client can flush.
    [[maybe_unused]] auto error_reports = vantor::crash::init_error_reports("helper");
    // Standard error only, until the serve loop holds the data directory's
    // lock and adds the log file there.
    vantor::diagnostics::start_diagnostics_on_stderr("helper");
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::filesystem::path data_dir;
    if (args.empty()) {
        auto dir = vantor::desktop_dir::default_desktop_dir();
        if (!dir) return start_or_run_failed(dir.error());
        data_dir = *dir;
    } else if (args.size() == 2 && args[0] == "--data-dir") {
        data_dir = std::string(args[1]);
    } else {
        std::fputs(kUsage.data(), stderr);
        return 1;
    }

    // The run time outlives main: the watcher thread may still post to it.
    // Held from static storage, so that a leak check at exit sees it kept.
    static auto* const io = new asio::io_context(1);
    // So does the data directory's lock: after a failure it goes with the
    // process, never while work of this daemon may still be under way.
    static auto* const held = new vantor::server::HeldLock();
    auto end_of_input = std::make_shared<vantor::server::EndOfInput>(false);
    std::thread(watch_stdin, io, end_of_input).detach();

    // SIGTERM, SIGINT and SIGHUP stop the daemon as the end of its input
    // does: a log-out sends SIGTERM and SIGHUP together, a closed terminal
    // SIGHUP alone. A SIGHUP ignored from the start (nohup) stays ignored.
    asio::signal_set signals(*io, SIGTERM, SIGINT);
    if (!vantor::platform::hang_up_ignored()) signals.add(SIGHUP);
    signals.async_wait([end_of_input](const boost::system::error_code& ec, int) {
        if (!ec && !end_of_input->current()) end_of_input->publish(true);
    });

    std::optional<vantor::platform::IoResult<void>> result;
    asio::co_spawn(
        *io,
        vantor::server::serve(
            data_dir, end_of_input,
            [executor = io->get_executor(), read_ahead_store](const std::filesystem::path& dir,
                                                              vantor::server::Dispatcher& dispatcher) {
                return vantor::app::start(dir, dispatcher, executor, {}, read_ahead_store);
            },
            *held),
        [&result, &signals](std::exception_ptr failure, vantor::platform::IoResult<void> outcome) {
            boost::system::error_code ignored;
            signals.cancel(ignored);
            if (failure) {
                result = std::unexpected(IoError::custom(vantor::platform::ErrorKind::Other, "serve loop failed"));
            } else {
                result = std::move(outcome);
            }
            // Whatever is still spawned (a failed loop's tasks, its
            // services' own) runs no further.
            io->stop();
        });
    io->run();
    if (!result || !*result) {
        return start_or_run_failed(result ? result->error() : IoError::from_kind(vantor::platform::ErrorKind::Other));
    }
    return 0;
}
