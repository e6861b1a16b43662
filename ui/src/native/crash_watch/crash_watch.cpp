#include "native/crash_watch/crash_watch.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "diagnostics/log.h"
#include "native/runtime/runtime.h"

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

bool after_hang_up(std::optional<std::chrono::steady_clock::time_point> hung_up,
                   std::chrono::steady_clock::time_point failed) {
    return hung_up && failed >= *hung_up && failed - *hung_up <= kHangUpReach;
}

namespace {

// Steady-clock nanoseconds of the first sign of a hang-up; 0 before one. The
// first counts: a crash long after it is a crash.
std::atomic<std::int64_t> hung_up{0};
std::atomic<bool> had_terminal{false};

void noted() {
    std::int64_t none = 0;
    const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    hung_up.compare_exchange_strong(none, now == 0 ? 1 : now);
}

enum class Terminal { present, gone, unknown };

// Opened and closed at once: a descriptor kept open would keep the terminal
// from ending for whoever waits on it (a script's pty, a remote shell).
// Only ENXIO (the session has no terminal any more) and EIO (its terminal
// has hung up) tell of an end; a refusal for want of descriptors or memory
// says nothing of the terminal, and is asked again later.
Terminal ask_for_terminal() {
    for (;;) {
        const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return Terminal::present;
        }
        if (errno == EINTR) continue;
        return errno == ENXIO || errno == EIO ? Terminal::gone : Terminal::unknown;
    }
}

// How often a terminal the program has is asked for: its hang-up is dated
// to within this, so that a crash long after it is still a crash.
constexpr std::chrono::seconds kTerminalAsk{2};

void ask_terminal() {
    if (ask_for_terminal() == Terminal::gone) {
        noted();
        return;
    }
    runtime::after(kTerminalAsk, ask_terminal);
}

}  // namespace

void watch_terminal_hang_up() {
    if (had_terminal.load()) return;
    switch (ask_for_terminal()) {
    case Terminal::present:
        had_terminal = true;
        runtime::after(kTerminalAsk, ask_terminal);
        return;
    case Terminal::gone: return;
    // Not known yet: whether there is one to watch is asked again.
    case Terminal::unknown: runtime::after(kTerminalAsk, watch_terminal_hang_up); return;
    }
}

void note_hang_up() { noted(); }

bool failed_by_hang_up(std::string_view framework_kind) {
    // A signal's end is what WebKit calls a crash; the memory limit is no hang-up's.
    if (framework_kind != "web_process_crashed") return false;
    // The terminal is asked as the failure comes: the hang-up that ended the
    // web process has already taken it from the program.
    if (had_terminal.load() && ask_for_terminal() == Terminal::gone) noted();
    const std::int64_t at = hung_up.load();
    std::optional<std::chrono::steady_clock::time_point> seen;
    if (at != 0) seen = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(at));
    if (!after_hang_up(seen, std::chrono::steady_clock::now())) return false;
    diagnostics::info("vantor_desktop_ui::native::crash", "web_process_ended_by_hang_up");
    return true;
}

}  // namespace vantor::ui
