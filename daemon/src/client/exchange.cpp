#include "client/exchange.h"

#include <fcntl.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "desktop_dir/desktop_dir.h"
#include "library/records.h"
#include "platform/local_socket.h"
#include "platform/process_job.h"
#include "platform/try.h"
#include "protocol/request_writer.h"

namespace vantor::client {

using platform::ErrorKind;
using platform::fail;
using platform::IoError;
using platform::IoResult;

namespace {

constexpr auto kConnectLimit = std::chrono::seconds(2);
constexpr auto kBusyRetry = std::chrono::milliseconds(10);
constexpr std::string_view kRefusedNamespace = "desktop daemon refused this process: it runs in another PID namespace";
constexpr std::string_view kRefusedDescendant = "desktop daemon refused this process: it runs below the daemon";

std::unexpected<IoError> timed_out() { return fail(ErrorKind::TimedOut); }

// Waits until the socket is ready for `events` or the deadline passes.
IoResult<void> wait_ready(int fd, short events, Deadline deadline) {
    for (;;) {
        int timeout_ms = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) return timed_out();
            timeout_ms = static_cast<int>(std::min<long long>(left, 1 << 30));
        }
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, timeout_ms);
        if (n > 0) return {};
        if (n == 0) continue;  // re-check the deadline
        if (errno != EINTR) return platform::fail_last_os_error();
    }
}

// Reads until `size` bytes are in or the peer closes; returns how many came.
IoResult<std::size_t> read_full(int fd, std::uint8_t* data, std::size_t size, Deadline deadline) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::recv(fd, data + done, size - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (auto ready = wait_ready(fd, POLLIN, deadline); !ready) return std::unexpected(ready.error());
        } else if (errno != EINTR) {
            return platform::fail_last_os_error();
        }
    }
    return done;
}

// Writes both parts, in order, in as few calls as the socket takes them.
IoResult<void> write_all(int fd, std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                         Deadline deadline) {
    const std::size_t total = first.size() + second.size();
    std::size_t done = 0;
    while (done < total) {
        iovec parts[2];
        std::size_t count = 0;
        std::size_t skip = done;
        for (auto part : {first, second}) {
            if (skip >= part.size()) {
                skip -= part.size();
                continue;
            }
            parts[count++] = {const_cast<std::uint8_t*>(part.data()) + skip, part.size() - skip};
            skip = 0;
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return fail(ErrorKind::WriteZero);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (auto ready = wait_ready(fd, POLLOUT, deadline); !ready) return ready;
        } else if (errno != EINTR) {
            return platform::fail_last_os_error();
        }
    }
    return {};
}

