// How long a running game's purchase prompt takes to show its window,
// beside the least a WebKitGTK program can do to map a window of its own,
// in the same run:
//  - ours: a game-checkout snapshot with a new prompt applied as the
//    connection's thread applies it -> the window built on the main thread
//    over checkout.html -> its Sparks permission read from a daemon peer ->
//    the page's "ready" and "resize" (sent by the bench as soon as the
//    page's script has run, as the page does on load) -> the follower's
//    next tick shows it; until the window is viewable;
//  - the anchor: blank_webview.cpp's window and web view at the purchase
//    window's size on about:blank, until it is viewable and loaded; then
//    destroyed.
// No window manager: the follower follows the game's process (this one).
// One new window per round, rounds interleaved; p50, p90 and mean of each,
// and ours / anchor.
//
// Run on a display (ui/tests/with-display.sh gives a virtual one):
//   ui/tests/with-display.sh build/debug/bench/purchase_window_latency

#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "auth/records.h"
#include "desktop_dir/desktop_dir.h"
#include "fixture_app.h"
#include "framework/application.h"
#include "main_loop.h"
#include "native/commands/call.h"
#include "native/commands/registry.h"
#include "native/purchase/purchases.h"
#include "native/shell/desktop.h"
#include "percentiles.h"
#include "platform/local_socket.h"
#include "protocol/frame.h"
#include "protocol/response.h"

namespace {

namespace fs = std::filesystem;
using namespace vantor;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 20;

using bench::pump_until;

// Answers every request on the data directory's socket with the player's
// Sparks catalogue, purchases allowed.
class SparksPeer {
public:
    explicit SparksPeer(const fs::path& dir) {
        sparks::Snapshot snapshot;
        snapshot.player_id = "p";
        snapshot.catalog = sparks::Catalog{};
        snapshot.catalog->can_purchase_sparks = true;
        answer_ = protocol::response_serialize(protocol::response::Sparks{.snapshot = snapshot});
        socket_ = *platform::local_socket_path(*desktop_dir::desktop_pipe_name(dir));
        listener_ = std::move(*platform::listen_owner_only(socket_, 16));
        thread_ = std::thread([this] { serve(); });
    }
    ~SparksPeer() {
        stop_ = true;
        thread_.join();
        listener_ = {};
        std::error_code ignored;
        fs::remove(socket_, ignored);
    }

private:
    void serve() {
        while (!stop_) {
            pollfd entry{listener_.get(), POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0) continue;
            const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            std::uint8_t length[4];
            if (::recv(fd, length, 4, MSG_WAITALL) == 4) {
                std::string body(protocol::decode_frame_length({length[0], length[1], length[2], length[3]}), '\0');
                ::recv(fd, body.data(), body.size(), MSG_WAITALL);
                const auto prefix = protocol::encode_frame_length(static_cast<std::uint32_t>(answer_.size()));
                [[maybe_unused]] auto a = ::write(fd, prefix.data(), prefix.size());
                [[maybe_unused]] auto b = ::write(fd, answer_.data(), answer_.size());
            }
            ::close(fd);
        }
    }

