/*
 * Takes a lock to decide whether this start is the first, then either serves later starts from the
 * GLib main loop or acts as the client of the start that holds the lock. On the serving side, each
 * accepted peer gets a Connection with two GLib sources, one for reading and one for its deadline.
 * The bytes gather until the peer shuts down its writing half, then are decoded, answered with one
 * byte and passed to the callback. The client side blocks instead, with one deadline shared by
 * connecting, sending and waiting for that byte. GLib holds raw pointers to State and Connection,
 * so sources must go before the objects do.
 */
#include "framework/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/file_lock.h"
#include "platform/local_socket.h"

namespace vantor::framework {

namespace {

using platform::ErrorKind;
using platform::IoError;
using platform::UniqueFd;

// A hand-over larger than this is not an argument list.
constexpr std::size_t kMaxMessage = 256 * 1024;
// Connections served at once; more wait in the backlog. A peer of the same
// user that holds connections open costs each of them at most the deadline.
constexpr std::size_t kMaxConnections = 64;
constexpr int kBacklog = 64;
// Counted from the accept and not renewed by arriving data, so a peer that sends slowly is dropped
// after 5 seconds as well.
constexpr guint kConnectionDeadlineMs = 5000;
// Out of descriptors: the pending connection keeps the socket readable, so
// accepting rests for this long instead of spinning.
constexpr guint kAcceptRetryMs = 250;
// The first start may hold the lock but not listen yet, or be busy with
// other connections: a later start waits this long for its answer in all.
constexpr auto kHandOverPatience = std::chrono::seconds(30);

// Held by unique_ptr in State's list, so its address stays the same while the list grows; both
// sources carry that address. A source id of 0 means there is none to remove.
struct Connection {
    SingleInstance::State* owner = nullptr;
    UniqueFd fd;
    std::string received;
    guint source = 0;
    guint deadline = 0;
};

// True also when poll reports an error or hang-up, which the caller's next send or recv then
// brings out. Less than a whole millisecond left rounds down to 0 and counts as timed out.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point until) {
    pollfd p{fd, events, 0};
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // Sleeps in slices of at most a second: with 2500 ms left it polls for up to 1000, 1000
        // and then about 500 ms.
        int n = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

platform::IoResult<void> send_all(int fd, std::string_view bytes, std::chrono::steady_clock::time_point until) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a peer that has closed into an EPIPE error; without it SIGPIPE could
        // end the program. A short send is normal, and the loop goes on with the rest.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for(fd, POLLOUT, until)) return std::unexpected(IoError::from_kind(ErrorKind::TimedOut));
            continue;
        }
        if (n < 0) return std::unexpected(IoError::last_os_error());
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

struct SingleInstance::State {
    // Declared first and so destroyed last: the destructor's body removes the socket file while
    // the lock is still held, and cannot delete the socket of a next first instance.
    platform::FileLock lock;
    std::filesystem::path socket_path;
    UniqueFd listener;
    guint source = 0;  // 0 while accepting rests
    guint retry = 0;
    Callback callback;
    std::vector<std::unique_ptr<Connection>> connections;

    State(platform::FileLock l) : lock(std::move(l)) {}
    ~State() {
        for (auto& c : connections) forget_sources(*c);
        if (source) g_source_remove(source);
        if (retry) g_source_remove(retry);
        listener.reset();
        std::error_code ignored;
        std::filesystem::remove(socket_path, ignored);
    }

    static void forget_sources(Connection& connection) {
        if (connection.source) g_source_remove(connection.source);
        if (connection.deadline) g_source_remove(connection.deadline);
        connection.source = connection.deadline = 0;
    }

    // Accepting runs while there is room and no rest is under way.
    void resume_accepting() {
        if (source || retry || !listener || connections.size() >= kMaxConnections) return;
        source = g_unix_fd_add(listener.get(), G_IO_IN, on_accept, this);
    }

