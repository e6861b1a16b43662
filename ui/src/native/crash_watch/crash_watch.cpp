#include "native/crash_watch/crash_watch.h"

namespace vantor::ui {

std::string_view process_failure_name(std::optional<int> kind) {
    static constexpr std::string_view kNames[] = {
        "browser_process_exited",      "render_process_exited",       "render_process_unresponsive",
        "frame_render_process_exited", "utility_process_exited",      "sandbox_helper_process_exited",
        "gpu_process_exited",          "ppapi_plugin_process_exited", "ppapi_broker_process_exited",
    };
    if (!kind) return kNames[0];
    if (*kind < 0 || *kind >= static_cast<int>(std::size(kNames))) return "unknown_process_exited";
    return kNames[*kind];
}

std::optional<int> process_failure_kind(std::string_view framework_kind) {
    if (framework_kind == "web_process_crashed" || framework_kind == "web_process_exceeded_memory_limit" ||
        framework_kind == "web_process_terminated")
        return 1;
    return std::nullopt;
}

}  // namespace vantor::ui
