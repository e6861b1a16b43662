// The anchor of daemon_bench: a bare server on a Unix socket that reads one
// request frame per connection, answers it with fixed bytes and closes. It
// runs as its own process, as the daemon does, so that both pay the same
// process and scheduler costs.
//
// daemon_bench_echo blocking|epoll|http SOCKET_PATH ANSWER_HEX
//
// ANSWER_HEX may be "@" and a file holding the hex, for answers longer than
// one argument may be.
//
// blocking: accept, read, write, close, one connection at a time.
// http: the same with one HTTP/1.1 request head (up to its empty line) read
// in place of the frame: the anchor of a game's socket.
// epoll: one thread, non-blocking sockets, any number of connections at once.
// Either stops when its standard input ends, as the daemon does.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "socket_io.h"

namespace {

constexpr uint32_t kRequestCap = 1 << 20;

const char* g_path = nullptr;
std::vector<uint8_t> g_answer;

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "daemon_bench_echo: %s: %s\n", what, strerror(errno));
    exit(1);
}

bool parse_hex(const char* text, std::vector<uint8_t>& out) {
    size_t length = strlen(text);
    if (length == 0 || length % 2 != 0) return false;
    for (size_t i = 0; i < length; i += 2) {
        int high = bench::hex_digit(text[i]);
        int low = bench::hex_digit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

int listen_on(const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (strlen(path) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        fail("socket path");
    }
    strcpy(address.sun_path, path);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail("socket");
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) fail("bind");
    // The daemon's backlog and file mode.
    if (chmod(path, 0600) != 0 || listen(fd, 64) != 0) fail("listen");
    return fd;
}

[[noreturn]] void stop() {
    unlink(g_path);
    _exit(0);
}

// Blocking mode ---------------------------------------------------------

uint32_t frame_length(const uint8_t* header) {
    return (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) | (uint32_t{header[2]} << 8) | header[3];
}

// A thread of its own waits for the end of input, so that the serving thread
// does nothing per connection beyond accept, read, write and close.
void* watch_input(void*) {
    char buffer[64];
    for (;;) {
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        stop();
    }
}

[[noreturn]] void serve_blocking(int listen_fd) {
    pthread_t watcher;
    if (pthread_create(&watcher, nullptr, watch_input, nullptr) != 0) fail("thread");
    std::vector<uint8_t> body(kRequestCap);
    for (;;) {
        int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            fail("accept");
        }
        uint8_t header[4];
        if (bench::read_exact(fd, header, 4)) {
            uint32_t length = frame_length(header);
            if (length > 0 && length <= kRequestCap && bench::read_exact(fd, body.data(), length)) {
                bench::write_all(fd, g_answer.data(), g_answer.size());
            }
        }
        close(fd);
    }
}

// Reads up to the end of an HTTP head; false at the end of input or past 16 KiB.
bool read_http_head(int fd, std::vector<uint8_t>& buffer) {
    size_t got = 0;
    for (;;) {
        if (got >= 4 && memmem(buffer.data(), got, "\r\n\r\n", 4) != nullptr) return true;
        if (got >= 16384) return false;
        ssize_t n = read(fd, buffer.data() + got, 1024);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
}

[[noreturn]] void serve_http(int listen_fd) {
    pthread_t watcher;
    if (pthread_create(&watcher, nullptr, watch_input, nullptr) != 0) fail("thread");
    std::vector<uint8_t> head(16384 + 1024);
    for (;;) {
        int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            fail("accept");
        }
        if (read_http_head(fd, head)) bench::write_all(fd, g_answer.data(), g_answer.size());
        close(fd);
    }
}

// Epoll mode ------------------------------------------------------------

struct Connection {
    uint8_t header[4];
    size_t header_got = 0;
    size_t body_left = 0;
    size_t written = 0;
    bool writing = false;
};

// Connections by descriptor.
std::vector<Connection> g_connections;
uint8_t g_scratch[64 * 1024];

