#include "game/listener.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <string>

#include "diagnostics/log.h"
#include "host/answers.h"

namespace vantor::game::listener {

namespace {

constexpr std::string_view kTarget = "vantor_desktop_daemon::game::listener";
constexpr std::chrono::milliseconds kIdle{5};

struct Reader {
    std::thread thread;
    transport::Connection connection;
    std::shared_ptr<std::atomic<bool>> done;
};

void give_back(endpoint::Shared& shared) { shared.in_progress.fetch_sub(1); }

void read_one(const std::shared_ptr<endpoint::Shared>& shared, const std::shared_ptr<host::PlayerHost>& host,
              transport::Connection connection, std::chrono::steady_clock::time_point accepted_at) {
    auto request = host->read_request(connection, accepted_at);
    if (!request) {
        transport::close(connection);
        give_back(*shared);
        return;
    }
    const std::uint64_t received = request->bytes_read;
    {
        std::lock_guard lock(shared->mutex);
        if (!shared->stop.load()) {
            shared->queue.push_back(
                QueuedRequest{std::move(connection), std::move(*request), std::chrono::steady_clock::now(), received});
            shared->ready.notify_one();
            return;
        }
    }
    transport::close(connection);
    give_back(*shared);
}

void reap(std::list<Reader>& readers) {
    for (auto it = readers.begin(); it != readers.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = readers.erase(it);
        } else {
            ++it;
        }
    }
}

bool is_operation_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

std::string_view route_label(std::string_view path) {
    path = path.substr(0, path.find('?'));
    if (path == "/v1/status") return "status";
    if (path == "/v1/events") return "events";
    if (path == "/v1/contract") return "contract";
    if (path == "/v1/bootstrap") return "bootstrap";
    constexpr std::string_view kOp = "/v1/op/";
    if (path.starts_with(kOp)) {
        const std::string_view name = path.substr(kOp.size());
        if (!name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), is_operation_char)) return name;
    }
    return "other";
}

void accept_loop(GamePipe pipe, pid_t child, std::shared_ptr<endpoint::Shared> shared,
                 std::shared_ptr<host::PlayerHost> host) {
    std::list<Reader> readers;
    while (!shared->stop.load()) {
        reap(readers);
        auto accepted = accept_owned_child(pipe.listener.get(), child);
        if (!accepted) {
            const auto kind = accepted.error().kind();
            if (kind == platform::ErrorKind::PermissionDenied) continue;
            if (kind == platform::ErrorKind::WouldBlock) {
                // Waits on the socket, so a connection is taken as it comes;
                // the stop is looked at again within the pass.
                pollfd waiting{pipe.listener.get(), POLLIN, 0};
                ::poll(&waiting, 1, static_cast<int>(kIdle.count()));
                continue;
            }
            diagnostics::warn(kTarget, "player_host_accept_failed",
                              {diagnostics::field("error_class", platform::kind_name(kind)),
                               diagnostics::field("os_error", static_cast<std::int64_t>(accepted.error().os_code()))});
            shared->failed.exchange(true);
            break;
        }
        const auto arrived = std::chrono::steady_clock::now();
        if (shared->in_progress.fetch_add(1) >= kInProgressLimit) {
            give_back(*shared);
            diagnostics::warn(kTarget, "player_host_connection_refused",
                              {diagnostics::field("waiting", static_cast<std::uint64_t>(kInProgressLimit))});
            host::channel::write_problem(*accepted, 503, "temporarily_unavailable", "the Player Host is unavailable",
                                         true);
            transport::close(*accepted);
            continue;
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            std::thread thread([shared, host, connection = *accepted, arrived, done] {
                pthread_setname_np(pthread_self(), "game-request");
                read_one(shared, host, connection, arrived);
                done->store(true);
            });
            readers.push_back(Reader{std::move(thread), std::move(*accepted), std::move(done)});
        } catch (const std::system_error& error) {
            give_back(*shared);
            diagnostics::warn(kTarget, "player_host_reader_failed",
                              {diagnostics::field("error_class",
                                                  platform::kind_name(platform::kind_of_errno(error.code().value())))});
            transport::close(*accepted);
        }
    }
    // A reader waits on its connection for at most its deadline; closing it
    // ends the wait at once.
    for (auto& reader : readers) transport::close(reader.connection);
    for (auto& reader : readers) reader.thread.join();
    ::unlink(pipe.path.c_str());
    pipe.listener.reset();
    std::lock_guard lock(shared->mutex);
    shared->sender_gone = true;
    shared->ready.notify_all();
}

}  // namespace vantor::game::listener
