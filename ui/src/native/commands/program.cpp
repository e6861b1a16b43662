// The commands the program answers itself: the daemon connection, quitting,
// the window's theme and full screen, website destinations, links,
// diagnostics, error reports and analytics.

#include <fstream>

#include "crash/crash.h"
#include "crash/event.h"
#include "diagnostics/diagnostics_log.h"
#include "diagnostics/log.h"
#include "framework/dialogs.h"
#include "native/analytics/analytics.h"
#include "native/commands/bodies.h"
#include "native/commands/call.h"
#include "native/commands/theme.h"
#include "native/links/links.h"
#include "native/quit/quit.h"
#include "native/shell/desktop.h"
#include "native/startup/commands.h"

namespace vantor::ui::commands::bodies {

namespace {
constexpr std::string_view kCrashTarget = "vantor_desktop_ui::native::crash";
}

// Nothing is answered here on success: the responder goes to connect_page together with the status
// channel.
void connect(Call& call) {
    std::optional<framework::Channel> channel;
    if (!read_channel(call, "onStatus", channel)) return;
    connect_page(*call.context.app, *call.context.desktop, *channel, call.invocation.responder);
}

void quit(Call& call) {
    quit_sequence(*call.context.app);
    call.resolve(nullptr);
}

void quit_shown(Call& call) {
    auto& desktop = *call.context.desktop;
    // Raised to the requests made so far, never lowered.
    const std::uint64_t requested = desktop.quit_requested.load();
    std::uint64_t shown = desktop.quit_shown.load();
    // A failed exchange reloads `shown`, so the condition is tested again against the current
    // value. With 3 requested and 1 shown, 3 is stored; if another call has put 4 there meanwhile,
    // the loop ends and 4 stays.
    while (shown < requested && !desktop.quit_shown.compare_exchange_weak(shown, requested)) {
    }
    call.resolve(nullptr);
}

void set_theme(Call& call) {
    std::optional<std::string> theme;
    json::Value background;
    if (!read(call, "theme", theme) || !read_any(call, "background", background)) return;
    // The colour is checked before the window is touched, so a bad background leaves the theme
    // unchanged too.
    auto colour = read_colour(background);
    if (!colour) return call.fail(argument_error(call.name, "background", colour.error()));
    auto* window = call.window();
    if (!window) return call.fail("Window closed");
    // Three cases reach the window: true for dark, false for a named theme that is not dark, and
    // no value when the page named none.
    window->set_theme(theme ? std::optional<bool>(is_dark_theme(*theme)) : std::nullopt);
    window->set_background(*colour);
    call.resolve(nullptr);
}

void toggle_fullscreen(Call& call) {
    auto* window = call.window();
    if (!window) return call.fail("Window closed");
    // The new state is the opposite of what the window reports now, so no separate flag can drift
    // from it.
    window->set_fullscreen(!window->is_fullscreen());
    call.resolve(nullptr);
}

void open_website(Call& call) {
    json::Value destination;
    if (!read_any(call, "destination", destination)) return;
    auto opened = open_destination(destination, call.context.open_url);
    if (!opened) return call.fail_value(opened.error());
    call.resolve(nullptr);
}

void game_link(Call& call) {
    std::string game;
    if (!read(call, "game", game)) return;
    auto url = game_link_url(game);
    if (!url) return call.fail(url.error());
    call.resolve(json::Value(std::move(*url)));
}

void take_link(Call& call) {
    auto link = take_pending_link(*call.context.desktop);
    // Having no pending link is a normal answer, null, and not a failure.
    if (!link) return call.resolve(nullptr);
    call.answer(to_value(*link));
}

// Without the analytics state (not registered yet) events are dropped and
// the choice reads as neither eligible nor shared.
void analytics(Call& call) {
    std::string event;
    json::Value properties;
    if (!read(call, "event", event) || !read_object(call, "properties", properties)) return;
    if (auto* handle = call.context.app->state<analytics::AnalyticsHandle>()) {
        ::vantor::analytics::Properties members;
        // Values are moved out, so `properties` must not be read afterwards. Should a key repeat,
        // the last value wins: 1 and then 2 under one key leaves 2.
        for (auto& member : properties.as_object()) members.insert_or_assign(member.key, std::move(member.value));
        analytics::log_analytics_rejected(*handle, event, std::move(members));
    }
    call.resolve(nullptr);
}

void analytics_preference(Call& call) {
    std::optional<bool> share;
    if (!read(call, "share", share)) return;
    ::vantor::analytics::Preference preference;
    // One command serves both reading and changing the choice: `share` is handed over as an
    // optional, and the answer is the preference that results.
    if (auto* handle = call.context.app->state<analytics::AnalyticsHandle>())
        preference = analytics::analytics_preference(*handle, share);
    call.resolve(json::Value(
        json::Object{{"eligible", json::Value(preference.eligible)}, {"share", json::Value(preference.share)}}));
}

void report_error(Call& call) {
    std::string envelope;
    if (!read(call, "envelope", envelope)) return;
    // A rejected report is only logged with its reason; the page still gets success, as it does
    // for an accepted one.
    if (auto reported = crash::report_web_envelope(envelope); !reported)
        diagnostics::warn(kCrashTarget, "crash_report_rejected",
                          {diagnostics::field("reason", crash::web_report_error_name(reported.error()))});
    call.resolve(nullptr);
}

void open_diagnostics(Call& call) {
    constexpr std::string_view kFailed = "Could not open the diagnostics folder";
    auto dir = call.context.data_dir();
    if (!dir) return call.fail(kNoDirectory);
    const auto folder = diagnostics::diagnostics_dir(*dir);
    std::error_code error;
    // A folder that already exists is not an error here. The error_code overloads report failures
    // without throwing, and the second check makes sure that the path really is a directory before
    // it is opened.
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) return call.fail(kFailed);
    if (!call.context.open_folder(folder)) return call.fail(kFailed);
    call.resolve(nullptr);
}

void export_diagnostics(Call& call) {
    auto dir = call.context.data_dir();
    if (!dir) return call.fail(kNoDirectory);
    auto* app = call.context.app;
    // The dialog lives on the main thread; its wait belongs to the blocking pool.
    auto chosen = blocking<std::optional<std::optional<std::filesystem::path>>>(call, [app] {
        // A promise can't be copied, so the posted task and the dialog's callback share it through
        // a pointer, which also keeps it alive until the callback has set the path.
        auto answer = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
        auto result = answer->get_future();
        app->post([app, answer] {
            framework::SaveFileOptions options;
            options.title = "Export Vantor Games diagnostics";
            options.file_name = "vantor-games-diagnostics.txt";
            options.filters = {{"Text", {"txt"}}};
            options.parent = app->window("main");
            framework::Dialogs::save_file(
                std::move(options), [answer](std::optional<std::filesystem::path> path) { answer->set_value(path); });
        });
        return std::optional(result.get());
    });
    if (!chosen) return call.fail("Could not open the save dialog");
    // Cancelling is answered with false and a finished export with true; only real problems fail
    // the call.
    if (!*chosen) return call.resolve(json::Value(false));
    const auto path = **chosen;
    if (!path.is_absolute()) return call.fail("Choose a local file");
    // Writing the file is also sent through `blocking`. The directory and path are captured by
    // value, so the task relies on no local of this function.
    const bool written =
        blocking<bool>(call, [dir = *dir, path] { return diagnostics::export_diagnostics(dir, path).has_value(); });
    if (!written) return call.fail("Could not export diagnostics");
    call.resolve(json::Value(true));
}

}  // namespace vantor::ui::commands::bodies