    std::string answer_;
    fs::path socket_;
    platform::UniqueFd listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

bool viewable(GtkWidget* widget) {
    GdkWindow* window = gtk_widget_get_window(widget);
    return window && gdk_window_is_viewable(window);
}

// One round of ours: the snapshot applied until the window is viewable;
// milliseconds.
std::optional<double> prompt_round(framework::Application& app, const fs::path& dir, int round) {
    game_checkout::Prompt prompt;
    prompt.id = "pr_bench_" + std::to_string(round);
    prompt.player_id = "p";
    prompt.game_pid = static_cast<std::uint32_t>(::getpid());
    const game_checkout::Snapshot snapshot{static_cast<std::uint64_t>(round), prompt};
    const ui::purchase::DataDir data_dir = [dir] { return platform::IoResult<fs::path>(dir); };

    const auto start = Clock::now();
    std::atomic<bool> applied{false};
    std::thread connection([&] {
        ui::purchase::on_checkout(app, data_dir, snapshot);
        applied = true;
    });
    auto* purchases = app.state<ui::purchase::Purchases>();
    std::uint64_t epoch = 0;
    framework::Window* window = nullptr;
    const bool built = pump_until(
        [&] {
            {
                std::lock_guard lock(purchases->mutex);
                if (purchases->window && purchases->window->prompt_id == prompt.id) epoch = purchases->window->epoch;
            }
            window = epoch ? app.window(ui::purchase::window_label(epoch)) : nullptr;
            return applied.load() && window;
        },
        30);
    connection.join();
    if (!built) return std::nullopt;
    // The page's own announcement, as soon as its script has run.
    std::optional<std::string> sent;
    const bool announced = pump_until(
        [&] {
            window->web_view().evaluate(
                "if (window.fixtureReady !== true) return false;"
                "await fixture.invoke('desktop_purchase_message', {message: {kind: 'ready'}});"
                "await fixture.invoke('desktop_purchase_message', {message: {kind: 'resize', height: 320}});"
                "return true;",
                [&](std::expected<std::string, std::string> r) { sent = r ? *r : "false"; });
            pump_until([&] { return sent.has_value(); }, 5);
            return std::exchange(sent, std::nullopt) == "true";
        },
        30);
    if (!announced) return std::nullopt;
    auto* widget = static_cast<GtkWidget*>(window->native_handle());
    if (!pump_until([&] { return viewable(widget); }, 30)) return std::nullopt;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::optional<double> anchor_round() {
    const auto start = Clock::now();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 446, 500);
    GtkWidget* view = webkit_web_view_new();
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
    gtk_widget_show_all(window);
    const bool shown = pump_until(
        [&] {
            const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
            return viewable(window) && uri && std::string_view(uri) == "about:blank" &&
                   !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view));
        },
        30);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    gtk_widget_destroy(window);
    if (!shown) return std::nullopt;
    return ms;
}

}  // namespace

int main() {
    auto created = framework::Application::create(ui::test::fixture_app_config());
    if (!created) {
        std::fprintf(stderr, "%s\n", created.error().c_str());
        return 1;
    }
    auto& app = **created;
    app.set_exit_handler([] { return true; });
    auto desktop = std::make_shared<ui::Desktop>();
    app.manage(desktop);
    auto purchases = std::make_shared<ui::purchase::Purchases>();
    app.manage(purchases);
    app.set_window_event_handler([&app](framework::Window& window, framework::WindowEvent event) {
        return ui::purchase::on_window_event(app, window, event) && event == framework::WindowEvent::close_requested;
    });
    auto commands = ui::commands::Context::program(app, *desktop);
    app.set_dispatcher([&](framework::Invocation& invocation) { return ui::commands::dispatch(commands, invocation); });

    auto dir = desktop_dir::default_desktop_dir();
    if (!dir) return 1;
    fs::create_directories(*dir);
    SparksPeer peer(*dir);
    {
        auth::Account account;
        account.status = auth::AccountStatus::signed_in;
        account.player = auth::account::Player{"p", "Player", "player"};
        std::lock_guard lock(purchases->mutex);
        (void)ui::purchase::set_player(*purchases, account);
    }

    std::vector<double> ours, anchor;
    // One warm round each: the first web process starts here.
    if (!prompt_round(app, *dir, 1) || !anchor_round()) {
        std::fprintf(stderr, "purchase_window_latency: a warm-up round did not show\n");
        return 1;
    }
    for (int round = 2; round <= kRounds + 1; ++round) {
        auto a = prompt_round(app, *dir, round);
        auto b = anchor_round();
        if (!a || !b) {
            std::fprintf(stderr, "purchase_window_latency: round %d did not show\n", round);
            return 1;
        }
        ours.push_back(*a);
        anchor.push_back(*b);
    }
    {
        std::optional<ui::purchase::PurchaseWindow> dropped;
        std::lock_guard lock(purchases->mutex);
        dropped = ui::purchase::reset(*purchases);
    }
    pump_until([] { return false; }, 0.5);

    const auto o = bench::percentiles(ours), n = bench::percentiles(anchor);
    std::printf("%d rounds each, milliseconds until the window is viewable\n", kRounds);
    std::printf("ours   snapshot to shown purchase window   p50 %8.2f  p90 %8.2f  mean %8.2f\n", o.p50, o.p90, o.mean);
    std::printf("anchor blank WebKitGTK window mapped       p50 %8.2f  p90 %8.2f  mean %8.2f\n", n.p50, n.p90, n.mean);
    std::printf("ratio ours / anchor: p50 %.2f, p90 %.2f, mean %.2f\n", o.p50 / n.p50, o.p90 / n.p90, o.mean / n.mean);
    return 0;
}
