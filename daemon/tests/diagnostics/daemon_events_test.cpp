/*
 * Checks which platform replies are logged as failed requests, and what a report on an unknown
 * purchase value contains. The logging test installs a receiver that stores formatted lines, makes
 * a series of calls and compares everything stored with the expected list. The report test needs
 * no receiver, as it looks only at the returned value.
 */
#include "diagnostics/daemon_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/diagnostics_log.h"
#include "diagnostics/log.h"

namespace vantor::diagnostics {
namespace {

// Keeps the formatted lines of the events it is given.
class Collector final : public Receiver {
public:
    bool enabled(Level, std::string_view) const override { return true; }
    // Drops the 24-character timestamp, such as 1970-01-01T00:00:00.000Z, so that lines can be
    // compared exactly.
    void write(const Event& event) override { lines.push_back(format_event(event).substr(24)); }
    std::vector<std::string> lines;
};

Collector* collector() {
    // The static runs the installation once per process. Ownership passes to install_receiver, and
    // the raw pointer kept here relies on the receiver staying alive.
    static Collector* installed = [] {
        auto owned = std::make_unique<Collector>();
        Collector* raw = owned.get();
        install_receiver(std::move(owned));
        return raw;
    }();
    return installed;
}

TEST(PlatformRequestFailed, OnlyFailuresWithACorrelationIdentifier) {
    auto* c = collector();
    // The collector is shared by the whole process, so lines from earlier calls have to go first.
    c->lines.clear();
    record_platform_request_failed(399, {{"x-request-id", "r1"}});
    record_platform_request_failed(500, {{"content-type", "application/json"}});
    record_platform_request_failed(404, {{"X-Trace-Id", "t-9"}});
    record_platform_request_failed(503, {{"x-request-id", "bad\xc3\xa9"}});
    record_platform_request_failed(401, {{"x-request-id", "r2"}, {"x-request-id", "r3"}, {"x-trace-id", "t2"}});
    // Two of the five calls leave a line. 399 is not a failure, 500 carries no identifier, and the
    // identifier of 503 holds non-ASCII bytes. 404 shows that header names match in either case
    // and that a trace id alone is enough; 401 shows that the first of two request ids wins.
    EXPECT_EQ(
        c->lines,
        (std::vector<std::string>{
            " WARN vantor_desktop_daemon::diagnostics platform_request_failed status=404 request_id= trace_id=t-9",
            " WARN vantor_desktop_daemon::diagnostics platform_request_failed status=401 request_id=r2 trace_id=t2",
        }));
}

TEST(HeldPurchase, MessageAndTags) {
    auto report = unknown_purchase_value_report("checkout", "status", "pending_review");
    // The message is for reading, while the tags below carry the same three values separately.
    EXPECT_EQ(report.message, "purchase outcome held: checkout has unknown status pending_review");
    EXPECT_EQ(report.tags.at("purchase.kind"), "checkout");
    EXPECT_EQ(report.tags.at("purchase.unknown_field"), "status");
    EXPECT_EQ(report.tags.at("purchase.unknown_value"), "pending_review");
}

}  // namespace
}  // namespace vantor::diagnostics
