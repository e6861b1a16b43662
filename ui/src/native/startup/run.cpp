#include "native/startup/run.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "crash/crash.h"
#include "desktop_dir/desktop_dir.h"
#include "diagnostics/diagnostics_log.h"
#include "diagnostics/log.h"
#include "environment/build.h"
#include "environment/environment.h"
#include "framework/application.h"
#include "framework/autostart.h"
#include "framework/display_environment.h"
#include "framework/single_instance.h"
#include "framework/tray.h"
#include "json/codec.h"
#include "native/analytics/startup.h"
#include "native/app_context.h"
#include "native/commands/call.h"
#include "native/commands/registry.h"
#include "native/crash_watch/crash_watch.h"
#include "native/daemon_link/daemon_link.h"
#include "native/embedded_assets.h"
#include "native/integration/integration.h"
#include "native/links/handler.h"
#include "native/links/links.h"
#include "native/main_page/not_responding.h"
#include "native/quit/quit.h"
#include "native/runtime/runtime.h"
#include "native/shell/desktop.h"
#include "native/startup/states.h"
#include "native/test_build/web_hosts.h"
#include "native/update/feed.h"
#include "native/update/flag.h"
#include "native/update/install.h"
#include "native/update/restart.h"
#include "platform/hang_up.h"

namespace vantor::ui {

namespace {

constexpr std::string_view kTarget = "vantor_desktop_ui::native";
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// Builds the context on a thread with an 8 MiB stack and waits for it.
std::unique_ptr<AppContext> build_context() {
    struct Job {
        std::unique_ptr<AppContext> context;
    } job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextStack);
    pthread_t thread;
    const int failed = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            static_cast<Job*>(argument)->context = std::make_unique<AppContext>(app_context(embedded_assets()));
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        std::fprintf(stderr, "vantor-desktop-ui: unable to create thread with 8MiB stack\n");
        std::exit(1);
    }
    pthread_join(thread, nullptr);
    return std::move(job.context);
}

// What the login entry starts: from an install, its launcher, which an
// update leaves in place.
std::filesystem::path entry_executable() {
    std::error_code error;
    return update::entry_program(std::filesystem::read_symlink("/proc/self/exe", error), update::user_launcher());
}

// The tray needs an image file: the window icon drawn into the runtime folder.
std::optional<std::filesystem::path> tray_icon_file(const AppContext& context) {
    if (!context.default_window_icon || context.default_window_icon->width == 0) return std::nullopt;
    const auto& icon = *context.default_window_icon;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                 int(icon.height), int(icon.width * 4), nullptr, nullptr);
    if (!pixbuf) return std::nullopt;
    const auto path = std::filesystem::path(g_get_user_runtime_dir()) / "vantor-desktop-tray.png";
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    if (!saved) return std::nullopt;
    return path;
}

struct Program {
    std::unique_ptr<AppContext> context;
    std::unique_ptr<framework::Application> app;
    std::shared_ptr<Desktop> desktop;
    std::unique_ptr<framework::SingleInstance> instance;
    std::unique_ptr<framework::TrayIcon> tray;
    std::vector<std::string> args;
};

void tray_menu_handler(framework::Application& app, const std::string& id) {
    if (id == "show-vantor")
        show_main_window(app);
    else if (id == "quit-vantor")
        request_quit(app);
}

