// The library and mod commands and the preferences: the daemon owns the
// library, so each change is one library request and the new state comes
// back on the status channel.

#include "native/commands/library.h"

#include "client/exchange.h"
#include "framework/autostart.h"
#include "framework/dialogs.h"
#include "native/analytics/analytics.h"
#include "native/commands/bodies.h"
#include "native/commands/call.h"
#include "native/shell/desktop.h"

namespace vantor::ui::commands {

namespace cmd = protocol::command;
namespace rs = protocol::response;

std::optional<library::Problem> library_request(const Context& context, const protocol::Command& command) {
    auto dir = context.data_dir();
    if (!dir) return library::Problem::storage_unavailable;
    auto outcome = daemon_exchange(command, *dir);
    // The response is tested for its state alone. A failed exchange and an unexpected state both
    // fall through to the last return, so callers cannot tell them apart.
    if (outcome && std::holds_alternative<rs::Library>(*outcome)) return std::nullopt;
    if (outcome) {
        if (auto* rejected = std::get_if<rs::InstallRejected>(&*outcome)) return rejected->problem;
    }
    return library::Problem::delivery_unavailable;
}

namespace {

std::string code_of(library::Problem problem) {
    auto text = json::to_json(problem);
    // Drops the quotes around the JSON string: "storage_unavailable" is 21 characters with them,
    // so substr(1, 19) leaves the bare code.
    return text.substr(1, text.size() - 2);
}

// The analytics state, when the program registered it.
analytics::AnalyticsHandle* analytics_of(const Call& call) {
    return call.context.app != nullptr ? call.context.app->state<analytics::AnalyticsHandle>() : nullptr;
}

// Success answers null, a problem its code.
void answer(const Call& call, std::optional<library::Problem> problem) {
    if (problem) return call.fail(code_of(*problem));
    call.resolve(nullptr);
}

}  // namespace

namespace bodies {

void install(Call& call) {
    cmd::Install command;
    if (!read(call, "gameId", command.game_id) || !read(call, "title", command.title) ||
        !read(call, "artwork", command.artwork))
        return;
    // Noted before the exchange, so a request the daemon refuses is noted too. Without registered
    // analytics the step is skipped and the install goes on.
    if (auto* handle = analytics_of(call)) analytics::analytics_note_install_request(*handle, command.game_id);
    answer(call, library_request(call.context, command));
}

void download(Call& call) {
    cmd::Download command;
    if (!read(call, "gameId", command.game_id) || !read(call, "action", command.action)) return;
    auto action = json::to_json(command.action);
    action = action.substr(1, action.size() - 2);
    auto* handle = analytics_of(call);
    if (handle) analytics::analytics_note_download_request(*handle, command.game_id, action);
    auto problem = library_request(call.context, command);
    // Two notes with different meanings: the one above is made for every request, this one only
    // once the daemon has accepted it. `problem` must therefore be known before this line.
    if (handle && !problem) analytics::analytics_note_download_action(*handle, command.game_id, action);
    answer(call, problem);
}

void manage_library(Call& call) {
    cmd::LibraryManage command;
    if (!read(call, "action", command.action)) return;
    // The move has its own command, with the folder picker.
    if (std::holds_alternative<library::management::MoveLibrary>(command.action))
        return call.fail(code_of(library::Problem::invalid_release));
    answer(call, library_request(call.context, command));
}

void move_library(Call& call) {
    auto* app = call.context.app;
    // Three threads take part: this one waits for a blocking-pool task, which posts the picker to
    // the main thread and waits for its callback. Run on the main thread, this command would block
    // the very loop that has to open the picker.
    auto chosen = blocking<std::optional<std::filesystem::path>>(call, [app] {
        // Shared because `std::function` needs a copyable callable and a promise can only be
        // moved; the copies also keep it alive until the callback has run.
        auto answer = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
        auto result = answer->get_future();
        app->post([app, answer] {
            framework::Dialogs::pick_folder(
                {"Move Vantor games to…", app->window("main")},
                [answer](std::optional<std::filesystem::path> path) { answer->set_value(std::move(path)); });
        });
        return result.get();
    });
    // No chosen folder is not an error: the page gets null, as after an accepted move, and nothing
    // is sent to the daemon.
    if (!chosen) return call.resolve(nullptr);
    if (!chosen->is_absolute()) return call.fail("Choose a local folder");
    auto problem = library_request(call.context, cmd::LibraryManage{library::management::MoveLibrary{*chosen}});
    if (!problem) return call.resolve(nullptr);
    switch (*problem) {
    case library::Problem::busy: return call.fail("Stop games and pause downloads before moving the library.");
    case library::Problem::sign_in_required: return call.fail("Sign in to move your library.");
    // Also takes the problems made on this side, such as a missing data directory or a failed
    // exchange.
    default:
        return call.fail("Could not move the library. The previous copy is retained until the new copy is verified.");
    }
}

void mod(Call& call) {
    cmd::Mod command;
    if (!read(call, "action", command.action)) return;
    auto dir = call.context.data_dir();
    if (!dir) return call.fail(kNoDirectory);
    auto outcome = daemon_exchange(command, *dir);
    if (outcome) {
        if (auto* state = std::get_if<rs::Mod>(&*outcome)) return call.answer(to_value(state->snapshot));
        // A rejected mod action brings its own message, which goes to the page unchanged, where
        // the library commands answer with a problem code.
        if (auto* rejected = std::get_if<rs::ModRejected>(&*outcome)) return call.fail(rejected->message);
    }
    call.fail("Quillrock could not be reached. Try again.");
}

void preferences(Call& call) {
    // Optional, so a call without `changes` only reads the settings and reports them.
    std::optional<Changes> changes;
    if (!read(call, "changes", changes)) return;
    auto dir = call.context.data_dir();
    if (!dir) return call.fail(kNoDirectory);

    // One answer of the watch, whose connection closes at once.
    auto read_preferences = [&]() -> std::optional<library::Preferences> {
        auto watched = client::quick_request(cmd::LibraryWatch{}, *dir);
        const auto* library = watched ? std::get_if<rs::Library>(&watched->response) : nullptr;
        if (!library) return std::nullopt;
        // Returned by value: `library` points into `watched`, which ends with this lambda.
        return library->library.preferences;
    };
    // Read before anything is changed, so a daemon that cannot be reached fails the call with the
    // login entry untouched.
    auto read_back = read_preferences();
    if (!read_back) return call.fail("Could not read desktop settings");
    library::Preferences kept = *read_back;

    framework::Autostart autostart(
        {call.context.autostart_name, call.context.autostart_program, {"--background"}, call.context.autostart_file});
    // Presence is tested here and the value below: `openAtLogin` false enters the branch and
    // disables the entry, while an absent one skips it. This step comes first and is not undone if
    // saving the notifications fails later.
    if (changes && changes->open_at_login) {
        auto changed = *changes->open_at_login ? autostart.enable() : autostart.disable();
        if (!changed) return call.fail("Could not change login startup");
    }
    if (changes && changes->notifications) {
        // The desktop's notification service asks no permission: granted.
        library::Preferences saved = kept;
        // The request carries the whole preferences record, so it starts from what the daemon
        // reported and changes one member; a fresh record would reset the others.
        saved.notifications = *changes->notifications;
        auto problem = library_request(call.context, cmd::LibraryManage{library::management::Preferences{saved}});
        if (problem) return call.fail("Could not save notification preference");
        // Taken over only after the daemon accepted it, so the answer below can report the new
        // value without a second read.
        kept = saved;
    }
    // Asked again after a possible change, so the page is told the entry's actual state and not
    // the value it requested.
    auto enabled = autostart.is_enabled();
    if (!enabled) return call.fail("Could not read login startup");
    // Where the program stays once its window is closed, for the page's
    // words about it: behind the tray icon, or minimised without one.
    const bool tray = call.context.desktop && call.context.desktop->tray_shown;
    call.resolve(json::Value(json::Object{{"openAtLogin", json::Value(*enabled)},
                                          {"notifications", json::Value(kept.notifications)},
                                          {"trayShown", json::Value(tray)}}));
}

}  // namespace bodies
}  // namespace vantor::ui::commands
