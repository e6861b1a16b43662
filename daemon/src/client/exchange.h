#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/io_error.h"
#include "platform/unique_fd.h"
#include "protocol/command.h"
#include "protocol/response.h"

namespace vantor::client {

using Clock = std::chrono::steady_clock;
// The instant by which an operation must be done; none means no limit.
using Deadline = std::optional<Clock::time_point>;

// One client end of the daemon's socket, closed when dropped.
class Connection {
public:
    explicit Connection(platform::UniqueFd fd) : fd_(std::move(fd)) {}
    int fd() const noexcept { return fd_.get(); }

private:
    platform::UniqueFd fd_;
};

struct KeptExchange {
    Connection connection;
    protocol::Response response;
};

// How long a client waits for a command's first answer.
std::chrono::seconds command_deadline(protocol::CommandKind kind) noexcept;

// Checks the directory, derives the socket's name and connects, within 2 s
// (and within `deadline` when that is sooner).
platform::IoResult<Connection> connect_pipe(const std::filesystem::path& dir, Deadline deadline = std::nullopt);

// Writes one request frame; a body over its command's limit is refused with
// "desktop message too large" before any byte is written.
platform::IoResult<void> write_frame(Connection& connection, const protocol::Command& command,
                                     Deadline deadline = std::nullopt);

// Reads one response frame of version 16.
platform::IoResult<protocol::Response> read_frame(Connection& connection, Deadline deadline = std::nullopt);
// The response in one frame's body, whose length was checked: decoded and of
// version 16. For readers that do their own I/O.
platform::IoResult<protocol::Response> decode_response_body(std::string_view body);

// Connect, write, read one answer, close.
platform::IoResult<protocol::Response> client_exchange(const std::filesystem::path& dir,
                                                       const protocol::Command& command,
                                                       Deadline deadline = std::nullopt);
// As client_exchange, but the connection stays open for further answers.
platform::IoResult<KeptExchange> exchange_keep_open(const std::filesystem::path& dir, const protocol::Command& command,
                                                    Deadline deadline = std::nullopt);

// client_exchange under the command's deadline.
platform::IoResult<protocol::Response> request_with_deadline(const protocol::Command& command,
                                                             const std::filesystem::path& dir);
// exchange_keep_open under 2 seconds, whatever the command.
platform::IoResult<KeptExchange> quick_request(const protocol::Command& command, const std::filesystem::path& dir);

}  // namespace vantor::client