// A tray failure leaves the program without its icon rather than without
// its window: many desktops here have no status-notifier host, and then
// the window is never hidden.
void build_tray(Program& program) {
    framework::Autostart autostart(
        {std::string(kLoginEntryName), entry_executable(), {"--background"}, std::string(kLoginEntryFile)});
    // Only an entry of its own: the player turned it on in another install's
    // program when it starts that one.
    auto enabled = autostart.is_enabled();
    auto own = enabled && *enabled ? autostart.is_own() : std::expected<bool, std::string>(false);
    if (own && *own) {
        if (auto refreshed = autostart.enable(); !refreshed)
            diagnostics::warn(kTarget, "login_startup_refresh_failed",
                              {diagnostics::error_field("error", refreshed.error())});
    }
    auto icon = tray_icon_file(*program.context);
    if (!icon) {
        diagnostics::warn(kTarget, "tray_unavailable",
                          {diagnostics::error_field("error", "asset not found: Vantor tray icon")});
        tray_shown_changed(*program.app, *program.desktop, false);
        return;
    }
    auto* app = program.app.get();
    auto* desktop = program.desktop.get();
    auto tray = framework::TrayIcon::create(
        {"vantor-menu-bar",
         *icon,
         "Vantor Games",
         {{"show-vantor", "Open Vantor Games", true}, {"quit-vantor", "Quit Vantor Games", true}},
         "show-vantor"},
        [app](const std::string& id) { tray_menu_handler(*app, id); },
        [app, desktop](bool shown) { tray_shown_changed(*app, *desktop, shown); });
    if (!tray) {
        diagnostics::warn(kTarget, "tray_unavailable", {diagnostics::error_field("error", tray.error())});
        tray_shown_changed(*program.app, *program.desktop, false);
        return;
    }
    program.tray = std::move(*tray);
}

std::expected<void, std::string> setup_hook(Program& program) {
    auto& app = *program.app;
    bool visible = true;
    for (std::size_t i = 1; i < program.args.size(); ++i)
        if (program.args[i] == "--background") visible = false;
    // A restart into a new version shows the window whatever the arguments.
    if (auto dir = update::app_data_dir(); dir && update::take_show_after_update(*dir)) visible = true;

    framework::WindowOptions options;
    options.view.label = "main";
    options.view.url = framework::Application::asset_url("index.html");
    options.view.navigation = [](std::string_view url) { return framework::Application::is_own_origin(url); };
    options.title = "Vantor Games";
    options.width = 1180;
    options.height = 800;
    options.min_width = 760;
    options.min_height = 560;
    options.visible = visible;
    options.decorations = false;
    if (auto window = app.create_window(std::move(options)); !window) return std::unexpected(window.error());

    build_tray(program);

    std::error_code error;
    set_up_link_handler(std::filesystem::read_symlink("/proc/self/exe", error),
                        environment::deep_link_scheme(environment::kBuildEnvironment));

    handle_link_args(app, *program.desktop, program.args);
    analytics::start_analytics(app, program.args);
    update::start_update_checks(app);
    return {};
}

// Off the main thread: the sequence may wait for a connect that holds the
// daemon's record.
gboolean on_quit_signal(gpointer data) {
    runtime::spawn_blocking([app = static_cast<framework::Application*>(data)] { quit_sequence(*app); });
    return G_SOURCE_CONTINUE;
}

// The page's processes take the same hang-up: their end is no crash.
gboolean on_hang_up(gpointer data) {
    note_hang_up();
    return on_quit_signal(data);
}

}  // namespace

