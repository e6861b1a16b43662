/*
 * Moves bytes over a non-blocking socket under deadlines, while another thread may close the
 * connection in mid-wait. Reads and writes end in try_call under the slot's lock: until repeats it
 * and polls between tries, at_once tries once. Copies of a Connection share the slot, so a close
 * through one shows up in the others at their next try. write_both loops over write_gathered and
 * hands the bytes taken to a callback, which CountingWriter uses to count them and keep the head
 * its status is read from.
 */
#include "game/transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace vantor::game::transport {

namespace {

using platform::ErrorKind;
using platform::IoError;
using platform::IoResult;
using Clock = std::chrono::steady_clock;

}  // namespace

// Connection befriends this struct, so the free functions here reach the private slot through it.
struct Access {
    // The socket while the slot holds one; none once closed.
    static std::shared_ptr<platform::UniqueFd> take(const Connection& connection) {
        // A default-constructed connection has no slot and counts as closed.
        if (!connection.slot_) return nullptr;
        std::lock_guard lock(connection.slot_->mutex);
        // The copied pointer keeps the descriptor open for its holder even if the slot is emptied
        // meanwhile.
        return connection.slot_->fd;
    }
    static std::shared_ptr<Connection::Slot> slot(const Connection& connection) { return connection.slot_; }
    static void set_slot(Connection& connection, std::shared_ptr<Connection::Slot> slot) {
        connection.slot_ = std::move(slot);
    }
};

namespace {

// One non-blocking call on the socket, tried again when interrupted: the
// bytes it moved, none when the socket is not ready. Under the slot's lock.
template <typename Call>
IoResult<std::optional<std::size_t>> try_call(const platform::UniqueFd& fd, Call& call) {
    ssize_t n;
    do {
        n = call(fd.get());
    } while (n < 0 && errno == EINTR);
    if (n >= 0) return static_cast<std::size_t>(n);
    // Not ready is nullopt, not 0, because a recv of 0 means the end of input.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
    return std::unexpected(IoError::last_os_error());
}

// One call at a time, under the slot's lock; between tries the thread waits
// on the socket without the lock until the deadline.
template <typename Call>
IoResult<std::size_t> until(const Connection& connection, Clock::time_point deadline, short events, Call call) {
    auto slot = Access::slot(connection);
    if (!slot) return platform::fail(ErrorKind::ConnectionAborted, std::string(kClosed));
    for (;;) {
        std::shared_ptr<platform::UniqueFd> fd;
        {
            std::lock_guard lock(slot->mutex);
            // Checked anew on each turn, since a close may have come during the poll; the waiter
            // then gets the closed error and not a read of 0.
            if (!slot->fd) return platform::fail(ErrorKind::ConnectionAborted, std::string(kClosed));
            auto tried = try_call(*slot->fd, call);
            if (!tried) return std::unexpected(tried.error());
            if (*tried) return **tried;
            // This reference outlives the lock, so the number polled below cannot be closed and
            // given to another file during the wait.
            fd = slot->fd;
        }
        // Rounded up, so 0.4 ms left waits 1 ms instead of timing out early. The check follows the
        // try, so even a deadline already past gets one attempt.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return platform::fail(ErrorKind::TimedOut, std::string(kDeadline));
        pollfd waiting{fd->get(), events, 0};
        // The cap keeps the cast within int; with 90 s left the loop polls 60 s, then 30 s. Which
        // events came back is not looked at, as the next try decides.
        const int polled = ::poll(&waiting, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60000)));
        if (polled < 0 && errno != EINTR) return std::unexpected(IoError::last_os_error());
    }
}

// The same, with the deadline the connection's time-out from now.
template <typename Call>
IoResult<std::size_t> with_deadline(const Connection& connection, short events, Call call) {
    return until(connection, Clock::now() + connection.timeout(), events, call);
}

// One call under the slot's lock, without waiting: 0 when the socket is not
// ready.
template <typename Call>
IoResult<std::size_t> at_once(const Connection& connection, Call call) {
    auto slot = Access::slot(connection);
    if (!slot) return platform::fail(ErrorKind::ConnectionAborted, std::string(kClosed));
    std::lock_guard lock(slot->mutex);
    if (!slot->fd) return platform::fail(ErrorKind::ConnectionAborted, std::string(kClosed));
    auto tried = try_call(*slot->fd, call);
    if (!tried) return std::unexpected(tried.error());
    // Not ready and end of input both come out as 0 here, so a caller cannot tell them apart.
    return tried->value_or(0);
}

}  // namespace

