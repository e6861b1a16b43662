#pragma once

// daemon_bench_echo in its http mode, started as the anchor beside a host:
// it gives `answer` to every request on `socket` until its input closes.
// The bench defines VANTOR_ECHO_BINARY.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace bench {

inline pid_t start_echo(const std::filesystem::path& socket, const std::string& answer, int& input) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : answer) {
        hex.push_back(kHex[c >> 4]);
        hex.push_back(kHex[c & 0xF]);
    }
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    std::string binary = VANTOR_ECHO_BINARY;
    std::string mode = "http";
    std::string path = socket.string();
    // An answer longer than one argument may be has its hex in a file.
    std::string hex_argument = std::move(hex);
    if (hex_argument.size() > 64 * 1024) {
        const std::filesystem::path hex_file = socket.parent_path() / "answer.hex";
        if (FILE* out = std::fopen(hex_file.c_str(), "wb")) {
            std::fwrite(hex_argument.data(), 1, hex_argument.size(), out);
            std::fclose(out);
        }
        hex_argument = "@" + hex_file.string();
    }
    char* argv[] = {binary.data(), mode.data(), path.data(), hex_argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[0]);
    input = pipe_fds[1];
    return pid;
}

// The echo process for the bench's run: its input closed and the process
// waited for when dropped.
class EchoAnchor {
public:
    EchoAnchor(const std::filesystem::path& socket, const std::string& answer)
        : pid_(start_echo(socket, answer, input_)) {}
    ~EchoAnchor() {
        ::close(input_);
        ::waitpid(pid_, nullptr, 0);
    }
    EchoAnchor(const EchoAnchor&) = delete;
    EchoAnchor& operator=(const EchoAnchor&) = delete;

private:
    int input_ = -1;
    pid_t pid_;
};

}  // namespace bench
