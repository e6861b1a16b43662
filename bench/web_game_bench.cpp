// How long a web game takes to show its page, beside the least a WebKitGTK
// program can do with the same page, in the same run:
//  - ours: `desktop_play_web_game` from the main page -> bridge -> task ->
//    a daemon peer's launch -> main thread -> the game window, until its page
//    has loaded; then `desktop_stop_web_game`;
//  - the anchor: blank_webview.cpp's window and web view (a plain
//    WebKitWebView of the default context), loading the same address until
//    it has loaded; then destroyed.
// Both load an empty page of the stand-in's game pages (tests/platform/
// web_games.py) over loopback TLS, one new window per round, rounds
// interleaved. p50, p90 and mean of each, and ours / anchor.
//
// Run on a display (ui/tests/with-display.sh gives a virtual one):
//   ui/tests/with-display.sh build/debug/bench/web_game_latency

#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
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
#include "json/codec.h"
#include "main_loop.h"
#include "native/commands/call.h"
#include "native/commands/registry.h"
#include "native/shell/desktop.h"
#include "native/web_game/games.h"
#include "percentiles.h"
#include "platform/local_socket.h"
#include "protocol/frame.h"
#include "protocol/response.h"

namespace {

namespace fs = std::filesystem;
using namespace vantor;
using Clock = std::chrono::steady_clock;

// These are the measured rounds only; round 0 runs before them as the warm-up and its times are
// thrown away.
constexpr int kRounds = 30;

using bench::pump_until;

// Answers every `web_game` on the data directory's socket with a launch of
// the blank page under the asked game's path.
class LaunchPeer {
public:
    // The socket listens before the thread starts, so a client that connects once the constructor
    // has returned finds it, even if `serve` has not yet polled.
    LaunchPeer(const fs::path& dir, std::string origin) : origin_(std::move(origin)) {
        socket_ = *platform::local_socket_path(*desktop_dir::desktop_pipe_name(dir));
        listener_ = std::move(*platform::listen_owner_only(socket_, 16));
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: `serve` uses the listener until it sees `stop_`, so the thread is joined
    // before the descriptor closes, and the socket's name is removed last.
    ~LaunchPeer() {
        stop_ = true;
        thread_.join();
        listener_ = {};
        std::error_code ignored;
        fs::remove(socket_, ignored);
    }

private:
    // Serves one connection at a time: one framed request, one framed answer, then close. A client
    // that sends slowly holds up the next one.
    void serve() {
        while (!stop_) {
            pollfd entry{listener_.get(), POLLIN, 0};
            // The 20 ms limit only bounds how long the destructor waits for `stop_` to be seen. A
            // connection wakes the poll at once, so the limit adds nothing to a measured round.
            if (::poll(&entry, 1, 20) <= 0) continue;
            const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            std::uint8_t length[4];
            // MSG_WAITALL keeps a length that arrives in pieces from being taken as short. A
            // client that closes before sending four bytes gets no answer, only the close.
            if (::recv(fd, length, 4, MSG_WAITALL) == 4) {
                std::string body(protocol::decode_frame_length({length[0], length[1], length[2], length[3]}), '\0');
                ::recv(fd, body.data(), body.size(), MSG_WAITALL);
                auto value = json::parse_content(body);
                // Each lookup is made only if the one before it succeeded, so unreadable JSON, a
                // missing `command` and any command other than `web_game` all end with `fields`
                // null.
                const auto* fields = value ? value->find("command") : nullptr;
                fields = fields ? fields->find("web_game") : nullptr;
                std::string answer;
                if (fields) {
                    const auto game = fields->find("game_id")->as_string();
                    // The address must be the one `play_round` waits for, character by character:
                    // game "bench-3" gives origin + "/g/bench-3/blank". If the two differed, the
                    // round would run into its time limit although the page had loaded.
                    answer = protocol::response_serialize(
                        protocol::response::WebGame{.launch = {fields->find("player_id")->as_string(), game,
                                                               "Game " + game, origin_ + "/g/" + game + "/blank"}});
                } else {
                    answer = protocol::response_serialize(
                        protocol::rejected_answer(protocol::RejectedCode::invalid_request));
                }
                // The answer is framed as the request was: its length first, then that many bytes.
                const auto prefix = protocol::encode_frame_length(static_cast<std::uint32_t>(answer.size()));
                [[maybe_unused]] auto a = ::write(fd, prefix.data(), prefix.size());
                [[maybe_unused]] auto b = ::write(fd, answer.data(), answer.size());
            }
            ::close(fd);
        }
    }

    // Scheme, host and port with no slash at the end, because the paths added to it begin with
    // one.
    std::string origin_;
    fs::path socket_;
    platform::UniqueFd listener_;
    // Atomic because the destructor sets it on one thread while `serve` reads it on another.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Goes down through the first child of each container until it meets a web view, and gives null
// when that path ends without one; a view under a later sibling is not found. The web view test
// comes first because a WebKitWebView is itself a container.
WebKitWebView* web_view_of(GtkWidget* widget) {
    while (widget && !WEBKIT_IS_WEB_VIEW(widget)) {
        GList* children = GTK_IS_CONTAINER(widget) ? gtk_container_get_children(GTK_CONTAINER(widget)) : nullptr;
        widget = children ? GTK_WIDGET(children->data) : nullptr;
        // Frees the list's cells only; the widgets still belong to their container. An empty list
        // is null, which g_list_free accepts.
        g_list_free(children);
    }
    return widget ? WEBKIT_WEB_VIEW(widget) : nullptr;
}

// Both conditions are needed. A view that has not begun to load is also "not loading", so the
// address shows that this page was asked for, and the loading flag that it has ended.
bool loaded(WebKitWebView* view, const std::string& url) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri && url == uri && !webkit_web_view_is_loading(view);
}

// One round of ours: play, wait for the page, stop; milliseconds.
std::optional<double> play_round(framework::Application& app, framework::WebView& main, const std::string& origin,
                                 int round) {
    // A new id for each round gives a new address and a new key in `windows`, so a window left
    // from an earlier round cannot be taken for this one.
    const std::string game = "bench-" + std::to_string(round);
    const std::string url = origin + "/g/" + game + "/blank";
    // The clock starts before the script is handed to the main page, so the way through the page's
    // bridge is part of the time.
    const auto start = Clock::now();
    main.evaluate(
        "window.vantorNative.invoke('desktop_play_web_game', {playerId: 'p', gameId: '" + game + "'}); return true;",
        [](auto) {});
    std::string label;
    auto* games = app.state<ui::web_game::Games>();
    if (!pump_until(
            [&] {
                // The lock lasts for one check and is released when the predicate returns, so code
                // that needs `games->mutex` can run between checks.
                std::lock_guard lock(games->mutex);
                auto it = games->windows.find(game);
                if (it == games->windows.end()) return false;
                // Kept outside the predicate because the stop request must name the window. In the
                // failure message an empty label means that the game never got a window.
                label = it->second;
                auto* window = app.window(label);
                if (!window) return false;
                auto* view = web_view_of(GTK_WIDGET(window->native_handle()));
                return view && loaded(view, url);
            },
            30)) {
        std::fprintf(stderr, "web_game_latency: %s did not load (window %s)\n", url.c_str(), label.c_str());
        return std::nullopt;
    }
    // Read before the stop is sent, so closing the window is not counted.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    main.evaluate("window.vantorNative.invoke('desktop_stop_web_game', {playerId: 'p', gameId: '" + game +
                      "', windowId: '" + label + "'}); return true;",
                  [](auto) {});
    // The next round waits for this window to go, or its teardown would run inside the anchor's
    // time. The result is not checked: the page's time is already taken.
    pump_until([&] { return app.window(label) == nullptr; }, 10);
    return ms;
}

// One round of the anchor: blank_webview.cpp's window on the same page.
std::optional<double> anchor_round(const std::string& origin, int round) {
    // The "anchor-" prefix keeps this address apart from ours: round 3 loads "anchor-3" here and
    // "bench-3" there.
    const std::string url = origin + "/g/anchor-" + std::to_string(round) + "/blank";
    // Creating the window and the view counts, as it does in `play_round`.
    const auto start = Clock::now();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Blank WebKitGTK");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    gtk_widget_show_all(window);
    const bool done = pump_until([&] { return loaded(WEBKIT_WEB_VIEW(view), url); }, 30);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Destroying the window also destroys the view it contains. This happens after a timeout too,
    // before `done` is looked at, so a failed round leaves no window behind.
    gtk_widget_destroy(window);
    // The predicate is never true, so the loop runs for the full interval and handles what the
    // destroyed window left pending, outside the next round's time.
    pump_until([] { return false; }, 0.05);
    if (!done) return std::nullopt;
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
    app.manage(std::make_shared<ui::web_game::Games>());
    // The games' handler sees each event first. The result is true only for an event it did not
    // take on the window labelled "main"; for a game window it is false either way.
    app.set_window_event_handler([&app](framework::Window& window, framework::WindowEvent event) {
        return !ui::web_game::on_window_event(app, window, event) && window.label() == "main";
    });
    auto commands = ui::commands::Context::program(app, *desktop);
    app.set_dispatcher([&](framework::Invocation& invocation) { return ui::commands::dispatch(commands, invocation); });

    // The game pages over TLS, their certificate trusted by both contexts.
    char folder[] = "/tmp/web-game-bench-XXXXXX";
    // mkdtemp writes the final name into `folder` itself, which is why it is a writable array and
    // not a literal.
    if (!::mkdtemp(folder)) return 1;
    const std::string script = std::string(VANTOR_SOURCE_DIR) + "/tests/platform/web_games.py";
    gchar* argv[] = {const_cast<gchar*>("/usr/bin/python3"), const_cast<gchar*>(script.c_str()),
                     const_cast<gchar*>("--tls"), folder, nullptr};
    GPid pages = 0;
    gint input = -1, output = -1;
    // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib would reap the child itself, and the kill and
    // waitpid at the end could not rely on its pid.
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pages, &input,
                                  &output, nullptr, nullptr))
        return 1;
    // Web processes started later must not hold the pages' input open.
    ::fcntl(input, F_SETFD, FD_CLOEXEC);
    std::string line;
    // Blocks until the server prints its line, which is also the wait for it to start. If it exits
    // first, the read ends and the check below refuses the incomplete line.
    for (char c; ::read(output, &c, 1) == 1 && c != '\n';) line.push_back(c);
    // "ready <port> <certificate>"
    const auto space = line.find(' ', 6);
    if (!line.starts_with("ready ") || space == std::string::npos) return 1;
    const std::string origin = "https://127.0.0.1:" + line.substr(6, space - 6);
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(line.substr(space + 1).c_str(), nullptr);
    if (!certificate) return 1;

    std::fprintf(stderr, "web_game_latency: pages at %s\n", origin.c_str());
    auto dir = desktop_dir::default_desktop_dir();
    if (!dir) return 1;
    // The directory is made before the peer, which puts its socket under a name derived from it.
    fs::create_directories(*dir);
    LaunchPeer peer(*dir, origin);

    framework::WindowOptions options;
    options.view.label = "main";
    options.view.url = framework::Application::asset_url("index.html");
    auto window = app.create_window(std::move(options));
    if (!window) return 1;
    auto& main = (*window)->web_view();
    std::optional<std::string> ready;
    // The page is asked again and again until its script has set the flag; a failed evaluation
    // counts as "not yet".
    if (!pump_until(
            [&] {
                // `ready` lives outside the predicate, so an answer that comes after the inner
                // wait has given up still writes to a live variable, and the next check uses it.
                main.evaluate("return window.fixtureReady === true;",
                              [&](std::expected<std::string, std::string> r) { ready = r ? *r : "false"; });
                pump_until([&] { return ready.has_value(); }, 5);
                return std::exchange(ready, std::nullopt) == "true";
            },
            60))
        return 1;
    // The exception belongs to one context and one host, so it is made twice: for the main
    // window's context and for the default one that the anchor uses. Both must be in place before
    // the warm-up loads its pages.
    webkit_web_context_allow_tls_certificate_for_host(
        webkit_web_view_get_context(web_view_of(GTK_WIDGET((*window)->native_handle()))), certificate, "127.0.0.1");
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_context_get_default(), certificate, "127.0.0.1");
    std::fprintf(stderr, "web_game_latency: main page ready\n");
    auth::Account account;
    account.revision = 1;
    account.status = auth::AccountStatus::signed_in;
    // The id "p" is the `playerId` that `play_round` sends with its commands.
    account.player = auth::account::Player{"p", "Player", "player"};
    ui::web_game::on_account(app, account);

    std::vector<double> ours, anchor;
    // One warm round each: the first web process of each context starts here.
    if (!play_round(app, main, origin, 0) || !anchor_round(origin, 0)) {
        std::fprintf(stderr, "web_game_latency: a warm-up round did not load\n");
        return 1;
    }
    // One failed round ends the whole run, so both lists hold `kRounds` times and no percentile is
    // taken over a partial set.
    for (int round = 1; round <= kRounds; ++round) {
        auto a = play_round(app, main, origin, round);
        auto b = anchor_round(origin, round);
        if (!a || !b) {
            std::fprintf(stderr, "web_game_latency: round %d did not load\n", round);
            return 1;
        }
        ours.push_back(*a);
        anchor.push_back(*b);
    }
    ::close(input);
    ::kill(pages, SIGTERM);
    ::waitpid(pages, nullptr, 0);
    g_object_unref(certificate);
    // Removed only after waitpid, when the pages' process can no longer be using the folder.
    fs::remove_all(folder);

    const auto o = bench::percentiles(ours), n = bench::percentiles(anchor);
    std::printf("%d rounds each, milliseconds from the ask to the page loaded\n", kRounds);
    std::printf("ours   desktop_play_web_game to page load   p50 %8.2f  p90 %8.2f  mean %8.2f\n", o.p50, o.p90, o.mean);
    std::printf("anchor blank WebKitGTK window, same page     p50 %8.2f  p90 %8.2f  mean %8.2f\n", n.p50, n.p90,
                n.mean);
    // These are ratios of the two summaries, not a summary of each round's ratio. Above 1 ours is
    // slower: 120 ms against 100 ms prints 1.20.
    std::printf("ratio ours / anchor: p50 %.2f, p90 %.2f, mean %.2f\n", o.p50 / n.p50, o.p90 / n.p90, o.mean / n.mean);
    return 0;
}
