/*
 * Opens the socket a launched game talks to, takes its connections and gives their requests to the
 * launch's thread. create_game_pipe makes the socket, and start gives it to an accept thread and
 * to two epoll waits. The launch's thread then calls next_request, which takes requests from a
 * queue or, when the kernel wakes it for a connection, accepts and reads that one itself; a
 * connection slow to send goes over to the accept side. Both sides share one Shared, whose mutex
 * guards the queue and the launch_waiting flag. Stopping sets a flag, rings the accept thread and
 * joins it before the socket is closed.
 */
#include "game/endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sodium.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>

#include "game/listener.h"
#include "platform/local_socket.h"
#include "platform/random.h"
#include "platform/try.h"

namespace vantor::game {

using platform::ErrorKind;
using platform::IoResult;

namespace {

// The first 32 hex digits of the SHA-256 of 32 random bytes in unpadded
// URL-safe Base64.
std::string token_digest() {
    // 32 bytes are 256 bits, which at 6 bits a character make 43 characters, the length hashed
    // below. The hex buffer holds the 64 digits of the digest and a terminating zero.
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

// The event carries the descriptor itself, by which the waiter tells what woke it.
platform::IoResult<void> watch(int wait, int fd, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    if (::epoll_ctl(wait, EPOLL_CTL_ADD, fd, &event) != 0) return platform::fail_last_os_error();
    return {};
}

}  // namespace

std::string game_pipe_name(pid_t daemon_pid, std::string_view digest_hex) {
    return "vantor-game-" + std::to_string(daemon_pid) + "-" + std::string(digest_hex.substr(0, 32));
}

IoResult<GamePipe> create_game_pipe() {
    // sodium_init returns 1 when it was initialized before, so only a negative value is a failure.
    // It has to come before token_digest uses the library.
    if (sodium_init() < 0) return platform::fail(ErrorKind::Other, "sodium unavailable");
    auto path = platform::local_socket_path(game_pipe_name(::getpid(), token_digest()));
    if (!path) return std::unexpected(path.error());
    auto listener = platform::listen_owner_only(*path, 64);
    if (!listener) return std::unexpected(listener.error());
    // Neither thread waits in an accept: each waits on its own wait, then tries.
    const int flags = ::fcntl(listener->get(), F_GETFL);
    if (flags < 0 || ::fcntl(listener->get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        // The error is taken before unlink, which may overwrite errno.
        auto error = platform::IoError::last_os_error();
        ::unlink(path->c_str());
        return std::unexpected(error);
    }
    // From here the socket's file belongs to whoever holds the GamePipe; start removes it if it
    // fails.
    return GamePipe{std::move(*listener), std::move(*path)};
}

// WouldBlock means that there is nothing to take now, and PermissionDenied that a peer was taken
// and refused. With `sessions` the question of the peer's game goes to it; without, the process is
// read here each time.
IoResult<transport::Connection> accept_owned_child(int listener, pid_t child, PeerSessions* sessions) {
    int fd;
    do {
        // An accepted socket does not inherit O_NONBLOCK from the listener, so it is asked for
        // here. SOCK_CLOEXEC keeps the connection out of programs this process starts.
        fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Also the outcome when the other waiting thread took the connection first.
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
    // Reads `peer` without a test of its own, so it may run only after the `!peer` check below.
    const auto of_child = [&] {
        if (sessions) return sessions->of_game(peer->pid, connection.get(), child);
        platform::UniqueFd pidfd(platform::peer_pidfd(connection.get(), peer->pid));
        if (!pidfd) return false;
        const auto identity = identity_of(pidfd.get(), peer->pid);
        return identity && of_game(*identity, child);
    };
    // The cheap tests come first and the look at the process last. A pid of 0 stands for a peer
    // whose number cannot be seen from this namespace.
    if (!peer || peer->uid != own || peer->pid <= 0 || !of_child()) {
        return platform::fail(ErrorKind::PermissionDenied, "game pipe requires its owned child");
    }
    return transport::Connection::from_nonblocking(std::move(connection));
}

namespace endpoint {

// Rings only for a thread that announced its wait, and clears the flag, so several requests queued
// during one wait ring once. next_request changes the flag under the mutex, so callers need to
// hold it.
void Shared::wake_launch() {
    if (!launch_waiting) return;
    launch_waiting = false;
    launch_wake.ring();
}

// The flag is set before the ring, so the thread that wakes finds it set.
void Shared::stop_accepting() {
    stop.store(true);
    accept_wake.ring();
}

GameEndpoint& GameEndpoint::operator=(GameEndpoint&& other) noexcept {
    if (this != &other) {
        // The old accept thread must be joined before accept_ is replaced: assigning over a
        // joinable std::thread ends the process.
        stop();
        shared_ = std::move(other.shared_);
        accept_ = std::move(other.accept_);
    }
    return *this;
}

GameEndpoint::~GameEndpoint() { stop(); }

// Returns a request, an empty optional at the deadline or when a descriptor given to wake_on is
// ready, or an error once the endpoint has closed or stopped accepting. Each pass checks the
// queue, waits on one of three sets of descriptors, then deals with what woke it.
IoResult<std::optional<QueuedRequest>> GameEndpoint::next_request(std::chrono::milliseconds timeout) {
    if (!shared_) return platform::fail(ErrorKind::Other, std::string(kClosed));
    Shared& shared = *shared_;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    // A connection taken here before its request had come: looked at for a
    // moment, as the accept thread would, then handed to it.
    std::optional<Arriving> looking;
    std::vector<pollfd> watched;
    // Exits that may still hold a connection call this first, or it would be dropped with its
    // request unread. The reset is needed because a moved-from optional still counts as filled.
    const auto let_go = [&] {
        if (looking) listener::hand_to_accept(shared, std::move(*looking));
        looking.reset();
    };
    for (;;) {
        // Read once for each pass, so the test that announces a wait and the deadline test below
        // agree.
        const auto now = Clock::now();
        std::optional<QueuedRequest> queued;
        {
            std::lock_guard lock(shared.mutex);
            // The queue comes before failure, closing and the deadline, so a request already
            // queued is still delivered, even with a timeout of zero.
            if (!shared.queue.empty()) {
                queued.emplace(std::move(shared.queue.front()));
                shared.queue.pop_front();
                shared.in_progress.fetch_sub(1);
            } else if (!shared.failed.load() && !shared.sender_gone && now < deadline) {
                // Set under the same lock that found the queue empty: a sender that queues later
                // sees the flag and rings, and the ring stays readable until drained, so no
                // request is missed between here and the wait.
                shared.launch_waiting = true;
            }
        }
        if (queued) {
            let_go();
            return queued;
        }
        if (shared.failed.load()) {
            let_go();
            return platform::fail(ErrorKind::Other, std::string(kStoppedAccepting));
        }
        if (shared.sender_gone) {
            let_go();
            return platform::fail(ErrorKind::Other, std::string(kClosed));
        }
        if (now >= deadline) {
            let_go();
            return std::optional<QueuedRequest>{};
        }
        bool woken = false;
        bool connection = false;
        bool alerted = false;
        // While a connection is looked at, the listening socket is not watched here, which leaves
        // new connections to the accept thread.
        if (looking) {
            watched.assign({pollfd{shared.launch_wake.handle(), POLLIN, 0},
                            pollfd{transport::poll_handle(looking->connection), POLLIN, 0}});
            for (const int fd : shared.launch_also) watched.push_back(pollfd{fd, POLLIN, 0});
            // Never negative, which ppoll would reject, and at most a minute, after which the loop
            // simply goes round again.
            const auto wait = std::clamp(std::min(deadline, looking->arrived + listener::kLookFor) - now,
                                         Clock::duration::zero(), Clock::duration(std::chrono::seconds(60)));
            // timespec wants whole seconds and the rest in nanoseconds: 1.25 s becomes 1 and
            // 250000000.
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
            const timespec limit{static_cast<time_t>(seconds.count()),
                                 static_cast<long>(std::chrono::nanoseconds(wait - seconds).count())};
            ::ppoll(watched.data(), watched.size(), &limit, nullptr);
            // The order follows the list above: the wake, the connection, then the wake_on
            // descriptors. Any event counts, so a peer that hung up is noticed too.
            woken = watched[0].revents != 0;
            connection = watched[1].revents != 0;
            alerted = std::any_of(watched.begin() + 2, watched.end(), [](const pollfd& p) { return p.revents != 0; });
        } else if (const auto short_left = listener::shortage_left(shared)) {
            // Accepting waits out a lack of descriptors: the socket, which
            // stays readable meanwhile, is let be until then.
            watched.assign({pollfd{shared.launch_wake.handle(), POLLIN, 0}});
            for (const int fd : shared.launch_also) watched.push_back(pollfd{fd, POLLIN, 0});
            const auto wait =
                std::clamp(std::min(deadline - now, std::chrono::duration_cast<Clock::duration>(*short_left)),
                           Clock::duration::zero(), Clock::duration(std::chrono::seconds(60)));
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
            const timespec limit{static_cast<time_t>(seconds.count()),
                                 static_cast<long>(std::chrono::nanoseconds(wait - seconds).count())};
            ::ppoll(watched.data(), watched.size(), &limit, nullptr);
            woken = watched[0].revents != 0;
            // No connection is in this list, so the wake_on descriptors start at index 1.
            alerted = std::any_of(watched.begin() + 1, watched.end(), [](const pollfd& p) { return p.revents != 0; });
        } else {
            std::array<epoll_event, 4> events{};
            // Rounded up: 0.4 ms rounded down would be a wait of 0, and the loop would spin until
            // the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            const int ready = ::epoll_wait(shared.launch_wait.get(), events.data(), static_cast<int>(events.size()),
                                           static_cast<int>(std::min<std::int64_t>(left.count(), 60000)));
            // An interrupted wait returns -1, which skips this loop and leads to another pass.
            // Events beyond the four are still pending at the next wait.
            for (int i = 0; i < ready; ++i) {
                const int fd = events[static_cast<std::size_t>(i)].data.fd;
                if (fd == shared.launch_wake.handle()) {
                    woken = true;
                } else if (fd == shared.listener.get()) {
                    connection = true;
                } else {
                    alerted = true;
                }
            }
        }
        {
            std::lock_guard lock(shared.mutex);
            // Cleared however the wait ended, so that nobody rings for a thread that is no longer
            // waiting.
            shared.launch_waiting = false;
        }
        // Drained before the next pass reads the queue; a ring that comes later makes the wake
        // readable again.
        if (woken) shared.launch_wake.drain();
        if (looking) {
            // Bytes that do not make a whole request go to a reader, as a
            // look that ran out does.
            if (connection) {
                if (auto request = listener::arrived_for_launch(shared, *looking)) {
                    looking.reset();
                    return request;
                }
                let_go();
            } else if (Clock::now() >= looking->arrived + listener::kLookFor) {
                let_go();
            }
        } else if (connection && !shared.stop.load() && !shared.failed.load()) {
            // The kernel woke this wait alone for the connection: it is taken here.
            auto taken = listener::take_for_launch(shared);
            if (taken.request) return std::move(taken.request);
            // What has not yet sent its request is what the next pass watches.
            looking = std::move(taken.arriving);
        }
        // Handled last, so a request completed in this same pass is returned first. The descriptor
        // is not read here: until the caller clears it, it ends later waits as well.
        if (alerted) {
            let_go();
            return std::optional<QueuedRequest>{};
        }
    }
}

// Kept in two places because the waits with ppoll do not use the epoll set. The list has no lock,
// so this belongs on the thread that calls next_request, or before its first call.
IoResult<void> GameEndpoint::wake_on(int fd) {
    if (!shared_) return platform::fail(ErrorKind::Other, std::string(kClosed));
    VANTOR_TRY(watch(shared_->launch_wait.get(), fd, EPOLLIN));
    shared_->launch_also.push_back(fd);
    return {};
}

// The listener is closed only after the join: the accept thread may use it until then, and a
// closed number could be given to another file. Calling this again, or on a moved-from endpoint,
// does nothing.
void GameEndpoint::stop() {
    if (shared_) shared_->stop_accepting();
    if (accept_.joinable()) accept_.join();
    if (shared_) shared_->listener.reset();
}

namespace {

// The two waits on the socket. Its wake-ups go to the first exclusive waiter
// that is waiting: the launch's, registered first, whenever it waits.
platform::IoResult<void> make_waits(Shared& shared) {
    shared.launch_wait.reset(::epoll_create1(EPOLL_CLOEXEC));
    shared.accept_wait.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!shared.launch_wait || !shared.accept_wait || !shared.launch_wake || !shared.accept_wake)
        return platform::fail_last_os_error();
    const int listener = shared.listener.get();
    VANTOR_TRY(watch(shared.launch_wait.get(), listener, EPOLLIN | EPOLLEXCLUSIVE));
    // Not exclusive, as this wake belongs to the launch's wait alone.
    VANTOR_TRY(watch(shared.launch_wait.get(), shared.launch_wake.handle(), EPOLLIN));
    VANTOR_TRY(watch(shared.accept_wait.get(), listener, EPOLLIN | EPOLLEXCLUSIVE));
    return {};
}

}  // namespace

// Takes over the pipe whatever happens: on failure the socket's file is removed here, on success
// its path goes to the accept thread.
IoResult<GameEndpoint> start(GamePipe pipe, pid_t child, std::shared_ptr<host::PlayerHost> host) {
    GameEndpoint endpoint;
    endpoint.shared_ = std::make_shared<Shared>();
    endpoint.shared_->child = child;
    endpoint.shared_->host = std::move(host);
    endpoint.shared_->listener = std::move(pipe.listener);
    std::filesystem::path path = std::move(pipe.path);
    if (auto made = make_waits(*endpoint.shared_); !made) {
        ::unlink(path.c_str());
        return std::unexpected(made.error());
    }
    try {
        // `path` is copied, not moved, since the handler below still needs it if no thread can be
        // created. The thread holds its own reference to Shared, so moving the endpoint does not
        // disturb it.
        endpoint.accept_ = std::thread([path, shared = endpoint.shared_]() mutable {
            // Linux allows 15 characters for a thread's name; a longer one is refused.
            pthread_setname_np(pthread_self(), "game-accept");
            listener::accept_loop(std::move(path), std::move(shared));
        });
    } catch (const std::system_error& error) {
        ::unlink(path.c_str());
        return std::unexpected(platform::IoError::from_errno(error.code().value()));
    }
    return endpoint;
}

}  // namespace endpoint

}  // namespace vantor::game
