#pragma once

// What the web-game window tests share: a window manager on the virtual
// display, a signed-in account snapshot, and a scripted daemon peer on a
// data directory of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../peer_process.h"
#include "auth/records.h"
#include "desktop_dir/desktop_dir.h"
#include "framework/application.h"
#include "native/commands/call.h"
#include "platform/local_socket.h"
#include "protocol/frame.h"
#include "protocol/response.h"

// Last: Xlib's macros would break the headers above.
#include <gdk/gdkx.h>
#undef None
#undef Bool
#undef Status

namespace vantor::ui::web_game::fixtures {

namespace fs = std::filesystem;
using framework::test::spin_until;

// Without a window manager no window is ever fullscreen.
inline void window_manager(framework::Application& app) {
    static struct Manager {
        GPid pid = 0;
        explicit Manager(framework::Application& app) {
            (void)app;  // the display is open
            gchar* argv[] = {const_cast<gchar*>("openbox"), const_cast<gchar*>("--sm-disable"), nullptr};
            GError* error = nullptr;
            if (!g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                               nullptr, nullptr, &pid, &error)) {
                ADD_FAILURE() << "openbox: " << error->message;
                g_error_free(error);
                return;
            }
            EXPECT_TRUE(spin_until(
                [] {
                    return gdk_x11_screen_supports_net_wm_hint(gdk_screen_get_default(),
                                                               gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"));
                },
                45));
        }
        // Our child until reaped here, so the signal reaches openbox and no
        // process that took its number.
        ~Manager() {
            if (pid <= 0) return;
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            g_spawn_close_pid(pid);
        }
    } manager(app);
}

inline auth::Account signed_in(std::string player, std::uint64_t revision) {
    auth::Account account;
    account.revision = revision;
    account.status = auth::AccountStatus::signed_in;
    account.player = auth::account::Player{std::move(player), "Player", "player"};
    return account;
}

// Keys as the player presses them (xdotool's names), into the focused window.
inline void press(framework::Window& window, const std::string& keys) {
    window.focus();
    const auto xid = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window.native_handle()))));
    framework::test::run_command({"xdotool", "windowactivate", "--sync", xid});
    framework::test::run_command({"xdotool", "key", "--clearmodifiers", keys});
}

// A click of the first button inside the window, as the player would.
inline void click(framework::Window& window) {
    window.focus();
    const auto xid = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window.native_handle()))));
    framework::test::run_command({"xdotool", "windowactivate", "--sync", xid});
    framework::test::run_command({"xdotool", "mousemove", "--window", xid, "200", "200", "click", "1"});
}

// Serves the socket of a data directory of its own, for the commands of
// `context` while it lives: each request's body is recorded, and `answer`
// gives the response text, after `delay`.
class DaemonPeer {
public:
    using Answer = std::function<std::string(const std::string& body)>;

    DaemonPeer(commands::Context& context, Answer answer,
               std::chrono::milliseconds delay = std::chrono::milliseconds(0))
        : context_(context), answer_(std::move(answer)), delay_(delay) {
        auto base = desktop_dir::default_desktop_dir();
        EXPECT_TRUE(base);
        dir_ = base->parent_path().parent_path() / "web-game-peer";
        fs::create_directories(dir_);
        fs::permissions(dir_, fs::perms::owner_all);
        socket_ = *platform::local_socket_path(*desktop_dir::desktop_pipe_name(dir_));
        auto listener = platform::listen_owner_only(socket_, 16);
        EXPECT_TRUE(listener);
        listener_ = std::move(*listener);
        thread_ = std::thread([this] { serve(); });
        saved_ = std::exchange(context_.data_dir, [dir = dir_] { return platform::IoResult<fs::path>(dir); });
    }
    ~DaemonPeer() {
        context_.data_dir = std::move(saved_);
        stop_ = true;
        thread_.join();
        listener_ = {};
        std::error_code ignored;
        fs::remove(socket_, ignored);
        fs::remove_all(dir_, ignored);
    }
    std::vector<std::string> bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }
    static std::string frame(const protocol::Response& response) { return protocol::response_serialize(response); }

private:
    void serve() {
        std::vector<std::thread> exchanges;
        while (!stop_) {
            pollfd entry{listener_.get(), POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0) continue;
            const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) exchanges.emplace_back([this, fd] { exchange(fd); });
        }
        for (auto& t : exchanges) t.join();
    }
    void exchange(int fd) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::uint8_t length[4];
        if (::recv(fd, length, 4, MSG_WAITALL) == 4) {
            std::string body(protocol::decode_frame_length({length[0], length[1], length[2], length[3]}), '\0');
            ::recv(fd, body.data(), body.size(), MSG_WAITALL);
            {
                std::lock_guard lock(mutex_);
                bodies_.push_back(body);
            }
            std::this_thread::sleep_for(delay_);
            const auto answer = answer_(body);
            const auto prefix = protocol::encode_frame_length(static_cast<std::uint32_t>(answer.size()));
            [[maybe_unused]] auto a = ::write(fd, prefix.data(), prefix.size());
            [[maybe_unused]] auto b = ::write(fd, answer.data(), answer.size());
        }
        ::close(fd);
    }

    commands::Context& context_;
    Answer answer_;
    std::chrono::milliseconds delay_;
    fs::path dir_;
    fs::path socket_;
    commands::DataDir saved_;
    platform::UniqueFd listener_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> bodies_;
    std::thread thread_;
};

}  // namespace vantor::ui::web_game::fixtures
