// The update screens' command: the pending update's status, a check on
// demand, and the restart into a downloaded version.

#include "framework/application.h"
#include "native/commands/bodies.h"
#include "native/commands/call.h"
#include "native/shell/desktop.h"
#include "native/update/feed.h"
#include "native/update/restart.h"
#include "native/update/updates.h"

namespace vantor::ui::commands::bodies {

namespace {

json::Value status(framework::Application& app) {
    auto* updates = app.state<update::Updates>();
    return update::view_json(updates != nullptr ? updates->view() : std::nullopt);
}

}  // namespace

void update(Call& call) {
    std::string action;
    if (!read(call, "action", action)) return;
    if (action != "status" && action != "retry" && action != "restart")
        return call.fail(argument_error(
            call.name, "action", "unknown variant `" + action + "`, expected one of `status`, `retry`, `restart`"));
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
