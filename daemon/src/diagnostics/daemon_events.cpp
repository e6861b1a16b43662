/*
 * Turns two kinds of daemon trouble into diagnostics: failed platform requests go to the log, and
 * unknown purchase values go to the crash-report callback. The log path filters by status and
 * needs a usable correlation header. The report path builds its message and tags only when a
 * callback has been set through set_report_capture, which may happen at any time.
 */
#include "diagnostics/daemon_events.h"

#include <atomic>

#include "diagnostics/log.h"

namespace vantor::diagnostics {

namespace {

std::atomic<ReportCapture> g_capture{nullptr};

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, so the result does not depend on the locale.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The first value of the header when it is printable ASCII (or tab), else empty.
std::string_view correlation(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
    // The first matching header decides: if its value has a bad character the result is empty,
    // even when a later duplicate is good. The returned view points into headers and must not
    // outlive it.
    for (const auto& [key, value] : headers) {
        if (!same_name(key, name)) continue;
        for (char c : value) {
            auto u = static_cast<unsigned char>(c);
            if (!(u == '\t' || (u >= 0x20 && u <= 0x7E))) return {};
        }
        return value;
    }
    return {};
}

}  // namespace

void record_platform_request_failed(std::uint16_t status,
                                    const std::vector<std::pair<std::string, std::string>>& headers) {
    if (status < 400) return;
    auto request_id = correlation(headers, "x-request-id");
    auto trace_id = correlation(headers, "x-trace-id");
    if (request_id.empty() && trace_id.empty()) return;
    // One of the two identifiers may still be empty here; it is then written as an empty value.
    warn("vantor_desktop_daemon::diagnostics", "platform_request_failed",
         {field("status", static_cast<std::uint64_t>(status)), field("request_id", request_id),
          field("trace_id", trace_id)});
}

HeldPurchaseReport unknown_purchase_value_report(std::string_view kind, std::string_view field_name,
                                                 std::string_view value) {
    HeldPurchaseReport report;
    report.message = "purchase outcome held: " + std::string(kind) + " has unknown " + std::string(field_name) + " " +
                     std::string(value);
    report.tags = {{"purchase.kind", std::string(kind)},
                   {"purchase.unknown_field", std::string(field_name)},
                   {"purchase.unknown_value", std::string(value)}};
    return report;
}

void record_unknown_purchase_value(std::string_view kind, std::string_view field_name, std::string_view value) {
    // Loaded once, so the pointer tested for null is the one called below.
    ReportCapture capture = g_capture.load();
    if (capture == nullptr) return;
    auto report = unknown_purchase_value_report(kind, field_name, value);
    capture("warning", report.message, report.tags);
}

void set_report_capture(ReportCapture capture) { g_capture.store(capture); }

}  // namespace vantor::diagnostics
