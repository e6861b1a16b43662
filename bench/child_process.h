#pragma once

// A program a benchmark starts beside itself: its input a pipe that it
// stops at, its output discarded, reaped with status 0 or the run fails.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Each benchmark program that starts children defines it: it says what
// failed, removes what the run made and exits with status 1.
[[noreturn]] void die(const std::string& what);
[[noreturn]] inline void die_errno(const std::string& what) { die(what + ": " + std::strerror(errno)); }

class Child {
public:
    Child(std::string name, const std::string& binary, std::vector<std::string> args,
          const std::vector<std::string>& environment)
        : name_(std::move(name)) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) die_errno("pipe");
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::string program = binary;
        std::vector<char*> argv{program.data()};
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_copy = environment;
        std::vector<char*> envp;
        for (auto& entry : env_copy) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const int failed = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        if (failed != 0) {
            errno = failed;
            die_errno("spawn " + binary);
        }
        input_ = fds[1];
    }
    ~Child() {
        if (pid_ > 0) stop();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& name() const { return name_; }

    // True while the process has not ended.
    bool alive() {
        int status = 0;
        return ::waitpid(pid_, &status, WNOHANG) == 0;
    }

    // Closes its input and reaps it; its exit status must be 0.
    void stop() {
        ::close(input_);
        int status = 0;
        const pid_t pid = std::exchange(pid_, -1);
        while (::waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) die_errno("waitpid");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(name_ + " ended with status " + std::to_string(status));
    }

private:
    std::string name_;
    pid_t pid_ = -1;
    int input_ = -1;
};

}  // namespace bench
