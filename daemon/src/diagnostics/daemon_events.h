#pragma once

// Diagnostic records that only the daemon writes.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor::diagnostics {

// A warning "platform_request_failed" for a platform answer of status 400 or
// more that carries a correlation identifier ("x-request-id" or
// "x-trace-id"); header names are matched without regard to case.
void record_platform_request_failed(std::uint16_t status,
                                    const std::vector<std::pair<std::string, std::string>>& headers);

// The crash-report message and tags for a purchase outcome held back because
// it carries a value the daemon does not know.
struct HeldPurchaseReport {
    std::string message;
    std::map<std::string, std::string> tags;
};
HeldPurchaseReport unknown_purchase_value_report(std::string_view kind, std::string_view field, std::string_view value);

// Hands that report, at level "warning", to the crash-report client.
void record_unknown_purchase_value(std::string_view kind, std::string_view field, std::string_view value);

// Where reports of this module go: the crash-report client puts itself here
// when it is set up (this library sits below it); until then they are
// dropped.
using ReportCapture = void (*)(std::string_view level, std::string_view message,
                               const std::map<std::string, std::string>& tags);
void set_report_capture(ReportCapture capture);

}  // namespace vantor::diagnostics
