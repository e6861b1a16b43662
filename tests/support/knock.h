#pragma once

// A knock at a local socket from a Python program (a hosted test game, or
// one the test runs): connect, send one request, read until the end, and
// print one line that tells a connection that was refused from one that was
// answered and from one that never came about. A refusal test expects
// `refused`, which proves its attempt reached the socket; "never connected"
// is a fault of the test (a wrong path, or one longer than sun_path).

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/peer_script.h"

namespace vantor::testing {

enum class KnockOutcome {
    refused,          // connected; the stream ended without an answer byte
    answered,         // connected; answer bytes came
    unfinished,       // connected; neither an answer nor the end within the time-out
    never_connected,  // the connect failed
};

struct Knock {
    KnockOutcome outcome = KnockOutcome::never_connected;
    std::string answer{};  // the bytes read
    // The connect's errno name: "ENOENT", "ECONNREFUSED", "EACCES", "ETIMEDOUT",
    // "ENAMETOOLONG" for a path longer than sun_path (which Python refuses
    // before any system call).
    std::string error{};
};

struct KnockAt {
    std::string path{};      // the socket's path, or
    std::string path_env{};  // the environment variable that holds it
    std::string request{};   // the bytes sent once connected
    std::string tag = "knock";
    // A child process connects and exits at once; the knocking process then
    // sends and reads on the connection it left.
    bool connect_in_child = false;
    int timeout_seconds = 20;
};

inline constexpr std::string_view kKnockFunction = R"(def vantor_knock(path, request, tag, timeout, connect_in_child):
    import errno, os, socket
    def name_of(error):
        if isinstance(error, socket.timeout):
            return 'ETIMEDOUT'
        if error.errno is None:
            return 'ENAMETOOLONG' if 'too long' in str(error) else type(error).__name__
        return errno.errorcode.get(error.errno, 'E%d' % error.errno)
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(timeout)
    failed = None
    if connect_in_child:
        r, w = os.pipe()
        pid = os.fork()
        if pid == 0:
            said = 'ok'
            try:
                s.connect(path)
            except OSError as error:
                said = name_of(error)
            finally:
                os.write(w, said.encode())
                os._exit(0)
        os.close(w)
        said = os.read(r, 64).decode() or 'ECHILD'
        os.close(r)
        os.waitpid(pid, 0)
        if said != 'ok':
            failed = said
    else:
        try:
            s.connect(path)
        except OSError as error:
            failed = name_of(error)
    if failed is not None:
        line = 'never_connected ' + failed
    else:
        got = b''
        ended = False
        try:
            s.sendall(request)
        except OSError:
            pass  # closed before the request was taken; what came is still read
        try:
            while chunk := s.recv(65536):
                got += chunk
            ended = True
        except ConnectionResetError:
            ended = True
        except OSError:
            pass
        line = 'answered ' + got.hex() if got else 'refused' if ended else 'unfinished'
    s.close()
    print(tag + '=' + line, flush=True)
    return line
)";

// The Python function `vantor_knock`, defined once at the top level of a
// program before any knock_call.
inline std::string knock_function() { return std::string(kKnockFunction); }

// One knock as a Python expression (it prints its line and gives it back).
inline std::string knock_call(const KnockAt& at) {
    const std::string path =
        at.path_env.empty() ? "bytes.fromhex('" + to_hex(at.path) + "')" : "os.environ['" + at.path_env + "']";
    return "vantor_knock(" + path + ", bytes.fromhex('" + to_hex(at.request) + "'), '" + at.tag + "', " +
           std::to_string(at.timeout_seconds) + ", " + (at.connect_in_child ? "True" : "False") + ")";
}

// A whole Python program that knocks once.
inline std::string knock_program(const KnockAt& at) { return "import os\n" + knock_function() + knock_call(at) + "\n"; }

