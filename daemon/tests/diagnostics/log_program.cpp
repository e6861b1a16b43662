// Runs the diagnostics log the way a program does, for the tests:
//   log_program DIR events        start the log ("app") and log a few events
//   log_program DIR line BYTES    start the log and log one line of about BYTES
//   log_program DIR helper        start the daemon's log ("helper") and log one event
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "diagnostics/diagnostics_log.h"
#include "diagnostics/log.h"

using namespace vantor::diagnostics;

int main(int argc, char** argv) {
    if (argc < 3) return 64;
    std::string_view mode = argv[2];
    if (!log_diagnostics_started(argv[1], mode == "helper" ? "helper" : "app")) return 2;
    std::printf("second=%s\n", log_diagnostics_started(argv[1], "helper") ? "true" : "false");
    if (mode == "events") {
        info("vantor_desktop_daemon::server", "helper_ready",
             {field("pid", std::uint64_t{123}), field("status", "ok"), field("email", "a@example.com")});
        warn("vantor_desktop_daemon::link", "bad\nINFO forged line", {field("count", 5)});
        error("vantor_desktop_ui::shell", "", {field("flag", true), field("message", "from a field")});
        log(Level::debug, "vantor_desktop_ui::shell", "too detailed");
        info("hyper::client", "not ours");
        return 0;
    }
    if (mode == "helper") {
        info("vantor_desktop_daemon::server", "helper_ready", {field("status", "ok")});
        return 0;
    }
    if (mode == "line" && argc == 4) {
        std::string text;
        std::size_t bytes = std::strtoul(argv[3], nullptr, 10);
        while (text.size() < bytes) text += "word ";
        text.resize(bytes);
        info("vantor_desktop_ui::shell", text);
        return 0;
    }
    return 64;
}