IoResult<Connection> Connection::from_socket(platform::UniqueFd fd, std::chrono::milliseconds timeout) {
    // A socket accepted non-blocking needs no second call.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    // F_SETFL replaces the status flags as a whole, so the ones already set are passed along with
    // O_NONBLOCK.
    if (flags < 0 || ((flags & O_NONBLOCK) == 0 && ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0)) {
        return std::unexpected(IoError::last_os_error());
    }
    return from_nonblocking(std::move(fd), timeout);
}

Connection Connection::from_nonblocking(platform::UniqueFd fd, std::chrono::milliseconds timeout) {
    Connection connection;
    auto slot = std::make_shared<Slot>();
    slot->fd = std::make_shared<platform::UniqueFd>(std::move(fd));
    Access::set_slot(connection, std::move(slot));
    connection.timeout_ = timeout;
    return connection;
}

// A snapshot: another thread may close right after. The peer closing its end does not make this
// true, since only close empties the slot.
bool Connection::is_closed() const { return Access::take(*this) == nullptr; }

IoResult<std::size_t> read_with_deadline(const Connection& connection, std::span<std::uint8_t> buffer) {
    // An empty buffer gives 0 at once, even on a closed connection, so this 0 does not mean the
    // end of input.
    if (buffer.empty()) return 0;
    return with_deadline(connection, POLLIN,
                         [&](int fd) { return ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT); });
}

IoResult<std::size_t> read_before(const Connection& connection, std::span<std::uint8_t> buffer,
                                  std::chrono::steady_clock::time_point deadline) {
    if (buffer.empty()) return 0;
    return until(connection, deadline, POLLIN,
                 [&](int fd) { return ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT); });
}

int poll_handle(const Connection& connection) {
    const auto fd = Access::take(connection);
    // The bare number carries no reference of its own, so it holds good only while the connection
    // stays open.
    return fd ? fd->get() : -1;
}

IoResult<std::size_t> peek_now(const Connection& connection, std::span<std::uint8_t> buffer) {
    if (buffer.empty()) return 0;
    // MSG_PEEK leaves the bytes queued, so a later peek or read starts again from the same first
    // byte.
    return at_once(connection,
                   [&](int fd) { return ::recv(fd, buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT); });
}

IoResult<std::size_t> write_with_deadline(const Connection& connection, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return 0;
    const std::size_t piece = std::min(bytes.size(), kWritePiece);
    return with_deadline(connection, POLLOUT, [&](int fd) -> ssize_t {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE,
        // whose default action ends the process. The count may be short of the piece, and the
        // caller goes on from there.
        const ssize_t n = ::send(fd, bytes.data(), piece, MSG_DONTWAIT | MSG_NOSIGNAL);
        // Nothing taken for a non-empty piece counts as not ready.
        if (n == 0) {
            errno = EAGAIN;
            return -1;
        }
        return n;
    });
}