int run(int argc, char** argv) {
    // As the program was started, before anything of ours sets a handler.
    const bool hang_up_kept_ignored = platform::hang_up_ignored();
    auto reports = crash::init_error_reports("app");
    if (auto dir = desktop_dir::default_desktop_dir()) diagnostics::log_diagnostics_started(*dir, "app");

    Program program;
    program.args.assign(argv, argv + argc);

    // One program per user: a later start hands its arguments over and ends.
    std::error_code cwd_error;
    framework::InstanceArguments own{program.args, std::filesystem::current_path(cwd_error).string()};
    Program* self = &program;
    auto instance = framework::SingleInstance::acquire(kIdentifier, own, [self](const auto& later) {
        if (!self->app) return;
        show_main_window(*self->app);
        handle_link_args(*self->app, *self->desktop, later.args);
        // Nothing in a window whose page cannot come back answers: the start
        // brings forward the dialog that lets the player leave.
        // After the window's own showing, posted above, so that it ends in front.
        if (self->desktop && self->desktop->main_page.phase() == PagePhase::lost)
            self->app->post([app = self->app.get()] { bring_not_responding_forward(*app); });
    });
    if (instance && std::holds_alternative<framework::SingleInstance::HandedOver>(*instance)) return 0;
    if (instance) program.instance = std::move(std::get<0>(*instance));

    program.context = build_context();
    runtime::start();
    const auto& identity = program.context->configuration.identity;
    framework::AppConfig config{
        {identity.product_name, identity.version, identity.identifier},
        &program.context->assets,
        program.context->configuration.security.policy,
        &program.context->authority.table,
        std::ranges::find(program.args, std::string_view("--automation")) != program.args.end()};
#if defined(VANTOR_PLATFORM_OVERRIDE)
    config.test_web_hosts = web_hosts::test_web_hosts();
#endif
    for (const auto& icon : program.context->window_icons)
        config.window_icons.push_back({icon.rgba, int(icon.width), int(icon.height)});
    auto app = framework::Application::create(std::move(config));
    if (!app) {
        std::fprintf(stderr, "vantor-desktop-ui: %s\n", app.error().c_str());
        return 1;
    }
    program.app = std::move(*app);
    auto& application = *program.app;
    // Before anything of ours starts (the helper, the window): a SIGTERM from
    // then on, the session's or the uninstall's, takes the quit sequence
    // once the loop runs rather than ending the program where it stands; so
    // does the SIGHUP of a log-out or of a closed terminal, unless the
    // program was started with it ignored (nohup): then it lives on, and so
    // does its daemon, which inherits the ignore.
    g_unix_signal_add(SIGTERM, on_quit_signal, &application);
    g_unix_signal_add(SIGINT, on_quit_signal, &application);
    if (!hang_up_kept_ignored) g_unix_signal_add(SIGHUP, on_hang_up, &application);
    watch_terminal_hang_up();
    program.desktop = register_states(application);
    auto* desktop = program.desktop.get();
    runtime::spawn_blocking([desktop] { start_daemon_early(*desktop); });

    application.set_window_event_handler(
        [&application, desktop](framework::Window& window, framework::WindowEvent event) {
            return window_event(application, *desktop, window, event);
        });
    application.set_exit_handler([&application, desktop] {
        if (desktop->quitting) return false;
        request_quit(application);
        return true;
    });
    application.set_process_failure_handler([](framework::WebView& view, std::string_view kind) {
        if (view.label() != "main") return;
        if (failed_by_hang_up(kind)) return;
        // A failure whose kind cannot be read is not reported.
        if (auto known = process_failure_kind(kind)) crash::report_webview_failure(process_failure_name(known));
    });
    application.set_page_handler([&application, desktop](framework::WebView& view, framework::PageEvent event) {
        if (view.label() == "main") main_page_event(application, *desktop, event);
    });
    // The page's commands.
    static commands::Context command_context = commands::Context::program(application, *desktop);
    application.set_dispatcher(
        [](framework::Invocation& invocation) { return commands::dispatch(command_context, invocation); });

    if (auto setup = setup_hook(program); !setup) {
        std::fprintf(stderr, "vantor-desktop-ui: %s\n", setup.error().c_str());
        // The early daemon start may still be at work on the pool: no
        // destructors; the daemon stops when its input closes with us.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    application.run();

    // The loop ended through the quit sequence: let no worker outlive it.
    if (reports) crash::flush_reports(crash::kShutdownTimeout);
    std::fflush(nullptr);
    // A restart into a new version: the same arguments, the same process.
    if (auto next = update::take_relaunch()) {
        // The new version sets its own display settings again.
        std::vector<std::string> environment = framework::child_environment();
        ::execve(next->c_str(), argv, framework::environment_array(environment).data());
        diagnostics::error(kTarget, "update_relaunch_failed",
                           {diagnostics::field("error", std::string_view(std::strerror(errno)))});
    }
    std::_Exit(0);
}

}  // namespace vantor::ui
