// The platform's answers to a host call: any status and JSON body through
// the outcome mapping, and any text through the time reader. The first two
// bytes are the status; the rest is the body, then read as a time.
//
// A problem's status is the platform's 4xx, 408/409/429, 502 or 503 and
// never 2xx; detail members keep their bounds; an accepted time normalises
// to a text that reads back as the same instant.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/core/upstream.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "host_upstream_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    using namespace vantor;
    const auto status = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    if (auto body = json::parse_tree(text)) {
        auto mapped = host::core::map_upstream_outcome(host::UpstreamAnswer{status, std::move(*body)});
        if (status >= 200 && status <= 299) {
            check(mapped.has_value(), "a 2xx answer was refused");
        } else {
            check(!mapped, "a non-2xx answer was accepted");
            const auto& problem = mapped.error();
            const bool in_range = status >= 100 && status <= 599;
            check(problem.status == (!in_range                        ? 502
                                     : status >= 400 && status <= 499 ? status
                                                                      : 503),
                  "problem status");
            check(!problem.code.empty() && problem.code.size() <= 64, "problem code");
            if (problem.detail) {
                const auto& d = *problem.detail;
                check(d.fix || d.docs_url || d.scope || d.resets_at_unix_ms, "empty detail");
                check(!d.fix || (!d.fix->empty() && d.fix->size() <= 512), "fix bound");
                check(!d.docs_url || d.docs_url->starts_with("https://"), "docs scheme");
                check(!d.resets_at_unix_ms || *d.resets_at_unix_ms > 0, "reset time");
            }
        }
    }

    const json::Value value{std::string(text)};
    if (auto normal = host::core::normalize_upstream_time("t", &value)) {
        const json::Value again{*normal};
        const auto first = host::core::read_upstream_time("t", &value);
        const auto second = host::core::read_upstream_time("t", &again);
        check(first && second && first->unix_millis() == second->unix_millis(), "normalised time moved");
    }
    return 0;
}