namespace {

// At most kWritePiece bytes of `head` and then `body` in one call, as many as
// the socket takes now; a piece is not ready until some byte is taken. One
// of the two is not empty.
IoResult<std::size_t> write_gathered(const Connection& connection, std::span<const std::uint8_t> head,
                                     std::span<const std::uint8_t> body) {
    const std::size_t head_piece = std::min(head.size(), kWritePiece);
    // The body gets what the head leaves: a head of 200 bytes and a body of 100000 give 200 and
    // 65336, while a head of 70000 fills the piece and leaves the body 0.
    const std::size_t body_piece = std::min(body.size(), kWritePiece - head_piece);
    // iovec has no const form; sendmsg only reads from these buffers.
    iovec pieces[2] = {{const_cast<std::uint8_t*>(head.data()), head_piece},
                       {const_cast<std::uint8_t*>(body.data()), body_piece}};
    msghdr message{};
    // An empty part is left out of the message: without a head the list starts at the second
    // entry, and with either part empty its length is 1.
    message.msg_iov = head_piece == 0 ? pieces + 1 : pieces;
    message.msg_iovlen = head_piece == 0 || body_piece == 0 ? 1 : 2;
    return with_deadline(connection, POLLOUT, [&](int fd) -> ssize_t {
        const ssize_t n = ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        // Set as not ready, so that try_call sends until back to its poll instead of returning 0.
        if (n == 0) {
            errno = EAGAIN;
            return -1;
        }
        return n;
    });
}

// Both spans, gathered; `taken` sees each call's bytes in order.
template <typename Taken>
IoResult<void> write_both(const Connection& connection, std::span<const std::uint8_t> head,
                          std::span<const std::uint8_t> body, Taken taken) {
    while (!head.empty() || !body.empty()) {
        auto written = write_gathered(connection, head, body);
        if (!written) return std::unexpected(written.error());
        // Neither span would shrink after a 0, so without this the loop would not end.
        if (*written == 0) return platform::fail(ErrorKind::WriteZero, "failed to write whole buffer");
        // Splits one count over both spans: 65536 written of a 200-byte head and a 100000-byte
        // body is 200 and 65336, leaving 34664 of the body for the next turn.
        const std::size_t from_head = std::min(*written, head.size());
        taken(head.first(from_head));
        taken(body.first(*written - from_head));
        head = head.subspan(from_head);
        body = body.subspan(*written - from_head);
    }
    return {};
}

}  // namespace

IoResult<std::size_t> write_now(const Connection& connection, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return 0;
    return at_once(connection, [&](int fd) {
        return ::send(fd, bytes.data(), std::min(bytes.size(), kWritePiece), MSG_DONTWAIT | MSG_NOSIGNAL);
    });
}

IoResult<void> write_all(const Connection& connection, std::span<const std::uint8_t> bytes) {
    return write_all(connection, bytes, {});
}

IoResult<void> write_all(const Connection& connection, std::span<const std::uint8_t> head,
                         std::span<const std::uint8_t> body) {
    return write_both(connection, head, body, [](std::span<const std::uint8_t>) {});
}

void close(const Connection& connection) {
    auto slot = Access::slot(connection);
    if (!slot) return;
    // Declared outside the locked block, so that if this is the last reference the descriptor
    // closes after the mutex is released.
    std::shared_ptr<platform::UniqueFd> fd;
    {
        std::lock_guard lock(slot->mutex);
        // Emptying the slot makes later calls fail, and a second close finds nothing to shut down.
        fd = std::move(slot->fd);
        // Wakes a thread polling it; the descriptor itself closes with its last holder.
        if (fd) ::shutdown(fd->get(), SHUT_RDWR);
    }
}

IoResult<void> CountingWriter::write_all(std::span<const std::uint8_t> bytes) { return write_all(bytes, {}); }

IoResult<void> CountingWriter::write_all(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body) {
    return write_both(connection_, head, body, [this](std::span<const std::uint8_t> bytes) {
        // Fills head_ across calls: 5 bytes and then 20 store indexes 0 to 4 and 5 to 11, and
        // written_ ends at 25. Bytes sent before a failing piece are counted too.
        for (std::size_t i = 0; i < bytes.size() && written_ + i < head_.size(); ++i) head_[written_ + i] = bytes[i];
        written_ += bytes.size();
    });
}

std::uint16_t CountingWriter::status() const { return status_from_head(head_, written_); }

std::uint16_t status_from_head(std::span<const std::uint8_t> head, std::uint64_t written) {
    constexpr std::string_view kPrefix = "HTTP/1.1 ";
    // CountingWriter's array is 12 long from the start, so its size alone would not show how much
    // was written.
    if (written < 12 || head.size() < 12) return 0;
    if (!std::equal(kPrefix.begin(), kPrefix.end(), head.begin())) return 0;
    auto digits = head.subspan(9, 3);
    std::size_t at = 0;
    // "HTTP/1.1 404" gives 404 and "+42" in the last three places gives 42; any other non-digit
    // gives 0.
    if (digits[0] == '+') at = 1;
    unsigned value = 0;
    for (std::size_t i = at; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9') return 0;
        value = value * 10 + (digits[i] - '0');
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace vantor::game::transport
