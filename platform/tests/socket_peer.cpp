// A peer for the socket tests, started under another user id by the test.
//   socket_peer connect PATH   connect without checks; exit 0 when connected and
//                              the server then closed, 3 when connect failed
//                              with EACCES, 4 on another connect error
//   socket_peer listen PATH    listen on PATH (mode 0666) and keep each
//                              accepted connection until its peer closes
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    std::string_view mode = argv[1];
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[2], sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return 5;
    if (mode == "connect") {
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return errno == EACCES ? 3 : 4;
        }
        char byte;
        while (::read(fd, &byte, 1) > 0) {
        }
        return 0;
    }
    if (mode == "listen") {
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 6;
        ::chmod(argv[2], 0666);
        if (::listen(fd, 4) != 0) return 7;
        for (;;) {
            int client = ::accept(fd, nullptr, nullptr);
            if (client < 0) return 8;
            char byte;
            while (::read(client, &byte, 1) > 0) {
            }
            ::close(client);
        }
    }
    return 64;
}
