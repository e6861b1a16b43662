// A program with crash reports set up as the daemon sets them up ("helper"),
// for the tests:
//   crash_helper panic TEXT   panics with TEXT
//   crash_helper throw TEXT   lets an exception escape to std::terminate
//   crash_helper held         reports a held purchase outcome, then exits
//   crash_helper webview KIND reports a failed web-view process, then exits
//   crash_helper limits       21 distinct errors, a repeat, and one more an
//                             hour later on a moved clock, then exits
//   crash_helper web FILE     hands FILE's envelope over, then exits
// Reads VANTOR_PLATFORM_ENDPOINTS for the stand-in's DSN.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "crash/crash.h"
#include "diagnostics/daemon_events.h"
#include "diagnostics/diagnostics_log.h"
#include "diagnostics/panic.h"

namespace {
std::chrono::steady_clock::time_point g_now{std::chrono::hours(1000)};
std::chrono::steady_clock::time_point fake_now() { return g_now; }

// These modes check what reaches the service, not how long closing waits
// (the stalled-ingest test does): more than closing's 2 s, which a busy
// machine can spend before the first upload arrives.
int uploaded() { return vantor::crash::flush_reports(std::chrono::seconds(30)) ? 0 : 1; }
}  // namespace

int main(int argc, char** argv) {
    auto reports = vantor::crash::init_error_reports("helper");
    vantor::diagnostics::start_diagnostics_on_stderr("helper");
    if (argc < 2) return 64;
    std::string_view mode = argv[1];
    std::printf("reports=%s\n", reports ? "on" : "off");
    std::fflush(stdout);
    if (mode == "panic" && argc == 3) vantor::diagnostics::panic(argv[2]);
    if (mode == "throw" && argc == 3) throw std::runtime_error(argv[2]);
    if (mode == "held") {
        vantor::diagnostics::record_unknown_purchase_value("checkout", "status", "pending_review");
        return uploaded();
    }
    if (mode == "limits") {
        vantor::crash::set_crash_clock(fake_now);
        for (char c = 'a'; c <= 'u'; ++c) vantor::crash::capture_report("error", std::string("error ") + c, {});
        vantor::crash::capture_report("error", "error b", {});
        g_now += std::chrono::hours(1);
        vantor::crash::capture_report("error", "error v", {});
        vantor::crash::capture_report("error", "error a", {});
        return uploaded();
    }
    if (mode == "webview" && argc == 3) {
        vantor::crash::report_webview_failure(argv[2]);
        return uploaded();
    }
    if (mode == "web" && argc == 3) {
        std::ifstream in(argv[2], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto count = vantor::crash::report_web_envelope(text.str());
        if (count)
            std::printf("events=%zu\n", *count);
        else
            std::printf("refused=%s\n", std::string(vantor::crash::web_report_error_name(count.error())).c_str());
        return uploaded();
    }
    return 64;
}
