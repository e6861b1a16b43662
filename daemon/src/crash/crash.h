#pragma once

// Crash reports of one program: set up first of all (role "app" in the
// desktop program, "helper" in the daemon) and kept until the program ends.
// Panics, web-view failures and the frontend's own envelopes are captured
// from any thread, scrubbed, limited and uploaded in the background.

#include <chrono>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "crash/event.h"

namespace vantor::crash {

class CrashTransport;

// The crash-report service's DSN built into every program: its public key
// is repeated in the frontend's settings.
inline constexpr std::string_view kBuiltInDsn =
    "https://5f3c9a1e7b2d4c6f8a0e1b3d5c7f9a2e@o450821.ingest.crash-reports.vantor.games/450821347624";

inline constexpr std::string_view kRelease = "vantor-games-desktop@1.0.14";
inline constexpr std::chrono::seconds kShutdownTimeout{2};

// Holds the client; releasing it closes the client, waiting at most 2 s for
// uploads under way.
class ErrorReportsGuard {
public:
    ErrorReportsGuard() = default;
    ErrorReportsGuard(ErrorReportsGuard&& other) noexcept : active_(std::exchange(other.active_, false)) {}
    ErrorReportsGuard& operator=(ErrorReportsGuard&&) = delete;
    ~ErrorReportsGuard();

private:
    friend std::optional<ErrorReportsGuard> init_error_reports_with(std::string_view role, std::string_view dsn,
                                                                    std::string ca_bundle);
    bool active_ = false;
};

// Nothing when the DSN does not parse or the upload thread cannot start; the
// program then runs without crash reports. Test builds upload to the
// stand-in named by VANTOR_PLATFORM_ENDPOINTS when that is set.
std::optional<ErrorReportsGuard> init_error_reports(std::string_view role);

// The same, with a DSN and upload settings of the caller's (tests).
std::optional<ErrorReportsGuard> init_error_reports_with(std::string_view role, std::string_view dsn,
                                                         std::string ca_bundle);

// Hands an event to the client (merging the scope, then the before-send
// hook); dropped while reporting is off.
void capture_event(json::Value event);

// A message event at `level` with tags.
void capture_report(std::string_view level, std::string_view message, const std::map<std::string, std::string>& tags);

// A failure of one of the web view's processes: an error event
// "web view process failed: <kind>" tagged "webview.failure" = kind.
void report_webview_failure(std::string_view kind);

// A frontend envelope: the number of events captured, or why none was.
std::expected<std::size_t, WebReportError> report_web_envelope(std::string_view envelope);

// Waits for pending uploads; false when the time ran out.
bool flush_reports(std::chrono::milliseconds timeout);

// The clock of the limits (tests move it).
using MonotonicClock = std::chrono::steady_clock::time_point (*)();
void set_crash_clock(MonotonicClock clock);

}  // namespace vantor::crash
