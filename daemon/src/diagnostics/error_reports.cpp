/*
 * Does nothing in this build: set-up yields no guard and reports are discarded.
 */
#include "diagnostics/error_reports.h"

namespace vantor::diagnostics {

std::optional<ErrorReportsGuard> init_error_reports(std::string_view) { return std::nullopt; }

void capture_report(std::string_view, std::string_view, const std::map<std::string, std::string>&) {}

}  // namespace vantor::diagnostics
