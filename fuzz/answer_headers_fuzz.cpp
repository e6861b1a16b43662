// The readers of platform answers' header lines: status and header lines as
// libcurl hands them over, the declared length, Retry-After and
// cache-control. Each input is split at newlines into lines; none of the
// readers may fail, and their results stay inside their ranges.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "auth/answer_headers.h"
#include "social/wire.h"

namespace {
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "answer_headers_fuzz: %s\n", what);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    http::HeaderList headers;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        if (auto status = http::parse_status_line(line)) check(*status >= 100 && *status <= 999, "status range");
        if (auto header = http::parse_header_line(line)) {
            check(http::is_token(header->first), "a header name that is no token");
            headers.push_back(std::move(*header));
        }
        if (auto seconds = http::retry_after_value(line)) (void)*seconds;
    }
    auto platform = provider::retry_after_seconds(headers);
    check(platform >= 1 && platform <= 3600, "platform delay range");
    auto social = social::wire::social_retry_after(headers);
    check(social >= 1 && social <= 300, "social delay range");
    (void)http::cache_control_no_store(headers);
    bool malformed = false;
    (void)http::declared_length(headers, malformed);
    return 0;
}
