#pragma once

// A game's connection on its private socket: one slot shared by every thread
// that touches the connection, so that one thread can close it while another
// waits on it, and blocking reads and writes bounded by a per-call deadline.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "platform/io_error.h"
#include "platform/unique_fd.h"

namespace vantor::game::transport {

inline constexpr std::chrono::milliseconds kIoDeadline{15000};
// Writes go out in pieces of at most this size, each with its own deadline.
// 512-byte pieces took 6 MiB six times as long as these (game_pipe_bench).
inline constexpr std::size_t kWritePiece = 65536;

inline constexpr std::string_view kClosed = "game pipe closed";
inline constexpr std::string_view kDeadline = "game pipe I/O deadline";

// Copies share one slot; the slot is empty once the connection is closed.
class Connection {
public:
    Connection() = default;
    // Switches the socket to non-blocking; the system error when it cannot.
    static platform::IoResult<Connection> from_socket(platform::UniqueFd fd,
                                                      std::chrono::milliseconds timeout = kIoDeadline);
    // A socket already non-blocking (accepted with SOCK_NONBLOCK).
    static Connection from_nonblocking(platform::UniqueFd fd, std::chrono::milliseconds timeout = kIoDeadline);

    std::chrono::milliseconds timeout() const { return timeout_; }
    bool is_closed() const;

private:
    friend struct Access;
    struct Slot {
        std::mutex mutex;
        // Shared with a thread that waits on it, so the number is not reused
        // before that wait has ended.
        std::shared_ptr<platform::UniqueFd> fd;
    };
    std::shared_ptr<Slot> slot_;
    std::chrono::milliseconds timeout_ = kIoDeadline;
};

// At most the buffer's size; 0 once the game has closed its end (at once,
// not at the deadline). "game pipe I/O deadline" (TimedOut) when nothing came
// within the connection's time-out.
platform::IoResult<std::size_t> read_with_deadline(const Connection& connection, std::span<std::uint8_t> buffer);
// The same against a deadline fixed by the caller, so that a peer sending a
// byte at a time cannot stretch a whole exchange past it.
platform::IoResult<std::size_t> read_before(const Connection& connection, std::span<std::uint8_t> buffer,
                                            std::chrono::steady_clock::time_point deadline);
// The socket to wait on for the connection's bytes; -1 once it is closed.
int poll_handle(const Connection& connection);
// What has come so far, at most the buffer's size, left on the connection:
// 0 when nothing has, or at the end of input.
platform::IoResult<std::size_t> peek_now(const Connection& connection, std::span<std::uint8_t> buffer);
// At most kWritePiece bytes of `bytes`, as many as the socket takes now.
platform::IoResult<std::size_t> write_with_deadline(const Connection& connection, std::span<const std::uint8_t> bytes);
// At most kWritePiece bytes of `bytes`, as many as the socket takes now,
// without waiting: 0 when it takes none.
platform::IoResult<std::size_t> write_now(const Connection& connection, std::span<const std::uint8_t> bytes);
// Every byte, piece by piece; each piece has a deadline of its own.
platform::IoResult<void> write_all(const Connection& connection, std::span<const std::uint8_t> bytes);
// Every byte of `head` and then of `body`, gathered into each piece: an
// answer whose head and body fit one piece goes out in one call.
platform::IoResult<void> write_all(const Connection& connection, std::span<const std::uint8_t> head,
                                   std::span<const std::uint8_t> body);
// Shuts the socket down, which wakes a thread waiting on it, and empties the
// slot. Later calls fail with "game pipe closed".
void close(const Connection& connection);

// Counts what it writes and keeps the first 12 bytes: the status line's head.
class CountingWriter {
public:
    explicit CountingWriter(Connection connection) : connection_(std::move(connection)) {}
    platform::IoResult<void> write_all(std::span<const std::uint8_t> bytes);
    platform::IoResult<void> write_all(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body);
    const Connection& connection() const { return connection_; }
    std::uint64_t written() const { return written_; }
    // The status of "HTTP/1.1 NNN"; 0 when fewer than 12 bytes went out or
    // they do not read so.
    std::uint16_t status() const;

private:
    Connection connection_;
    std::uint64_t written_ = 0;
    std::array<std::uint8_t, 12> head_{};
};

// The status in the first bytes of an answer: "HTTP/1.1 " and three
// characters read as a decimal number (a leading '+' allowed); 0 otherwise or
// when fewer than 12 bytes were written.
std::uint16_t status_from_head(std::span<const std::uint8_t> head, std::uint64_t written);

}  // namespace vantor::game::transport
