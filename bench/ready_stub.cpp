// The start-up anchor of daemon_bench: the least a program can do to become
// ready the way the daemon does. It binds its Unix socket, answers one
// request with fixed bytes (the daemon's own `ready` answer), then lives
// until its standard input ends. No C++ library, so no more to load at start
// than a C program would.
//
// daemon_bench_stub SOCKET_PATH ANSWER_HEX

#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "socket_io.h"

namespace {

uint8_t g_answer[64 * 1024];
uint8_t g_body[64 * 1024];

int fail(const char* what) {
    fprintf(stderr, "daemon_bench_stub: %s: %s\n", what, strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    size_t hex_length = argc == 3 ? strlen(argv[2]) : 0;
    if (hex_length == 0 || hex_length % 2 != 0 || hex_length / 2 > sizeof g_answer) {
        fputs("usage: daemon_bench_stub SOCKET_PATH ANSWER_HEX\n", stderr);
        return 1;
    }
    size_t answer_size = hex_length / 2;
    for (size_t i = 0; i < answer_size; ++i) {
        int high = bench::hex_digit(argv[2][2 * i]);
        int low = bench::hex_digit(argv[2][2 * i + 1]);
        if (high < 0 || low < 0) {
            fputs("daemon_bench_stub: bad answer hex\n", stderr);
            return 1;
        }
        g_answer[i] = static_cast<uint8_t>(high * 16 + low);
    }

    const char* path = argv[1];
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (strlen(path) >= sizeof address.sun_path) {
        fputs("daemon_bench_stub: socket path too long\n", stderr);
        return 1;
    }
    strcpy(address.sun_path, path);
    int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd < 0) return fail("socket");
    if (bind(listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return fail("bind");
    // The daemon's file mode and backlog.
    if (chmod(path, 0600) != 0 || listen(listen_fd, 64) != 0) return fail("listen");

    // One connection, unless the input ends first.
    pollfd waits[2] = {{listen_fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    while (poll(waits, 2, -1) < 0) {
        if (errno != EINTR) return fail("poll");
    }
    int status = 0;
    if (waits[0].revents != 0) {
        int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return fail("accept");
        uint8_t header[4];
        if (bench::read_exact(fd, header, 4)) {
            uint32_t length =
                (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) | (uint32_t{header[2]} << 8) | header[3];
            if (length > 0 && length <= sizeof g_body && bench::read_exact(fd, g_body, length)) {
                bench::write_all(fd, g_answer, answer_size);
            }
        }
        close(fd);
        // Lives on until its input ends, as the daemon does.
        char buffer[64];
        for (;;) {
            ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0 || (n < 0 && errno == EINTR)) continue;
            break;
        }
    } else {
        status = 1;  // ended before anyone asked
    }
    close(listen_fd);
    unlink(path);
    return status;
}
