#pragma once

// Crash reporting for one program, set up first of all and kept until the
// program ends.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::diagnostics {

// Holds the crash-report client; releasing it closes the client.
class ErrorReportsGuard {
public:
    ErrorReportsGuard() = default;
    ErrorReportsGuard(ErrorReportsGuard&&) = default;
    ErrorReportsGuard& operator=(ErrorReportsGuard&&) = default;
};

// Nothing when reporting cannot be set up; the program then runs without
// it. This build has no crash-report client, so that is always the case.
std::optional<ErrorReportsGuard> init_error_reports(std::string_view role);

// Hands a finished event to the process-wide client, from any thread; with
// reporting not set up it is discarded.
void capture_report(std::string_view level, std::string_view message, const std::map<std::string, std::string>& tags);

}  // namespace vantor::diagnostics