    void rest_accepting() {
        if (retry) return;
        retry = g_timeout_add(
            kAcceptRetryMs,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<State*>(data);
                // Cleared before resuming, since resume_accepting does nothing while a retry is
                // noted.
                self->retry = 0;
                self->resume_accepting();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // Frees the connection, so the caller must not touch it afterwards. Resuming here is what
    // starts accepting again after the list was full.
    void drop(Connection* connection) {
        forget_sources(*connection);
        std::erase_if(connections, [&](const auto& c) { return c.get() == connection; });
        resume_accepting();
    }

    static gboolean on_accept(gint fd, GIOCondition, gpointer data) {
        auto* self = static_cast<State*>(data);
        while (self->connections.size() < kMaxConnections) {
            UniqueFd peer(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!peer) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return G_SOURCE_CONTINUE;
                // EMFILE, ENFILE, ENOBUFS, ENOMEM and the like: rest, then try again.
                self->source = 0;
                self->rest_accepting();
                return G_SOURCE_REMOVE;
            }
            // On refusal the descriptor closes as `peer` goes out of scope, and the loop takes the
            // next one.
            if (!platform::check_peer_is_owner(peer.get())) continue;
            auto connection = std::make_unique<Connection>();
            connection->owner = self;
            connection->fd = std::move(peer);
            connection->source = g_unix_fd_add(connection->fd.get(), G_IO_IN, on_readable, connection.get());
            connection->deadline = g_timeout_add(kConnectionDeadlineMs, on_deadline, connection.get());
            self->connections.push_back(std::move(connection));
        }
        // Full: the backlog waits until a connection ends.
        self->source = 0;
        return G_SOURCE_REMOVE;
    }

    static gboolean on_deadline(gpointer data) {
        auto* connection = static_cast<Connection*>(data);
        // Returning G_SOURCE_REMOVE already ends this source; the zero keeps forget_sources from
        // removing it too.
        connection->deadline = 0;
        connection->owner->drop(connection);
        return G_SOURCE_REMOVE;
    }

    static gboolean on_readable(gint fd, GIOCondition, gpointer data) {
        auto* connection = static_cast<Connection*>(data);
        auto* self = connection->owner;
        char buffer[16384];
        for (;;) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
            // Exactly 262144 bytes still pass. With 250000 received, a further 16384 would make
            // 266384, so the connection is dropped without an answer.
            if (n < 0 || connection->received.size() + static_cast<std::size_t>(n) > kMaxMessage) break;
            if (n == 0) {
                auto arguments = decode_instance_arguments(connection->received);
                // The one-byte answer lets the later start end knowing it was
                // heard; one that has given up is not acted on behind its back.
                bool heard = arguments && ::send(fd, "1", 1, MSG_NOSIGNAL) == 1;
                connection->source = 0;
                // Copied, and called last: the callback may destroy the SingleInstance, so nothing
                // of `self` or `connection` is used after it.
                auto callback = self->callback;
                self->drop(connection);
                if (heard && callback) callback(*arguments);
                return G_SOURCE_REMOVE;
            }
            connection->received.append(buffer, static_cast<std::size_t>(n));
        }
        connection->source = 0;
        self->drop(connection);
        return G_SOURCE_REMOVE;
    }
};

SingleInstance::SingleInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because unique_ptr can delete State only where the type is complete.
SingleInstance::~SingleInstance() = default;
const std::filesystem::path& SingleInstance::socket_path() const { return state_->socket_path; }

platform::IoResult<std::variant<std::unique_ptr<SingleInstance>, SingleInstance::HandedOver>> SingleInstance::acquire(
    std::string_view identifier, const InstanceArguments& own, Callback callback) {
    // The identifier becomes a file name: "player" gives player.instance and player.instance.lock.
    // A slash could lead out of the runtime folder.
    if (identifier.empty() || identifier.find('/') != std::string_view::npos || identifier.starts_with('.'))
        return std::unexpected(IoError::custom(ErrorKind::InvalidInput, "invalid instance identifier"));
    auto dir = platform::runtime_dir();
    if (!dir) return std::unexpected(dir.error());
    const std::string name(identifier);
    const auto socket_path = *dir / (name + ".instance");
    const auto lock_path = *dir / (name + ".instance.lock");

    auto lock = platform::FileLock::try_lock_exclusive(lock_path);
    if (lock) {
        // Only the lock's holder gets here, so a socket file found now has no live first instance
        // behind it.
        if (auto removed = platform::remove_stale_socket(socket_path); !removed)
            return std::unexpected(removed.error());
        auto listener = platform::listen_owner_only(socket_path, kBacklog);
        if (!listener) return std::unexpected(listener.error());
        // on_accept calls accept4 until it reports EAGAIN; a blocking listener would stall the
        // main loop there.
        int flags = ::fcntl(listener->get(), F_GETFL);
        ::fcntl(listener->get(), F_SETFL, flags | O_NONBLOCK);
        auto state = std::make_unique<State>(std::move(*lock));
        state->socket_path = socket_path;
        state->listener = std::move(*listener);
        state->callback = std::move(callback);
        state->resume_accepting();
        return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(state)));
    }
    // WouldBlock alone means that another start holds the lock; other errors go to the caller.
    if (lock.error().kind() != ErrorKind::WouldBlock) return std::unexpected(lock.error());

    // Another start holds the lock: hand the arguments over.
    const auto deadline = std::chrono::steady_clock::now() + kHandOverPatience;
    platform::IoResult<UniqueFd> fd = std::unexpected(IoError::from_kind(ErrorKind::NotFound));
    for (;;) {
        fd = platform::connect_owner_only(socket_path);
        if (fd) break;
        auto kind = fd.error().kind();
        // Not listening yet, or its backlog full.
        bool transient =
            kind == ErrorKind::NotFound || kind == ErrorKind::ConnectionRefused || kind == ErrorKind::WouldBlock;
        if (!transient || std::chrono::steady_clock::now() >= deadline) return std::unexpected(fd.error());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The shutdown that follows gives the first instance its end of input, which is the message's
    // only end mark.
    if (auto sent = send_all(fd->get(), encode_instance_arguments(own), deadline); !sent)
        return std::unexpected(sent.error());
    ::shutdown(fd->get(), SHUT_WR);
    // Waiting in the backlog counts as waiting: the answer comes once the
    // first start has taken the arguments, and only then.
    char answer = 0;
    for (;;) {
        bool ready = wait_for(fd->get(), POLLIN, deadline);
        // Tried even after the wait has run out, so an answer that arrived at the last moment
        // still counts. A result of 0 means the first instance closed without answering.
        ssize_t n = ::recv(fd->get(), &answer, 1, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) && ready))) continue;
        if (n == 1 && answer == '1') return HandedOver{};
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return std::unexpected(IoError::from_kind(ErrorKind::TimedOut));
        return std::unexpected(
            IoError::custom(ErrorKind::ConnectionAborted, "the running instance did not take the arguments"));
    }
}

}  // namespace vantor::framework
