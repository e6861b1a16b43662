/*
 * The path runs from a data directory through pipe_path and socket_address to raw_exchange, which
 * opens a fresh connection per call and sends bytes the caller has already framed. Setup failures
 * go to die, while a failed exchange returns false. process_cpu_ns stands apart and gives a
 * running total, so a cost is the difference of two readings.
 */
#pragma once

// The desktop socket as the benchmarks speak to it: its address, one raw
// exchange of frames, and a server's CPU time.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "child_process.h"
#include "desktop_dir/desktop_dir.h"
#include "platform/local_socket.h"
#include "protocol/frame.h"
#include "socket_io.h"

namespace bench {

inline sockaddr_un socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // A path that fills sun_path is refused too, since the zeroed struct must keep one byte as
    // terminator.
    if (text.size() >= sizeof address.sun_path) die("socket path too long: " + text);
    std::memcpy(address.sun_path, text.data(), text.size());
    return address;
}

inline std::filesystem::path pipe_path(const std::filesystem::path& data_dir) {
    auto name = vantor::desktop_dir::desktop_pipe_name(data_dir);
    if (!name) die("pipe name: " + name.error().to_string());
    auto path = vantor::platform::local_socket_path(*name);
    if (!path) die("socket path: " + path.error().to_string());
    return *path;
}

// On success the frame holds prefix and body; on false its contents are partial.
inline bool read_frame(int fd, std::vector<std::uint8_t>& frame) {
    frame.resize(4);
    if (!read_exact(fd, frame.data(), 4)) return false;
    const std::uint32_t length = vantor::protocol::decode_frame_length({frame[0], frame[1], frame[2], frame[3]});
    // Checked before the resize, so a bad prefix cannot size the buffer.
    if (length == 0 || length > vantor::protocol::kResponseCap) return false;
    // A length of 10 gives 14 bytes, the prefix staying in front.
    frame.resize(4 + std::size_t{length});
    return read_exact(fd, frame.data() + 4, length);
}

// Connect, one write of the request frame, read the answer frame, close.
inline bool raw_exchange(const sockaddr_un& address, std::span<const std::uint8_t> request,
                         std::vector<std::uint8_t>& answer) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    write_all(fd, request.data(), request.size()) && read_frame(fd, answer);
    ::close(fd);
    return ok;
}

inline std::uint64_t process_cpu_ns(pid_t pid) {
    std::error_code ec;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", ec);
    if (ec) die("cannot list the threads of " + std::to_string(pid) + ": " + ec.message());
    std::uint64_t total = 0;
    for (const auto& task : tasks) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long ns = 0;
        // The first field is nanoseconds on the CPU; a thread gone since the listing adds nothing.
        if (in >> ns) total += ns;
    }
    return total;
}

}  // namespace bench