// Whether `pid` is this process's parent, or its parent's, and so on up.
bool below(pid_t pid) {
    pid_t at = ::getppid();
    for (int hop = 0; hop < 4096 && at > 1; ++hop) {
        if (at == pid) return true;
        const int fd = ::open(("/proc/" + std::to_string(at) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        char text[1024];
        const ssize_t got = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (got <= 0) return false;
        text[got] = '\0';
        const char* close = std::strrchr(text, ')');
        char state = 0;
        int parent = 0;
        if (close == nullptr || std::sscanf(close + 1, " %c %d", &state, &parent) != 2) return false;
        at = parent;
    }
    return false;
}

// The daemon closed the connection before any byte of its answer. It does
// so without a word to a process that its rule of peers refuses; where
// that rule explains the close (this process runs in another PID namespace
// than the daemon's, or below the daemon), this is the error. None when the
// close is not explained so, as a daemon that ended.
std::optional<IoError> refusal_of(const Connection& connection) {
    const auto daemon = platform::peer_credentials(connection.fd());
    if (!daemon) return std::nullopt;
    // A daemon whose number this process cannot see runs in a namespace
    // above or beside ours.
    if (daemon->pid == 0) return IoError::custom(ErrorKind::PermissionDenied, std::string(kRefusedNamespace));
    platform::UniqueFd pidfd(platform::open_pidfd(daemon->pid));
    if (!pidfd) return std::nullopt;
    const auto namespaces = platform::pid_namespaces_of(pidfd.get(), daemon->pid);
    if (namespaces && !namespaces->empty())
        return IoError::custom(ErrorKind::PermissionDenied, std::string(kRefusedNamespace));
    // Our own namespace, and nothing else of the daemon's rule can be seen from here.
    if (!namespaces || !below(daemon->pid) || platform::process_ended(pidfd.get())) return std::nullopt;
    return IoError::custom(ErrorKind::PermissionDenied, std::string(kRefusedDescendant));
}

// Whether an exchange's error is the daemon's close before its answer.
bool closed_unanswered(const IoError& error) {
    switch (error.kind()) {
    case ErrorKind::BrokenPipe:
    case ErrorKind::ConnectionReset: return true;
    case ErrorKind::UnexpectedEof: return !error.has_message();
    default: return false;
    }
}

Deadline earlier(Deadline a, Deadline b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

}  // namespace

std::chrono::seconds command_deadline(protocol::CommandKind kind) noexcept {
    return protocol::command_row(kind).deadline;
}

IoResult<Connection> connect_pipe(const std::filesystem::path& dir, Deadline deadline) {
    if (auto valid = desktop_dir::validate_desktop_dir(dir); !valid) return std::unexpected(valid.error());
    auto name = VANTOR_TRY(desktop_dir::desktop_pipe_name(dir));
    auto path = VANTOR_TRY(platform::local_socket_path(name));

    Deadline limit = earlier(Clock::now() + kConnectLimit, deadline);
    for (;;) {
        auto fd = platform::connect_owner_only(path);
        if (fd) return Connection(std::move(*fd));
        // A full backlog is the busy-instance case: wait for room and try again.
        if (fd.error().kind() != ErrorKind::WouldBlock) return std::unexpected(fd.error());
        if (Clock::now() + kBusyRetry >= *limit) return timed_out();
        std::this_thread::sleep_for(kBusyRetry);
    }
}

IoResult<void> write_frame(Connection& connection, const protocol::Command& command, Deadline deadline) {
    // A path travels as text: one that is not UTF-8 would name another folder.
    if (const auto* manage = std::get_if<protocol::command::LibraryManage>(&command);
        manage != nullptr && !library::sendable(manage->action)) {
        return fail(ErrorKind::InvalidInput, "path contains invalid UTF-8 characters");
    }
    // The body may carry a password or a token: wiped whatever happens, and
    // measured before it is written into room of exactly its size, so that
    // it never grows and leaves a copy behind in the buffer it outgrew; a
    // body over its command's limit is never written at all.
    std::string body;
    struct Wipe {
        std::string& text;
        ~Wipe() { sodium_memzero(text.data(), text.capacity()); }
    } wipe{body};
    // The client always speaks the current version.
    if (!protocol::request_serialize_within(body, protocol::kProtocolVersion, command,
                                            protocol::command_size_limit(command))) {
        return fail(ErrorKind::Other, std::string(protocol::kMessageTooLarge));
    }
    auto header = protocol::encode_frame_length(static_cast<std::uint32_t>(body.size()));
    // Length and body together: the daemon finds the whole request at once.
    return write_all(connection.fd(), header,
                     std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), deadline);
}

IoResult<protocol::Response> read_frame(Connection& connection, Deadline deadline) {
    std::array<std::uint8_t, 4> header{};
    auto got = read_full(connection.fd(), header.data(), header.size(), deadline);
    if (!got) return std::unexpected(got.error());
    if (*got < header.size()) return fail(ErrorKind::UnexpectedEof);

    std::uint32_t length = protocol::decode_frame_length(header);
    if (auto ok = protocol::check_frame_length(length, protocol::kResponseCap); !ok) return std::unexpected(ok.error());

    // Bounded by the check above before anything is allocated.
    std::vector<std::uint8_t> body(length);
    got = read_full(connection.fd(), body.data(), body.size(), deadline);
    if (!got) return std::unexpected(got.error());
    if (*got < body.size()) return fail(ErrorKind::UnexpectedEof, std::string(protocol::kEarlyEof));

    return decode_response_body(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

IoResult<protocol::Response> decode_response_body(std::string_view body) {
    auto response = protocol::response_deserialize(body);
    // The reader's own words name a key or a position of the daemon's text:
    // of no use to a user, and never logged.
    if (!response) return std::unexpected(protocol::invalid_message());
    if (protocol::response_version(*response) != protocol::kProtocolVersion) {
        return fail(ErrorKind::InvalidData, std::string(protocol::kIncompatibleVersion));
    }
    return std::move(*response);
}

IoResult<KeptExchange> exchange_keep_open(const std::filesystem::path& dir, const protocol::Command& command,
                                          Deadline deadline) {
    auto connection = VANTOR_TRY(connect_pipe(dir, deadline));
    auto explained = [&](const IoError& error) -> std::unexpected<IoError> {
        if (closed_unanswered(error))
            if (auto refused = refusal_of(connection)) return std::unexpected(std::move(*refused));
        return std::unexpected(error);
    };
    if (auto written = write_frame(connection, command, deadline); !written) return explained(written.error());
    auto response = read_frame(connection, deadline);
    if (!response) return explained(response.error());
    return KeptExchange{std::move(connection), std::move(*response)};
}

IoResult<protocol::Response> client_exchange(const std::filesystem::path& dir, const protocol::Command& command,
                                             Deadline deadline) {
    auto kept = VANTOR_TRY(exchange_keep_open(dir, command, deadline));
    return std::move(kept.response);  // the connection closes here
}

IoResult<protocol::Response> request_with_deadline(const protocol::Command& command, const std::filesystem::path& dir) {
    return client_exchange(dir, command, Clock::now() + command_deadline(protocol::command_kind(command)));
}

IoResult<KeptExchange> quick_request(const protocol::Command& command, const std::filesystem::path& dir) {
    return exchange_keep_open(dir, command, Clock::now() + std::chrono::seconds(2));
}

}  // namespace vantor::client
