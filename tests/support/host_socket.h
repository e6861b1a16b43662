#pragma once

// A Player Host serving a Unix socket from a thread, one connection at a time
// as the launch serves them, and the client side that asks it: for the tests
// and benches that drive a game's socket.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "game/transport.h"
#include "host/player_host.h"

namespace vantor::testing {

inline sockaddr_un unix_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
}

// A listening socket at `path`; without one nothing can be measured or
// tested, so it aborts.
inline int listen_on(const std::filesystem::path& path, int backlog) {
    const sockaddr_un address = unix_address(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0)
        std::abort();
    return fd;
}

// A connection to `path`, tried `tries` times a millisecond apart (a stub
// process may not listen yet); -1 without one.
inline int connect_to(const std::filesystem::path& path, int tries = 2000) {
    const sockaddr_un address = unix_address(path);
    for (int attempt = 0; attempt < tries; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        ::close(fd);
        if (attempt + 1 < tries) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

// The whole answer to `request`, read until the server closes; empty where
// no connection was made.
inline std::string ask(const std::filesystem::path& socket, std::string_view request, int tries = 2000) {
    const int fd = connect_to(socket, tries);
    if (fd < 0) return {};
    while (!request.empty()) {
        const ssize_t n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        request.remove_prefix(static_cast<std::size_t>(n));
    }
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return got;
}

// `host` on a thread at `path`: accept, read, route, close; as the launch's
// accept loop, it waits on the listener only when no connection is queued.
class HostSocket {
public:
    HostSocket(std::filesystem::path path, std::unique_ptr<host::PlayerHost> host, int backlog = 64)
        : path_(std::move(path)), listener_(listen_on(path_, backlog)), host_(std::move(host)) {
        ::fcntl(listener_, F_SETFL, ::fcntl(listener_, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] { serve(); });
    }
    ~HostSocket() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    HostSocket(const HostSocket&) = delete;
    HostSocket& operator=(const HostSocket&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    void serve() {
        while (!stop_) {
            platform::UniqueFd peer(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!peer) {
                pollfd ready{listener_, POLLIN, 0};
                ::poll(&ready, 1, 20);
                continue;
            }
            auto connection = game::transport::Connection::from_socket(std::move(peer));
            if (!connection) continue;
            if (auto request = host_->read_request(*connection, std::chrono::steady_clock::now())) {
                game::transport::CountingWriter writer(*connection);
                host_->handle_request(writer, *request);
            }
            game::transport::close(*connection);
        }
    }

    std::filesystem::path path_;
    int listener_;
    std::unique_ptr<host::PlayerHost> host_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vantor::testing
