#pragma once

// The real daemon on a data directory of its own, signed in on the platform
// stand-in with the test account: requests over its socket, and a library
// stream read in the background that keeps every snapshot it was sent.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/exchange.h"
#include "desktop_dir/desktop_dir.h"
#include "environment/build.h"
#include "json/value.h"
#include "platform/local_socket.h"
#include "session_store/session_store.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace vantor::testing {

inline std::string desktop_frame(std::string_view body) {
    auto n = static_cast<std::uint32_t>(body.size());
    std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                    static_cast<char>(n)};
    return out + std::string(body);
}

// Exactly `n` bytes from a blocking socket. A signal cuts a wait short even
// when nothing handles it (any child the test runs ends with SIGCHLD), so an
// interrupted read goes on where it stopped.
inline bool read_exactly(int fd, void* into, std::size_t n) {
    auto* at = static_cast<char*>(into);
    while (n > 0) {
        const ssize_t got = ::recv(fd, at, n, MSG_WAITALL);
        if (got > 0) {
            at += got;
            n -= static_cast<std::size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// One frame's body from a blocking socket; empty when the stream ended.
inline std::string read_desktop_frame(int fd) {
    unsigned char head[4];
    if (!read_exactly(fd, head, 4)) return {};
    std::uint32_t n = (std::uint32_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
    std::string body(n, '\0');
    if (!read_exactly(fd, body.data(), n)) return {};
    return body;
}

class LiveDaemon {
public:
    // The data directory is made (0700) unless it is there.
    LiveDaemon(PlatformStandIn& standin, std::filesystem::path data) : standin_(standin), data_(std::move(data)) {
        ::chmod(runtime_.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_.path() / "share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        std::filesystem::create_directories(home_.path() / "share");
        std::filesystem::create_directories(home_.path() / "config");
        ::setenv("VANTOR_PLATFORM_ENDPOINTS", standin_.endpoints_file().c_str(), 1);
        std::filesystem::create_directories(data_);
        ::chmod(data_.c_str(), 0700);
    }
    ~LiveDaemon() {
        stop();
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "VANTOR_PLATFORM_ENDPOINTS"})
            ::unsetenv(name);
    }
    LiveDaemon(const LiveDaemon&) = delete;
    LiveDaemon& operator=(const LiveDaemon&) = delete;

    const std::filesystem::path& data() const { return data_; }
    pid_t pid() const { return pid_; }
    // The next starts append the daemon's standard error to `file` instead
    // of sharing the test's.
    void send_stderr_to(std::filesystem::path file) { stderr_file_ = std::move(file); }
    // The next starts give the daemon these limits of open descriptors, as
    // a desktop session gives its programs.
    void limit_open_files(std::uint64_t soft, std::uint64_t hard) {
        open_files_ = "--nofile=" + std::to_string(soft) + ":" + std::to_string(hard);
    }

    // The session store of this data directory, as the daemon opens it.
    session_store::SecureSessionStore store() const {
        return session_store::SecureSessionStore(
            session_store::storage_key(environment::environment_name(environment::kBuildEnvironment), data_));
    }
    // The stand-in's test account, stored as the daemon finds it at start.
    auth::Stored seed_session() {
        auto answer = json::parse_content(standin_.call("POST", "/auth/session", "{}")).value();
        auth::Stored stored{json::SecretText(answer.find("refresh_token")->as_string()),
                            answer.find("subject")->as_string(), answer.find("user_id")->as_string()};
        auto credentials = store();
        if (!session_store::save(credentials, &stored)) throw std::runtime_error("cannot store the session");
        return stored;
    }

    // True once the daemon answers.
    bool start() {
        // A benchmark may set another build beside this one.
        const char* other = std::getenv("VANTOR_TEST_DAEMON_BINARY");
        std::string binary = other && *other ? other : VANTOR_DAEMON_BINARY;
        std::string flag = "--data-dir";
        std::string dir = data_.string();
        // A test may start it through a program that sets its surroundings.
        const char* through = std::getenv("VANTOR_TEST_DAEMON_THROUGH");
        std::string wrapper = through ? through : "";
        std::vector<char*> arguments;
        std::string limits = "/usr/bin/prlimit";
        std::string end_of_options = "--";
        if (!open_files_.empty())
            for (std::string* argument : {&limits, &open_files_, &end_of_options})
                arguments.push_back(argument->data());
        if (!wrapper.empty()) arguments.push_back(wrapper.data());
        for (std::string* argument : {&binary, &flag, &dir}) arguments.push_back(argument->data());
        arguments.push_back(nullptr);
        char** argv = arguments.data();
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        if (!stderr_file_.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file_.c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        stdin_ = in[1];
        if (spawned != 0) return false;
        for (int i = 0; i < 1000; ++i) {
            if (client::client_exchange(data_, protocol::Command{protocol::command::Status{}})) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Started with the stored session, and signed in.
    bool start_signed_in() {
        if (!start()) return false;
        for (int i = 0; i < 1000; ++i) {
            auto account = request(R"("account_watch")");
            const json::Value* inner = account.kind() == json::Kind::object ? account.find("account") : nullptr;
            if (inner && inner->find("status")->as_string() == "signed_in") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void stop() {
        end_stream();
        if (pid_ < 0) return;
        // A daemon that no longer answers is killed below, not waited on.
        client::client_exchange(data_, protocol::Command{protocol::command::Shutdown{}},
                                client::Clock::now() + std::chrono::seconds(20));
        ::close(stdin_);
        int status = 0;
        for (int i = 0; i < 1000 && ::waitpid(pid_, &status, WNOHANG) != pid_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::kill(pid_, 0) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    // Its exit status once it has ended by itself, within the limit; none
    // while it still runs.
    std::optional<int> wait_exit(std::chrono::milliseconds limit) {
        if (pid_ < 0) return std::nullopt;
        int status = 0;
        for (auto end = std::chrono::steady_clock::now() + limit; ::waitpid(pid_, &status, WNOHANG) != pid_;) {
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        end_stream();
        ::close(stdin_);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Its standard input closed, as the window's end closes it.
    void close_input() {
        ::close(stdin_);
        stdin_ = -1;
    }
    // Killed at once, as a crash or a power cut would end it.
    void kill_now() {
        end_stream();
        if (pid_ < 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(stdin_);
        pid_ = -1;
    }

    // One request on a connection of its own, and its first answer.
    json::Value request(const std::string& command) {
        auto fd = connect();
        if (!fd) return json::Value();
        const std::string bytes = desktop_frame(R"({"version":16,"command":)" + command + "}");
        ::send(fd->get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        return json::parse_content(read_desktop_frame(fd->get())).value_or(json::Value());
    }

    // ---- The library stream ----

    // Starts reading "library_watch" in the background.
    void watch_library() {
        auto fd = connect();
        if (!fd) throw std::runtime_error("no connection for the library stream");
        const std::string bytes = desktop_frame(R"({"version":16,"command":"library_watch"})");
        ::send(fd->get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        stream_fd_ = std::move(*fd);
        reader_ = std::thread([this] {
            for (;;) {
                std::string body = read_desktop_frame(stream_fd_.get());
                if (body.empty()) return;
                auto value = json::parse_content(body);
                if (!value || !value->find("library")) continue;
                std::lock_guard lock(lock_);
                snapshots_.push_back(std::move(*value->find("library")));
            }
        });
    }
    // Every library snapshot so far.
    std::vector<json::Value> snapshots() {
        std::lock_guard lock(lock_);
        return snapshots_;
    }
    // The item of the game in a snapshot, or none.
    static const json::Value* item_of(const json::Value& library, std::string_view game) {
        for (const auto& item : library.find("items")->as_array()) {
            if (item.find("gameId")->as_string() == game) return &item;
        }
        return nullptr;
    }
    static std::string text_of(const json::Value* item, std::string_view field) {
        const json::Value* value = item ? item->find(field) : nullptr;
        return value && value->kind() == json::Kind::string ? value->as_string() : std::string();
    }
    // The game's statuses in the order the stream showed them, repeats
    // dropped.
    std::vector<std::string> statuses_of(std::string_view game) {
        std::vector<std::string> out;
        for (const auto& snapshot : snapshots()) {
            std::string status = text_of(item_of(snapshot, game), "status");
            if (!status.empty() && (out.empty() || out.back() != status)) out.push_back(status);
        }
        return out;
    }
    // The latest item of the game once `done` holds for it (in a snapshot
    // newer than `after`, when given); none after the limit.
    std::optional<json::Value> until(std::string_view game, const std::function<bool(const json::Value&)>& done,
                                     std::chrono::milliseconds limit = std::chrono::seconds(60),
                                     std::optional<std::uint64_t> after = std::nullopt) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard lock(lock_);
                if (!snapshots_.empty() && (!after || snapshots_.back().find("revision")->as_number().u > *after)) {
                    const json::Value* item = item_of(snapshots_.back(), game);
                    if (item && done(*item)) return *item;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }
    // Until the game's status is one of these, with no task left running.
    std::optional<json::Value> until_status(std::string_view game, std::vector<std::string> statuses,
                                            std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        return until(
            game,
            [&](const json::Value& item) {
                const std::string status = text_of(&item, "status");
                return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
            },
            limit);
    }

    // A blocking connection to the daemon's socket (30 s receive limit).
    std::optional<platform::UniqueFd> connect() {
        auto path = platform::local_socket_path(desktop_dir::desktop_pipe_name(data_).value()).value();
        auto fd = platform::connect_owner_only(path);
        if (!fd) return std::nullopt;
        ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) & ~O_NONBLOCK);
        timeval tv{30, 0};
        ::setsockopt(fd->get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return std::move(*fd);
    }

private:
    void end_stream() {
        if (stream_fd_.get() >= 0) ::shutdown(stream_fd_.get(), SHUT_RDWR);
        if (reader_.joinable()) reader_.join();
        stream_fd_ = platform::UniqueFd();
    }

    PlatformStandIn& standin_;
    TempDir runtime_;
    TempDir home_;
    std::filesystem::path data_;
    pid_t pid_ = -1;
    std::filesystem::path stderr_file_;
    std::string open_files_;
    int stdin_ = -1;
    platform::UniqueFd stream_fd_;
    std::thread reader_;
    std::mutex lock_;
    std::vector<json::Value> snapshots_;
};

}  // namespace vantor::testing