// The knock of `line` when it is one with `tag`.
inline std::optional<Knock> parse_knock(std::string_view line, std::string_view tag = "knock") {
    if (!line.starts_with(tag) || line.substr(tag.size(), 1) != "=") return std::nullopt;
    line.remove_prefix(tag.size() + 1);
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    Knock knock;
    if (word == "refused" && rest.empty()) {
        knock.outcome = KnockOutcome::refused;
    } else if (word == "answered" && !rest.empty()) {
        knock.outcome = KnockOutcome::answered;
        knock.answer = from_hex(rest);
    } else if (word == "unfinished") {
        knock.outcome = KnockOutcome::unfinished;
        knock.answer = from_hex(rest);
    } else if (word == "never_connected" && !rest.empty()) {
        knock.outcome = KnockOutcome::never_connected;
        knock.error = std::string(rest);
    } else {
        return std::nullopt;
    }
    return knock;
}

// Every knock with `tag` in `text`, in order.
inline std::vector<Knock> knocks_in(std::string_view text, std::string_view tag = "knock") {
    std::vector<Knock> out;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (auto knock = parse_knock(line, tag)) out.push_back(std::move(*knock));
    }
    return out;
}

// A socket that a knocking process hands over before it connects, through a
// datagram socket bound here: the test then holds the connection the
// process makes, and reads what it got even where the process was ended
// the moment it had connected.
class HandedSockets {
public:
    explicit HandedSockets(std::filesystem::path path) : path_(std::move(path)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path_.native().size() >= sizeof address.sun_path) return;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    HandedSockets(const HandedSockets&) = delete;
    HandedSockets& operator=(const HandedSockets&) = delete;
    ~HandedSockets() {
        if (fd_ < 0) return;
        ::close(fd_);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

    bool bound() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }

    // The next socket handed over within `limit`, the caller's to close;
    // -1 when none came.
    int take(std::chrono::milliseconds limit) const {
        pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            const int waited =
                ::poll(&ready, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
            if (waited < 0 && errno == EINTR) continue;
            if (waited <= 0) return -1;
            break;
        }
        char byte = 0;
        iovec part{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (::recvmsg(fd_, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) < 0) return -1;
        const cmsghdr* header = CMSG_FIRSTHDR(&message);
        if (!header || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) return -1;
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
        return fd;
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// The Python statement that hands the socket object `variable` over to the
// HandedSockets at `path` (the program imports socket and sys).
inline std::string hand_over_call(const std::string& variable, const std::filesystem::path& path) {
    return "socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM).sendmsg([b'k'], [(socket.SOL_SOCKET, "
           "socket.SCM_RIGHTS, " +
           variable + ".fileno().to_bytes(4, sys.byteorder))], 0, bytes.fromhex('" + to_hex(path.string()) + "'))";
}

// Whether the socket of `fd` has connected (its peer may have closed since).
inline bool connected(int fd) {
    sockaddr_un peer{};
    socklen_t size = sizeof peer;
    return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

// The knock over a connection held here, told as the Python knock tells
// it: `request` sent, then read until the end or `timeout`.
inline Knock knock_over(int fd, std::string_view request, std::chrono::milliseconds timeout) {
    Knock knock;
    if (!connected(fd)) {
        knock.error = "ENOTCONN";
        return knock;
    }
    // Closed before the request was taken: what came is still read.
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const auto end = std::chrono::steady_clock::now() + timeout;
    bool ended = false;
    char chunk[65536];
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
        const int waited =
            ::poll(&ready, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        if (waited < 0 && errno == EINTR) continue;
        if (waited <= 0) break;
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            knock.answer.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno == ECONNRESET) {
            ended = true;
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            break;
        }
    }
    knock.outcome = !knock.answer.empty() ? KnockOutcome::answered
                    : ended               ? KnockOutcome::refused
                                          : KnockOutcome::unfinished;
    return knock;
}

inline std::ostream& operator<<(std::ostream& out, KnockOutcome outcome) {
    switch (outcome) {
    case KnockOutcome::refused: return out << "connected and refused";
    case KnockOutcome::answered: return out << "connected and answered";
    case KnockOutcome::unfinished: return out << "connected, no answer and no end";
    case KnockOutcome::never_connected: return out << "never connected";
    }
    return out;
}

inline std::ostream& operator<<(std::ostream& out, const Knock& knock) {
    out << knock.outcome;
    if (!knock.error.empty()) out << " (" << knock.error << ")";
    if (!knock.answer.empty()) out << " (" << knock.answer.size() << " bytes: " << to_hex(knock.answer) << ")";
    return out;
}

}  // namespace vantor::testing