// Moves a connection on as far as it goes without waiting; returns the
// events to wait for next, or 0 when it is closed (which also takes it out of
// the epoll set).
uint32_t advance(int fd) {
    Connection& c = g_connections[static_cast<size_t>(fd)];
    while (!c.writing) {
        uint8_t* into = c.header_got < 4 ? c.header + c.header_got : g_scratch;
        size_t want =
            c.header_got < 4 ? 4 - c.header_got : (c.body_left < sizeof g_scratch ? c.body_left : sizeof g_scratch);
        ssize_t n = recv(fd, into, want, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return EPOLLIN;
        if (n <= 0) {
            close(fd);
            return 0;
        }
        if (c.header_got < 4) {
            c.header_got += static_cast<size_t>(n);
            if (c.header_got == 4) {
                uint32_t length = frame_length(c.header);
                if (length == 0 || length > kRequestCap) {
                    close(fd);
                    return 0;
                }
                c.body_left = length;
            }
        } else {
            c.body_left -= static_cast<size_t>(n);
            c.writing = c.body_left == 0;
        }
    }
    while (c.written < g_answer.size()) {
        ssize_t n = send(fd, g_answer.data() + c.written, g_answer.size() - c.written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return EPOLLOUT;
        if (n <= 0) break;
        c.written += static_cast<size_t>(n);
    }
    close(fd);
    return 0;
}

[[noreturn]] void serve_epoll(int listen_fd) {
    if (fcntl(listen_fd, F_SETFL, O_NONBLOCK) != 0) fail("fcntl");
    int epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_fd < 0) fail("epoll_create1");
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listen_fd;
    if (epoll_ctl(epoll_fd, EPOLL_CTL_ADD, listen_fd, &event) != 0) fail("epoll_ctl");
    event.data.fd = STDIN_FILENO;
    if (epoll_ctl(epoll_fd, EPOLL_CTL_ADD, STDIN_FILENO, &event) != 0) fail("epoll_ctl");

    epoll_event ready[64];
    for (;;) {
        int count = epoll_wait(epoll_fd, ready, 64, -1);
        if (count < 0) {
            if (errno == EINTR) continue;
            fail("epoll_wait");
        }
        for (int i = 0; i < count; ++i) {
            int fd = ready[i].data.fd;
            if (fd == STDIN_FILENO) {
                ssize_t n = read(STDIN_FILENO, g_scratch, sizeof g_scratch);
                if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) stop();
                continue;
            }
            if (fd != listen_fd) {
                uint32_t next = advance(fd);
                if (next != 0) {
                    epoll_event change{};
                    change.events = next;
                    change.data.fd = fd;
                    epoll_ctl(epoll_fd, EPOLL_CTL_MOD, fd, &change);
                }
                continue;
            }
            for (;;) {
                int peer = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (peer < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) continue;
                    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                    fail("accept");
                }
                if (static_cast<size_t>(peer) >= g_connections.size())
                    g_connections.resize(static_cast<size_t>(peer) + 1);
                g_connections[static_cast<size_t>(peer)] = Connection{};
                // The request is usually there already: try it before waiting.
                uint32_t next = advance(peer);
                if (next != 0) {
                    epoll_event add{};
                    add.events = next;
                    add.data.fd = peer;
                    if (epoll_ctl(epoll_fd, EPOLL_CTL_ADD, peer, &add) != 0) fail("epoll_ctl");
                }
            }
        }
    }
}

}  // namespace

// The answer's hex as given, or read from the file after "@".
std::string answer_hex(const char* argument) {
    if (argument[0] != '@') return argument;
    std::string hex;
    FILE* file = fopen(argument + 1, "rb");
    if (file == nullptr) return hex;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) hex.append(buffer, n);
    fclose(file);
    return hex;
}

int main(int argc, char** argv) {
    if (argc != 4 || !parse_hex(answer_hex(argv[3]).c_str(), g_answer) ||
        (strcmp(argv[1], "blocking") != 0 && strcmp(argv[1], "epoll") != 0 && strcmp(argv[1], "http") != 0)) {
        fputs("usage: daemon_bench_echo blocking|epoll|http SOCKET_PATH ANSWER_HEX\n", stderr);
        return 1;
    }
    g_path = argv[2];
    int listen_fd = listen_on(g_path);
    if (strcmp(argv[1], "blocking") == 0) serve_blocking(listen_fd);
    if (strcmp(argv[1], "http") == 0) serve_http(listen_fd);
    serve_epoll(listen_fd);
}
