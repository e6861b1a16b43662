// How long a page waits for the program's commands, beside the console
// tool on the same daemon socket in the same run:
//  - an inline command (desktop_quit_shown): page -> bridge -> dispatcher -> page;
//  - a forwarded command (desktop_install, which the daemon answers at once
//    today): page -> bridge -> task -> daemon socket -> page;
//  - the anchor: `vantor-desktop-control status` on the same socket, a whole
//    process per exchange, as a user or script would run it.
// p50 and p99 of each, and forwarded / anchor from the medians.
//
// Run on a display (ui/tests/with-display.sh gives a virtual one):
//   ui/tests/with-display.sh build/debug/bench/commands_latency
//       build/debug/daemon/vantor-desktop-daemon build/debug/daemon/vantor-desktop-control
// (one line).

#include <fcntl.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop_dir/desktop_dir.h"
#include "fixture_app.h"
#include "framework/application.h"
#include "json/value.h"
#include "main_loop.h"
#include "native/commands/call.h"
#include "native/commands/registry.h"
#include "native/daemon_link/daemon_process.h"
#include "native/shell/desktop.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace vantor;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 400;

using bench::pump_until;

std::optional<std::string> eval(framework::WebView& view, const std::string& body, double seconds = 120) {
    std::optional<std::expected<std::string, std::string>> result;
    view.evaluate(body, [&](std::expected<std::string, std::string> r) { result = std::move(r); });
    if (!pump_until([&] { return result.has_value(); }, seconds) || !*result) return std::nullopt;
    return **result;
}

struct Figures {
    double p50 = 0, p99 = 0, mean = 0;
};

// The page's timings end with the whole loop's: its clock ticks in whole
// milliseconds, so the mean comes from the loop.
Figures figures(std::vector<double> ms, bool loop_total) {
    double mean = 0;
    if (loop_total) {
        mean = ms.back() / (ms.size() - 1);
        ms.pop_back();
    } else {
        for (double m : ms) mean += m / ms.size();
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    return {at(0.50), at(0.99), mean};
}

// Times measured in the page, one command after another, in milliseconds.
std::optional<std::vector<double>> page_timings(framework::WebView& view, const std::string& name,
                                                const std::string& args) {
    auto text = eval(
        view,
        "const out = []; const begin = performance.now(); for (let i = 0; i < " + std::to_string(kRounds) +
            "; i++) { const t = performance.now(); try { await window.vantorNative.invoke('" + name + "', " + args +
            "); } catch (e) {} out.push(performance.now() - t); } out.push(performance.now() - begin); return out;");
    if (!text) return std::nullopt;
    auto value = json::parse_content(*text);
    if (!value || value->kind() != json::Kind::array) return std::nullopt;
    std::vector<double> out;
    for (const auto& item : value->as_array()) out.push_back(std::stod(item.as_number().text));
    return out;
}

// One run of the console tool; its exit status.
int control_status(const std::string& control, const fs::path& dir) {
    const std::string data_dir = dir.string();
    const char* argv[] = {control.c_str(), "status", "--data-dir", data_dir.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, control.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

std::vector<double> control_timings(const std::string& control, const fs::path& dir) {
    std::vector<double> out;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = Clock::now();
        if (control_status(control, dir) != 0) return {};
        out.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: commands_latency DAEMON CONTROL\n");
        return 2;
    }
    auto created = framework::Application::create(ui::test::fixture_app_config());
    if (!created) {
        std::fprintf(stderr, "%s\n", created.error().c_str());
        return 1;
    }
    auto& app = **created;
    app.set_exit_handler([] { return true; });
    auto desktop = std::make_shared<ui::Desktop>();
    app.manage(desktop);
    auto commands = ui::commands::Context::program(app, *desktop);
    app.set_dispatcher([&](framework::Invocation& invocation) { return ui::commands::dispatch(commands, invocation); });

    auto dir = desktop_dir::default_desktop_dir();
    if (!dir) return 1;
    fs::create_directories(*dir);
    auto daemon = ui::DaemonProcess::start(argv[1], *dir);
    if (!daemon) return 1;
    // Ready once the console tool gets its answer.
    for (int i = 0; i < 100 && control_status(argv[2], *dir) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    framework::WindowOptions options;
    options.view.label = "main";
    options.view.url = framework::Application::asset_url("index.html");
    auto window = app.create_window(std::move(options));
    if (!window) return 1;
    auto& view = (*window)->web_view();
    if (!pump_until([&] { return eval(view, "return window.fixtureReady === true;", 5) == "true"; }, 60)) return 1;

    // Warm both paths once before measuring.
    (void)page_timings(view, "desktop_quit_shown", "{}");
    auto inline_ms = page_timings(view, "desktop_quit_shown", "{}");
    auto forwarded_ms = page_timings(view, "desktop_install", "{gameId: 'g', title: 'T'}");
    auto control_ms = control_timings(argv[2], *dir);
    ui::stop_daemon_and_wait(std::move(*daemon), std::chrono::seconds(10));
    if (!inline_ms || !forwarded_ms || control_ms.empty()) return 1;

    const auto a = figures(*inline_ms, true), f = figures(*forwarded_ms, true), c = figures(control_ms, false);
    std::printf("%d rounds each, milliseconds (the page's clock ticks in whole ms)\n", kRounds);
    std::printf("inline    desktop_quit_shown             p50 %7.3f  p99 %7.3f  mean %7.3f\n", a.p50, a.p99, a.mean);
    std::printf("forwarded desktop_install (daemon)       p50 %7.3f  p99 %7.3f  mean %7.3f\n", f.p50, f.p99, f.mean);
    std::printf("anchor    vantor-desktop-control status  p50 %7.3f  p99 %7.3f  mean %7.3f\n", c.p50, c.p99, c.mean);
    std::printf("ratio forwarded / anchor: p50 %.2f, p99 %.2f, mean %.2f\n", f.p50 / c.p50, f.p99 / c.p99,
                f.mean / c.mean);
    std::printf("ratio inline / anchor: p50 %.2f, p99 %.2f, mean %.2f\n", a.p50 / c.p50, a.p99 / c.p99,
                a.mean / c.mean);
    return 0;
}
