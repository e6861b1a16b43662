// The update screens' command: the pending update's status, a check on
// demand, and the restart into a downloaded version; and which of the page's
// own files the program lacks, with how it was installed, which says how it
// is repaired.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "framework/application.h"
#include "native/commands/bodies.h"
#include "native/commands/call.h"
#include "native/shell/desktop.h"
#include "native/update/feed.h"
#include "native/update/install.h"
#include "native/update/restart.h"
#include "native/update/updates.h"

namespace vantor::ui::commands::bodies {

namespace {

json::Value status(framework::Application& app) {
    auto* updates = app.state<update::Updates>();
    return update::view_json(updates != nullptr ? updates->view() : std::nullopt);
}

// The page asks after the files of one view: a few.
constexpr std::size_t kMostPaths = 64;

std::string_view install_kind_text(update::InstallKind kind) {
    switch (kind) {
    case update::InstallKind::per_user: return "per_user";
    case update::InstallKind::system: return "system";
    case update::InstallKind::build_tree: break;
    }
    return "build_tree";
}

// The page's files are embedded in the program: one it names that the
// program does not serve means a damaged program, never a passing failure.
void files(Call& call) {
    std::vector<std::string> paths;
    if (!read(call, "paths", paths)) return;
    if (paths.size() > kMostPaths)
        return call.fail(argument_error(call.name, "paths", "at most " + std::to_string(kMostPaths) + " paths"));
    json::Array missing;
    for (auto& path : paths)
        if (!call.context.app->serves_asset(path)) missing.emplace_back(std::move(path));
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    json::Object out;
    out.push_back({"missing", std::move(missing)});
    out.push_back({"install", std::string(install_kind_text(update::install_kind(program)))});
    call.resolve(out);
}

}  // namespace

void update(Call& call) {
    std::string action;
    if (!read(call, "action", action)) return;
    if (action == "files") return files(call);
    if (action != "status" && action != "retry" && action != "restart")
        return call.fail(
            argument_error(call.name, "action",
                           "unknown variant `" + action + "`, expected one of `status`, `retry`, `restart`, `files`"));
    auto& app = *call.context.app;
    if (action == "status") return call.resolve(status(app));
    if (action == "restart") {
        // Stopping the daemon waits up to 10 s: off the command's own task.
        auto refused = blocking<std::optional<std::string_view>>(call, [&app]() -> std::optional<std::string_view> {
            auto* updates = app.state<update::Updates>();
            auto* desktop = app.state<Desktop>();
            if (updates == nullptr || desktop == nullptr) return update::kRestartUnavailable;
            auto restarted = update::restart(*updates, *desktop, update::program_restart_hooks(app));
            if (!restarted) return restarted.error();
            return std::nullopt;
        });
        if (refused) return call.fail(*refused);
        // The program is ending; the page normally never reads this.
        return call.resolve(json::Value(nullptr));
    }
    // The system's package manager updates this program: no check is sent,
    // and the page says who updates it.
    if (update::self_update_unavailable_here()) return call.fail("package_manager");
    // Outside the schedule; a failure is logged and leaves the failures count
    // alone, and the page is told that the check failed.
    const bool checked = blocking<bool>(call, [&app] { return update::check_now(app).has_value(); });
    if (!checked) return call.fail("unavailable");
    call.resolve(status(app));
}

}  // namespace vantor::ui::commands::bodies
