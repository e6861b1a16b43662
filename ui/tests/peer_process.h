#pragma once

// A peer program that a test starts and stops, and waiting for a condition
// while the GLib main loop turns.

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vantor::framework::test {

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Turns the default main context until `condition` holds or `seconds` passed
// (generous: a busy machine can take long to map a window or start a page).
inline bool spin_until(const std::function<bool()>& condition, double seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(2000);
    }
    return true;
}

// Runs a command to its end while the main loop turns (so that it may call
// back into this process over the bus); its standard output, or none when it
// failed.
inline std::optional<std::string> run_command(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    GPid pid = 0;
    gint out_fd = -1;
    if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr,
                                  GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH), nullptr, nullptr, &pid,
                                  nullptr, &out_fd, nullptr, nullptr))
        return std::nullopt;
    struct Ctx {
        int status = -1;
        bool done = false;
    } ctx;
    g_child_watch_add(
        pid,
        [](GPid, gint status, gpointer data) {
            auto* c = static_cast<Ctx*>(data);
            c->status = status;
            c->done = true;
        },
        &ctx);
    while (!ctx.done) g_main_context_iteration(nullptr, TRUE);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out_fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(out_fd);
    g_spawn_close_pid(pid);
    if (!WIFEXITED(ctx.status) || WEXITSTATUS(ctx.status) != 0) return std::nullopt;
    return out;
}

class PeerProcess {
public:
    PeerProcess() = default;
    explicit PeerProcess(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_, &error)) {
            error_ = error ? error->message : "spawn failed";
            g_clear_error(&error);
            pid_ = 0;
        }
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    ~PeerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            g_spawn_close_pid(pid_);
        }
    }
    bool started() const { return pid_ > 0; }
    const std::string& error() const { return error_; }

private:
    GPid pid_ = 0;
    std::string error_;
};

}  // namespace vantor::framework::test
