#include "game/endpoint.h"

#include <fcntl.h>
#include <pthread.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <fstream>
#include <iterator>

#include "game/listener.h"
#include "platform/local_socket.h"
#include "platform/random.h"

namespace vantor::game {

using platform::ErrorKind;
using platform::IoResult;

namespace {

// The first 32 hex digits of the SHA-256 of 32 random bytes in unpadded
// URL-safe Base64.
std::string token_digest() {
    std::array<std::uint8_t, 32> seed{};
    platform::fill_random(seed);
    std::array<char, 64> token{};
    sodium_bin2base64(token.data(), token.size(), seed.data(), seed.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(seed.data(), seed.size());
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(token.data()), 43);
    std::array<char, 65> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return std::string(hex.data(), 32);
}

}  // namespace

std::string game_pipe_name(pid_t daemon_pid, std::string_view digest_hex) {
    return "vantor-game-" + std::to_string(daemon_pid) + "-" + std::string(digest_hex.substr(0, 32));
}

IoResult<GamePipe> create_game_pipe() {
    if (sodium_init() < 0) return platform::fail(ErrorKind::Other, "sodium unavailable");
    auto path = platform::local_socket_path(game_pipe_name(::getpid(), token_digest()));
    if (!path) return std::unexpected(path.error());
    auto listener = platform::listen_owner_only(*path, 64);
    if (!listener) return std::unexpected(listener.error());
    // The accept thread looks for its stop between tries.
    const int flags = ::fcntl(listener->get(), F_GETFL);
    if (flags < 0 || ::fcntl(listener->get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        auto error = platform::IoError::last_os_error();
        ::unlink(path->c_str());
        return std::unexpected(error);
    }
    return GamePipe{std::move(*listener), std::move(*path)};
}

IoResult<transport::Connection> accept_owned_child(int listener, pid_t child, PeerSessions* sessions) {
    int fd;
    do {
        fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return std::unexpected(platform::IoError::from_kind(ErrorKind::WouldBlock));
        // A peer that gave up before it was taken is not the listener's failure.
        if (errno == ECONNABORTED) return std::unexpected(platform::IoError::from_kind(ErrorKind::WouldBlock));
        return platform::fail_last_os_error();
    }
    platform::UniqueFd connection(fd);
    // The daemon never changes its user: asked once.
    static const uid_t own = ::getuid();
    auto peer = platform::peer_credentials(connection.get());
    if (!peer || peer->uid != own || peer->pid <= 0 ||
        (sessions ? sessions->session_of(peer->pid, connection.get()) : session_of(peer->pid)) != child) {
        return platform::fail(ErrorKind::PermissionDenied, "game pipe requires its owned child");
    }
    return transport::Connection::from_nonblocking(std::move(connection));
}

namespace endpoint {

GameEndpoint& GameEndpoint::operator=(GameEndpoint&& other) noexcept {
    if (this != &other) {
        stop();
        shared_ = std::move(other.shared_);
        accept_ = std::move(other.accept_);
    }
    return *this;
}

GameEndpoint::~GameEndpoint() { stop(); }

IoResult<std::optional<QueuedRequest>> GameEndpoint::next_request(std::chrono::milliseconds timeout) {
    if (!shared_) return platform::fail(ErrorKind::Other, std::string(kClosed));
    std::unique_lock lock(shared_->mutex);
    shared_->ready.wait_for(lock, timeout, [&] { return !shared_->queue.empty() || shared_->sender_gone; });
    if (!shared_->queue.empty()) {
        QueuedRequest request = std::move(shared_->queue.front());
        shared_->queue.pop_front();
        shared_->in_progress.fetch_sub(1);
        return std::optional<QueuedRequest>(std::move(request));
    }
    if (shared_->failed.load()) return platform::fail(ErrorKind::Other, std::string(kStoppedAccepting));
    if (!shared_->sender_gone) return std::optional<QueuedRequest>{};
    return platform::fail(ErrorKind::Other, std::string(kClosed));
}

void GameEndpoint::stop() {
    if (shared_) shared_->stop.store(true);
    if (accept_.joinable()) accept_.join();
}

IoResult<GameEndpoint> start(GamePipe pipe, pid_t child, std::shared_ptr<host::PlayerHost> host) {
    GameEndpoint endpoint;
    endpoint.shared_ = std::make_shared<Shared>();
    const std::filesystem::path path = pipe.path;
    try {
        endpoint.accept_ =
            std::thread([pipe = std::move(pipe), child, shared = endpoint.shared_, host = std::move(host)]() mutable {
                pthread_setname_np(pthread_self(), "game-accept");
                listener::accept_loop(std::move(pipe), child, std::move(shared), std::move(host));
            });
    } catch (const std::system_error& error) {
        // The pipe went down with the lambda that never ran.
        ::unlink(path.c_str());
        return std::unexpected(platform::IoError::from_errno(error.code().value()));
    }
    return endpoint;
}

}  // namespace endpoint

}  // namespace vantor::game
